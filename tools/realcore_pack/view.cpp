// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario as the real core can present it: the hardware QEMU fixes given to both platforms, what the
// harness cannot run refused, the dispatch list cut into the dispatcher's segments, and the plan the host
// boots it by.
#include "tools/realcore_pack/view.h"

#include <algorithm>
#include <cstdio>

#include "module/strap/strap_program.h"
#include "sim/service/service_abi.h"
#include "sim/world/format.h"
#include "vocabulary/control_slots.h"
#include "vocabulary/ppis.h"

namespace realcore_pack {

using namespace realcore;

namespace abi = sim::service_abi;
static_assert (abi::OPERATION_COUNT + 1 == OP_COUNT, "SERVICE_OP is GetInterface, then the service's operations in order");

/// The scenario file's name of a SERVICE_OP.
const char *OpName (UINT32 Op) { return Op == OP_GET_INTERFACE ? "GetInterface" : Op < OP_COUNT ? abi::OPERATIONS[Op - 1].Name : "?"; }

/// The SERVICE_OP of an operation's name; OP_COUNT for none.
UINT32 OpNamed (const std::string &Name) {
  for (UINT32 Op = 0; Op < OP_COUNT; ++Op)
    if (Name == OpName (Op)) return Op;
  return OP_COUNT;
}

sim::PolicyTable PolicyOf (const sim::Scenario &S) {
  return S.Policy.Raw ? sim::PolicyTable (*S.Policy.Raw) : sim::PolicyTable (sim::DefaultPolicyBlocks (S.Policy.CoreThreadControl));
}

UINT32 ThreadsFor (const sim::CpuConfig &Cpu, UINT32 Word0) { return sim::CpuModel (Cpu, { Word0, 0, 0 }, nullptr).ThreadsPerCore (); }

namespace {

constexpr const char *MODULE = "module";
constexpr const char *VARIABLE_PPI = vocabulary::PpiRow (vocabulary::PPI_VARIABLE).Name;
constexpr const char *PCD_PPI = vocabulary::PpiRow (vocabulary::PPI_PCD).Name;

std::string Hex (UINT64 V) { return sim::HexText (V); }

/// The number of a PPI the platform installs, as the harness's dispatcher knows it.
std::optional<UINT32> PlatformPpiNumbered (const std::string &Name) {
  const vocabulary::PPI_ROW *Row = vocabulary::RowNamed (vocabulary::PPIS, Name.data (), Name.size ());
  if (Row == nullptr || Row->Owner != vocabulary::PPI_OF_PLATFORM) return std::nullopt;
  return Row->Id;
}

/// A control slot's number in the harness's steps: its row's place.
std::optional<UINT32> SlotNumbered (const std::string &Name) {
  const vocabulary::CONTROL_SLOT_ROW *Row = vocabulary::RowNamed (vocabulary::CONTROL_SLOTS, Name.data (), Name.size ());
  if (Row == nullptr) return std::nullopt;
  return UINT32 (Row - vocabulary::CONTROL_SLOTS);
}

// ---- Processor -------------------------------------------------------------------------------------

struct CpuModel {
  UINT32 Family, Model, Stepping;
};

/// The family, model and stepping QEMU encodes into CPUID.1:EAX as Signature; none when no such triple does.
std::optional<CpuModel> QemuModelOf (UINT32 Signature) {
  const UINT32 Base = (Signature >> 8) & 0xF, Ext = (Signature >> 20) & 0xFF;
  const CpuModel M  = { Base == 0xF ? 0xF + Ext : Base, ((Signature >> 4) & 0xF) | (((Signature >> 16) & 0xF) << 4), Signature & 0xF };
  // QEMU's encoding: family above 15 as 15 plus an extended family, the model's high nibble as the extended model.
  const UINT32 Encoded = (M.Family > 0xF ? 0xF00 | ((M.Family - 0xF) << 20) : M.Family << 8) | ((M.Model & 0xF) << 4) |
                         ((M.Model >> 4) << 16) | M.Stepping;
  if (Encoded != Signature || M.Family == 0) return std::nullopt;
  return M;
}

// ---- The view ----------------------------------------------------------------------------------------

/// Whether the module reads all three strap words through the simulated machine's mailbox: its own
/// strap read, run on a machine with the scenario's registers.
bool SimulatedMailboxAnswers (const sim::MachineConfig &Config) {
  sim::Trace                     T;
  sim::Machine                   M (Config, T);
  const sim::Machine::Activation Active (M);
  UINT32                         Words[3];
  try {
    return ReadCurrentStraps (&Words[0], &Words[1], &Words[2]) == EFI_SUCCESS;
  } catch (const sim::MachineFault &) {
    return false;
  }
}

/// Notes a value the real core presents instead of the scenario's: registers and IDs in hex, amounts in decimal.
void Present (RealCoreView &V, const std::string &Key, UINT64 Was, UINT64 Now, const std::string &Why, bool InHex = true) {
  auto Text = [&] (UINT64 X) { return InHex ? Hex (X) : std::to_string (X); };
  if (Was != Now) V.Notes.push_back (Key + ": " + Text (Was) + " presented as " + Text (Now) + " (" + Why + ")");
}

/// Busy reads after a command that no wait of the module outlasts.
constexpr UINT32 MAILBOX_NEVER_COMPLETES = 0xFFFFFFFFu;

/// Replaces what QEMU fixes by what it has, on both platforms.
void PresentHardware (RealCoreView &V) {
  sim::MachineConfig &M = V.Adapted.Machine;
  Present (V, "host_bridge.device_id", M.HostBridge.DeviceId, QEMU_HOST_BRIDGE_DEVICE_ID, "q35's host bridge; its device ID is read-only");
  M.HostBridge.DeviceId = QEMU_HOST_BRIDGE_DEVICE_ID;
  Present (V, "cpu.power_unit", M.Cpu.PowerUnit, QEMU_UNKNOWN_MSR_VALUE, "TCG reads MSR 0x606 as 0", false);
  M.Cpu.PowerUnit = QEMU_UNKNOWN_MSR_VALUE;
  Present (V, "cpu.package_power", M.Cpu.PackagePower, QEMU_UNKNOWN_MSR_VALUE, "TCG reads MSR 0x614 as 0", false);
  M.Cpu.PackagePower = QEMU_UNKNOWN_MSR_VALUE;
  const UINT32 Window = HOST_BRIDGE_WINDOW | (M.HostBridge.Window & 1u);
  Present (V, "host_bridge.window", M.HostBridge.Window, Window, "the mailbox must lie in the shared memory");
  M.HostBridge.Window = Window;
  // Nothing traps an access to the shared memory: the PMC's busy bit never reads set.
  Present (V, "pmc.busy_us", M.Pmc.BusyUs, 0, "a PMC command completes at once in the shared memory", false);
  M.Pmc.BusyUs = 0;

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
    Present (V, "mailbox.busy_polls_after", M.Mailbox.BusyPollsAfter, MAILBOX_NEVER_COMPLETES,
             "no processor answers the mailbox in the shared memory: a command stays busy", false);
    M.Mailbox.BusyPollsAfter = MAILBOX_NEVER_COMPLETES;
  }
}

void CheckLimits (RealCoreView &V) {
  const sim::Scenario &S = V.Adapted;
  if (V.Boots == 0 || V.Boots > MAX_BOOTS) V.Problems.push_back ("boots: the real core runs 1 to " + std::to_string (MAX_BOOTS) + " boots");
  if (S.Boot.HobMemory != sim::BootConfig {}.HobMemory)
    V.Problems.push_back ("boot.hob_memory: the real PEI core's free HOB memory cannot be chosen");
  if (S.Pcds.size () > MAX_PCDS) V.Problems.push_back ("pcds: at most " + std::to_string (MAX_PCDS));
  for (const auto &[Name, Variable] : S.Variables)
    if (Variable.Present && Variable.Fail)
      V.Problems.push_back ("variables." + Name + ".fail: the firmware's variable PEIM answers from the store; it cannot be made to fail");
  for (const std::string &Ppi : S.Boot.NullInterfaces)
    if (Ppi == VARIABLE_PPI || Ppi == PCD_PPI)
      V.Problems.push_back ("boot.null_interfaces: " + Ppi + " is the firmware's or the harness's own, with its interface");
  const sim::ServiceConfig &C = S.Service;
  if (!C.Scribble.empty ()) V.Problems.push_back ("service: scribbled answers are not presented on the real core");
  if (!C.RunCommandWritesResult) V.Problems.push_back ("service.run_command_writes_result: the harness's RunCommand always writes Result");
  size_t FailCalls = 0, ClockValues = 0;
  for (const auto &[Op, Calls] : C.FailCalls) FailCalls += Calls.size ();
  for (const auto &[Clock, Values] : C.ClockValues) ClockValues = std::max (ClockValues, Values.size ());
  if (C.Clocks.size () > MAX_CLOCKS || C.Domains.size () > MAX_DOMAINS || C.FailItems.size () > MAX_FAIL_ITEMS ||
      C.InterfaceStatus.size () > MAX_INTERFACE_STATUS || FailCalls > MAX_FAIL_CALLS ||
      C.ClockValues.size () > MAX_CLOCK_VALUE_LISTS || ClockValues > MAX_CLOCK_VALUES)
    V.Problems.push_back ("service: more clocks, domains, failures, interface statuses or clock values than the harness holds");
  auto Known = [&] (const std::string &Key, const std::string &Op) {
    if (OpNamed (Op) == OP_COUNT) V.Problems.push_back ("service." + Key + "." + Op + ": an operation the harness does not have");
  };
  for (const auto &[Op, Status] : C.Fail) Known ("fail", Op);
  for (const auto &[Op, Calls] : C.FailCalls) Known ("fail_calls", Op);
  for (const auto &[Op, To] : C.RewriteBuffer) Known ("rewrite_buffer", Op);
}

/// Cuts the dispatch list at the module and the variable PPI into the dispatcher's three segments.
void CutDispatchList (RealCoreView &V) {
  using Kind                              = sim::DispatchEntry::Kind;
  const std::vector<sim::DispatchEntry> &D = V.Adapted.Boot.Dispatch;
  auto Count = [&] (const char *Entry) { return std::count (D.begin (), D.end (), sim::DispatchEntry (Entry)); };
  auto Where = [&] (const char *Entry) { return size_t (std::find (D.begin (), D.end (), sim::DispatchEntry (Entry)) - D.begin ()); };
  if (Count (MODULE) != 1) V.Problems.push_back ("boot.dispatch: the real core dispatches the module exactly once");
  if (Count (VARIABLE_PPI) != 1)
    V.Problems.push_back ("boot.dispatch: the firmware's variable PEIM installs EFI_PEI_READ_ONLY_VARIABLE2_PPI exactly once");
  if (Count (PCD_PPI) != 1 || Where (PCD_PPI) > Where (MODULE))
    V.Problems.push_back ("boot.dispatch: the harness installs EFI_PEI_PCD_PPI once, before everything, so it must come before "
                          "the module (the firmware's own PCD PPI would otherwise answer the module)");
  if (!V.Problems.empty ()) return;
  const size_t Module = Where (MODULE), Variable = Where (VARIABLE_PPI);
  V.Placement = Variable > Module ? PLACEMENT_APRIORI : PLACEMENT_AFTER_MEMORY;
  for (size_t I = 0; I < D.size (); ++I) {
    if (I == Module || I == Variable || D[I] == sim::DispatchEntry (PCD_PPI)) continue;
    const UINT16 Segment = V.Placement == PLACEMENT_APRIORI ? (I < Module ? 1 : I < Variable ? 2 : 3)
                                                            : (I < Variable ? 1 : I < Module ? 2 : 3);
    STEP S = { 0, Segment, 0, 0 };
    const std::optional<UINT32> Ppi = D[I].What == Kind::Install ? PlatformPpiNumbered (D[I].Name) : std::nullopt;
    if (Ppi) {
      const std::vector<std::string> &Null = V.Adapted.Boot.NullInterfaces;
      S.Kind = STEP_INSTALL;
      S.Arg0 = *Ppi;
      S.Arg1 = std::find (Null.begin (), Null.end (), D[I].Name) != Null.end () ? 1 : 0;
    } else if (D[I].What == Kind::Call) {
      const std::optional<UINT32> Slot = SlotNumbered (D[I].Name);
      if (!Slot) V.Problems.push_back ("boot.dispatch[" + std::to_string (I) + "]: a slot the harness does not call");
      S.Kind = STEP_CALL_SLOT;
      S.Arg0 = Slot.value_or (0);
    } else if (D[I].What == Kind::Pcd) {
      S.Kind = STEP_SET_PCD;
      S.Arg0 = D[I].Token;
      S.Arg1 = D[I].Value ? 1 : 0;
    } else {
      V.Problems.push_back ("boot.dispatch[" + std::to_string (I) + "]: " + D[I].Text () + " is not a PPI the harness installs");
      continue;
    }
    V.Steps.push_back (S);
    V.StepNames.push_back (D[I].Text ());
  }
  if (V.Steps.size () > MAX_STEPS) V.Problems.push_back ("boot.dispatch: at most " + std::to_string (MAX_STEPS) + " entries");
}

}  // namespace

RealCoreView ViewOf (const sim::Scenario &S, UINT32 Boots) {
  RealCoreView V;
  V.Adapted = S;
  V.Boots   = Boots;
  PresentHardware (V);
  CheckLimits (V);
  CutDispatchList (V);
  const sim::PolicyTable Table = PolicyOf (V.Adapted);
  if (Table.Size () > MAX_POLICY_SIZE) V.Problems.push_back ("policy: a table of more than 64 KiB");
  return V;
}

sim::Json Plan (const RealCoreView &V) {
  const sim::Scenario &S   = V.Adapted;
  const sim::CpuConfig &C  = S.Machine.Cpu;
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
    if (!Variable.Present || !Vendor) continue;
    std::vector<UINT8> Data (Variable.Size, 0);
    for (const auto &[Offset, Byte] : Variable.Bytes)
      if (Offset < Variable.Size) Data[Offset] = Byte;
    std::string Hexes;
    for (UINT8 B : Data) {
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

}  // namespace realcore_pack
