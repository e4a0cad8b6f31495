// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated platform's tuning service: the PPI and its sub-interfaces' entry points over the
// service's own model, each call a trace event, each call the interface rules out a fault in words.
#include "sim/service/tuning_service_model.h"
#include "sim/world/format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "module/platform/guids.h"
#include "sim/machine/memcheck.h"
#include "sim/stack/module_stack.h"

namespace sim {

using namespace tuning_service;

/// The scenario as the model asks after it: the configuration's maps, what it says of each operation
/// looked up once per boot (the model asks on every call), and the clocks, domains and blocks a boot
/// starts with laid out as the model copies them.
struct TuningServiceModel::Answers {
  const ServiceConfig                &C;
  std::optional<EFI_STATUS>           Fails[OP_COUNT];
  const std::map<UINT32, EFI_STATUS> *FailCalls[OP_COUNT] = {};
  const std::map<UINT32, UINT32>     *Scribble[OP_COUNT]  = {};
  BUFFER_REWRITE                      Rewrites[OP_COUNT]  = {};
  std::vector<CLOCK_ENTRY>            StartClocks;
  std::vector<DOMAIN_ENTRY>           StartDomains;
  std::vector<std::vector<UINT8>>     StartBlocks;

  explicit Answers (const ServiceConfig &Config) : C (Config) {
    for (UINT32 Op = 0; Op < OP_COUNT; ++Op) {
      const std::string Name = Named (Op);
      if (const auto It = C.Fail.find (Name); It != C.Fail.end ()) Fails[Op] = It->second;
      if (const auto It = C.FailCalls.find (Name); It != C.FailCalls.end ()) FailCalls[Op] = &It->second;
      if (const auto It = C.Scribble.find (Name); It != C.Scribble.end ()) Scribble[Op] = &It->second;
      if (const auto It = C.RewriteBuffer.find (Name); It != C.RewriteBuffer.end ())
        Rewrites[Op] = It->second == BufferRewrite::Null ? REWRITE_NULL : REWRITE_SERVICE_OWN;
    }
    for (const auto &[Clock, State] : C.Clocks)
      StartClocks.push_back ({ Clock, State.Value, State.Divisor, State.DefaultValue, 0 });
    for (const auto &[Domain, Value] : C.Domains) StartDomains.push_back ({ Domain, Value });
    for (UINT32 Block : BLOCKS) StartBlocks.push_back (InitialBlock (C, Block));
  }
  template <typename MAP, typename KEY> static BOOLEAN Lookup (const MAP &Map, const KEY &Key, EFI_STATUS *Status) {
    const auto It = Map.find (Key);
    if (It == Map.end ()) return FALSE;
    *Status = It->second;
    return TRUE;
  }
  BOOLEAN Refused (UINT32 Index) const { return C.Refuse.count (Index) != 0; }
  BOOLEAN InterfaceStatus (UINT32 Index, EFI_STATUS *Status) const { return Lookup (C.InterfaceStatus, Index, Status); }
  BOOLEAN OperationFails (UINT32 Op, EFI_STATUS *Status) const {
    if (Fails[Op]) *Status = *Fails[Op];
    return Fails[Op].has_value ();
  }
  BOOLEAN CallFails (UINT32 Op, UINT32 Number, EFI_STATUS *Status) const {
    return FailCalls[Op] != nullptr && Lookup (*FailCalls[Op], Number, Status);
  }
  BOOLEAN       ItemFails (UINT32 Item, EFI_STATUS *Status) const { return Lookup (C.FailItems, Item, Status); }
  const UINT32 *ClockValues (UINT32 Clock, UINT32 *Count) const {
    const auto It = C.ClockValues.find (Clock);
    if (It == C.ClockValues.end ()) return nullptr;
    *Count = UINT32 (It->second.size ());
    return It->second.data ();
  }
  BUFFER_REWRITE Rewrite (UINT32 Op) const { return Rewrites[Op]; }

