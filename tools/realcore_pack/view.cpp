// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario as the real core can present it: the hardware QEMU fixes given to both platforms, what the
// harness cannot run refused, the dispatch list cut into the dispatcher's segments, and the plan the host
// boots it by.
#include "tools/realcore_pack/view.h"

#include <algorithm>
#include <cstdio>

#include "module/platform/pci.h"
#include "module/strap/mailbox.h"
#include "realcore/layout/hardware.h"
#include "sim/machine/devices.h"
#include "sim/world/format.h"
#include "tuning_service/interface.h"
#include "vocabulary/control_slots.h"
#include "vocabulary/ppis.h"

namespace realcore_pack {

using namespace realcore;

/// The scenario file's name of a SERVICE_OP.
const char *OpName (UINT32 Op) { return Op < OP_COUNT ? tuning_service::Named (Op) : "?"; }

/// The SERVICE_OP of an operation's name; OP_COUNT for none.
UINT32 OpNamed (const std::string &Name) {
  for (UINT32 Op = 0; Op < OP_COUNT; ++Op)
    if (Name == OpName (Op)) return Op;
  return OP_COUNT;
}

sim::PolicyTable PolicyOf (const sim::Scenario &S) {
  return S.Policy.Raw ? sim::PolicyTable (*S.Policy.Raw)
                      : sim::PolicyTable (sim::DefaultPolicyBlocks (S.Policy.CoreThreadControl));
}

UINT32 ThreadsFor (const sim::CpuConfig &Cpu, UINT32 Word0) {
  return sim::CpuModel (Cpu, { Word0, 0, 0 }, nullptr).ThreadsPerCore ();
}

namespace {

constexpr const char *MODULE       = "module";
constexpr const char *VARIABLE_PPI = vocabulary::PpiRow (vocabulary::PPI_VARIABLE).Name;
constexpr const char *PCD_PPI      = vocabulary::PpiRow (vocabulary::PPI_PCD).Name;

std::string Hex (UINT64 V) { return sim::HexText (V); }

/// The number of a PPI the platform installs, as the harness's dispatcher knows it.
std::optional<UINT32> PlatformPpiNumbered (const std::string &Name) {
  const vocabulary::PPI_ROW *Row = vocabulary::RowNamed (vocabulary::PPIS, Name.data (), Name.size ());
  if (Row == nullptr || Row->Owner != vocabulary::PPI_OF_PLATFORM) return std::nullopt;
  return Row->Id;
}

/// A control slot's number in the harness's steps: its row's place.
std::optional<UINT32> SlotNumbered (const std::string &Name) {
  const vocabulary::CONTROL_SLOT_ROW *Row =
      vocabulary::RowNamed (vocabulary::CONTROL_SLOTS, Name.data (), Name.size ());
  if (Row == nullptr) return std::nullopt;
  return UINT32 (Row - vocabulary::CONTROL_SLOTS);
}

// ---- Processor -------------------------------------------------------------------------------------

struct CpuModel {
  UINT32 Family, Model, Stepping;
};

/// The family, model and stepping QEMU encodes into CPUID.1:EAX as Signature; none when no such triple does.
std::optional<CpuModel> QemuModelOf (UINT32 Signature) {
  const UINT32   Base = (Signature >> 8) & 0xF, Ext = (Signature >> 20) & 0xFF;
  const CpuModel M = { Base == 0xF ? 0xF + Ext : Base, ((Signature >> 4) & 0xF) | (((Signature >> 16) & 0xF) << 4),
                       Signature & 0xF };
  // QEMU's encoding: family above 15 as 15 plus an extended family, the model's high nibble as the extended model.
  const UINT32 Encoded = (M.Family > 0xF ? 0xF00 | ((M.Family - 0xF) << 20) : M.Family << 8) | ((M.Model & 0xF) << 4) |
                         ((M.Model >> 4) << 16) | M.Stepping;
  if (Encoded != Signature || M.Family == 0) return std::nullopt;
  return M;
}

// ---- The view ----------------------------------------------------------------------------------------

/// Notes a value the real core presents instead of the scenario's: registers and IDs in hex, amounts in decimal.
void Present (RealCoreView &V, const std::string &Key, UINT64 Was, UINT64 Now, const std::string &Why,
              bool InHex = true) {
  auto Text = [&] (UINT64 X) { return InHex ? Hex (X) : std::to_string (X); };
  if (Was != Now) V.Notes.push_back (Key + ": " + Text (Was) + " presented as " + Text (Now) + " (" + Why + ")");
}

/// Memory the mailbox's page must keep clear of: the machine's RAM, q35's and the module's ECAM, the shared
/// record, q35's own devices and the flash.
struct Range {
  UINT64      Base, End;
  const char *What;
};
constexpr Range TAKEN[] = {
  { 0, 0x10000000u, "the machine's memory" },
  { 0xB0000000u, PCIE_CONFIG_BASE + CONFIG_SPACE_SIZE, "q35's ECAM or the module's configuration space" },
  { SHARED_BASE, SHARED_BASE + SHARED_SIZE, "the PMC's window and the harness's record" },
  { 0xFEC00000u, 0xFEC01000u, "the I/O APIC" },
  { 0xFED00000u, 0xFED00400u, "the HPET" },
  { 0xFED1C000u, 0xFED20000u, "the LPC bridge's root complex registers" },
  { 0xFEE00000u, 0xFEF00000u, "the local APIC" },
  { 0xFF000000u, 0x100000000ull, "the flash" },
};

/// Presents the scenario's hardware as it is, except what QEMU fixes: that is replaced on both platforms
/// by what QEMU has.
void PresentHardware (RealCoreView &V) {
  sim::MachineConfig &M = V.Adapted.Machine;
  Present (V, "cpu.power_unit", M.Cpu.PowerUnit, QEMU_UNKNOWN_MSR_VALUE, "TCG reads MSR 0x606 as 0", false);
  M.Cpu.PowerUnit = QEMU_UNKNOWN_MSR_VALUE;
  Present (V, "cpu.package_power", M.Cpu.PackagePower, QEMU_UNKNOWN_MSR_VALUE, "TCG reads MSR 0x614 as 0", false);
  M.Cpu.PackagePower = QEMU_UNKNOWN_MSR_VALUE;

  if (!QemuModelOf (M.Cpu.Signature))
    V.Problems.push_back ("cpu.signature: " + Hex (M.Cpu.Signature) +
                          " is no family, model and stepping QEMU can present");
  if (M.Cpu.ThreadsPerCore == 0) V.Problems.push_back ("cpu.threads_per_core: QEMU has at least one thread per core");
  // The mailbox's page is a shared memory mapped where the window puts it.
  const UINT32 Window = M.HostBridge.Window & ~HOST_BRIDGE_WINDOW_ENABLE;
  if (Window != 0) {
    const UINT64 Page = (UINT64 (Window) + mailbox::INTERFACE.Offset) & MAILBOX_PAGE_MASK;
    if ((Window & 3u) != 0)
      V.Problems.push_back ("host_bridge.window: the mailbox's registers must be 4-byte aligned on the real core");
    for (const Range &R : TAKEN)
      if (Page < R.End && R.Base < Page + MAILBOX_PAGE_SIZE)
        V.Problems.push_back ("host_bridge.window: " + Hex (M.HostBridge.Window) + " puts the mailbox in " + R.What);
  }
  if (M.Mailbox.Answers.size () > MAX_MAILBOX_ANSWERS)
    V.Problems.push_back ("mailbox.answers: at most " + std::to_string (MAX_MAILBOX_ANSWERS));
  if (sim::TimerModel::MicrosecondsToTicks (M.Pmc.BusyUs) > 0xFFFFFFu)
    V.Problems.push_back ("pmc.busy_us: at most the ACPI timer's 24-bit range (4.6 s)");
}

void CheckLimits (RealCoreView &V) {
  const sim::Scenario &S = V.Adapted;
  if (V.Boots == 0 || V.Boots > MAX_BOOTS)
    V.Problems.push_back ("boots: the real core runs 1 to " + std::to_string (MAX_BOOTS) + " boots");
  if (S.Boot.HobMemory != sim::BootConfig {}.HobMemory)
    V.Problems.push_back ("boot.hob_memory: the real PEI core's free HOB memory cannot be chosen");
  if (S.Pcds.size () > MAX_PCDS) V.Problems.push_back ("pcds: at most " + std::to_string (MAX_PCDS));
  for (const auto &[Name, Variable] : S.Variables)
    if (Variable.Present && Variable.Fail)
      V.Problems.push_back ("variables." + Name +
                            ".fail: the firmware's variable PEIM answers from the store; it cannot be made to fail");
  const sim::ServiceConfig &C         = S.Service;
  size_t                    FailCalls = 0, ClockValues = 0;
  for (const auto &[Op, Calls] : C.FailCalls) FailCalls += Calls.size ();
  for (const auto &[Clock, Values] : C.ClockValues) ClockValues = std::max (ClockValues, Values.size ());
  if (C.Clocks.size () > MAX_CLOCKS || C.Domains.size () > MAX_DOMAINS || C.FailItems.size () > MAX_FAIL_ITEMS ||
      C.InterfaceStatus.size () > MAX_INTERFACE_STATUS || FailCalls > MAX_FAIL_CALLS ||
      C.ClockValues.size () > MAX_CLOCK_VALUE_LISTS || ClockValues > MAX_CLOCK_VALUES)
    V.Problems.push_back (
        "service: more clocks, domains, failures, interface statuses or clock values than the harness holds");
  auto Known = [&] (const std::string &Key, const std::string &Op) {
    if (OpNamed (Op) == OP_COUNT)
      V.Problems.push_back ("service." + Key + "." + Op + ": an operation the harness does not have");
  };
  for (const auto &[Op, Status] : C.Fail) Known ("fail", Op);
  for (const auto &[Op, Calls] : C.FailCalls) Known ("fail_calls", Op);
  for (const auto &[Op, To] : C.RewriteBuffer) Known ("rewrite_buffer", Op);
  for (const auto &[Op, Words] : C.Scribble) Known ("scribble", Op);
}

/// Cuts the dispatch list at the module and the variable PPI into the dispatcher's three segments.
void CutDispatchList (RealCoreView &V) {
  using Kind                               = sim::DispatchEntry::Kind;
  const std::vector<sim::DispatchEntry> &D = V.Adapted.Boot.Dispatch;
  auto Count = [&] (const char *Entry) { return std::count (D.begin (), D.end (), sim::DispatchEntry (Entry)); };
  auto Where = [&] (const char *Entry) {
    return size_t (std::find (D.begin (), D.end (), sim::DispatchEntry (Entry)) - D.begin ());
  };
  if (Count (MODULE) != 1) V.Problems.push_back ("boot.dispatch: the real core dispatches the module exactly once");
  if (Count (VARIABLE_PPI) > 1)
    V.Problems.push_back (
        "boot.dispatch: the firmware's variable PEIM installs EFI_PEI_READ_ONLY_VARIABLE2_PPI once at most");
  if (Count (PCD_PPI) > 1) V.Problems.push_back ("boot.dispatch: the harness installs EFI_PEI_PCD_PPI once at most");
  if (!V.Problems.empty ()) return;
  // Without the variable PPI in the list the module runs after memory, where the harness hides the
  // firmware's variable PPI before it; the cut is as if the PPI came first.
  const size_t Module = Where (MODULE), Variable = Count (VARIABLE_PPI) ? Where (VARIABLE_PPI) : 0;
  V.Placement = Count (VARIABLE_PPI) && Variable > Module ? PLACEMENT_APRIORI : PLACEMENT_AFTER_MEMORY;
  // The harness's PCD PPI is instance 0 from the platform PEIM on, for the firmware's own PEIMs. Where the
  // list has it after the module or not at all, every PCD PPI is hidden before the module and the harness's
  // installed again where the list puts it; from APRIORI the firmware's PCD PEIM would come after the module.
  const bool PcdLate = !Count (PCD_PPI) || Where (PCD_PPI) > Module;
  if (PcdLate && V.Placement == PLACEMENT_APRIORI)
    V.Problems.push_back (
        "boot.dispatch: EFI_PEI_PCD_PPI after the module or not at all needs the module after memory (the "
        "variable PPI before it): from APRIORI the firmware's PCD PEIM installs its own after the module");
  if (!Count (VARIABLE_PPI)) {
    V.Steps.push_back ({ STEP_INSTALL, 2, vocabulary::PPI_VARIABLE, STEP_HIDDEN });
    V.StepNames.push_back ("EFI_PEI_READ_ONLY_VARIABLE2_PPI left out");
  }
  if (PcdLate) {
    V.Steps.push_back ({ STEP_INSTALL, 2, vocabulary::PPI_PCD, STEP_HIDDEN });
    V.StepNames.push_back ("EFI_PEI_PCD_PPI held back");
  }
  for (size_t I = 0; I < D.size (); ++I) {
    if (I == Module || (Count (VARIABLE_PPI) && I == Variable)) continue;
    if (D[I] == sim::DispatchEntry (PCD_PPI)) {
      if (!PcdLate) continue;  // the platform PEIM's, first of all
      V.Steps.push_back ({ STEP_INSTALL, 3, vocabulary::PPI_PCD, STEP_PLACED });
      V.StepNames.push_back (D[I].Text ());
      continue;
    }
    const UINT16                Segment = V.Placement == PLACEMENT_APRIORI ? (I < Module     ? 1
                                                                              : I < Variable ? 2
                                                                                             : 3)
                                                                           : (I < Variable ? 1
                                                                              : I < Module ? 2
                                                                                           : 3);
    STEP                        S       = { 0, Segment, 0, 0 };
    const std::optional<UINT32> Ppi     = D[I].What == Kind::Install ? PlatformPpiNumbered (D[I].Name) : std::nullopt;
    if (Ppi) {
      const std::vector<std::string> &Null = V.Adapted.Boot.NullInterfaces;
      S.Kind                               = STEP_INSTALL;
      S.Arg0                               = *Ppi;
      S.Arg1                               = std::find (Null.begin (), Null.end (), D[I].Name) != Null.end () ? 1 : 0;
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
      V.Problems.push_back ("boot.dispatch[" + std::to_string (I) + "]: " + D[I].Text () +
                            " is not a PPI the harness installs");
      continue;
    }
    V.Steps.push_back (S);
    V.StepNames.push_back (D[I].Text ());
  }
  // The firmware's variable PPI and the harness's PCD PPI go in with their interfaces, which the firmware's
  // own PEIMs use. Without one, the harness re-installs it without an interface in the segment before the
  // module, once the firmware's PEIMs that read them have run; only the module and the last segment come
  // after that. From APRIORI the firmware's PEIMs run after the module: they would find no interface.
  const std::vector<std::string> &Null = V.Adapted.Boot.NullInterfaces;
  for (const auto &[Name, Ppi] :
       { std::pair { VARIABLE_PPI, vocabulary::PPI_VARIABLE }, std::pair { PCD_PPI, vocabulary::PPI_PCD } }) {
    if (std::find (Null.begin (), Null.end (), Name) == Null.end ()) continue;
    if (V.Placement == PLACEMENT_APRIORI) {
      V.Problems.push_back (std::string ("boot.null_interfaces: ") + Name +
                            " without an interface needs the module after memory: "
                            "from APRIORI the firmware's own PEIMs would find it so after the module");
      continue;
    }
    V.Steps.push_back ({ STEP_INSTALL, 2, Ppi, 1 });
    V.StepNames.push_back (Name);
  }
  if (V.Steps.size () > MAX_STEPS)
    V.Problems.push_back ("boot.dispatch: at most " + std::to_string (MAX_STEPS) + " entries");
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
  const sim::Scenario          &S     = V.Adapted;
  const sim::CpuConfig         &C     = S.Machine.Cpu;
  const std::optional<CpuModel> Model = QemuModelOf (C.Signature);
  sim::Json                     Cpu   = sim::Json (sim::Json::Object {})
                      .Set ("family", sim::Json (Model ? Model->Family : 0u))
                      .Set ("model", sim::Json (Model ? Model->Model : 0u))
                      .Set ("stepping", sim::Json (Model ? Model->Stepping : 0u))
                      // The bit of strap word 0 the thread count follows; QEMU's threads per core with it clear, and
                      // set.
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
  sim::Json Straps = sim::Json::Array {}, Notes = sim::Json::Array {}, Problems = sim::Json::Array {},
            Steps = sim::Json::Array {};
  for (UINT32 W : S.Machine.Pmc.Straps) Straps.Push (sim::Json (W));
  for (const std::string &N : V.Notes) Notes.Push (N);
  for (const std::string &P : V.Problems) Problems.Push (P);
  for (size_t I = 0; I < V.Steps.size (); ++I)
    Steps.Push ("segment " + std::to_string (V.Steps[I].Segment) + ": " + V.StepNames[I]);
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
