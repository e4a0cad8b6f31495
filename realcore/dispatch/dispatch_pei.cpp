// SPDX-License-Identifier: BSD-2-Clause-Patent
// The dispatcher PEIM: runs its segment of the scenario's dispatch list, in place of the other modules.
//
// The image is in the PEI volume three times. The scenario's list is cut where the module runs and where
// the firmware's variable PEIM installs the variable PPI; each copy runs the segment its file name says:
//   module after memory:   [segment 1] variable PPI [segment 2] module [segment 3]
//   module from APRIORI:   [segment 1] module [segment 2] variable PPI [segment 3]
// Segment 3's copy is the last file the PEI core dispatches; when its steps are done, the boot is.
#include "module/control/tuning_control.h"
#include "module/platform/guids.h"
#include "pi/firmware_file.h"
#include "pi/guids.h"
#include "pi/ppis.h"
#include "realcore/common/io.h"
#include "realcore/harness.h"

namespace realcore {

namespace {

constexpr UINTN PPI_LAST = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;

/// The segment this copy runs, from its own file name; 0 when the name is none of the three.
UINT32 SegmentOf (EFI_PEI_FILE_HANDLE File, PEI_SERVICES_POINTER PeiServices) {
  EFI_FV_FILE_INFO Info;
  if (EFI_ERROR ((*PeiServices)->FfsGetFileInfo (File, &Info))) return 0;
  for (UINT32 S = 0; S < SEGMENTS; ++S)
    if (SameGuid (&Info.FileName, &SEGMENT_FILE_GUIDS[S])) return S + 1;
  return 0;
}

BOOLEAN Located (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid) {
  VOID *Ppi = nullptr;
  return (*PeiServices)->LocatePpi (PeiServices, Guid, 0, nullptr, &Ppi) == EFI_SUCCESS;
}

/// The GUID a PPI the list leaves out is re-installed under: no module locates it.
constexpr EFI_GUID HIDDEN_PPI_GUID = GuidFromText ("82956F18-E8EE-4AD0-806B-94B8A6A6EB7B");

/// Whether a step of the list re-installs the PPI (PPI_VARIABLE or PPI_PCD) as Arg1 says.
BOOLEAN ListPlaces (UINT32 Ppi, UINT32 How) {
  const SCENARIO &S = Scenario ();
  for (UINT32 I = 0; I < S.StepCount; ++I)
    if (S.Steps[I].Kind == STEP_INSTALL && S.Steps[I].Arg0 == Ppi && S.Steps[I].Arg1 == How) return TRUE;
  return FALSE;
}

/// The firmware's variable PPI must be there exactly in the segments the list puts after it; else the
/// real order is not the scenario's, and the record says so.
void CheckVariablePpi (PEI_SERVICES_POINTER PeiServices, UINT32 Segment) {
  const UINT32  FirstAfter = Scenario ().Placement == PLACEMENT_APRIORI ? 3 : 2;
  const BOOLEAN There      = Located (PeiServices, &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID);
  // A list without the variable PPI hides it in segment 2, once the firmware's variable PEIM has run.
  if (Segment == SEGMENTS && ListPlaces (PPI_VARIABLE, STEP_HIDDEN)) return;
  if (Segment < FirstAfter && There) NoteProblem (PROBLEM_VARIABLE_PPI_EARLY);
  if (Segment >= FirstAfter && !There) NoteProblem (PROBLEM_VARIABLE_PPI_LATE);
}

/// Puts the harness's PCD PPI back at instance 0. The firmware's PCD PEIM runs a second time once it
/// is copied to permanent memory, and then re-installs instance 0 of EFI_PEI_PCD_PPI, the harness's, with
/// its own descriptor; from then on the module would locate the firmware's PCD PPI.
void KeepPcdFirst (PEI_SERVICES_POINTER PeiServices, const HARNESS_PPI &Harness, UINT32 Segment) {
  const EFI_PEI_PPI_DESCRIPTOR *First = nullptr;
  VOID                         *Ppi   = nullptr;
  if ((*PeiServices)->LocatePpi (PeiServices, &EFI_PEI_PCD_PPI_GUID, 0, &First, &Ppi) != EFI_SUCCESS) return;
  if (Ppi == Harness.Pcd->Ppi || (Ppi == nullptr && ListPlaces (PPI_PCD, STEP_WITHOUT_INTERFACE))) return;
  if (EFI_ERROR ((*PeiServices)->ReInstallPpi (PeiServices, First, Harness.Pcd))) {
    NoteProblem (PROBLEM_PCD_NOT_PUT_BACK);
    return;
  }
  CurrentBoot ().PcdPutBack |= 1u << Segment;
}

/// Asks the firmware's variable PPI, once it is there, for the size of each variable the module reads: the
/// record then shows what the firmware's variable PEIM made of the variable flash the host wrote.
void ProbeVariables (PEI_SERVICES_POINTER PeiServices) {
  BOOT &B   = CurrentBoot ();
  VOID *Ppi = nullptr;
  if (B.VariablesProbed ||
      (*PeiServices)->LocatePpi (PeiServices, &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, 0, nullptr, &Ppi) != EFI_SUCCESS)
    return;
  const auto *Variables = static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI *> (Ppi);
  for (UINT32 I = 0; I < VARIABLE_COUNT; ++I) {
    CHAR16 Name[MAX_VARIABLE_NAME] = {};
    for (UINT32 C = 0; VARIABLES[I].Name[C] != '\0'; ++C) Name[C] = CHAR16 (VARIABLES[I].Name[C]);
    UINTN  Size         = 0;
    UINT32 Attributes   = 0;
    B.VariableStatus[I] = Variables->GetVariable (Variables, Name, VARIABLES[I].Vendor, &Attributes, &Size, nullptr);
    B.VariableSize[I]   = Size;
    B.VariableAttributes[I] = Attributes;
  }
  B.VariablesProbed = 1;
}

const EFI_PEI_PPI_DESCRIPTOR *Descriptor (DESCRIPTOR &D, const EFI_GUID *Guid, const VOID *Ppi) {
  D = { UINT32 (PPI_LAST), Address (Guid), Address (Ppi) };
  return reinterpret_cast<const EFI_PEI_PPI_DESCRIPTOR *> (&D);
}

/// A signal PPI: no interface, and a descriptor of its own for each install, so that each is an instance.
const EFI_PEI_PPI_DESCRIPTOR *Signal (const EFI_GUID *Guid) {
  BOOT &B = CurrentBoot ();
  if (B.SignalCount == MAX_SIGNALS) {
    NoteProblem (PROBLEM_TOO_MANY);
    return nullptr;
  }
  return Descriptor (B.Signals[B.SignalCount++], Guid, nullptr);
}

/// The descriptor the list's PPI is installed with; NULL for a PPI the platform does not have.
const EFI_PEI_PPI_DESCRIPTOR *InstalledDescriptor (UINT32 Ppi, const HARNESS_PPI &Harness) {
  switch (Ppi) {
    case PPI_RESET2: return Harness.Reset2;
    case PPI_TUNING_SERVICE: return Scenario ().Service.Present ? Harness.TuningService : nullptr;
    case PPI_POLICY_TABLE:
      return Descriptor (CurrentBoot ().PolicyDescriptor, &POLICY_TABLE_PPI_GUID, CurrentBoot ().Policy);
    case PPI_GATE_SIGNAL: return Signal (&GATE_SIGNAL_PPI_GUID);
    case PPI_EXTRA_TRIGGER: return Signal (&EXTRA_TRIGGER_PPI_GUID);
    case PPI_WATCHED: return Signal (&WATCHED_PPI_GUID);
    default: return nullptr;
  }
}

/// Re-installs instance 0 of the firmware's variable PPI or the harness's PCD PPI with a descriptor of
/// its own and no interface, as another module may install any PPI.
EFI_STATUS WithoutInterface (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid) {
  const EFI_PEI_PPI_DESCRIPTOR *Old   = nullptr;
  VOID                         *Ppi   = nullptr;
  const EFI_STATUS              Found = (*PeiServices)->LocatePpi (PeiServices, Guid, 0, &Old, &Ppi);
  if (EFI_ERROR (Found)) return Found;
  const EFI_PEI_PPI_DESCRIPTOR *New = Signal (Guid);
  return New != nullptr ? (*PeiServices)->ReInstallPpi (PeiServices, Old, New) : STEP_NOT_INSTALLED;
}

/// Takes every instance of a PPI out of the modules' sight: the PEI core removes none, so each is
/// re-installed under a GUID of the harness's own.
EFI_STATUS Hide (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid) {
  for (UINT32 Instances = 0; Instances < MAX_SIGNALS; ++Instances) {
    const EFI_PEI_PPI_DESCRIPTOR *Old = nullptr;
    VOID                         *Ppi = nullptr;
    if ((*PeiServices)->LocatePpi (PeiServices, Guid, 0, &Old, &Ppi) != EFI_SUCCESS) return EFI_SUCCESS;
    const EFI_PEI_PPI_DESCRIPTOR *New = Signal (&HIDDEN_PPI_GUID);
    if (New == nullptr) return STEP_NOT_INSTALLED;
    const EFI_STATUS Status = (*PeiServices)->ReInstallPpi (PeiServices, Old, New);
    if (EFI_ERROR (Status)) return Status;
  }
  return STEP_NOT_INSTALLED;
}

/// A step on the firmware's variable PPI or the harness's PCD PPI: without an interface, hidden, or (the
/// PCD PPI) installed where the list puts it.
EFI_STATUS PlaceFirmwarePpi (PEI_SERVICES_POINTER PeiServices, const STEP &S, const HARNESS_PPI &Harness) {
  const EFI_GUID *Guid = S.Arg0 == PPI_VARIABLE ? &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID : &EFI_PEI_PCD_PPI_GUID;
  switch (S.Arg1) {
    case STEP_WITHOUT_INTERFACE: return WithoutInterface (PeiServices, Guid);
    case STEP_HIDDEN: return Hide (PeiServices, Guid);
    default: return S.Arg0 == PPI_PCD ? (*PeiServices)->InstallPpi (PeiServices, Harness.Pcd) : STEP_NOT_INSTALLED;
  }
}

/// The PPI as the step installs it; without an interface, as the PEI core lets a module install any
/// PPI, it is a descriptor of its own with the same GUID and a NULL interface, as a signal's is.
const EFI_PEI_PPI_DESCRIPTOR *DescriptorFor (const STEP &S, const HARNESS_PPI &Harness) {
  const EFI_PEI_PPI_DESCRIPTOR *D = InstalledDescriptor (S.Arg0, Harness);
  return D == nullptr || S.Arg1 == 0 ? D : Signal (D->Guid);
}

/// Another module calling a slot of the module's TUNING_CONTROL_PPI (instance 0), as that module would.
EFI_STATUS CallSlot (PEI_SERVICES_POINTER PeiServices, UINT32 Slot) {
  VOID *Ppi = nullptr;
  if ((*PeiServices)->LocatePpi (PeiServices, &TUNING_CONTROL_PPI_GUID, 0, nullptr, &Ppi) != EFI_SUCCESS ||
      Ppi == nullptr)
    return STEP_NO_CONTROL_PPI;
  if (Slot >= CONTROL_SLOT_COUNT) return EFI_SUCCESS;
  const auto             *Control = static_cast<const TUNING_CONTROL_PPI *> (Ppi);
  const CONTROL_SLOT_ROW &Call    = CONTROL_SLOTS[Slot];
  UINT8                   Byte    = UINT8 (Call.Control);
  switch (Call.Member) {
    case MEMBER_ACT_ON_SERVICE_STATUS:
      return Control->ActOnServiceStatus (PeiServices, Call.Control == NO_CONTROL ? nullptr : &Byte);
    case MEMBER_RESERVED1: Control->Reserved1 (PeiServices); break;
    case MEMBER_APPLY_PRESET: return Control->ApplyPreset (PeiServices);
    case MEMBER_RESERVED3: Control->Reserved3 (PeiServices); break;
    case MEMBER_RUN_COMMAND_ONE: return Control->RunCommandOne (PeiServices);
  }
  return EFI_SUCCESS;
}

/// Another module writing a PCD of the platform token space.
void SetPcd (UINT32 Token, UINT32 Value) {
  BOOT &B = CurrentBoot ();
  for (UINT32 I = 0; I < B.PcdCount; ++I) {
    if (B.Pcds[I].Token != Token) continue;
    B.Pcds[I].Value = Value;
    return;
  }
  if (B.PcdCount == MAX_PCDS) {
    NoteProblem (PROBLEM_TOO_MANY);
    return;
  }
  B.Pcds[B.PcdCount++] = { Token, Value };
}

EFI_STATUS RunStep (PEI_SERVICES_POINTER PeiServices, const STEP &S, const HARNESS_PPI &Harness) {
  switch (S.Kind) {
    case STEP_INSTALL: {
      if (S.Arg0 == PPI_VARIABLE || S.Arg0 == PPI_PCD) return PlaceFirmwarePpi (PeiServices, S, Harness);
      const EFI_PEI_PPI_DESCRIPTOR *D = DescriptorFor (S, Harness);
      return D != nullptr ? (*PeiServices)->InstallPpi (PeiServices, D) : STEP_NOT_INSTALLED;
    }
    case STEP_CALL_SLOT: return CallSlot (PeiServices, S.Arg0);
    case STEP_SET_PCD: SetPcd (S.Arg0, S.Arg1); return EFI_SUCCESS;
    default: return STEP_NOT_INSTALLED;
  }
}

void RecordStep (UINT32 Index, EFI_STATUS Status) {
  if (auto *E = static_cast<STEP_EVENT *> (LogRecord (EVENT_STEP, sizeof (STEP_EVENT)))) {
    E->Step   = Index;
    E->Status = Status;
  }
}

/// Whether a firmware PEIM comes next, which must find q35 as the firmware set it up.
BOOLEAN FirmwareNext (UINT32 Segment) {
  return Scenario ().Placement == PLACEMENT_APRIORI ? Segment == 2 : Segment == 1;
}

/// Whether the module is dispatched right after this segment.
BOOLEAN ModuleNext (UINT32 Segment) { return Scenario ().Placement == PLACEMENT_APRIORI ? Segment == 1 : Segment == 2; }

}  // namespace

}  // namespace realcore

