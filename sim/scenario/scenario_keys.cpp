// SPDX-License-Identifier: BSD-2-Clause-Patent
// Every key of a scenario file: where it lives in the Scenario, its kind of value and what it means.
// A new key is one row here and its use in the model: the loader, `ptsim show`, the format reference
// and the fuzzers' records follow from the row.
#include "sim/scenario/schema_kinds.h"
#include "tuning_service/interface.h"

namespace sim::schema {

/// The run's facts the expectations are compared with, gathered once for all of them.
struct RunFacts {
  std::vector<std::string>           Resets, Ends;
  std::vector<EFI_STATUS>            ResetStatuses;
  std::vector<UINT32>                Coordinator, BringUp, Commands, Mailbox, Reg1048, Reg1094, ModuleTime;
  std::vector<std::array<UINT32, 5>> Pmc;
  std::vector<const ServiceEvent *>  Calls;  // into the run's events
  const BootState                   *Last = nullptr;
};

namespace {

RunFacts FactsOf (const RunResult &Run) {
  RunFacts F;
  for (const BootResult &B : Run.Boots) {
    for (const ResetEvent &R : B.Events.All<ResetEvent> ()) {
      F.Resets.push_back (ResetTypeName (R.Type));
      F.ResetStatuses.push_back (R.Status);
    }
    F.Ends.push_back (EndName (B));
    F.Reg1048.push_back (B.State.Reg1048);
    F.Reg1094.push_back (B.State.Reg1094);
    F.ModuleTime.push_back (UINT32 (B.State.ModuleTimeUs));
    F.Coordinator.push_back (CoordinatorRuns (B));
    F.BringUp.push_back (BringUps (B));
    for (const PmcCommandRecord &P : B.State.PmcCommands)
      F.Pmc.push_back ({ P.Word, P.Data[0], P.Data[1], P.Data[2], P.Data[3] });
    F.Commands.insert (F.Commands.end (), B.State.ServiceCommands.begin (), B.State.ServiceCommands.end ());
    F.Mailbox.insert (F.Mailbox.end (), B.State.MailboxCommands.begin (), B.State.MailboxCommands.end ());
    for (const Event &E : B.Events.Events ())
      if (const ServiceEvent *S = std::get_if<ServiceEvent> (&E.Data)) F.Calls.push_back (S);
  }
  F.Last = Run.Boots.empty () ? nullptr : &Run.Boots.back ().State;
  return F;
}

// Where a row's value lives in the scenario, or in a structure of it.
// clang-format off
#define AT(...) [] (Scenario & S) -> auto & { return S.__VA_ARGS__; }
#define OF(TYPE, ...) [] (TYPE & V) -> auto & { return V.__VA_ARGS__; }
// clang-format on

constexpr UINT64   U8 = 0xFF, U16 = 0xFFFF, U32 = 0xFFFFFFFFu;
const UInt<UINT8>  BYTE { U8 };
const UInt<UINT16> HALF { U16 };
const UInt<UINT32> WORD { U32 };
const UInt<UINT32> COUNT = UInt<UINT32> { U32 }.Decimal ();

std::vector<UINT32>                     Numbers (std::initializer_list<UINT32> L) { return L; }
template <size_t N> std::vector<UINT32> Numbers (const UINT32 (&L)[N]) { return std::vector<UINT32> (L, L + N); }

// ---- Names the keys take --------------------------------------------------------------------------

const Name PLATFORM_PPI { PlatformPpiNames, "a PPI the platform installs" };
const Name KNOWN_PPI { KnownPpiNames, "a PPI the platform knows" };
const Name SLOT { ControlSlotNames, "a slot of TUNING_CONTROL_PPI" };
const Name OPERATION { ServiceOperationNames, "an operation" };
const Name PEI_SERVICE { FailablePeiServices, "a PEI service that can fail" };
const Name VARIABLE { VariableNames, "a variable the platform knows" };
const Name RESET_TYPE { ResetTypeNames, "a reset kind" };

/// The operations of the sub-interfaces: where other modules' calls come in (GetInterface only hands
/// the interfaces out).
const std::vector<std::string> &InterfaceOperations () {
  static const std::vector<std::string> OPS (ServiceOperationNames ().begin () + 1, ServiceOperationNames ().end ());
  return OPS;
}
const Name INTERFACE_OPERATION { InterfaceOperations, "an operation" };

const std::vector<std::string> &EndNames () {
  static const std::vector<std::string> ENDS = { "completed", "reset", "fault" };
  return ENDS;
}

// ---- Kinds of the keys that span more than one field ----------------------------------------------

/// The host-bridge window as hardware decodes it: 32 KiB aligned, and not over another device's range.
UINT64 SaneWindow (UINT64 Register) {
  const UINT32 Window = UINT32 (Register) & 0xFFFF8000u;
  // The mailbox's two registers are the window's part that the module reaches.
  const UINT32 Low = Window + MailboxModel::DATA, High = Window + MailboxModel::INTERFACE + 3;
  auto         Inside = [&] (UINT32 Base, UINT32 Size) { return Low - Base < Size || High - Base < Size; };
  if (Inside (Machine::PCI_WINDOW_BASE, Machine::PCI_WINDOW_SIZE) || Inside (PmcModel::BASE, PmcModel::SIZE) ||
      High < Low)
    return HostBridgeConfig {}.Window;
  return Window | (UINT32 (Register) & 1u);
}

/// The dispatch list: the module's entry exactly once, as the dispatcher calls a module.
struct DispatchList {
  using Value = std::vector<DispatchEntry>;
  List<Dispatch> Entries { {}, 0, 32 };

  void Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const {
    Entries.Load (N, Into, C, Path);
    const auto Modules = std::count (Into.begin (), Into.end (), DispatchEntry ("module"));
    if (Modules != 1)
      C.Fail (Path,
              "expected the module's entry (\"module\") once, got it " +
                  std::string (Modules == 0 ? "not at all" : std::to_string (Modules) + " times"),
              &N);
  }
  std::string Toml (const Value &V) const { return Entries.Toml (V); }
  void        Put (const Value &V, ByteWriter &W) const { Entries.Put (V, W); }

