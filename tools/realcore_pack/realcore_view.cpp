// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario as the real core can present it, the shared memory packed from it, and the real core's record
// read back as a run of ptsim's shape.
#include "tools/realcore_pack/realcore_view.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "module/strap/strap_program.h"
#include "module/strap/pmc_regs.h"
#include "pi/guids.h"
#include "realcore/harness.h"
#include "sim/world/debug_message.h"
#include "sim/world/format.h"
#include "tuning_service/interface.h"

namespace realcore_pack {

using namespace realcore;

namespace {

namespace abi = tuning_service;

/// The scenario file's name of a SERVICE_OP.
const char *OpName (UINT32 Op) { return Op < OP_COUNT ? abi::Named (Op) : "?"; }

/// The SERVICE_OP of an operation's name; OP_COUNT for none.
UINT32 OpNamed (const std::string &Name) {
  // OpName and this search share the same names, so a name read from a scenario and a name shown
  // in a trace agree. An unknown name gives OP_COUNT, which CheckLimits reports as a problem.
  // PackService reduces the result modulo OP_COUNT wherever it indexes a table.
  for (UINT32 Op = 0; Op < OP_COUNT; ++Op)
    if (Name == OpName (Op)) return Op;
  return OP_COUNT;
}

// Pairs a name as the scenario file spells it with the number the harness knows it by. Lookup
// searches tables of these.
struct NamedId {
  const char *Name;
  UINT32      Id;
};
// The PPIs a dispatch entry may ask the harness to install. An install entry that is not in this
// table becomes a problem in CutDispatchList. The variable PPI and the PCD PPI are absent because
// they are landmarks there and are skipped before the lookup.
constexpr NamedId INSTALLS[] = {
  { "EFI_PEI_RESET2_PPI", PPI_RESET2 },   { "POLICY_TABLE_PPI", PPI_POLICY_TABLE },   { "TUNING_SERVICE_PPI", PPI_TUNING_SERVICE },
  { "GATE_SIGNAL_PPI", PPI_GATE_SIGNAL }, { "EXTRA_TRIGGER_PPI", PPI_EXTRA_TRIGGER }, { "WATCHED_PPI", PPI_WATCHED },
};
// An argument in parentheses is part of the name. Lookup compares whole strings, so
// "ActOnServiceStatus(1)" is a slot ID of its own and not a call that gets parsed.
constexpr NamedId SLOTS[] = {
  { "ActOnServiceStatus", SLOT_ACT_ON_SERVICE_STATUS },       { "ActOnServiceStatus(0)", SLOT_ACT_ON_SERVICE_STATUS_0 },
  { "ActOnServiceStatus(1)", SLOT_ACT_ON_SERVICE_STATUS_1 },  { "Reserved1", SLOT_RESERVED_1 },
  { "ApplyPreset", SLOT_APPLY_PRESET },                       { "Reserved3", SLOT_RESERVED_3 },
  { "RunCommandOne", SLOT_RUN_COMMAND_ONE },
};

// The module and the next two names are the landmarks by which CutDispatchList cuts the dispatch
// list. They fix the placement and the segment borders and do not become steps themselves.
constexpr const char *MODULE = "module";
constexpr const char *VARIABLE_PPI = "EFI_PEI_READ_ONLY_VARIABLE2_PPI";
constexpr const char *PCD_PPI = "EFI_PEI_PCD_PPI";
/// The boot mode of a boot in which the harness never read one back: no boot mode the PEI core has.
constexpr UINT32      BOOT_MODE_NOT_READ = 0xFFFFFFFFu;

std::string Hex (UINT64 V) { return sim::HexText (V); }

// N is deduced from the table, so an added row needs no count to be changed. The comparison is
// exact and case-sensitive, and an unknown name gives nullopt, which the caller must handle.
template <size_t N> std::optional<UINT32> Lookup (const NamedId (&Table)[N], const std::string &Name) {
  for (const NamedId &E : Table)
    if (Name == E.Name) return E.Id;
  return std::nullopt;
}

// ---- Processor -------------------------------------------------------------------------------------

struct CpuModel {
  UINT32 Family, Model, Stepping;
};

/// The family, model and stepping QEMU encodes into CPUID.1:EAX as Signature; none when no such triple does.
std::optional<CpuModel> QemuModelOf (UINT32 Signature) {
  // Example: 0x906EA has base family 6, extended family 0, low model nibble 0xE, high model nibble
  // 9 and stepping 0xA, so it becomes family 6, model 0x9E, stepping 10. The extended family is
  // added only when the base family is 0xF.
  const UINT32 Base = (Signature >> 8) & 0xF, Ext = (Signature >> 20) & 0xFF;
  const CpuModel M  = { Base == 0xF ? 0xF + Ext : Base, ((Signature >> 4) & 0xF) | (((Signature >> 16) & 0xF) << 4), Signature & 0xF };
  // QEMU's encoding: family above 15 as 15 plus an extended family, the model's high nibble as the extended model.
  const UINT32 Encoded = (M.Family > 0xF ? 0xF00 | ((M.Family - 0xF) << 20) : M.Family << 8) | ((M.Model & 0xF) << 4) |
                         ((M.Model >> 4) << 16) | M.Stepping;
  // Encoding the triple again must give the same number, which rejects signatures with bits the
  // triple cannot carry. Example: 0x1906EA has extended family 1 beside base family 6, so it
  // decodes like 0x906EA, encodes to 0x906EA and is refused. Family 0 would survive the round trip
  // and needs its own test.
  if (Encoded != Signature || M.Family == 0) return std::nullopt;
  return M;
}

/// The threads per core of the simulated processor, and of QEMU's, in a boot whose strap word 0 in force is Word0.
UINT32 ThreadsFor (const sim::CpuConfig &Cpu, UINT32 Word0) { return sim::CpuModel (Cpu, { Word0, 0, 0 }, nullptr).ThreadsPerCore (); }

// ---- The view ----------------------------------------------------------------------------------------

/// Whether the module reads all three strap words through the simulated machine's mailbox: its own
/// strap read, run on a machine with the scenario's registers.
bool SimulatedMailboxAnswers (const sim::MachineConfig &Config) {
  sim::Trace                     T;
  sim::Machine                   M (Config, T);
  // The activation must be a named object so that it lasts through the strap read below; a
  // temporary would end on this line. Being declared after the machine, it is also destroyed
  // before it.
  const sim::Machine::Activation Active (M);
  UINT32                         Words[3];
  try {
    // All three words come from one call, and any status other than EFI_SUCCESS counts as a
    // mailbox that does not answer.
    return ReadCurrentStraps (&Words[0], &Words[1], &Words[2]) == EFI_SUCCESS;
  } catch (const sim::MachineFault &) {
    // A fault raised by the simulated machine during the read also means the straps cannot be
    // read. It is caught here so that judging a scenario does not end the tool.
    return false;
  }
}

/// Notes a value the real core presents instead of the scenario's: registers and IDs in hex, amounts in decimal.
void Present (RealCoreView &V, const std::string &Key, UINT64 Was, UINT64 Now, const std::string &Why, bool InHex = true) {
  auto Text = [&] (UINT64 X) { return InHex ? Hex (X) : std::to_string (X); };
  // Equal values leave no note, so Notes lists just the places where the adapted scenario differs
  // from the one given.
  if (Was != Now) V.Notes.push_back (Key + ": " + Text (Was) + " presented as " + Text (Now) + " (" + Why + ")");
}

/// Busy reads after a command that no wait of the module outlasts.
constexpr UINT32 MAILBOX_NEVER_COMPLETES = 0xFFFFFFFFu;

/// Replaces what QEMU fixes by what it has, on both platforms.
void PresentHardware (RealCoreView &V) {
  // This is a reference into the view's own copy of the scenario. Whatever is replaced here is
  // what PackSharedMemory packs, Plan describes and Diagnostics later expects the real core to
  // have shown.
  sim::MachineConfig &M = V.Adapted.Machine;
  // Each Present call must come before the assignment that follows it, because it reads the old
  // value from the very field the assignment overwrites. Swapped, the two values would be equal
  // and the note would vanish.
  Present (V, "host_bridge.device_id", M.HostBridge.DeviceId, QEMU_HOST_BRIDGE_DEVICE_ID, "q35's host bridge; its device ID is read-only");
  M.HostBridge.DeviceId = QEMU_HOST_BRIDGE_DEVICE_ID;
  Present (V, "cpu.power_unit", M.Cpu.PowerUnit, QEMU_UNKNOWN_MSR_VALUE, "TCG reads MSR 0x606 as 0", false);
  M.Cpu.PowerUnit = QEMU_UNKNOWN_MSR_VALUE;
  Present (V, "cpu.package_power", M.Cpu.PackagePower, QEMU_UNKNOWN_MSR_VALUE, "TCG reads MSR 0x614 as 0", false);
  M.Cpu.PackagePower = QEMU_UNKNOWN_MSR_VALUE;
  // Bit 0 is the one bit kept from the scenario; the rest is the harness's fixed window. A
  // scenario window of 0xFED10001 therefore becomes HOST_BRIDGE_WINDOW with bit 0 set, and
  // 0xFED10000 becomes HOST_BRIDGE_WINDOW as it is.
  const UINT32 Window = HOST_BRIDGE_WINDOW | (M.HostBridge.Window & 1u);
  Present (V, "host_bridge.window", M.HostBridge.Window, Window, "the mailbox must lie in the shared memory");
  M.HostBridge.Window = Window;
  // Nothing traps an access to the shared memory: the PMC's busy bit never reads set.
  Present (V, "pmc.busy_us", M.Pmc.BusyUs, 0, "a PMC command completes at once in the shared memory", false);
  M.Pmc.BusyUs = 0;

  // From here on values are judged and not replaced. A signature that fails stays in the view, and
  // Plan then gives family, model and stepping as 0, so a reader of the plan must look at its
  // problems first.
  if (!QemuModelOf (M.Cpu.Signature))
    V.Problems.push_back ("cpu.signature: " + Hex (M.Cpu.Signature) + " is no family, model and stepping QEMU can present");
  if (M.Cpu.ThreadsPerCore == 0) V.Problems.push_back ("cpu.threads_per_core: QEMU has at least one thread per core");
  if (M.TimerStopAt) V.Problems.push_back ("timer.stop_at: QEMU's ACPI timer keeps counting");
  // The mailbox answers nothing here (its run/busy bit keeps what the module wrote), so a scenario that
  // reads the straps through it must be one in which the simulated mailbox cannot be read either.
  if (!M.Pmc.StrapsValid && SimulatedMailboxAnswers (M))
    V.Problems.push_back ("pmc.straps_valid: the strap copy is invalid and the mailbox answers; the real core's mailbox never "
                          "completes a command, so only unreadable straps can run there (mailbox.unstable = \"both\")");
  // That mailbox is what both platforms present: a command keeps its run/busy bit, so the module's
  // reads time out there however the scenario's mailbox fails, and the DEBUG lines tell the same why.
  if (!M.Pmc.StrapsValid) {
    // This must follow the SimulatedMailboxAnswers test above. That test needs the scenario's own
    // mailbox; with the busy count already replaced, the simulated read would time out in every
    // scenario and the problem would not be found.
    Present (V, "mailbox.busy_polls_after", M.Mailbox.BusyPollsAfter, MAILBOX_NEVER_COMPLETES,
             "no processor answers the mailbox in the shared memory: a command stays busy", false);
    M.Mailbox.BusyPollsAfter = MAILBOX_NEVER_COMPLETES;
  }
}

void CheckLimits (RealCoreView &V) {
  const sim::Scenario &S = V.Adapted;
  // Zero boots is refused as well as too many. PackSharedMemory clips the count to MAX_BOOTS, but
  // the view keeps the number asked for, and Plan reports that one.
  if (V.Boots == 0 || V.Boots > MAX_BOOTS) V.Problems.push_back ("boots: the real core runs 1 to " + std::to_string (MAX_BOOTS) + " boots");
  // A default-built BootConfig supplies the value that means "not chosen", so the check follows
  // the default if it changes. A scenario that spells out the default value passes too.
  if (S.Boot.HobMemory != sim::BootConfig {}.HobMemory)
    V.Problems.push_back ("boot.hob_memory: the real PEI core's free HOB memory cannot be chosen");
  if (S.Pcds.size () > MAX_PCDS) V.Problems.push_back ("pcds: at most " + std::to_string (MAX_PCDS));
  // Both flags are needed for a problem: a variable marked to fail but not present is accepted,
  // and Plan leaves it out of the store.
  for (const auto &[Name, Variable] : S.Variables)
    if (Variable.Present && Variable.Fail)
      V.Problems.push_back ("variables." + Name + ".fail: the firmware's variable PEIM answers from the store; it cannot be made to fail");
  for (const std::string &Ppi : S.Boot.NullInterfaces)
    if (Ppi == VARIABLE_PPI || Ppi == PCD_PPI)
      V.Problems.push_back ("boot.null_interfaces: " + Ppi + " is the firmware's or the harness's own, with its interface");
  const sim::ServiceConfig &C = S.Service;
  // The two limits count differently because the packed tables do. Failing calls of all operations
  // share one array, so they are summed; each clock has its own value array, so the longest list
  // counts. Two operations with 2 and 3 failing calls need 5 entries, while two clocks with 2 and
  // 3 values need room for 3.
  size_t FailCalls = 0, ClockValues = 0;
  for (const auto &[Op, Calls] : C.FailCalls) FailCalls += Calls.size ();
  for (const auto &[Clock, Values] : C.ClockValues) ClockValues = std::max (ClockValues, Values.size ());
  // PackService appends clocks, domains, failing items and interface statuses without a bound of
  // its own, so a view must pass these limits before it is packed.
  if (C.Clocks.size () > MAX_CLOCKS || C.Domains.size () > MAX_DOMAINS || C.FailItems.size () > MAX_FAIL_ITEMS ||
      C.InterfaceStatus.size () > MAX_INTERFACE_STATUS || FailCalls > MAX_FAIL_CALLS ||
      C.ClockValues.size () > MAX_CLOCK_VALUE_LISTS || ClockValues > MAX_CLOCK_VALUES)
    V.Problems.push_back ("service: more clocks, domains, failures, interface statuses or clock values than the harness holds");
  // Checks the key of a map by operation name and reports it with its path in the scenario.
  // PackService depends on this: there an unknown name would be folded onto a real operation's
  // entry by the modulo.
  auto Known = [&] (const std::string &Key, const std::string &Op) {
    if (OpNamed (Op) == OP_COUNT) V.Problems.push_back ("service." + Key + "." + Op + ": an operation the harness does not have");
  };
  for (const auto &[Op, Status] : C.Fail) Known ("fail", Op);
  for (const auto &[Op, Calls] : C.FailCalls) Known ("fail_calls", Op);
  for (const auto &[Op, To] : C.RewriteBuffer) Known ("rewrite_buffer", Op);
  for (const auto &[Op, Words] : C.Scribble) Known ("scribble", Op);
}

/// Cuts the dispatch list at the module and the variable PPI into the dispatcher's three segments.
void CutDispatchList (RealCoreView &V) {
  using Kind                              = sim::DispatchEntry::Kind;
  const std::vector<sim::DispatchEntry> &D = V.Adapted.Boot.Dispatch;
  auto Count = [&] (const char *Entry) { return std::count (D.begin (), D.end (), sim::DispatchEntry (Entry)); };
  // Gives the index of the first match, or the list's size when there is none. The position is
  // meaningful only together with Count, which is why the tests below ask for the count first.
  auto Where = [&] (const char *Entry) { return size_t (std::find (D.begin (), D.end (), sim::DispatchEntry (Entry)) - D.begin ()); };
  if (Count (MODULE) != 1) V.Problems.push_back ("boot.dispatch: the real core dispatches the module exactly once");
  if (Count (VARIABLE_PPI) != 1)
    V.Problems.push_back ("boot.dispatch: the firmware's variable PEIM installs EFI_PEI_READ_ONLY_VARIABLE2_PPI exactly once");
  if (Count (PCD_PPI) != 1 || Where (PCD_PPI) > Where (MODULE))
    V.Problems.push_back ("boot.dispatch: the harness installs EFI_PEI_PCD_PPI once, before everything, so it must come before "
                          "the module (the firmware's own PCD PPI would otherwise answer the module)");
  // The cut needs each landmark's one position, so nothing is cut once a problem exists. Problems
  // found earlier by PresentHardware and CheckLimits count as well, and Steps, StepNames and
  // Placement then stay as the view was created.
  if (!V.Problems.empty ()) return;
  const size_t Module = Where (MODULE), Variable = Where (VARIABLE_PPI);
  // If the variable PPI comes after the module in the list, the module has to run before the
  // firmware's variable PEIM, which takes the APRIORI placement. Otherwise the module is
  // dispatched after memory, when that PPI is already there.
  V.Placement = Variable > Module ? PLACEMENT_APRIORI : PLACEMENT_AFTER_MEMORY;
  for (size_t I = 0; I < D.size (); ++I) {
    // The module and the variable PPI are skipped by position and the PCD PPI by value. The
    // firmware or the harness provides them, so no step may do it a second time.
    if (I == Module || I == Variable || D[I] == sim::DispatchEntry (PCD_PPI)) continue;
    // The earlier landmark ends segment 1 and the later one ends segment 2. For PCD PPI, A,
    // module, B, variable PPI, C the placement is APRIORI and A, B, C get segments 1, 2, 3. With
    // the module and the variable PPI exchanged the placement changes, but the numbers are the
    // same.
    const UINT16 Segment = V.Placement == PLACEMENT_APRIORI ? (I < Module ? 1 : I < Variable ? 2 : 3)
                                                            : (I < Variable ? 1 : I < Module ? 2 : 3);
    STEP S = { 0, Segment, 0, 0 };
    // The lookup runs just for install entries. An install with an unknown name leaves this empty,
    // matches neither the call nor the PCD branch and ends in the last branch as a problem.
    const std::optional<UINT32> Ppi = D[I].What == Kind::Install ? Lookup (INSTALLS, D[I].Name) : std::nullopt;
    if (Ppi) {
      const std::vector<std::string> &Null = V.Adapted.Boot.NullInterfaces;
      S.Kind = STEP_INSTALL;
      S.Arg0 = *Ppi;
      // A 1 asks the harness to install the PPI with a null interface, as the scenario's
      // null_interfaces list demands for this name.
      S.Arg1 = std::find (Null.begin (), Null.end (), D[I].Name) != Null.end () ? 1 : 0;
    } else if (D[I].What == Kind::Call) {
      const std::optional<UINT32> Slot = Lookup (SLOTS, D[I].Name);
      // The step is still added, with slot 0 as filler, so the loop goes on and can report further
      // entries. The recorded problem marks the view as one that cannot run.
      if (!Slot) V.Problems.push_back ("boot.dispatch[" + std::to_string (I) + "]: a slot the harness does not call");
      S.Kind = STEP_CALL_SLOT;
      S.Arg0 = Slot.value_or (0);
    } else if (D[I].What == Kind::Pcd) {
      S.Kind = STEP_SET_PCD;
      S.Arg0 = D[I].Token;
      S.Arg1 = D[I].Value ? 1 : 0;
    } else {
      V.Problems.push_back ("boot.dispatch[" + std::to_string (I) + "]: " + D[I].Text () + " is not a PPI the harness installs");
      // Leaves before both push_backs, so a refused entry adds neither a step nor a name.
      continue;
    }
    // Steps and StepNames grow together and must stay parallel: the harness logs a step by its
    // index, and StepText uses that index to find the name.
    V.Steps.push_back (S);
    V.StepNames.push_back (D[I].Text ());
  }
  if (V.Steps.size () > MAX_STEPS) V.Problems.push_back ("boot.dispatch: at most " + std::to_string (MAX_STEPS) + " entries");
}

sim::PolicyTable PolicyOf (const sim::Scenario &S) {
  // A raw table in the scenario takes precedence over the default blocks. Packing and reading back
  // both call this on the same adapted scenario, so the offset BootResultOf looks up belongs to
  // the table that was packed.
  return S.Policy.Raw ? sim::PolicyTable (*S.Policy.Raw) : sim::PolicyTable (sim::DefaultPolicyBlocks (S.Policy.CoreThreadControl));
}

template <typename T> T Nth (const std::vector<T> &List, UINT32 I, T Otherwise) {
  // The last element stands for all later boots. With the list { 1, 2 }, boot index 0 gives 1, and
  // indices 1 and 5 both give 2. The empty test must come first, since size () - 1 would wrap
  // around for an empty list.
  return List.empty () ? Otherwise : List[std::min<size_t> (I, List.size () - 1)];
}

// ---- Packing -----------------------------------------------------------------------------------------

void PackService (const sim::ServiceConfig &C, UINT32 Boots, SERVICE_SCENARIO &Out) {
  // Out must arrive zeroed, as PackSharedMemory provides it. The counts below are incremented from
  // 0, and flags of operations the scenario does not name are left untouched.
  Out.Present = C.Present ? 1 : 0;
  // Refused indices become bits of one 32-bit word, so index 5 sets 0x20. Larger indices have no
  // bit, and shifting by 32 or more would be undefined.
  for (UINT32 Index : C.Refuse)
    if (Index < 32) Out.RefusedIndices |= 1u << Index;
  for (const auto &[Op, Status] : C.Fail) {
    // The separate flag tells an operation that fails from one that is not configured, whatever
    // status value is stored beside it.
    Out.Fails[OpNamed (Op) % OP_COUNT]      = 1;
    Out.FailStatus[OpNamed (Op) % OP_COUNT] = Status;
  }
  for (const auto &[Op, Calls] : C.FailCalls)
    for (const auto &[Number, Status] : Calls)
      if (Out.FailCallCount < MAX_FAIL_CALLS) Out.FailCalls[Out.FailCallCount++] = { OpNamed (Op), Number, Status };
  for (const auto &[Op, To] : C.RewriteBuffer)
    Out.RewriteBuffer[OpNamed (Op) % OP_COUNT] = To == sim::BufferRewrite::Null ? REWRITE_NULL : REWRITE_SERVICE_OWN;
  for (const auto &[Op, Words] : C.Scribble)
    for (const auto &[Word, Value] : Words)
      if (Word < MAX_SCRIBBLE_WORDS) {
        // The mask records which words are to be overwritten, because 0 is a valid value to write.
        // Words 0 and 2 give the mask 0x05, with their values at the same indices of
        // ScribbleValues.
        Out.Scribbles[OpNamed (Op) % OP_COUNT] |= UINT8 (1u << Word);
        Out.ScribbleValues[OpNamed (Op) % OP_COUNT][Word] = Value;
      }
  for (const auto &[Clock, Values] : C.ClockValues) {
    if (Out.ClockValueListCount == MAX_CLOCK_VALUE_LISTS) break;
    CLOCK_VALUES &List = Out.ClockValues[Out.ClockValueListCount++];
    List.Selector      = Clock;
    // The count is clipped before the copy and then limits it, so the stored count and the values
    // present in the array agree.
    List.Count         = UINT32 (std::min<size_t> (Values.size (), MAX_CLOCK_VALUES));
    std::copy_n (Values.begin (), List.Count, List.Values);
  }
  for (const auto &[Item, Status] : C.FailItems) Out.FailItems[Out.FailItemCount++] = { Item, Status };
  for (const auto &[Index, Status] : C.InterfaceStatus) Out.InterfaceStatus[Out.InterfaceStatusCount++] = { Index, Status };
  // The fields are given by position, so their order must match the structure's. The last one
  // starts at 0 and has no counterpart in the scenario.
  for (const auto &[Clock, State] : C.Clocks) Out.Clocks[Out.ClockCount++] = { Clock, State.Value, State.Divisor, State.DefaultValue, 0 };
  for (const auto &[Domain, Value] : C.Domains) Out.Domains[Out.DomainCount++] = { Domain, Value };
  // The harness gets one word for each boot, with the repetition already worked out. A scenario
  // with the single word 7 and three boots stores 7, 7, 7; an empty list stores zeros.
  for (UINT32 Boot = 0; Boot < Boots && Boot < MAX_BOOTS; ++Boot) Out.StatusWords[Boot] = Nth (C.StatusWords, Boot, 0u);
  Out.RunCommandWritesResult  = C.RunCommandWritesResult ? 1 : 0;
  Out.RunCommandResult        = C.RunCommandResult;
  Out.ProbeStatus             = C.ProbeStatus;
  // The flag keeps "no result given" apart from a given result of 0, as both store 0 in the next
  // field.
  Out.HandleStatusResultGiven = C.HandleStatusResult ? 1 : 0;
  Out.HandleStatusResult      = C.HandleStatusResult.value_or (0);
  for (UINT32 B = 0; B < BLOCKS; ++B) {
    // ReadService builds the same initial block again from the same configuration and compares it
    // with what the boot left. A change to how blocks start must therefore reach both places.
    const std::vector<UINT8> Initial = sim::InitialBlock (C, BLOCK_IDS[B]);
    std::copy (Initial.begin (), Initial.end (), Out.Blocks[B]);
  }
}

// ---- Reading back --------------------------------------------------------------------------------------

const BOOT &BootIn (const std::vector<UINT8> &Shared, UINT32 Index) {
  // Boot records lie back to back, so index 2 starts at BOOT_OFFSET + 2 * BOOT_SIZE. The result
  // refers into the vector and is valid only as long as the vector's storage is. Callers check the
  // size and the index first.
  return *reinterpret_cast<const BOOT *> (&Shared[BOOT_OFFSET + Index * BOOT_SIZE]);
}

UINT32 WordAt (const std::vector<UINT8> &Shared, UINT32 Offset) {
  UINT32 W;
  // Copied and not read through a pointer, so the offset need not be aligned. The caller must have
  // made sure that four bytes exist there.
  std::memcpy (&W, &Shared[Offset], sizeof W);
  return W;
}

/// The interface of an operation, and its request fields' names in the order the trace gives them (the
/// data request's Buffer is shown by what it points at).
INT32 InterfaceOf (UINT8 Op) { return Op >= abi::FIRST_SUB_OPERATION && Op < OP_COUNT ? INT32 (abi::OPERATIONS[Op].Interface) : -1; }

std::vector<const char *> FieldNames (UINT8 Op) {
  std::vector<const char *> Names;
  // Operations outside the sub-interface range have no request record, so they get an empty list,
  // and ServiceEventOf then shows no request fields for them.
  if (Op < abi::FIRST_SUB_OPERATION || Op >= OP_COUNT) return Names;
  const abi::RECORD &R = *abi::OPERATIONS[Op].Record;
  // ServiceEventOf pairs these names with the logged values by position, so the order and the one
  // omission must match what the harness logs. The name "Buffer" is left out of the data record
  // alone; another record's field of that name would stay.
  for (UINT32 I = 0; I < R.Count; ++I)
    if (!(&R == &abi::DATA_RECORD && std::strcmp (R.Fields[I].Name, "Buffer") == 0)) Names.push_back (R.Fields[I].Name);
  return Names;
}

sim::ServiceEvent ServiceEventOf (const SERVICE_EVENT &E, const UINT8 *Record) {
  sim::ServiceEvent Out;
  Out.Call   = OpName (E.Op);
  Out.Status = E.Status;
  // This operation is identified by the index it asked for and has no request to show, so it
  // returns before the request fields are read.
  if (E.Op == OP_GET_INTERFACE) {
    Out.Index = INT32 (E.Index);
    return Out;
  }
  Out.Interface                            = InterfaceOf (E.Op);
  const std::vector<const char *> Names    = FieldNames (E.Op);
  // Stops at the shorter of the two lists, so a logged count larger than the record's field list
  // cannot read past the names.
  for (UINT32 I = 0; I < E.FieldCount && I < Names.size (); ++I) Out.Request.push_back ({ Names[I], E.Fields[I] });
  if (E.Buffer == BUFFER_BLOCK) Out.Buffer = "block";
  if (E.Buffer == BUFFER_HANDLE_STATUS) Out.Buffer = "buffer";
  if (E.Buffer == BUFFER_SERVICE_OWN) Out.Buffer = "service";
  Out.Undelivered = E.Undelivered != 0;
  for (UINT32 I = 0; I < E.ChangedCount; ++I) {
    UINT32 Pair[2];
    // The changed words follow the fixed part of the event as pairs of key and new value, 8 bytes
    // each; pair 1 starts at sizeof (SERVICE_EVENT) + 8. They must be read from the raw record,
    // because the caller's copy of the event ends with the fixed part.
    std::memcpy (Pair, Record + sizeof (SERVICE_EVENT) + 8 * I, sizeof Pair);
    Out.Changed[Pair[0]] = Pair[1];
  }
  return Out;
}

std::string StepText (const RealCoreView &V, const STEP_EVENT &E) {
  const std::string Name = E.Step < V.StepNames.size () ? V.StepNames[E.Step] : "step " + std::to_string (E.Step);
  // Two status values are the harness's own marks that a step had nothing to act on. They must be
  // tested before StatusText, which would show them as ordinary statuses.
  if (E.Status == STEP_NOT_INSTALLED) return Name + " is not on this platform";
  if (E.Status == STEP_NO_CONTROL_PPI) return Name + ": TUNING_CONTROL_PPI is not installed";
  return Name + ": " + sim::StatusText (E.Status);
}

/// The boot's events and PMC commands from its log.
void ReadLog (const RealCoreView &V, const BOOT &B, sim::BootResult &R) {
  // Walks records of varying size laid end to end, each starting with a header that holds its full
  // size. The loop ends when the used part has no room for another header.
  for (UINT32 At = 0; At + sizeof (EVENT_HEADER) <= B.LogUsed && At < LOG_SIZE;) {
    const UINT8 *Record = &B.Log[At];
    EVENT_HEADER Header;
    std::memcpy (&Header, Record, sizeof Header);
    // A size below the header's would keep the walk from moving on properly, and a record reaching
    // past the used part is incomplete; both end the log. With 40 bytes used, a record of 16 bytes
    // at offset 32 would end at 48 and is dropped.
    if (Header.Size < sizeof Header || At + Header.Size > B.LogUsed) break;
    // Moved on before the switch, so each kind, known or not, continues at the next record. Record
    // still points at the current one for the cases below.
    At += Header.Size;
    switch (Header.Kind) {
      case EVENT_SERVICE: {
        SERVICE_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        R.Events.Record (ServiceEventOf (E, Record));
        break;
      }
      case EVENT_PCD: {
        PCD_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        const char *Call = E.Call == PCD_GET_BOOL ? "GetBool" : E.Call == PCD_SET_BOOL ? "SetBool" : "unsupported member";
        R.Events.Record (sim::PcdEvent { Call, E.Token, E.Value != 0, E.Status });
        break;
      }
      case EVENT_RESET: {
        RESET_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        sim::ResetEvent Reset { EFI_RESET_TYPE (E.Type), E.Status, E.Via == VIA_RESET_SERVICE ? "ResetSystem2" : "EFI_PEI_RESET2_PPI",
                                E.DataSize, E.HasData != 0, {} };
        // DataSize keeps the full length the caller passed, while the log holds at most
        // RESET_DATA_KEPT bytes. Data may therefore be shorter than DataSize says.
        if (E.HasData) Reset.Data.assign (E.Data, E.Data + std::min (E.DataSize, RESET_DATA_KEPT));
        R.Events.Record (std::move (Reset));
        break;
      }
      case EVENT_PMC_COMMAND: {
        PMC_COMMAND_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        // A command is stored twice on purpose: in the state with its data words, and as an event
        // so that its place among the other events can be seen.
        R.State.PmcCommands.push_back ({ E.Word, { E.Data[0], E.Data[1], E.Data[2], E.Data[3] } });
        R.Events.Record (sim::DispatchEvent { "PMC command " + sim::HexText (E.Word, 8) });
        break;
      }
      case EVENT_MODULE_PPI: {
        MODULE_PPI_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        const char *Name = E.Ppi == MODULE_PPI_TUNING_READY ? "TUNING_READY_PPI" : "TUNING_CONTROL_PPI";
        R.Events.Record (sim::DispatchEvent { std::string ("the module installed ") + Name });
        break;
      }
      case EVENT_MESSAGE: {
        MESSAGE_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        // Decoded as the platform's handlers decode it, by the simulation's own decoder.
        const std::optional<sim::DebugMessageText> M = sim::DecodeDebugMessage (E.Type, E.Data, std::min (E.DataSize, MESSAGE_DATA_KEPT));
        EFI_GUID Caller;
        std::memcpy (&Caller, E.Caller, sizeof Caller);
        if (M) R.Events.Record (sim::MessageEvent { M->Level, M->Text, sim::GuidText (Caller), E.Value, E.Instance });
        else R.Events.Record (sim::DispatchEvent { "a debug code of the module without a readable message" });
        break;
      }
      case EVENT_STEP: {
        STEP_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        R.Events.Record (sim::DispatchEvent { StepText (V, E) });
        break;
      }
      // An unknown kind is passed over by its size, and the records after it are still read.
      default: break;
    }
  }
}

void ReadService (const RealCoreView &V, const BOOT &B, sim::BootState &S) {
  const sim::ServiceConfig &C = V.Adapted.Service;
  S.ServicePresent            = C.Present;
  // Without a service there are no blocks, clocks or commands to compare, and the state keeps its
  // empty containers.
  if (!C.Present) return;
  for (UINT32 Slot = 0; Slot < BLOCKS; ++Slot) {
    const std::vector<UINT8> Initial = sim::InitialBlock (C, BLOCK_IDS[Slot]);
    for (UINT32 At = 0; At + 4 <= BLOCK_SIZES[Slot]; At += 4) {
      UINT32 Word, Was;
      std::memcpy (&Word, &B.Service.Blocks[Slot][At], 4);
      std::memcpy (&Was, &Initial[At], 4);
      // Records just the words that differ from the block's starting contents, keyed by byte
      // offset. A word rewritten with its old value does not show up, and a changed third word
      // appears under offset 8.
      if (Word != Was) S.BlockChanges[BLOCK_IDS[Slot]][At] = Word;
    }
  }
  const tuning_service::STATE &Held = B.Service;
  // The bound on the array guards against a count in the record that is larger than the table. The
  // result is a map by selector, so if a selector occurred twice the later entry would win.
  for (UINT32 I = 0; I < Held.ClockCount && I < MAX_CLOCKS; ++I) S.Clocks[Held.Clocks[I].Selector] = Held.Clocks[I].Value;
  for (UINT32 I = 0; I < Held.DomainCount && I < MAX_DOMAINS; ++I) S.Domains[Held.Domains[I].Domain] = Held.Domains[I].Value;
  S.ServiceCommands.assign (Held.Commands, Held.Commands + std::min (Held.CommandCount, MAX_COMMANDS));
}

/// Why the harness's tuning service ended the boot, as the simulated one would have.
std::string ServiceFaultText (const BOOT &B) {
  switch (B.FaultReason) {
    case FAULT_NO_REQUEST: return std::string (OpName (B.FaultOp)) + " called without a request record";
    case FAULT_WRONG_CONTEXT: return std::string (OpName (B.FaultOp)) + " called with a Context not its sub-interface's";
    case FAULT_VIOLATION: return std::string (OpName (B.FaultOp)) + ": a request the operation does not take";
    case FAULT_UNOFFERED_SLOT:
      // For this reason alone FaultOp holds the number of a sub-interface and not an operation, so
      // it is printed as a number and not passed to OpName.
      return "a call through a slot of sub-interface " + std::to_string (B.FaultOp) + " that the service does not offer";
    default: return "the tuning service ended the boot";
  }
}

sim::BootResult BootResultOf (const RealCoreView &V, const std::vector<UINT8> &Shared, UINT32 Index, const std::vector<HostEnd> &Ends) {
  const BOOT      &B = BootIn (Shared, Index);
  sim::BootResult  R;
  // Boots are counted from 0 in the shared memory and from 1 in results; Diagnostics adds the same
  // 1.
  R.Index    = Index + 1;
  // What the PEI core answered once the harness had set the mode; the scenario's mode is only what was asked.
  R.BootMode = B.BootModeRead ? B.ShownBootMode : BOOT_MODE_NOT_READ;
  ReadLog (V, B, R);
  sim::BootState &S = R.State;
  std::copy (std::begin (B.StrapsInForce), std::end (B.StrapsInForce), S.Straps.begin ());
  S.Reg1048 = B.Reg1048;
  S.Reg1094 = UINT8 (B.Reg1094);
  switch (B.End) {
    case END_COMPLETED: R.End = sim::BootEnd::Completed; break;
    case END_RESET:
      R.End         = sim::BootEnd::Reset;
      R.ResetType   = EFI_RESET_TYPE (B.ResetType);
      R.ResetStatus = B.ResetStatus;
      break;
    case END_FAULT:
      R.End   = sim::BootEnd::Fault;
      R.Fault = ServiceFaultText (B);
      break;
    default: {
      // The harness never ended this boot: what the host saw is all there is. The PMC's registers are
      // still those of this boot, the last one.
      R.End = sim::BootEnd::Fault;
      // The host's observations are matched by the zero-based index. If several name this boot,
      // the last one supplies the text.
      for (const HostEnd &E : Ends)
        if (E.Boot == Index) R.Fault = E.What;
      if (R.Fault.empty ()) R.Fault = "the boot did not end in the harness";
      // Replaces the values taken from the boot's record above: the harness fills those in when it
      // ends a boot, which did not happen here. The live registers at the start of the shared
      // memory are read instead.
      S.Reg1048 = WordAt (Shared, pmc::REG_1048.Offset);
      S.Reg1094 = Shared[pmc::REG_1094.Offset];
      break;
    }
  }
  const sim::PolicyTable Table = PolicyOf (V.Adapted);
  S.CoreThreadBefore           = Table.CoreThreadControl ();
  // The offset is found in the table as packed and applied to the policy copy in the boot's
  // record. A table without this block has no offset, and CoreThreadAfter is then left unset.
  if (const std::optional<size_t> At = Table.CoreThreadControlOffset ()) {
    UINT32 After;
    std::memcpy (&After, &B.Policy[*At], sizeof After);
    S.CoreThreadAfter = After;
  }
  for (UINT32 I = 0; I < B.PcdCount && I < MAX_PCDS; ++I) S.Pcds[B.Pcds[I].Token] = B.Pcds[I].Value != 0;
  for (UINT32 I = 0; I < B.MarkerHobCount && I < MAX_MARKER_HOBS; ++I) {
    const HOB_SEEN    &H = B.MarkerHobs[I];
    // A HOB named by a GUID has an 8-byte header and a 16-byte name, so at least 24 bytes are
    // needed for the writes below even if the recorded length is smaller. A length of 40 gives 40
    // bytes, of which those from 24 on stay zero because the record does not keep the contents.
    std::vector<UINT8> Bytes (std::max<size_t> (H.Length, 24), 0);
    // Type and length are written low byte first, as they lie in memory in a real HOB header.
    Bytes[0] = UINT8 (H.Type);
    Bytes[1] = UINT8 (H.Type >> 8);
    Bytes[2] = UINT8 (H.Length);
    Bytes[3] = UINT8 (H.Length >> 8);
    std::memcpy (&Bytes[8], H.Name, sizeof H.Name);
    S.Hobs.push_back ({ H.Type, H.Length, std::move (Bytes) });
  }
  for (UINT32 I = 0; I < B.ModulePpiCount && I < MAX_MODULE_PPIS; ++I)
    S.Ppis.push_back (B.ModulePpis[I] == MODULE_PPI_TUNING_READY ? "TUNING_READY_PPI" : "TUNING_CONTROL_PPI");
  ReadService (V, B, S);
  return R;
}

}  // namespace

RealCoreView ViewOf (const sim::Scenario &S, UINT32 Boots) {
  RealCoreView V;
  V.Adapted = S;
  V.Boots   = Boots;
  // The order matters. The hardware is adapted and the limits are checked first, because
  // CutDispatchList does nothing once a problem is recorded. The view is returned even with
  // problems, and the caller has to look at Problems before using it.
  PresentHardware (V);
  CheckLimits (V);
  CutDispatchList (V);
  const sim::PolicyTable Table = PolicyOf (V.Adapted);
  if (Table.Size () > MAX_POLICY_SIZE) V.Problems.push_back ("policy: a table of more than 64 KiB");
  return V;
}

std::vector<UINT8> PackSharedMemory (const RealCoreView &V) {
  // The zero fill is part of the format: it clears the counts PackService increments, the run
  // header's fields other than the magic, and the boot records.
  std::vector<UINT8> Shared (SHARED_SIZE, 0);
  const sim::Scenario &S   = V.Adapted;
  SCENARIO            &Out = *reinterpret_cast<SCENARIO *> (&Shared[SCENARIO_OFFSET]);
  Out.Magic                = MAGIC;
  Out.Version              = VERSION;
  Out.Placement            = V.Placement;
  // The clipped count, not the view's own, governs the loops below and is passed to PackService,
  // so no per-boot array is written past its end.
  Out.Boots                = std::min (V.Boots, MAX_BOOTS);
  Out.StepCount            = UINT32 (std::min<size_t> (V.Steps.size (), MAX_STEPS));
  std::copy_n (V.Steps.begin (), Out.StepCount, Out.Steps);
  for (UINT32 Boot = 0; Boot < Out.Boots; ++Boot) Out.BootModes[Boot] = Nth (S.Boot.Modes, Boot, BOOT_WITH_FULL_CONFIGURATION);
  Out.ResetReturns = S.Boot.ResetReturns ? 1 : 0;
  const sim::MachineConfig &M = S.Machine;
  Out.PlatformKind            = M.HostBridge.PlatformKind;
  Out.Window                  = M.HostBridge.Window;
  Out.StrapsValid             = M.Pmc.StrapsValid ? 1 : 0;
  std::copy (M.Pmc.Straps.begin (), M.Pmc.Straps.end (), Out.Straps);
  Out.HonourStraps = M.Pmc.HonourStraps ? 1 : 0;
  Out.PmcError     = M.Pmc.Error ? 1 : 0;
  Out.Reg1024      = M.Pmc.Reg1024;
  Out.Reg1048      = M.Pmc.Reg1048;
  Out.Reg1094      = M.Pmc.Reg1094;
  for (const auto &[Token, Value] : S.Pcds)
    if (Out.PcdCount < MAX_PCDS) Out.Pcds[Out.PcdCount++] = { Token, Value ? 1u : 0u };
  const sim::PolicyTable   Table = PolicyOf (S);
  const std::vector<UINT8> Bytes = Table.Bytes ();
  // ViewOf reports a larger table as a problem; the clip here keeps the copy inside the array in
  // any case.
  Out.PolicySize                 = UINT32 (std::min<size_t> (Bytes.size (), MAX_POLICY_SIZE));
  std::copy_n (Bytes.begin (), Out.PolicySize, Out.Policy);
  PackService (S.Service, Out.Boots, Out.Service);

  RUN &Run  = *reinterpret_cast<RUN *> (&Shared[RUN_OFFSET]);
  // BootsStarted stays 0 next to the magic, so memory in which no boot ran unpacks to a run
  // without boots.
  Run.Magic = MAGIC;
  return Shared;
}

sim::Json Plan (const RealCoreView &V) {
  const sim::Scenario &S   = V.Adapted;
  const sim::CpuConfig &C  = S.Machine.Cpu;
  // Empty for a signature QEMU cannot present. The three numbers below then read 0, and the reason
  // is in the plan's problems.
  const std::optional<CpuModel> Model = QemuModelOf (C.Signature);
  sim::Json Cpu = sim::Json (sim::Json::Object {})
                      .Set ("family", sim::Json (Model ? Model->Family : 0u))
                      .Set ("model", sim::Json (Model ? Model->Model : 0u))
                      .Set ("stepping", sim::Json (Model ? Model->Stepping : 0u))
                      // The bit of strap word 0 the thread count follows; QEMU's threads per core with it clear, and set.
                      .Set ("smt_off_strap", sim::Json (sim::SMT_OFF_STRAP))
                      .Set ("threads_per_core", sim::Json (ThreadsFor (C, 0)))
                      .Set ("threads_per_core_smt_off", sim::Json (ThreadsFor (C, sim::SMT_OFF_STRAP)));
  sim::Json Variables = sim::Json::Array {};
  for (const auto &[Name, Variable] : S.Variables) {
    const std::optional<EFI_GUID> Vendor = sim::VariableVendor (Name);
    // A variable whose name has no known vendor GUID cannot be addressed in the firmware's store,
    // so it is left out just like one that is not present.
    if (!Variable.Present || !Vendor) continue;
    std::vector<UINT8> Data (Variable.Size, 0);
    // The scenario gives single bytes over a zeroed value, and offsets past the size are dropped.
    // Size 4 with byte 1 set to 0xAB gives the data "00ab0000".
    for (const auto &[Offset, Byte] : Variable.Bytes)
      if (Offset < Variable.Size) Data[Offset] = Byte;
    std::string Hexes;
    for (UINT8 B : Data) {
      // Two digits and the terminating zero that snprintf writes.
      char Two[3];
      std::snprintf (Two, sizeof Two, "%02x", B);
      Hexes += Two;
    }
    Variables.Push (sim::Json (sim::Json::Object {})
                        .Set ("name", Name)
                        .Set ("vendor", sim::GuidText (*Vendor))
                        .Set ("attributes", sim::Json (Variable.Attributes))
                        .Set ("data", Hexes));
  }
  sim::Json Straps = sim::Json::Array {}, Notes = sim::Json::Array {}, Problems = sim::Json::Array {}, Steps = sim::Json::Array {};
  for (UINT32 W : S.Machine.Pmc.Straps) Straps.Push (sim::Json (W));
  for (const std::string &N : V.Notes) Notes.Push (N);
  for (const std::string &P : V.Problems) Problems.Push (P);
  for (size_t I = 0; I < V.Steps.size (); ++I) Steps.Push ("segment " + std::to_string (V.Steps[I].Segment) + ": " + V.StepNames[I]);
  return sim::Json (sim::Json::Object {})
      .Set ("scenario", S.Name)
      .Set ("boots", sim::Json (V.Boots))
      .Set ("placement", V.Placement == PLACEMENT_APRIORI ? "apriori" : "after-memory")
      .Set ("cpu", Cpu)
      .Set ("straps", Straps)
      .Set ("variables", Variables)
      .Set ("steps", Steps)
      .Set ("notes", Notes)
      .Set ("problems", Problems);
}

sim::Json Layout () {
  auto File = [] (const EFI_GUID &Guid, const char *Name, const char *Image) {
    return sim::Json (sim::Json::Object {}).Set ("guid", sim::GuidText (Guid)).Set ("name", Name).Set ("image", Image);
  };
  // The three segment files share one image and differ only in their file GUID and name.
  const char *DISPATCH = "realcore/RealcoreDispatchPei.efi";
  sim::Json   Files    = sim::Json::Array {};
  // In volume order. The files not in APRIORI are dispatched in this order after memory; the order
  // puts segment 2 before the module and segment 3, the end of the boot, after everything.
  Files.Push (File (PLATFORM_FILE_GUID, "RealcorePlatformPei", "realcore/RealcorePlatformPei.efi"));
  Files.Push (File (SEGMENT_FILE_GUIDS[0], "RealcoreSegment1Pei", DISPATCH));
  Files.Push (File (SEGMENT_FILE_GUIDS[1], "RealcoreSegment2Pei", DISPATCH));
  Files.Push (File (MODULE_FILE_GUID, "PlatformTuningPei", "PlatformTuningPei.efi"));
  Files.Push (File (SEGMENT_FILE_GUIDS[2], "RealcoreSegment3Pei", DISPATCH));
  sim::Json AfterMemory = sim::Json::Array {}, Apriori = sim::Json::Array {};
  for (const EFI_GUID *G : { &PLATFORM_FILE_GUID, &SEGMENT_FILE_GUIDS[0] }) AfterMemory.Push (sim::GuidText (*G));
  // These orders realise the segment numbers from CutDispatchList. In the APRIORI placement the
  // module must stand between segments 1 and 2. In the other placement just the platform file and
  // segment 1 are listed, and the volume order brings segment 2, the module and segment 3
  // afterwards.
  for (const EFI_GUID *G : { &PLATFORM_FILE_GUID, &SEGMENT_FILE_GUIDS[0], &MODULE_FILE_GUID, &SEGMENT_FILE_GUIDS[1] })
    Apriori.Push (sim::GuidText (*G));
  const sim::Json ExitCodes = sim::Json (sim::Json::Object {})
                                  .Set ("completed", sim::Json (UINT32 (EXIT_BOOT_COMPLETED)))
                                  .Set ("service fault", sim::Json (UINT32 (EXIT_SERVICE_FAULT)))
                                  .Set ("no shared memory", sim::Json (UINT32 (EXIT_NO_SHARED_MEMORY)))
                                  .Set ("no scenario", sim::Json (UINT32 (EXIT_NO_SCENARIO)))
                                  .Set ("too many boots", sim::Json (UINT32 (EXIT_TOO_MANY_BOOTS)))
                                  .Set ("power off", sim::Json (UINT32 (EXIT_POWER_OFF)));
  // The offsets are computed from the structures themselves, so a script that reads them from here
  // follows a change of layout without carrying numbers of its own.
  return sim::Json (sim::Json::Object {})
      .Set ("next_straps_offset", sim::Json (UINT32 (RUN_OFFSET + offsetof (RUN, NextStraps))))
      .Set ("boot_offset", sim::Json (BOOT_OFFSET))
      .Set ("boot_size", sim::Json (BOOT_SIZE))
      .Set ("boot_end_offset", sim::Json (UINT32 (offsetof (BOOT, End))))
      .Set ("boot_reset_type_offset", sim::Json (UINT32 (offsetof (BOOT, ResetType))))
      .Set ("boot_ends", sim::Json (sim::Json::Object {})
                             .Set ("open", sim::Json (UINT32 (END_OPEN)))
                             .Set ("completed", sim::Json (UINT32 (END_COMPLETED)))
                             .Set ("reset", sim::Json (UINT32 (END_RESET)))
                             .Set ("fault", sim::Json (UINT32 (END_FAULT))))
      .Set ("files", Files)
      .Set ("apriori", sim::Json (sim::Json::Object {}).Set ("after-memory", AfterMemory).Set ("apriori", Apriori))
      .Set ("exit_codes", ExitCodes);
}

sim::RunResult Unpack (const RealCoreView &V, const std::vector<UINT8> &Shared, const std::vector<HostEnd> &Ends) {
  sim::RunResult R;
  R.Scenario = V.Adapted.Name;
  // A shared memory that is too short gives a run with no boots and Converged left as constructed,
  // since nothing in it can be read within bounds.
  if (Shared.size () < SHARED_SIZE) return R;
  // The count comes from memory the guest wrote, so it is clipped before it is used as an index.
  const UINT32 Started = std::min (WordAt (Shared, RUN_OFFSET + offsetof (RUN, BootsStarted)), MAX_BOOTS);
  for (UINT32 I = 0; I < Started; ++I) {
    // Boots are filled in order, so the first record not marked as started ends the list even if
    // the header's count is higher.
    if (!BootIn (Shared, I).Started) break;
    R.Boots.push_back (BootResultOf (V, Shared, I, Ends));
  }
  // Only the last boot decides. A reset followed by a completed boot has converged; a run whose
  // last boot ended in a reset or a fault, or one without boots, has not.
  R.Converged = !R.Boots.empty () && R.Boots.back ().End == sim::BootEnd::Completed;
  return R;
}

sim::Json Diagnostics (const RealCoreView &V, const std::vector<UINT8> &Shared) {
  struct NamedProblem {
    UINT32      Bit;
    const char *Text;
  };
  constexpr NamedProblem PROBLEMS[] = {
    { PROBLEM_VARIABLE_PPI_EARLY, "the firmware's variable PPI was there before its place in the dispatch list" },
    { PROBLEM_VARIABLE_PPI_LATE, "the firmware's variable PPI was not there where the dispatch list puts it" },
    { PROBLEM_SEGMENT_TWICE, "a dispatcher file ran twice" },
    { PROBLEM_SEGMENT_MISSING, "the last segment ran before another one" },
    { PROBLEM_TOO_MANY, "a table of the boot's record ran full" },
    { PROBLEM_LOG_FULL, "the boot's log ran full" },
    { PROBLEM_INSTALL_FAILED, "the platform PEIM could not install its PCD PPI or HARNESS_PPI, or register its notification" },
    { PROBLEM_PCD_NOT_PUT_BACK, "the harness's PCD PPI could not be re-installed at instance 0" },
    { PROBLEM_BOOT_MODE, "the PEI core's GetBootMode or SetBootMode failed" },
    { PROBLEM_STATUS_HANDLER, "the status-code router refused the harness's handler" },
  };
  sim::Json    Boots   = sim::Json::Array {};
  // The size is tested first because WordAt reads without a bounds check. Memory that is too short
  // yields an empty list of boots.
  const UINT32 Started = Shared.size () < SHARED_SIZE ? 0 : std::min (WordAt (Shared, RUN_OFFSET + offsetof (RUN, BootsStarted)), MAX_BOOTS);
  const sim::MachineConfig &M = V.Adapted.Machine;
  for (UINT32 I = 0; I < Started; ++I) {
    const BOOT &B        = BootIn (Shared, I);
    sim::Json   Problems = sim::Json::Array {};
    // HarnessProblems is a bit mask, so one boot can report several of these texts, in the order
    // of the table.
    for (const NamedProblem &P : PROBLEMS)
      if (B.HarnessProblems & P.Bit) Problems.Push (P.Text);
    // What the real core showed must be what ptsim was given.
    auto Check = [&] (const char *What, UINT64 Seen, UINT64 Given) {
      if (Seen != Given) Problems.Push (std::string (What) + ": the real core showed " + Hex (Seen) + ", ptsim was given " + Hex (Given));
    };
    Check ("host bridge device ID", B.SeenDeviceId, M.HostBridge.DeviceId);
    Check ("processor signature", B.SeenSignature, M.Cpu.Signature);
    // The expected count depends on strap word 0 in force in this boot, not on the scenario's
    // first straps, because a boot may run with straps changed by an earlier one.
    Check ("threads per core", B.SeenThreadsPerCore, ThreadsFor (M.Cpu, B.StrapsInForce[0]));
    // The register was stored as two 32-bit halves, low half first. The cast must come before the
    // shift, or the high half would be lost: halves 2 and 1 give 0x100000002.
    Check ("MSR 0x606", (UINT64 (B.SeenPowerUnit[1]) << 32) | B.SeenPowerUnit[0], M.Cpu.PowerUnit);
    Check ("MSR 0x614", (UINT64 (B.SeenPackagePower[1]) << 32) | B.SeenPackagePower[0], M.Cpu.PackagePower);
    // Compared only once the boot got far enough to set one of these marks. For a boot that ended
    // earlier, the zero from packing would otherwise be reported as a mismatch.
    if (B.WorldEntered || B.SegmentsRun) Check ("platform kind", B.SeenPlatformKind, M.HostBridge.PlatformKind);
    sim::Json Images = sim::Json::Array {}, PutBack = sim::Json::Array {};
    // Segments are numbered from 1 here as in the steps, so segment 2 uses DispatchImage[2] and
    // bit 0x4 of PcdPutBack.
    for (UINT32 S = 1; S <= SEGMENTS; ++S) {
      Images.Push (sim::Json::Hex32 (B.DispatchImage[S]));
      if (B.PcdPutBack & (1u << S)) PutBack.Push (sim::Json (S));
    }
    sim::Json Variables = sim::Json::Object {};
    const char *NAMES[3] = { "Setup", "CpuSetup", "PREBOOT CLOCK DATA" };
    // The names must stay in the order of the harness's three result arrays, as the index is all
    // that links them. If the variables were not probed, the object stays empty, so zeros are not
    // shown as results.
    for (UINT32 N = 0; B.VariablesProbed && N < 3; ++N)
      Variables.Set (NAMES[N], sim::Json (sim::Json::Object {})
                                   .Set ("status", sim::Json::Status (B.VariableStatus[N]))
                                   .Set ("size", sim::Json (B.VariableSize[N]))
                                   .Set ("attributes", sim::Json (B.VariableAttributes[N])));
    Boots.Push (sim::Json (sim::Json::Object {})
                    .Set ("index", sim::Json (I + 1))
                    .Set ("variables", Variables)
                    .Set ("problems", Problems)
                    .Set ("log_lost", sim::Json (B.LogLost))
                    .Set ("memory_before_module", B.MemoryBeforeModule != 0)
                    .Set ("status_handler", B.StatusHandler != 0)
                    .Set ("pcd_ppi_put_back_in_segments", PutBack)
                    .Set ("module_control_interface", sim::Json::Hex32 (B.ModuleInterface))
                    .Set ("platform_image", sim::Json::Hex32 (B.PlatformImage))
                    .Set ("segment_images", Images));
  }
  return sim::Json (sim::Json::Object {}).Set ("boots", Boots);
}

}  // namespace realcore_pack