  BOOLEAN Scribbles (UINT32 Op, UINT32 Word, UINT32 *Value) const {
    if (Scribble[Op] == nullptr) return FALSE;
    const auto It = Scribble[Op]->find (Word);
    if (It == Scribble[Op]->end ()) return FALSE;
    *Value = It->second;
    return TRUE;
  }
  EFI_STATUS ProbeStatus () const { return C.ProbeStatus; }
  BOOLEAN    RunCommandWritesResult () const { return C.RunCommandWritesResult; }
  UINT32     RunCommandResult () const { return C.RunCommandResult; }

  BOOLEAN HandleStatusResult (UINT32 *Result) const {
    if (C.HandleStatusResult) *Result = *C.HandleStatusResult;
    return C.HandleStatusResult.has_value ();
  }
  UINT32       ClockCount () const { return UINT32 (StartClocks.size ()); }
  CLOCK_ENTRY  Clock (UINT32 I) const { return StartClocks[I]; }
  UINT32       DomainCount () const { return UINT32 (StartDomains.size ()); }
  DOMAIN_ENTRY Domain (UINT32 I) const { return StartDomains[I]; }
  const UINT8 *Block (UINT32 Slot) const { return StartBlocks[Slot].data (); }
};

namespace {

TuningServiceModel *ActiveService = nullptr;

std::string Hex (UINT32 V) { return HexText (V); }

template <UINT32 N> std::string Listed (const UINT32 (&Values)[N]) {
  std::string Out;
  for (UINT32 V : Values) Out += (Out.empty () ? "" : ", ") + std::to_string (V);
  return Out;
}

}  // namespace

const std::vector<std::string> &ServiceOperationNames () {
  static const std::vector<std::string> NAMES = [] {
    std::vector<std::string> Names;
    for (const OPERATION &O : OPERATIONS) Names.push_back (O.Name);
    return Names;
  }();
  return NAMES;
}

UINT32 BlockSize (UINT32 Block) { return OneOf (BLOCKS, Block) ? BLOCK_SIZES[BlockSlot (Block)] : 0; }

std::vector<UINT8> InitialBlock (const ServiceConfig &Config, UINT32 Block) {
  // A background that differs from byte to byte and block to block, so that a byte the module
  // changes, loses or moves shows up in the comparison.
  std::vector<UINT8> B (BlockSize (Block));
  for (UINT32 I = 0; I < B.size (); ++I) B[I] = UINT8 (I * 7 + Block * 0x35 + 0x11);
  if (auto It = Config.BlockBytes.find (Block); It != Config.BlockBytes.end ())
    for (const auto &[Offset, Value] : It->second)
      if (Offset < B.size ()) B[Offset] = Value;
  if (auto It = Config.BlockWords.find (Block); It != Config.BlockWords.end ())
    for (const auto &[Offset, Value] : It->second)
      if (Offset < B.size ()) StoreLe (&B[Offset], Value, std::min<size_t> (4, B.size () - Offset));
  return B;
}

TuningServiceModel::TuningServiceModel (const ServiceConfig &C, UINT32 BootIndex, Trace &T, FaultFn F)
    : Settings (C), Scenario (std::make_unique<Answers> (Settings)), Recorder (T), Fault (std::move (F)),
      State (std::make_unique_for_overwrite<STATE> ()) {  // Start fills every byte
  const UINT32 Status =
      C.StatusWords.empty () ? 0 : C.StatusWords[std::min<size_t> (BootIndex, C.StatusWords.size () - 1)];
  Start (*State, *Scenario, Status, Entries (std::make_integer_sequence<UINT32, OP_COUNT> ()));
  Service = { { HostEntry (GetInterface) }, this };
  Desc = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &TUNING_SERVICE_PPI_GUID, &Service.Ppi };
  ActiveService = this;
  CheckRoom ();
}

TuningServiceModel::~TuningServiceModel () {
  if (ActiveService == this) ActiveService = nullptr;
}