  void Get (ByteReader &R, Value &V) const {
    Entries.Get (R, V);
    // Drawn lists keep the first module entry, or end with one.
    const DispatchEntry Module ("module");
    const auto          First = std::find (V.begin (), V.end (), Module);
    if (First == V.end ()) return V.push_back (Module);
    V.erase (std::remove (First + 1, V.end (), Module), V.end ());
  }
  std::string Type () const { return "array of dispatch entries, \"module\" once among them"; }
};

/// A data block of the service over its background: numeric keys and bytes = {...} are bytes,
/// words = {...} little-endian 32-bit words.
struct Block {
  using Value = ServiceConfig;
  UINT32                       Id;
  Map<NumberKey, UInt<UINT8>>  Bytes () const { return { { BlockSize (Id) - 1 }, BYTE, 8 }; }
  Map<NumberKey, UInt<UINT32>> Words () const { return { { BlockSize (Id) - 4 }, WORD, 8 }; }
  void Load (const toml::node &N, ServiceConfig &Into, const Ctx &C, const std::string &Path) const {
    const toml::table *T = N.as_table ();
    if (T == nullptr) C.Fail (Path, "expected a table, " + Got (N), &N);
    Bytes ().LoadEntries (*T, Into.BlockBytes[Id], C, Path, { "bytes", "words" });
    if (const toml::node *B = T->get ("bytes")) Bytes ().Load (*B, Into.BlockBytes[Id], C, Join (Path, "bytes"));
    if (const toml::node *W = T->get ("words")) Words ().Load (*W, Into.BlockWords[Id], C, Join (Path, "words"));
  }
  void Clear (ServiceConfig &V) const {
    V.BlockBytes.erase (Id);
    V.BlockWords.erase (Id);
  }
  std::string Toml (const ServiceConfig &V) const {
    const auto  B = V.BlockBytes.find (Id);
    const auto  W = V.BlockWords.find (Id);
    std::string Out;
    if (B != V.BlockBytes.end () && !B->second.empty ()) Out += "bytes = " + Bytes ().Toml (B->second);
    if (W != V.BlockWords.end () && !W->second.empty ())
      Out += (Out.empty () ? "" : ", ") + std::string ("words = ") + Words ().Toml (W->second);
    return Out.empty () ? "{}" : "{ " + Out + " }";
  }
  void Put (const ServiceConfig &V, ByteWriter &W) const {
    Bytes ().Put (V.BlockBytes.count (Id) ? V.BlockBytes.at (Id) : std::map<UINT32, UINT8> {}, W);
    Words ().Put (V.BlockWords.count (Id) ? V.BlockWords.at (Id) : std::map<UINT32, UINT32> {}, W);
  }
  void Get (ByteReader &R, ServiceConfig &V) const {
    Bytes ().Get (R, V.BlockBytes[Id]);
    Words ().Get (R, V.BlockWords[Id]);
  }
  std::string Type () const {
    return "table of offset = byte, bytes = { offset = byte }, words = { offset = 32-bit word }";
  }
};

/// The service's clocks: each its state, and the Values its GetClock answers in turn.
struct Clocks {
  using Value = ServiceConfig;
  struct ONE {
    ClockState          State;
    std::vector<UINT32> Values;
  };
  static const Table<ONE> &Fields () {
    static const Table<ONE> T { {
        Make<ONE> ("value", OF (ONE, State.Value), WORD, "Value"),
        Make<ONE> ("values", OF (ONE, Values), List<UInt<UINT32>> { WORD },
                   "the Value each GetClock answers in turn, the last repeating, until a SetClock writes one"),
        Make<ONE> ("divisor", OF (ONE, State.Divisor), WORD, "Divisor"),
        Make<ONE> ("default", OF (ONE, State.DefaultValue), WORD, "DefaultValue"),
    } };
    return T;
  }
  static ONE Of (const ServiceConfig &V, UINT32 Clock) {
    ONE O;
    if (const auto It = V.Clocks.find (Clock); It != V.Clocks.end ()) O.State = It->second;
    if (const auto It = V.ClockValues.find (Clock); It != V.ClockValues.end ()) O.Values = It->second;
    return O;
  }
  static void Store (ServiceConfig &V, UINT32 Clock, const ONE &O) {
    V.Clocks[Clock] = O.State;
    if (O.Values.empty ()) V.ClockValues.erase (Clock);
    else V.ClockValues[Clock] = O.Values;
  }
  NumberKey Keys { U32, Numbers (tuning_service::CLOCKS_READ), false };

