// SPDX-License-Identifier: BSD-2-Clause-Patent
// One boot of the simulated platform, and a run of boots that follows resets into the next boot.
#include "sim/boot/platform.h"

#include <algorithm>
#include <cstring>

#include "module/control/tuning_control.h"
#include "module/core/coordinator.h"
#include "module/core/entry.h"
#include "module/platform/guids.h"
#include "module/platform/pmc_regs.h"
#include "module/strap/mailbox.h"
#include "sim/boot/verdict.h"
#include "sim/stack/module_stack.h"
#include "sim/world/format.h"
#include "vocabulary/control_slots.h"

namespace sim {

// A PMC command is polled COMMAND_MAX_WAITS + 1 times before it times out.
const UINT64 PMC_COMMAND_WAIT_BOUND_US = UINT64 (pmc::COMMAND_MAX_WAITS + 1) * pmc::COMMAND_POLL_US;
// The cast widens the poll count before it is multiplied by the poll time, so the product is
// formed in 64 bits. Snapshot charges this bound once for each recorded mailbox command.
const UINT64 MAILBOX_READ_WAIT_BOUND_US =
    2 * UINT64 (mailbox::READY_POLLS) * mailbox::READY_POLL_US + mailbox::SETTLE_US;

namespace {

// Each char becomes one UTF-16 unit with no decoding, which is right for ASCII names only.
std::u16string Wide (const std::string &S) { return std::u16string (S.begin (), S.end ()); }

// A second instance of a PPI offers this in place of an interface: a table whose every member faults
// the machine, long enough for any of the platform's PPIs, so that a call through anything but
// instance 0 is caught where it is made.
VOID EFIAPI SecondInstanceMember () {
  // The member receives no context argument, so it has to find the machine through the static
  // accessor.
  Machine::Active ()->Fault ("a member of a PPI's second instance was called; instance 0 is the one to use");
}
struct SECOND_INSTANCE_INTERFACE {
  VOID (EFIAPI *Members[32]) ();
};
// The table is shared by all boots and lives until the program ends, so descriptors that point at
// it cannot outlast it.
const SECOND_INSTANCE_INTERFACE &SecondInstanceInterface () {
  static const SECOND_INSTANCE_INTERFACE Table = [] {
    SECOND_INSTANCE_INTERFACE T;
    for (auto &Member : T.Members) Member = HostEntry (SecondInstanceMember);
    return T;
  }();
  return Table;
}

}  // namespace

// Construction order matters: the core takes the machine, and the reset PPI takes the core. Index
// counts from 0, and a boot past the end of the mode list repeats the last mode, so with two modes
// listed boots 0, 1 and 2 use modes 0, 1 and 1.
Platform::Platform (const Scenario &Sc, UINT32 Index, std::optional<std::array<UINT32, 3>> Straps, ModuleBuild Build)
    : S (Sc), BootIndex (Index), Module (ModuleBuildEntries (Build)) {
  Mode             = S.Boot.Modes.empty () ? BOOT_WITH_FULL_CONFIGURATION
                                           : S.Boot.Modes[std::min<size_t> (Index, S.Boot.Modes.size () - 1)];
  MachineConfig MC = S.Machine;
  // Straps handed over by the previous boot replace the scenario's, which otherwise apply
  // unchanged.
  if (Straps) MC.Pmc.Straps = *Straps;
  Hw = std::make_unique<Machine> (MC, Recorder);
  Active.emplace (*Hw);

  PeiCoreConfig PC;
  PC.BootMode  = Mode;
  PC.HobMemory = S.Boot.HobMemory;
  PC.Faults    = S.Pei;
  Core         = std::make_unique<PeiCore> (PC, *Hw, Recorder);
  Core->NameCallback (Module.PolicyReady, "PolicyReadyCallback");
  Core->NameCallback (Module.TuningReady, "OnTuningReady");
  Core->NameCallback (Module.Watched, "WatchedPpiCallback");

  Pcds = std::make_unique<PcdPpi> (S.Pcds, Recorder);
  Vars = std::make_unique<VariablePpi> (Recorder);
  // A variable marked absent, or one whose vendor GUID is not known, is never stored. The data
  // starts as Size zero bytes, and listed bytes at or beyond Size are dropped, so a byte at offset
  // 4 of a 4-byte variable has no effect.
  for (const auto &[Name, Spec] : S.Variables) {
    const std::optional<EFI_GUID> Vendor = VariableVendor (Name);
    if (!Spec.Present || !Vendor) continue;
    VariableValue V { std::vector<UINT8> (Spec.Size, 0), Spec.Attributes, Spec.Fail };
    for (const auto &[Offset, Byte] : Spec.Bytes)
      if (Offset < Spec.Size) V.Data[Offset] = Byte;
    Vars->Put (Wide (Name), *Vendor, std::move (V));
  }
  Reset            = std::make_unique<ResetPpi> (*Core, S.Boot.ResetReturns);
  Table            = S.Policy.Raw ? std::make_unique<PolicyTable> (*S.Policy.Raw)
                                  : std::make_unique<PolicyTable> (DefaultPolicyBlocks (S.Policy.CoreThreadControl));
  // Both baselines are taken before any dispatch entry runs; Snapshot compares the table with them
  // to tell what the boot changed.
  CoreThreadBefore = Table->CoreThreadControl ();
  PolicyBefore     = Table->Bytes ();
  if (S.Service.Present)
    Tuning = std::make_unique<TuningServiceModel> (S.Service, Index, Recorder,
                                                   [this] (const std::string &What) { Hw->Fault (What); });
  // The hooks capture this, so the Platform has to stay at its address while the core and the
  // service model can call them.
  if (!S.Pei.NotifyCalls.empty ())
    Core->SetNotifyHook (
        [this] (const std::string &Ppi, UINT32 Number, bool After) { SlotCallsAroundNotify (Ppi, Number, After); });
  if (Tuning && !S.Pei.ServiceCalls.empty ())
    Tuning->SetOperationHook ([this] (const std::string &Op, UINT32 Number) { SlotCallsInsideOperation (Op, Number); });
  // Each boot measures its own stack high water.
  ResetModuleStack ();
}

Platform::~Platform () = default;

// The result is null when the platform lacks the PPI. For a PPI listed in NullInterfaces it points
// into WithoutInterface, so that element must stay in place for as long as the core may use the
// descriptor. The original is left untouched because it belongs to the model.
const EFI_PEI_PPI_DESCRIPTOR *Platform::DescriptorFor (const std::string &Name) {
  const EFI_PEI_PPI_DESCRIPTOR *D    = InstalledDescriptor (Name);
  const auto                   &Null = S.Boot.NullInterfaces;
  if (D == nullptr || std::find (Null.begin (), Null.end (), Name) == Null.end ()) return D;
  // The same PPI, installed by a module that gives it no interface.
  WithoutInterface.push_back (*D);
  WithoutInterface.back ().Ppi = nullptr;
  return &WithoutInterface.back ();
}

// Null has two causes: a name with no known GUID, or the tuning service in a scenario that leaves
// it out. The service is tested separately so that its absence is reported and does not turn it
// into a mere signal.
const EFI_PEI_PPI_DESCRIPTOR *Platform::InstalledDescriptor (const std::string &Name) {
  const EFI_GUID *Guid = PpiGuid (Name);
  if (Guid == nullptr) return nullptr;
  const auto Same = [&] (const EFI_GUID &G) { return std::memcmp (&G, Guid, sizeof G) == 0; };
  // The models publish their own descriptors; every other PPI of the platform is a signal.
  for (const EFI_PEI_PPI_DESCRIPTOR *D :
       { Vars->Descriptor (), Pcds->Descriptor (), Reset->Descriptor (), Table->Descriptor () })
    if (Same (*D->Guid)) return D;
  if (Same (TUNING_SERVICE_PPI_GUID)) return Tuning ? Tuning->Descriptor () : nullptr;
  return Signals.Make (*Guid);
}

// A reset or fault thrown out of the call skips both the closing of the trace entry and the
// dispatch notifications, and goes on to Boot.
EFI_STATUS Platform::RunModuleEntry () {
  Recorder.Open (EntryEvent {});
  const EFI_STATUS Status = CallModule (Module.Entry, nullptr, Core->Services ());
  Recorder.Close (Status);
  // The dispatcher runs dispatch-type notifications once a PEIM's entry point has returned.
  Core->RunDispatchNotifications ();
  return Status;
}

// A Call of 0 matches each notification for that PPI, while another number matches just that one.
// With After set and Call 2, the slot is called once notification 2 has returned, not before it.
void Platform::SlotCallsAroundNotify (const std::string &Ppi, UINT32 Number, bool After) {
  for (const NotifySlotCall &C : S.Pei.NotifyCalls)
    if (C.Ppi == Ppi && C.After == After && (C.Call == 0 || C.Call == Number))
      CallSlotOnce (C.Slot, std::string (After ? "after" : "before") + " notification " + std::to_string (Number) +
                                " for " + Ppi);
}

// Here 0 has no special meaning: the call number has to match exactly.
void Platform::SlotCallsInsideOperation (const std::string &Op, UINT32 Number) {
  for (const ServiceSlotCall &C : S.Pei.ServiceCalls)
    if (C.Operation == Op && C.Call == Number)
      CallSlotOnce (C.Slot, "inside " + Op + " call " + std::to_string (Number));
}

void Platform::CallSlotOnce (const std::string &Slot, const std::string &Where) {
  // One level: a call that comes in while another one is running would be that other module calling
  // again from inside itself, and a chain of them would only measure the simulation's stack.
  if (InSlotCall) return;
  // The guard clears the flag on exceptions too, so a reset or fault thrown inside the slot call
  // does not leave it set. The initializer sets the flag to true and binds F to it in one step.
  struct Flag {
    bool &F;
    ~Flag () { F = false; }
  } Guard { InSlotCall = true };
  CallControlSlot (Slot, Where);
}

// Step calls this directly, without setting InSlotCall, so a call from the dispatch list can still
// have one hooked slot call nested inside it.
void Platform::CallControlSlot (const std::string &Slot, const std::string &Where) {
  Recorder.Record (DispatchEvent { "call:TUNING_CONTROL_PPI." + Slot + (Where.empty () ? "" : " " + Where) });
  VOID *Ppi = nullptr;
  if (Core->LocatePpi (&TUNING_CONTROL_PPI_GUID, 0, nullptr, &Ppi) != EFI_SUCCESS) {
    Recorder.Record (DispatchEvent { "TUNING_CONTROL_PPI is not installed" });
    return;
  }
  const vocabulary::CONTROL_SLOT_ROW *It = vocabulary::RowNamed (vocabulary::CONTROL_SLOTS, Slot.data (), Slot.size ());
  if (It == nullptr) return;
  const auto *Control = static_cast<const TUNING_CONTROL_PPI *> (Ppi);
  // The module gets a pointer to this local, which lives only until the call returns. A row with
  // NO_CONTROL passes a null pointer instead, which lets a scenario exercise that argument.
  UINT8       Byte    = UINT8 (It->Control);
  UINT8      *Pointer = It->Control == vocabulary::NO_CONTROL ? nullptr : &Byte;
  Recorder.Open (EntryEvent {});
  // This value stands for the two reserved members, whose results are not taken: their trace
  // entries close with EFI_SUCCESS.
  EFI_STATUS Status = EFI_SUCCESS;
  // Another module's call: it runs on the module's stack, as the platform's other calls into it do.
  switch (It->Member) {
    case vocabulary::MEMBER_ACT_ON_SERVICE_STATUS:
      Status = CallModule (Control->ActOnServiceStatus, Services (), Pointer);
      break;
    case vocabulary::MEMBER_RESERVED1: CallModule (Control->Reserved1, Services ()); break;
    case vocabulary::MEMBER_APPLY_PRESET: Status = CallModule (Control->ApplyPreset, Services ()); break;
    case vocabulary::MEMBER_RESERVED3: CallModule (Control->Reserved3, Services ()); break;
    case vocabulary::MEMBER_RUN_COMMAND_ONE: Status = CallModule (Control->RunCommandOne, Services ()); break;
  }
  Recorder.Close (Status);
}

// Every kind but Install is finished inside the switch and returns; Install breaks out to the code
// below.
void Platform::Step (const DispatchEntry &Entry) {
  switch (Entry.What) {
    case DispatchEntry::Kind::Module: RunModuleEntry (); return;
    case DispatchEntry::Kind::Call: CallControlSlot (Entry.Name); return;
    case DispatchEntry::Kind::Reinstall: Reinstall (Entry.Name); return;
    case DispatchEntry::Kind::Pcd:
      Pcds->Set (Entry.Token, Entry.Value);
      Recorder.Record (DispatchEvent { Entry.Text () });
      return;
    case DispatchEntry::Kind::Install: break;
  }
  const EFI_PEI_PPI_DESCRIPTOR *D = DescriptorFor (Entry.Name);
  if (D == nullptr) {
    Recorder.Record (DispatchEvent { Entry.Name + " is not on this platform" });
    return;
  }
  Core->InstallPpi (D, true);
  Core->RunDispatchNotifications ();
  // The second instance follows the first and its notifications, so that the real interface is
  // instance 0.
  InstallSecondInstance (Entry.Name, *D);
}

void Platform::InstallSecondInstance (const std::string &Name, const EFI_PEI_PPI_DESCRIPTOR &First) {
  const auto &Seconds = S.Pei.SecondInstances;
  if (std::find (Seconds.begin (), Seconds.end (), Name) == Seconds.end ()) return;
  // Flags and GUID are copied from the first descriptor and only the interface differs. The core
  // is given the address of the stored element, not of a temporary.
  SecondInstances.push_back ({ First.Flags, First.Guid, &SecondInstanceInterface () });
  Core->InstallPpi (&SecondInstances.back (), true);
  Core->RunDispatchNotifications ();
}

void Platform::Reinstall (const std::string &Name) {
  // The PPI's owner publishes it anew: the core puts the new descriptor where instance 0's was and runs
  // the callback notifications for it again.
  for (const EFI_PEI_PPI_DESCRIPTOR *Old : Core->Ppis ()) {
    if (GuidName (*Old->Guid) != Name) continue;
    // The copy keeps the flags, GUID and interface, so only the descriptor's address is new. The
    // walk stops at the first match, which leaves a later instance of the same PPI alone.
    Reinstalled.push_back (*Old);
    Core->ReInstallPpi (Old, &Reinstalled.back (), true);
    Core->RunDispatchNotifications ();
    return;
  }
  Recorder.Record (DispatchEvent { "reinstall:" + Name + ": " + Name + " is not installed" });
}

// Resets and faults arrive as exceptions from any depth and abandon the rest of the dispatch list.
// Other exceptions pass through to the caller. When the list runs to its end neither handler runs,
// and R.End keeps its initial value.
BootResult Platform::Boot () {
  BootResult R;
  // Results number boots from 1, while BootIndex counts from 0.
  R.Index    = BootIndex + 1;
  R.BootMode = Mode;
  try {
    for (const DispatchEntry &Entry : S.Boot.Dispatch) Step (Entry);
  } catch (const PlatformReset &Reset) {
    R.End         = BootEnd::Reset;
    R.ResetType   = Reset.Type;
    R.ResetStatus = Reset.Status;
  } catch (const MachineFault &Fault) {
    R.End   = BootEnd::Fault;
    R.Fault = Fault.what ();
  }
  // The state is taken after the handlers, so a boot that ended in a reset or fault reports it as
  // well; NextStraps depends on that.
  R.State  = Snapshot ();
  R.Events = Recorder;
  return R;
}

BootState Platform::Snapshot () const {
  BootState B;
  B.PmcCommands       = Hw->Pmc ().Commands ();
  B.Straps            = Hw->Pmc ().Straps ();
  B.Reg1048           = Hw->Pmc ().Reg1048 ();
  B.Reg1094           = Hw->Pmc ().Reg1094 ();
  B.MailboxCommands   = Hw->Mailbox ().Commands ();
  B.CoreThreadBefore  = CoreThreadBefore;
  B.CoreThreadAfter   = Table->CoreThreadControl ();
  B.PolicyChanged     = Table->Bytes () != PolicyBefore;
  B.Pcds              = Pcds->PlatformValues ();
  B.Hobs              = Core->Hobs ();
  B.StackHighWater    = ModuleStackHighWater ();
  // The ACPI timer runs at 3.579545 MHz. Multiplying before dividing keeps the fraction of a
  // second, and the division rounds down: 7159 ticks give 1999 microseconds.
  B.ModuleTimeUs      = Hw->Timer ().Now () * 1000000u / 3579545u;
  // The worst case adds the full wait bound of each command to the measured time, without
  // subtracting waits the measurement already holds, so it errs on the high side.
  B.ModuleTimeWorstUs = B.ModuleTimeUs + B.PmcCommands.size () * PMC_COMMAND_WAIT_BOUND_US +
                        B.MailboxCommands.size () * MAILBOX_READ_WAIT_BOUND_US;
  for (const EFI_PEI_PPI_DESCRIPTOR *D : Core->ModulePpis ()) B.Ppis.push_back (GuidName (*D->Guid));
  if (Tuning) {
    B.ServicePresent = true;
    for (const auto &[Block, Bytes] : Tuning->Blocks ()) {
      // Blocks are compared in 4-byte words and only differing words are stored, keyed by byte
      // offset, so an unchanged block gets no entry. A tail shorter than a word is not compared:
      // 10 bytes yield offsets 0 and 4. Initial has to be at least as long as Bytes.
      const std::vector<UINT8> Initial = InitialBlock (S.Service, Block);
      for (size_t At = 0; At + 4 <= Bytes.size (); At += 4)
        if (std::memcmp (&Bytes[At], &Initial[At], 4) != 0) B.BlockChanges[Block][UINT32 (At)] = Le32 (Bytes, At);
    }
    for (const auto &[Clock, State] : Tuning->Clocks ()) B.Clocks[Clock] = State.Value;
    B.Domains         = Tuning->Domains ();
    B.ServiceCommands = Tuning->Commands ();
  }
  return B;
}

// Without a strap command in the boot, the straps it ended with carry over. With several, each
// match overwrites the one before, so the last wins. If the scenario's PMC does not honour straps,
// the commands are ignored.
std::array<UINT32, 3> NextStraps (const Scenario &S, const BootResult &Boot) {
  std::array<UINT32, 3> Straps = Boot.State.Straps;
  if (!S.Machine.Pmc.HonourStraps) return Straps;
  // The last strap command of the boot is what the PMC applies at the next reset.
  for (const PmcCommandRecord &C : Boot.State.PmcCommands)
    if (C.Word == 0x000410B1u) Straps = { C.Data[0], C.Data[1], C.Data[2] };
  return Straps;
}

// Each boot gets a fresh Platform, destroyed before the next one starts; only the straps pass from
// boot to boot. If MaxBoots is 3 and each boot resets, three results are kept and Converged is
// false.
RunResult Run (const Scenario &S, UINT32 MaxBoots, ModuleBuild Build) {
  RunResult R;
  R.Scenario                   = S.Name;
  R.Build                      = Build;
  std::array<UINT32, 3> Straps = S.Machine.Pmc.Straps;
  for (UINT32 Index = 0; Index < MaxBoots; ++Index) {
    BootResult B     = Platform (S, Index, Straps, Build).Boot ();
    Straps           = NextStraps (S, B);
    // Both this test and NextStraps read B, so they must come before it is moved into R.Boots. A
    // shutdown is also a reset, but no boot follows it.
    const bool Again = B.End == BootEnd::Reset && B.ResetType != EfiResetShutdown;
    // Each pass overwrites this, so it ends up describing the last boot alone.
    R.Converged      = B.End == BootEnd::Completed;
    R.Boots.push_back (std::move (B));
    if (!Again) break;
  }
  // Judging waits until the loop is done because it takes the whole run, with all its boots, as
  // input.
  const Verdict V = JudgeEnforced (S, R);
  R.Enforced      = V.Enforced;
  R.Verdict       = V.Reason;
  R.Warnings      = SettingWarnings (S, &R);
  return R;
}

}  // namespace sim