template <UINT32... OPS> ENTRIES TuningServiceModel::Entries (std::integer_sequence<UINT32, OPS...>) {
  // The module calls every slot through a stub that leaves its stack first (sim/stack).
  auto Address = [] (auto *Fn) {
    return UINT32 (reinterpret_cast<UINTN> (reinterpret_cast<const VOID *> (HostEntry (Fn))));
  };
  ENTRIES E = {};
  ((E.Operations[OPS] = OPS < FIRST_SUB_OPERATION ? 0 : Address (Operation<OPS>)), ...);
  E.Unoffered[COMMAND_INTERFACE] = Address (Unoffered<COMMAND_INTERFACE>);
  E.Unoffered[CLOCK_INTERFACE]   = Address (Unoffered<CLOCK_INTERFACE>);
  E.Unoffered[DOMAIN_INTERFACE]  = Address (Unoffered<DOMAIN_INTERFACE>);
  E.Unoffered[DATA_INTERFACE]    = Address (Unoffered<DATA_INTERFACE>);
  return E;
}

template <UINT32 OP> EFI_STATUS EFIAPI TuningServiceModel::Operation (VOID *Context, VOID *Request) {
  // A wrong caller may pass any Context: the service is the one of this boot, and it judges the Context.
  return Active ().Call (OP, Context, Request);
}

template <UINT32 INTERFACE> EFI_STATUS EFIAPI TuningServiceModel::Unoffered (VOID *, VOID *) {
  Active ().Fault ("a call through a slot of sub-interface " + std::to_string (INTERFACE) +
                   " that the service does not offer");
  return EFI_UNSUPPORTED;
}

TuningServiceModel &TuningServiceModel::Active () {
  if (ActiveService == nullptr) {
    std::fputs ("tuning service called with no service active\n", stderr);
    std::abort ();
  }
  return *ActiveService;
}

EFI_STATUS EFIAPI TuningServiceModel::GetInterface (const VOID *This, VOID **SubInterface, UINT32 Index) {
  TuningServiceModel &S = *static_cast<const PpiBlock *> (This)->Owner;
  ServiceEvent        E;
  E.Call   = Named (OP_GET_INTERFACE);
  E.Index  = INT32 (Index);
  E.Status = tuning_service::GetInterface (*S.State, *S.Scenario, SubInterface, Index);
  S.Recorder.Record (E);
  return E.Status;
}

void TuningServiceModel::CheckRoom () {
  if (State->TooMany) Fault ("more clocks, domains or commands than the service keeps in a boot");
}

EFI_STATUS TuningServiceModel::Call (UINT32 Op, VOID *Context, VOID *Request) {
  const OPERATION &O = OPERATIONS[Op];
  ServiceEvent     E;
  E.Call      = O.Name;
  E.Interface = INT32 (O.Interface);
  if (Request != nullptr) {
    // Every byte of a record that reaches the service is one the module wrote or the service gave it.
    PTP_CHECK_DEFINED (Request, O.Record->Size);
    Snapshot (Op, Request, E);
  }
  const OUTCOME Out = tuning_service::Call (*State, *Scenario, Op, Context, Request, [&] (UINT32 Number) {
    if (BeforeAct) BeforeAct (O.Name, Number);
  });
  if (Out.Violation != TAKEN) {
    Recorder.Record (E);
    Fault (Why (Op, Out, Request));
  }
  E.Status      = Out.Status;
  E.Undelivered = Out.Undelivered;
  if (Op == OP_SET_BLOCK)
    for (UINT32 I = 0; I < State->ChangedCount; ++I) E.Changed[State->Changed[I][0]] = State->Changed[I][1];
  if (Op == OP_HANDLE_STATUS) E.Received.assign (State->Received, State->Received + HAND_BACK_BUFFER);
  CheckRoom ();
  Recorder.Record (E);
  return E.Status;
}