  void Load (const toml::node &N, ServiceConfig &Into, const Ctx &C, const std::string &Path) const {
    const toml::table *T = N.as_table ();
    if (T == nullptr) C.Fail (Path, "expected a table, " + Got (N), &N);

    for (const auto &[K, V] : *T) {
      const UINT32 Clock = Keys.FromKey (K, V, C, Path);
      ONE          O     = Of (Into, Clock);
      Fields ().Load (V, O, C, Join (Path, K.str ()));
      Store (Into, Clock, O);
    }
  }
  static std::set<UINT32> Ids (const ServiceConfig &V) {
    std::set<UINT32> Out;
    for (const auto &[K, _] : V.Clocks) Out.insert (K);
    for (const auto &[K, _] : V.ClockValues) Out.insert (K);
    return Out;
  }
  std::vector<std::pair<std::string, std::string>> Entries (const ServiceConfig &V) const {
    std::vector<std::pair<std::string, std::string>> Out;
    for (UINT32 Id : Ids (V)) Out.emplace_back (Keys.KeyText (Id), Fields ().Toml (Of (V, Id)));
    return Out;
  }
  std::string Toml (const ServiceConfig &V) const {
    std::string Out;
    for (const auto &[K, X] : Entries (V)) Out += (Out.empty () ? "" : ", ") + K + " = " + X;
    return Out.empty () ? "{}" : "{ " + Out + " }";
  }
  void Put (const ServiceConfig &V, ByteWriter &W) const {
    const std::set<UINT32> All = Ids (V);
    const size_t           N   = std::min<size_t> (All.size (), 4);
    W.U8 (N);
    auto It = All.begin ();
    for (size_t I = 0; I < N; ++I, ++It) {
      Keys.Put (*It, W);
      Fields ().Put (Of (V, *It), W);
    }
  }
  void Get (ByteReader &R, ServiceConfig &V) const {
    for (size_t N = R.U8 () % 5; N > 0; --N) {
      const UINT32 Id = Keys.Get (R);
      ONE          O;
      Fields ().Get (R, O);
      Store (V, Id, O);
    }
  }
  void Clear (ServiceConfig &V) const {
    V.Clocks.clear ();
    V.ClockValues.clear ();
  }
  std::string Type () const { return "table of clock = { value, values, divisor, default }"; }
};

/// A service call as expectations name it: "Name", or "Name N" with the index, selector, domain or
/// command number.
struct CallName {
  using Value = std::string;
  void Load (const toml::node &N, std::string &Into, const Ctx &C, const std::string &Path) const {
    const auto *S   = N.as_string ();
    const auto &Ops = ServiceOperationNames ();
    if (S != nullptr) {
      const std::string &T      = S->get ();
      const size_t       Space  = T.find (' ');
      const bool         Known  = std::find (Ops.begin (), Ops.end (), T.substr (0, Space)) != Ops.end ();
      const bool         Number = Space == std::string::npos || ParseNumber (T.substr (Space + 1)).has_value ();
      if (Known && Number) return void (Into = T);
    }
    C.Fail (Path,
            "expected a service call, \"Name\" or \"Name N\", Name one of " + schema::Listed (Ops) + ", " + Got (N),
            &N);
  }
  std::string Toml (const std::string &V) const { return Quoted (V); }
  void        Put (const std::string &, ByteWriter &) const {}
  void        Get (ByteReader &, std::string &) const {}
  std::string Type () const { return "service call: \"Name\" or \"Name N\""; }
};

// ---- Structures inside tables ---------------------------------------------------------------------

Table<VariableConfig> VariableTable () {
  auto Bytes =
      Make<VariableConfig> ("bytes", OF (VariableConfig, Bytes), Map<NumberKey, UInt<UINT8>> { { U16 }, BYTE, 8 },
                            "offset = byte; bytes not listed are 0");
  Bytes->Check = [] (const VariableConfig &V, const std::map<UINT32, UINT8> &B) -> std::string {
    for (const auto &[Offset, _] : B)
      if (Offset >= V.Size)
        return "expected offsets below the variable's size " + HexText (V.Size) + ", got " + HexText (Offset);
    return "";
  };
  auto IntoBytes = [] (VariableConfig &V, const std::map<UINT32, UINT32> &W) {
    for (const auto &[Offset, Word] : W)
      for (UINT32 I = 0; I < 4; ++I) V.Bytes[Offset + I] = UINT8 (Word >> (8 * I));
  };
  auto Words = std::make_shared<Alias<VariableConfig, Map<NumberKey, UInt<UINT32>>>> (
      "words", IntoBytes, Map<NumberKey, UInt<UINT32>> { { U16 }, WORD },
      "offset = little-endian 32-bit word, written into bytes");
  Words->Check = [] (const VariableConfig &V, const std::map<UINT32, UINT32> &W) -> std::string {
    for (const auto &[Offset, _] : W)
      if (Offset + 4 > V.Size)
        return "expected words that fit the variable's size " + HexText (V.Size) + ", got one at " + HexText (Offset);
    return "";
  };
  Table<VariableConfig> T { {
      Make<VariableConfig> ("present", OF (VariableConfig, Present), Bool {},
                            "whether the variable exists; describing it makes it exist"),
      Make<VariableConfig> ("size", OF (VariableConfig, Size), UInt<UINT32> { 0x10000 }.FuzzBelow (0x2000),
                            "its size in bytes"),
      Make<VariableConfig> ("attributes", OF (VariableConfig, Attributes), WORD, "its attributes"),
      Make<VariableConfig> ("fail", OF (VariableConfig, Fail), Optional<Status> {},
                            "GetVariable of it answers this status, writing nothing"),
      Bytes,
      Words,
  } };
  T.Touch = [] (VariableConfig &V) { V.Present = true; };
  return T;
}

/// A PEI service's forced answer: a status, or { status, kept } where kept counts the entries of a
/// list (InstallPpi, NotifyPpi) the core keeps before it runs out of room.
Table<PeiFailure> PeiFailureTable () {
  auto Status = Make<PeiFailure> ("status", OF (PeiFailure, Status), schema::Status {}, "the status the call returns");
  Status->Missing = "the status the call returns";
  return Table<PeiFailure> { { Status,
                               Make<PeiFailure> ("kept", OF (PeiFailure, Kept), UInt<UINT32> { 256 }.Decimal (),
                                                 "entries of the list the core keeps (InstallPpi, NotifyPpi)") },
                             true };
}

/// Only the services that take a list keep part of it.
std::string KeptOnlyOfLists (const std::string &Service, UINT32 Kept) {
  if (Kept == 0 || Service == "InstallPpi" || Service == "NotifyPpi") return "";
  return "expected no kept entries: " + Service + " takes no list, got kept = " + std::to_string (Kept);
}

Table<LocateAnswer> LocateTable () {
  auto Status =
      Make<LocateAnswer> ("status", OF (LocateAnswer, Status), schema::Status {}, "the status LocatePpi answers");
  Status->Missing = "the status LocatePpi answers";
  return Table<LocateAnswer> { { Status, Make<LocateAnswer> (
                                             "written", OF (LocateAnswer, Written), Bool {},
                                             "whether the PPI and its descriptor are written out all the same") },
                               true };
}

Table<NotifySlotCall> NotifyCallTable () {
  auto Ppi     = Make<NotifySlotCall> ("ppi", OF (NotifySlotCall, Ppi), KNOWN_PPI,
                                   "the PPI whose notification the call comes in around");
  Ppi->Missing = "the PPI whose notification the call comes in around";
  auto Slot = Make<NotifySlotCall> ("slot", OF (NotifySlotCall, Slot), SLOT, "the slot of TUNING_CONTROL_PPI to call");
  Slot->Missing = "the slot of TUNING_CONTROL_PPI to call";
  return Table<NotifySlotCall> { {
      Ppi,
      Make<NotifySlotCall> ("when", OF (NotifySlotCall, After),
                            Choice<bool> { { { "before", false }, { "after", true } } },
                            "just before the core runs the notification, or just after it returns"),
      Make<NotifySlotCall> ("call", OF (NotifySlotCall, Call), UInt<UINT32> { U32 }.Decimal ().FuzzBelow (0x100),
                            "around the n-th notification for the PPI in the boot, from 1; 0: around every one"),
      Slot,
  } };
}

Table<ServiceSlotCall> ServiceCallTable () {
  auto Op     = Make<ServiceSlotCall> ("operation", OF (ServiceSlotCall, Operation), INTERFACE_OPERATION,
                                   "the service operation the call comes in during");
  Op->Missing = "the service operation the call comes in during";
  auto Call =
      Make<ServiceSlotCall> ("call", OF (ServiceSlotCall, Call), UInt<UINT32> { U32 }.Decimal ().FuzzBelow (0x100),
                             "inside the n-th call of the operation in the boot, from 1");
  Call->Check = [] (const ServiceSlotCall &, const UINT32 &N) {
    return N == 0 ? std::string ("expected the number of the call, from 1, got 0") : "";
  };
  auto Slot =
      Make<ServiceSlotCall> ("slot", OF (ServiceSlotCall, Slot), SLOT, "the slot of TUNING_CONTROL_PPI to call");
  Slot->Missing = "the slot of TUNING_CONTROL_PPI to call";
  return Table<ServiceSlotCall> { { Op, Call, Slot } };
}

// ---- Expectations ---------------------------------------------------------------------------------

/// An expectation: an optional value of kind K, and how the run is held to it.
template <typename K> struct Expect : Field<Scenario, Optional<K>> {
  using Want = typename K::Value;
  using CMP  = void (*) (const K &, const std::string &Key, const Want &, const RunFacts &, std::vector<Mismatch> &);
  CMP Cmp;
  Expect (const std::string &Key, std::optional<Want> &(*At) (Scenario &), K Kind, CMP C, std::string Doc)
      : Field<Scenario, Optional<K>> ("expect." + Key, At, Optional<K> { Kind }, std::move (Doc)), Cmp (C) {
    this->Codec = false;
  }
  void Compare (const Scenario &S, const RunFacts &Facts, std::vector<Mismatch> &Out) const override {
    const auto &Value = this->Of (S);
    if (!Value || Facts.Last == nullptr) return;
    Cmp (this->Kind.Of, this->Name.substr (7), *Value, Facts, Out);
  }
};

template <typename K> std::shared_ptr<Expect<K>> Expecting (const std::string &Key,
                                                            std::optional<typename K::Value> &(*At) (Scenario &),
                                                            K Kind, typename Expect<K>::CMP Cmp, std::string Doc) {
  return std::make_shared<Expect<K>> (Key, At, std::move (Kind), Cmp, std::move (Doc));
}

/// The run's value beside the expected one, each as its kind writes it.
template <typename K> void Same (const K &Kind, const std::string &Key, const typename K::Value &Want,
                                 const typename K::Value &Have, std::vector<Mismatch> &Out) {
  if (!(Want == Have)) Out.push_back ({ Key, Kind.Toml (Want), Kind.Toml (Have) });
}

/// Per key of the expected table: the run's value, or what stands for none.
template <typename MAP, typename KIND> void EachKey (const KIND &Kind, const std::string &Key, const MAP &Want,
                                                     const MAP &Have, const std::string &None,
                                                     std::vector<Mismatch> &Out) {
  for (const auto &[K, V] : Want) {
    const auto It = Have.find (K);
    if (It == Have.end () || !(It->second == V))
      Out.push_back ({ Key + "." + Kind.Keys.KeyText (K), Kind.Values.Toml (V),
                       It == Have.end () ? None : Kind.Values.Toml (It->second) });
  }
}

/// A subsequence: each expected call after the one matched before it.
void CallsInOrder (const List<CallName> &, const std::string &Key, const std::vector<std::string> &Want,
                   const RunFacts &F, std::vector<Mismatch> &Out) {
  size_t At = 0, Matched = 0;
  for (; Matched < Want.size (); ++Matched) {
    while (At < F.Calls.size () && !CallMatches (Want[Matched], *F.Calls[At])) ++At;
    if (At == F.Calls.size ()) break;
    ++At;
  }
  if (Matched == Want.size ()) return;
  std::string Actual = "no " + Quoted (Want[Matched]);
  Actual += Matched == 0 ? " among the " + std::to_string (F.Calls.size ()) + " service calls"
                         : " after " + Quoted (Want[Matched - 1]) + " (matched " + std::to_string (Matched) + " of " +
                               std::to_string (Want.size ()) + ")";
  Out.push_back ({ Key, List<CallName> {}.Toml (Want), Actual });
}

/// CoreThreadControl of the policy table after the last boot, or that there was no policy block.
void CoreThreadControlAfter (const UInt<UINT32> &, const std::string &Key, const UINT32 &Want, const RunFacts &F,
                             std::vector<Mismatch> &Out) {
  const std::optional<UINT32> &After = F.Last->CoreThreadAfter;
  if (After != Want) Out.push_back ({ Key, HexText (Want, 8), After ? HexText (*After, 8) : "no policy block" });
}

/// Whether the last boot changed any byte of the policy table.
void LastBootChangedPolicy (const Bool &, const std::string &Key, const bool &Want, const RunFacts &F,
                            std::vector<Mismatch> &Out) {
  if (F.Last->PolicyChanged != Want)
    Out.push_back ({ Key, Want ? "true" : "false", F.Last->PolicyChanged ? "true" : "false" });
}

/// The service's values after the last boot, clocks or domains, per key expected.
template <std::map<UINT32, UINT32> BootState::*VALUES>
void ServiceValues (const Map<NumberKey, UInt<UINT32>> &K, const std::string &Key, const std::map<UINT32, UINT32> &Want,
                    const RunFacts &F, std::vector<Mismatch> &Out) {
  EachKey (K, Key, Want, F.Last->*VALUES, F.Last->ServicePresent ? "none" : "no tuning service", Out);
}

void CallsAbsent (const List<CallName> &, const std::string &Key, const std::vector<std::string> &Want,
                  const RunFacts &F, std::vector<Mismatch> &Out) {
  for (const std::string &Name : Want) {
    size_t Times = 0;
    for (const ServiceEvent *E : F.Calls) Times += CallMatches (Name, *E) ? 1 : 0;
    if (Times != 0) Out.push_back ({ Key, "no " + Quoted (Name), std::to_string (Times) + " calls" });
  }
}

using BLOCKS = Map<NumberKey, Map<NumberKey, UInt<UINT32>>>;

void ChangedWords (const BLOCKS &Kind, const std::string &Key, const BLOCKS::Value &Want, const RunFacts &F,
                   std::vector<Mismatch> &Out) {
  for (const auto &[Block, Words] : Want) {
    const auto Changed = F.Last->BlockChanges.find (Block);
    for (const auto &[Offset, Word] : Words) {
      std::optional<UINT32> Have;
      if (Changed != F.Last->BlockChanges.end ())
        if (const auto It = Changed->second.find (Offset); It != Changed->second.end ()) Have = It->second;
      if (Have != Word)
        Out.push_back ({ Key + "." + std::to_string (Block) + "." + HexText (Offset), Kind.Values.Values.Toml (Word),
                         Have ? Kind.Values.Values.Toml (*Have) : std::string ("unchanged") });
    }
  }
}

using NUMBERS = List<UInt<UINT32>>;

Fields<Scenario> ExpectFields () {
  const NUMBERS                      DECIMALS { COUNT }, WORDS { WORD }, BYTES { UInt<UINT32> { U8 } };
  const Map<NumberKey, UInt<UINT32>> VALUES { { U32, {}, false }, COUNT };
  BLOCKS                             Blocks { { 5, {}, false }, { { U16 }, COUNT } };
  Blocks.Check = [] (const UINT32 &Block, const std::map<UINT32, UINT32> &Words) -> std::string {
    if (BlockSize (Block) == 0) return "expected block 0, 1, 4 or 5";
    for (const auto &[Offset, _] : Words)
      if (Offset + 4 > BlockSize (Block))
        return "expected offsets up to " + HexText (BlockSize (Block) - 4) + ", got " + HexText (Offset);
    return "";
  };
  return {
    Expecting (
        "converged", AT (Expect.Converged), Bool {},
        [] (const Bool &, const std::string &, const bool &, const RunFacts &, std::vector<Mismatch> &) {},
        "the run's last boot completes (without this key it must)"),
    Expecting (
        "enforced", AT (Expect.Enforced), Bool {},
        [] (const Bool &, const std::string &, const bool &, const RunFacts &, std::vector<Mismatch> &) {},
        "the core and thread choices are in force after the last boot: CoreThreadControl and the straps carry them "
        "(without this key they must be)"),
    Expecting (
        "boots", AT (Expect.Boots), UInt<UINT32> { 64 }.Decimal (),
        [] (const UInt<UINT32> &K, const std::string &Key, const UINT32 &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, UINT32 (F.Ends.size ()), Out); },
        "number of boots run"),
    Expecting (
        "resets", AT (Expect.Resets), List<Name> { RESET_TYPE },
        [] (const List<Name> &K, const std::string &Key, const std::vector<std::string> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Resets, Out); },
        "per reset asked for, over all boots: its kind"),
    Expecting (
        "reset_statuses", AT (Expect.ResetStatuses), List<Status> {},
        [] (const List<Status> &K, const std::string &Key, const std::vector<EFI_STATUS> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.ResetStatuses, Out); },
        "the ResetStatus of each reset, as resets lists them"),
    Expecting (
        "ends", AT (Expect.Ends), List<Name> { { EndNames, "how a boot ends" } },
        [] (const List<Name> &K, const std::string &Key, const std::vector<std::string> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Ends, Out); },
        "per boot: completed, reset or fault"),
    Expecting (
        "coordinator_runs", AT (Expect.CoordinatorRuns), DECIMALS,
        [] (const NUMBERS &K, const std::string &Key, const std::vector<UINT32> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Coordinator, Out); },
        "per boot: full runs of the coordinator"),
    Expecting (
        "bring_ups", AT (Expect.BringUps), DECIMALS,
        [] (const NUMBERS &K, const std::string &Key, const std::vector<UINT32> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.BringUp, Out); },
        "per boot: runs of the tuning bring-up"),
    Expecting (
        "pmc_commands", AT (Expect.PmcCommands),
        List<Array<UInt<UINT32>, 5>> { { WORD, "[word, data0, data1, data2, data3]" } },
        [] (const List<Array<UInt<UINT32>, 5>> &K, const std::string &Key,
            const std::vector<std::array<UINT32, 5>> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Pmc, Out); },
        "PMC commands over all boots: the command word, then its four data words"),
    Expecting (
        "service_commands", AT (Expect.ServiceCommands), DECIMALS,
        [] (const NUMBERS &K, const std::string &Key, const std::vector<UINT32> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Commands, Out); },
        "commands the service received, over all boots"),
    Expecting (
        "mailbox_commands", AT (Expect.MailboxCommands), WORDS,
        [] (const NUMBERS &K, const std::string &Key, const std::vector<UINT32> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Mailbox, Out); },
        "processor mailbox commands, over all boots"),
    Expecting ("core_thread_control", AT (Expect.CoreThreadControl), WORD, CoreThreadControlAfter,
               "CoreThreadControl of the policy table after the last boot"),
    Expecting ("policy_changed", AT (Expect.PolicyChanged), Bool {}, LastBootChangedPolicy,
               "whether the last boot changed any byte of the policy table"),
    Expecting (
        "pcds", AT (Expect.Pcds), Map<NumberKey, Bool> { { U32 }, Bool {} },
        [] (const Map<NumberKey, Bool> &K, const std::string &Key, const std::map<UINT32, bool> &Want,
            const RunFacts &F, std::vector<Mismatch> &Out) { EachKey (K, Key, Want, F.Last->Pcds, "not set", Out); },
        "token = value in the PCD database after the last boot"),
    Expecting ("clocks", AT (Expect.Clocks), VALUES, ServiceValues<&BootState::Clocks>,
               "clock = Value the service holds after the last boot"),
    Expecting ("domains", AT (Expect.Domains), VALUES, ServiceValues<&BootState::Domains>,
               "domain = value the service holds after the last boot"),
    Expecting (
        "ppis", AT (Expect.Ppis), List<Name> { KNOWN_PPI },
        [] (const List<Name> &K, const std::string &Key, const std::vector<std::string> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Last->Ppis, Out); },
        "the PPIs the module installed in the last boot, in order"),
    Expecting (
        "straps", AT (Expect.Straps), Array<UInt<UINT32>, 3> { WORD, "three words (Word0, Word1, Word2)" },
        [] (const Array<UInt<UINT32>, 3> &K, const std::string &Key, const std::array<UINT32, 3> &Want,
            const RunFacts &F, std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Last->Straps, Out); },
        "the strap words in force during the last boot"),
    Expecting (
        "reg_1048", AT (Expect.Reg1048), WORDS,
        [] (const NUMBERS &K, const std::string &Key, const std::vector<UINT32> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Reg1048, Out); },
        "per boot: PMC register 0x1048 as the boot left it"),
    Expecting (
        "reg_1094", AT (Expect.Reg1094), BYTES,
        [] (const NUMBERS &K, const std::string &Key, const std::vector<UINT32> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.Reg1094, Out); },
        "per boot: PMC register 0x1094 as the boot left it"),
    Expecting (
        "module_time_us", AT (Expect.ModuleTimeUs), DECIMALS,
        [] (const NUMBERS &K, const std::string &Key, const std::vector<UINT32> &Want, const RunFacts &F,
            std::vector<Mismatch> &Out) { Same (K, Key, Want, F.ModuleTime, Out); },
        "per boot: the module's time in virtual microseconds (the ACPI timer advances one tick a reading)"),
    Expecting ("blocks", AT (Expect.Blocks), Blocks, ChangedWords,
               "block = { offset = word }: words of the service's blocks that the last boot changed"),
    Expecting ("calls", AT (Expect.Calls), List<CallName> {}, CallsInOrder,
               "service calls that appear in this order, others between them allowed"),
    Expecting ("not_calls", AT (Expect.NotCalls), List<CallName> {}, CallsAbsent, "service calls that must not appear"),
  };
}