using namespace realcore;

extern "C" EFI_STATUS EFIAPI RealcoreDispatchEntry (EFI_PEI_FILE_HANDLE File, const EFI_PEI_SERVICES **PeiServices) {
  const UINT32 Segment = SegmentOf (File, PeiServices);
  VOID        *Found   = nullptr;
  if (Segment == 0 || (*PeiServices)->LocatePpi (PeiServices, &HARNESS_PPI_GUID, 0, nullptr, &Found) != EFI_SUCCESS) {
    // Without the platform PEIM there is no record to write into.
    DebugExit (EXIT_NO_SCENARIO);
  }
  const HARNESS_PPI &Harness = *static_cast<const HARNESS_PPI *> (Found);
  BOOT              &B       = CurrentBoot ();
  if (B.SegmentsRun & (1u << Segment)) NoteProblem (PROBLEM_SEGMENT_TWICE);
  B.SegmentsRun |= 1u << Segment;
  B.DispatchImage[Segment] = ImageBase ();
  CheckVariablePpi (PeiServices, Segment);
  ProbeVariables (PeiServices);
  if (ModuleNext (Segment)) B.MemoryBeforeModule = Located (PeiServices, &EFI_PEI_MEMORY_DISCOVERED_PPI_GUID) ? 1 : 0;

  KeepPcdFirst (PeiServices, Harness, Segment);
  EnterModuleWorld (PeiServices);
  const SCENARIO &S = Scenario ();
  for (UINT32 I = 0; I < S.StepCount; ++I) {
    if (S.Steps[I].Segment != Segment) continue;
    SamplePmc ();
    const EFI_STATUS Status = RunStep (PeiServices, S.Steps[I], Harness);
    SamplePmc ();
    RecordStep (I, Status);
  }
  if (ModuleNext (Segment)) RecordCoreThreadBefore ();
  if (Segment == SEGMENTS) {
    if ((B.SegmentsRun & 0x6u) != 0x6u) NoteProblem (PROBLEM_SEGMENT_MISSING);
    EndBoot (END_COMPLETED, EfiResetCold, EFI_SUCCESS);
  }
  if (FirmwareNext (Segment)) LeaveModuleWorld (PeiServices);
  return EFI_SUCCESS;
}