std::string TuningServiceModel::Why (UINT32 Op, const OUTCOME &Out, const VOID *Request) const {
  const std::string Name = Named (Op);
  switch (Out.Violation) {
    case NO_REQUEST: return Name + " called without a request record";
    case WRONG_CONTEXT:
      if (Out.Detail != NO_INTERFACE)
        return Name + " called with the Context of sub-interface " + std::to_string (Out.Detail);
      return Name + " called with a Context the service never handed out";
    default: break;
  }
  const auto  &D       = *static_cast<const DataRequest *> (Request);
  const UINT32 Command = static_cast<const CommandRequest *> (Request)->Command;
  const UINT32 Clock   = static_cast<const ClockRequest *> (Request)->Selector;
  const auto  &Domain  = *static_cast<const DomainRequest *> (Request);
  std::string  What;
  switch (Out.Violation) {
    case COMMAND_WITHOUT_SIGNATURE:
      What = "command word " + Hex (Command) + " without the signature " + Hex (COMMAND_SIGNATURE);
      break;
    case COMMAND_UNKNOWN:
      What = "command " + std::to_string (Command & 0xFFFF) + "; the service takes " + Listed (COMMANDS);
      break;
    case CLOCK_NOT_READ: What = "clock " + std::to_string (Clock) + "; clocks read are " + Listed (CLOCKS_READ); break;
    case CLOCK_NOT_WRITTEN:
      What = "clock " + std::to_string (Clock) + "; clocks written are " + Listed (CLOCKS_WRITTEN);
      break;
    case CLOCK_WRITTEN_UNREAD: What = "clock " + std::to_string (Clock) + " written before any GetClock of it"; break;
    case DOMAIN_UNKNOWN:
      What = "domain " + std::to_string (Domain.Domain) + "; the domains are " + Listed (DOMAINS);
      break;
    case DOMAIN_ARGUMENTS:
      What = "takes no domain and no value, got domain " + std::to_string (Domain.Domain) + ", value " +
             Hex (Domain.Value);
      break;
    case BLOCK_UNKNOWN: What = "block " + std::to_string (D.Selector) + "; the blocks are " + Listed (BLOCKS); break;
    case BLOCK_WITHOUT_BUFFER: What = "no Buffer for the block"; break;
    case BLOCK_IN_OWN_BUFFER: What = "the service's own buffer for the block, which it does not hold"; break;
    case RUN_COMMAND_OTHER: What = "selector " + std::to_string (D.Selector) + "; RunCommand runs command 8"; break;
    case TRIGGER_UNKNOWN: What = "trigger " + std::to_string (D.Selector) + "; the triggers are 0 and 1"; break;
    case PREPARE_NOT_ZERO:
      What = "selector " + std::to_string (D.Selector) + ", value " + Hex (D.Value) + ", result " + Hex (D.Result) +
             "; Prepare takes zeros";
      break;
    case PREPARE_WITH_BUFFER: What = "a Buffer, which Prepare does not take"; break;
    case ITEM_SELECTOR_UNKNOWN: What = "selector " + std::to_string (D.Selector) + "; items go with 0 or 13"; break;
    case HAND_BACK_SELECTOR: What = "selector " + std::to_string (D.Selector) + "; the hand-back is 13"; break;
    case HAND_BACK_WITHOUT_BUFFER: What = "no Buffer for the hand-back"; break;
    case HAND_BACK_OTHER_STATUS:
      What = "result " + Hex (D.Result) + ", which is not the status word GetStatus gave";
      break;
    case STATUS_WITH_BUFFER: What = "a Buffer, which GetStatus does not take"; break;
    default: What = "a request the operation does not take"; break;
  }
  return Name + ": " + What;
}