// ---- The scenario's keys --------------------------------------------------------------------------

Fields<Scenario> AllFields () {
  auto Name   = Make<Scenario> ("name", AT (Name), Text {}, "the scenario's name in reports");
  Name->Codec = false;

  auto Dispatch = Make<Scenario> (
      "boot.dispatch", AT (Boot.Dispatch), DispatchList {},
      "what each boot does, in order: a PPI the platform installs, \"module\" (the dispatcher calls the module's "
      "entry point), \"call:TUNING_CONTROL_PPI.<slot>\" (another module calls a control slot), "
      "\"reinstall:<PPI>\" (another module reinstalls a PPI), \"pcd:<token>=<true|false>\" (another module "
      "writes a PCD)");

  Map<NameKey, Map<NumberKey, Table<PeiFailure>>> PeiFailCalls {
    { PEI_SERVICE }, { { U32, Numbers ({ 1, 2, 3 }), false }, PeiFailureTable () }
  };
  PeiFailCalls.Check = [] (const std::string &Service, const std::map<UINT32, PeiFailure> &Calls) -> std::string {
    for (const auto &[_, F] : Calls)
      if (std::string Problem = KeptOnlyOfLists (Service, F.Kept); !Problem.empty ()) return Problem;
    return "";
  };
  Map<NameKey, Table<PeiFailure>> PeiFail { { PEI_SERVICE }, PeiFailureTable () };
  PeiFail.Check = [] (const std::string &Service, const PeiFailure &F) { return KeptOnlyOfLists (Service, F.Kept); };

  Fields<Scenario> F = {
    Name,

    Make<Scenario> ("cpu.signature", AT (Machine.Cpu.Signature), WORD, "CPUID.1:EAX, the processor's signature"),
    Make<Scenario> ("cpu.threads_per_core", AT (Machine.Cpu.ThreadsPerCore), HALF.Decimal (),
                    "CPUID.0Bh sub-leaf 0, EBX[15:0]"),
    Make<Scenario> ("cpu.power_unit", AT (Machine.Cpu.PowerUnit), UInt<UINT64> { U32 }, "MSR 0x606"),
    Make<Scenario> ("cpu.package_power", AT (Machine.Cpu.PackagePower), UInt<UINT64> { U32 }, "MSR 0x614"),
    Make<Scenario> ("cpu.smt_follows_strap", AT (Machine.Cpu.SmtFollowsStrap), Bool {},
                    "the processor reports one thread per core while the strap in force disables multithreading"),

    Make<Scenario> ("host_bridge.device_id", AT (Machine.HostBridge.DeviceId), HALF, "PCI configuration register 0x02"),
    Make<Scenario> ("host_bridge.platform_kind", AT (Machine.HostBridge.PlatformKind), BYTE,
                    "PCI configuration register 0xFC"),
    Make<Scenario> ("host_bridge.window", AT (Machine.HostBridge.Window), WORD.Sanitized (SaneWindow),
                    "PCI configuration register 0x48: the window's base; bit 0 is its enable bit"),

    Make<Scenario> ("pmc.straps_valid", AT (Machine.Pmc.StrapsValid), Bool {}, "bit 0 of PMC register 0x1050"),
    Make<Scenario> ("pmc.straps", AT (Machine.Pmc.Straps),
                    Array<UInt<UINT32>, 3> { WORD, "three words (Word0, Word1, Word2)" },
                    "the strap words in force at the first boot"),
    Make<Scenario> ("pmc.reg_1024", AT (Machine.Pmc.Reg1024), HALF, "PMC register 0x1024"),
    Make<Scenario> ("pmc.reg_1048", AT (Machine.Pmc.Reg1048), WORD, "PMC register 0x1048"),
    Make<Scenario> ("pmc.reg_1094", AT (Machine.Pmc.Reg1094), BYTE, "PMC register 0x1094"),
    // Busy times stay well below the module's timeout for the fuzzers, who reach it with stuck commands.
    Make<Scenario> ("pmc.busy_us", AT (Machine.Pmc.BusyUs), COUNT.FuzzBelow (2000),
                    "how many microseconds a command keeps the busy bit"),
    Make<Scenario> ("pmc.stuck_commands", AT (Machine.Pmc.StuckCommands), COUNT.FuzzBelow (2),
                    "the boot's first commands that never complete"),
    Make<Scenario> ("pmc.error", AT (Machine.Pmc.Error), Bool {}, "the error bit is set after a command"),
    Make<Scenario> ("pmc.error_while_busy", AT (Machine.Pmc.ErrorWhileBusy), Bool {},
                    "the error bit shows from the command's start, busy or not"),
    Make<Scenario> ("pmc.honour_straps", AT (Machine.Pmc.HonourStraps), Bool {},
                    "straps sent take effect at the next boot"),

    std::make_shared<Alias<Scenario, UInt<UINT32>>> (
        "mailbox.busy_polls",
        [] (Scenario &S, const UINT32 &N) { S.Machine.Mailbox.BusyPollsBefore = S.Machine.Mailbox.BusyPollsAfter = N; },
        COUNT.FuzzBelow (0x10000), "sets busy_polls_before and busy_polls_after"),
    Make<Scenario> ("mailbox.busy_polls_before", AT (Machine.Mailbox.BusyPollsBefore), COUNT.FuzzBelow (0x10000),
                    "interface reads that find the mailbox busy before the first command"),
    Make<Scenario> ("mailbox.busy_polls_after", AT (Machine.Mailbox.BusyPollsAfter), COUNT.FuzzBelow (0x10000),
                    "interface reads that find the mailbox busy while each command runs"),
    Make<Scenario> ("mailbox.unstable", AT (Machine.Mailbox.Unstable),
                    Choice<Instability> { { { "none", Instability::None },
                                            { "interface", Instability::Interface },
                                            { "data", Instability::Data },
                                            { "both", Instability::Both } } },
                    "which values change between two reads of an answer"),
    Make<Scenario> ("mailbox.answers", AT (Machine.Mailbox.Answers), Map<NumberKey, UInt<UINT32>> { { U32 }, WORD },
                    "command = its answer; by default the PMC's straps in force"),
    Make<Scenario> ("mailbox.completion", AT (Machine.Mailbox.Completion), BYTE, "the completion code of every answer"),

    Make<Scenario> ("timer.start", AT (Machine.TimerStart), UInt<UINT32> { 0xFFFFFF },
                    "the first value of the 24-bit ACPI timer"),
    Make<Scenario> (
        "timer.stop_at", AT (Machine.TimerStopAt), Optional<UInt<UINT32>> { UInt<UINT32> { 0xFFFFFF } },
        "the value at which the timer stops counting and stays (0xFFFFFF: a port that reads all ones); none: it never stops"),

    Make<Scenario> ("boot.modes", AT (Boot.Modes), List<BootMode> { {}, 1, 5, "at least one boot mode" },
                    "the boot mode of each boot; the last repeats"),
    Make<Scenario> ("boot.reset_returns", AT (Boot.ResetReturns), Bool {},
                    "a reset returns to its caller instead of ending the boot"),
    Dispatch,
    Make<Scenario> ("boot.hob_memory", AT (Boot.HobMemory), UInt<UINT32> { 0x100000 }.FuzzBelow (0x10000),
                    "free memory for new HOBs"),
    Make<Scenario> ("boot.null_interfaces", AT (Boot.NullInterfaces), NameSet { PLATFORM_PPI },
                    "PPIs installed with a NULL interface pointer, as the PEI core lets a module install any PPI"),

    Make<Scenario> ("variables", AT (Variables),
                    Map<NameKey, Table<VariableConfig>> { { VARIABLE }, VariableTable (), 3 },
                    "name = the variable: present, size, attributes, fail, bytes, words"),

    Make<Scenario> ("policy.core_thread_control", AT (Policy.CoreThreadControl), WORD,
                    "CoreThreadControl of the default policy table"),
    Make<Scenario> ("policy.raw", AT (Policy.Raw), Optional<List<UInt<UINT8>>> { { BYTE, 0, 0x2000 } },
                    "a whole table as bytes, in place of the default one"),

    Make<Scenario> ("service.present", AT (Service.Present), Bool {},
                    "the tuning service is installed when the dispatch list names it"),
    Make<Scenario> ("service.refuse", AT (Service.Refuse), NumberSet { WORD.Decimal () },
                    "sub-interfaces GetInterface refuses (EFI_NOT_FOUND)"),
    Make<Scenario> ("service.fail", AT (Service.Fail), Map<NameKey, Status> { { OPERATION }, {} },
                    "operation = the status every call of it returns; an error from GetBlock writes nothing"),
    Make<Scenario> (
        "service.fail_calls", AT (Service.FailCalls),
        Map<NameKey, Map<NumberKey, Status>> { { OPERATION }, { { U32, Numbers ({ 1, 2, 3 }), false }, {} } },
        "operation = { n = status }: the n-th call of the operation in each boot returns the status"),
    Make<Scenario> ("service.fail_items", AT (Service.FailItems), Map<NumberKey, Status> { { U32 }, {} },
                    "item = the status ProcessItem of it returns"),
    Make<Scenario> (
        "service.interface_status", AT (Service.InterfaceStatus),
        Map<NumberKey, Status> { { U32,
                                   Numbers ({ tuning_service::COMMAND_INTERFACE, tuning_service::CLOCK_INTERFACE,
                                              tuning_service::DOMAIN_INTERFACE, tuning_service::DATA_INTERFACE }),
                                   false },
                                 {} },
        "index = the status GetInterface of it returns while still handing the interface out"),
    Make<Scenario> (
        "service.rewrite_buffer", AT (Service.RewriteBuffer),
        Map<NameKey, Choice<BufferRewrite>> {
            { OPERATION }, { { { "null", BufferRewrite::Null }, { "service", BufferRewrite::ServiceOwn } } } },
        "operation = what it leaves in the data request's Buffer after acting: null, or a buffer of the service's own"),
    Make<Scenario> (
        "service.scribble", AT (Service.Scribble),
        Map<NameKey, Map<NumberKey, UInt<UINT32>>> { { OPERATION }, { { 5, {}, false }, WORD } },
        "operation = { word = value }: after acting, the operation leaves the value in that 32-bit word of the request "
        "record (the data request's Buffer word excepted)"),
    Make<Scenario> ("service.block0", AT (Service), Block { 0 },
                    "block 0 over its background; by default 8 performance and 8 efficient cores"),
    Make<Scenario> ("service.block1", AT (Service), Block { 1 }, "block 1 over its background"),
    Make<Scenario> ("service.block4", AT (Service), Block { 4 },
                    "block 4 over its background; by default a ratio reference of 10000 / 100"),
    Make<Scenario> ("service.block5", AT (Service), Block { 5 }, "block 5 over its background"),
    Make<Scenario> ("service.clocks", AT (Service), Clocks {}, "clock = { value, values, divisor, default }"),
    Make<Scenario> ("service.domains", AT (Service.Domains),
                    Map<NumberKey, UInt<UINT32>> { { U32, Numbers (tuning_service::DOMAINS), false }, COUNT },
                    "domain = its value"),
    Make<Scenario> ("service.status_word", AT (Service.StatusWords), OneOrMore { WORD },
                    "the pending status word, or one per boot (the last repeats)"),
    Make<Scenario> ("service.run_command_result", AT (Service.RunCommandResult), WORD,
                    "what RunCommand leaves in Result"),
    Make<Scenario> ("service.run_command_writes_result", AT (Service.RunCommandWritesResult), Bool {},
                    "whether RunCommand writes Result; false leaves it as the caller set it"),
    Make<Scenario> ("service.probe_status", AT (Service.ProbeStatus), Status {}, "what ProbeDomains returns"),
    Make<Scenario> ("service.handle_status_result", AT (Service.HandleStatusResult), Optional<UInt<UINT32>> { WORD },
                    "what HandleStatus leaves in Result"),

    Make<Scenario> (
        "pei.fail",
        AT (Pei.Fail), PeiFail,
        "service = status, or { status, kept }: every call of it by the module fails (CreateHob, GetBootMode, InstallPpi, NotifyPpi, ReportStatusCode)"),
    Make<Scenario> ("pei.fail_calls", AT (Pei.FailCalls), PeiFailCalls,
                    "service = { n = status, or { status, kept } }: the module's n-th call of it in each boot fails"),
    Make<Scenario> ("pei.locate", AT (Pei.Locate), Map<NameKey, Table<LocateAnswer>> { { KNOWN_PPI }, LocateTable () },
                    "PPI = status, or { status, written }: how every LocatePpi that finds the PPI answers"),
    Make<Scenario> (
        "pei.second_instances", AT (Pei.SecondInstances), NameSet { PLATFORM_PPI },
        "PPIs another module installs again, right after the platform: instance 1, behind an interface that faults when called"),
    Make<Scenario> ("pei.calls_in_notify", AT (Pei.NotifyCalls),
                    List<Table<NotifySlotCall>> { NotifyCallTable (), 0, 8 },
                    "control-slot calls by another module around the core's notifications: { ppi, when, call, slot }"),
    Make<Scenario> ("pei.calls_in_service", AT (Pei.ServiceCalls),
                    List<Table<ServiceSlotCall>> { ServiceCallTable (), 0, 8 },
                    "control-slot calls by another module inside a service operation: { operation, call, slot }"),

    Make<Scenario> ("pcds", AT (Pcds),
                    Map<NumberKey, Bool> { { U32, Numbers ({ 0x31, 0x32, 0x33, 0x34 }) }, Bool {}, 6 },
                    "token = value of the PCD database (token space PLATFORM_PCD_TOKEN_SPACE)"),
  };
  for (auto &E : ExpectFields ()) F.push_back (std::move (E));
  return F;
}

#undef AT
#undef OF

}  // namespace

void CompareExpectations (const Scenario &S, const RunResult &Run, std::vector<Mismatch> &Out) {
  const RunFacts Facts = FactsOf (Run);
  for (const auto &F : ScenarioFields ()) F->Compare (S, Facts, Out);
}

const Fields<Scenario> &ScenarioFields () {
  static const Fields<Scenario> FIELDS = AllFields ();
  return FIELDS;
}

}  // namespace sim::schema