void TuningServiceModel::Snapshot (UINT32 Op, const VOID *Request, ServiceEvent &E) {
  const RECORD &R     = *OPERATIONS[Op].Record;
  const UINT8  *Bytes = static_cast<const UINT8 *> (Request);
  for (UINT32 I = 0; I < R.Count; ++I)
    if (!(&R == &DATA_RECORD && std::strcmp (R.Fields[I].Name, "Buffer") == 0))
      E.Request.push_back ({ R.Fields[I].Name, UINT32 (LoadLe (Bytes + R.Fields[I].Offset, 4)) });
  switch (BufferOf (*State, Op, Request)) {
    case BUFFER_HANDLE_STATUS: E.Buffer = "buffer"; break;
    case BUFFER_SERVICE_OWN: E.Buffer = "service"; break;
    case BUFFER_BLOCK: E.Buffer = "block"; break;
    default: break;
  }
  if (&R == &DATA_RECORD) NoteBuffer (Op, *static_cast<const DataRequest *> (Request), E);
}

void TuningServiceModel::NoteBuffer (UINT32 Op, const DataRequest &R, ServiceEvent &E) {
  if (R.Buffer == nullptr || R.Buffer == State->OwnBuffer) return;
  // A block buffer's size is known from the block it is handed over with; the calls after that on the
  // same record carry the same buffer, which the service may read as well.
  UINT32 Size = 0;
  if (Op == OP_HANDLE_STATUS) {
    Size = HAND_BACK_BUFFER;
  } else if (Op == OP_GET_BLOCK || Op == OP_SET_BLOCK) {
    Size = BlockSize (R.Selector);
    if (Size != 0) BufferSizes[R.Buffer] = Size;
  } else if (const auto It = BufferSizes.find (R.Buffer); It != BufferSizes.end ()) {
    Size = It->second;
  }
  if (Size == 0) return;
  const UINT8 *Bytes = static_cast<const UINT8 *> (R.Buffer);
  PTP_CHECK_DEFINED (Bytes, Size);
  // FNV-1a's steps over 32-bit words, in four lanes that take every fourth word, then over the lanes and
  // the bytes left: every call with a block buffer is digested, thousands of times in an explore, and a
  // single chain of byte steps made this the simulation's costliest loop. Each step is a bijection, so
  // buffers that differ in one word always differ in their digest.
  UINT32 Lane[4] = { 0x811C9DC5u, 0x811C9DC5u, 0x811C9DC5u, 0x811C9DC5u };
  UINT32 I       = 0;
  for (; I + 16 <= Size; I += 16) {
    UINT32 Word[4];
    std::memcpy (Word, Bytes + I, sizeof Word);  // the host's word order: a digest is compared, never stored
    for (UINT32 L = 0; L < 4; ++L) Lane[L] = (Lane[L] ^ Word[L]) * 0x01000193u;
  }
  UINT64 Digest = 0xCBF29CE484222325ull;
  for (UINT32 L : Lane) Digest = (Digest ^ L) * 0x100000001B3ull;
  for (; I < Size; ++I) Digest = (Digest ^ Bytes[I]) * 0x100000001B3ull;
  E.BufferDigest = Digest;
}

std::map<UINT32, std::vector<UINT8>> TuningServiceModel::Blocks () const {
  std::map<UINT32, std::vector<UINT8>> Out;
  for (UINT32 Slot = 0; Slot < BLOCK_COUNT; ++Slot)
    Out[BLOCKS[Slot]].assign (State->Blocks[Slot], State->Blocks[Slot] + BLOCK_SIZES[Slot]);
  return Out;
}

std::map<UINT32, ClockState> TuningServiceModel::Clocks () const {
  std::map<UINT32, ClockState> Out;
  for (UINT32 I = 0; I < State->ClockCount; ++I)
    Out[State->Clocks[I].Selector] = { State->Clocks[I].Value, State->Clocks[I].Divisor,
                                       State->Clocks[I].DefaultValue };
  return Out;
}

std::map<UINT32, UINT32> TuningServiceModel::Domains () const {
  std::map<UINT32, UINT32> Out;
  for (UINT32 I = 0; I < State->DomainCount; ++I) Out[State->Domains[I].Domain] = State->Domains[I].Value;
  return Out;
}

std::vector<UINT32> TuningServiceModel::Commands () const {
  return { State->Commands, State->Commands + State->CommandCount };
}

}  // namespace sim
