// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform PEIM, first in APRIORI: starts the boot's record, prepares the devices, installs the PCD PPI.
//
// It runs before the firmware's own PCD PEIM, so that its EFI_PEI_PCD_PPI is instance 0, the one the
// module locates. Its reset PPI and tuning service are installed later, where the scenario's dispatch
// list puts them, by the dispatcher; it publishes them for that in HARNESS_PPI.
#include "module/platform/guids.h"
#include "pi/status_code.h"
#include "realcore/common/io.h"
#include "realcore/harness.h"
#include "realcore/platform/platform.h"

namespace realcore {

namespace {

constexpr UINTN PPI_LAST = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
constexpr UINTN CALLBACK = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK;

constexpr HARNESS_PPI HARNESS = { &PCD_PPI_DESCRIPTOR, &RESET2_PPI_DESCRIPTOR, &TUNING_SERVICE_PPI_DESCRIPTOR };
constexpr EFI_PEI_PPI_DESCRIPTOR HARNESS_PPI_DESCRIPTOR = { PPI_LAST, &HARNESS_PPI_GUID, &HARNESS };

/// Records each PPI the module installs, in order. Registered before the module runs, this callback
/// comes before any of the module's own on the same PPI; it changes nothing the module sees.
EFI_STATUS EFIAPI OnModulePpi (EFI_PEI_SERVICES **, const EFI_PEI_NOTIFY_DESCRIPTOR *Notify, VOID *Ppi) {
  SamplePmc ();
  BOOT        &B     = CurrentBoot ();
  const UINT32 Which = SameGuid (Notify->Guid, &TUNING_READY_PPI_GUID) ? PPI_TUNING_READY : PPI_TUNING_CONTROL;
  if (auto *E = static_cast<MODULE_PPI_EVENT *> (LogRecord (EVENT_MODULE_PPI, sizeof (MODULE_PPI_EVENT)))) {
    E->Ppi       = Which;
    E->Interface = Address (Ppi);
  }
  if (B.ModulePpiCount < MAX_MODULE_PPIS) B.ModulePpis[B.ModulePpiCount++] = Which;
  else NoteProblem (PROBLEM_TOO_MANY);
  if (Which == PPI_TUNING_CONTROL && B.ModuleInterface == 0) B.ModuleInterface = Address (Ppi);
  return EFI_SUCCESS;
}

constexpr EFI_PEI_NOTIFY_DESCRIPTOR MODULE_PPI_NOTIFY_LIST[] = {
  { CALLBACK, &TUNING_READY_PPI_GUID, OnModulePpi },
  { CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &TUNING_CONTROL_PPI_GUID, OnModulePpi },
};

/// Records the debug codes the module reports, as the router hands them to its handlers; the codes of
/// the firmware's own modules are not the module's. A code the log has no room for is counted lost.
EFI_STATUS EFIAPI OnStatusCode (PEI_SERVICES_POINTER, EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                UINT32 Instance, const EFI_GUID *CallerId, const EFI_STATUS_CODE_DATA *Data) {
  if ((Type & EFI_STATUS_CODE_TYPE_MASK) != EFI_DEBUG_CODE || CallerId == nullptr ||
      !SameGuid (CallerId, &MODULE_FILE_GUID))
    return EFI_SUCCESS;
  auto *E = static_cast<MESSAGE_EVENT *> (LogRecord (EVENT_MESSAGE, sizeof (MESSAGE_EVENT)));
  if (E == nullptr) return EFI_SUCCESS;
  E->Type     = Type;
  E->Value    = Value;
  E->Instance = Instance;
  CopyBytes (E->Caller, CallerId, sizeof E->Caller);
  E->DataSize = 0;
  if (Data != nullptr) {
    const UINT32 Size = UINT32 (Data->HeaderSize) + Data->Size;
    E->DataSize       = Size < MESSAGE_DATA_KEPT ? Size : MESSAGE_DATA_KEPT;
    CopyBytes (E->Data, Data, E->DataSize);
  }
  return EFI_SUCCESS;
}

/// Registers the handler once the status-code router publishes its handler PPI.
EFI_STATUS EFIAPI OnStatusCodeRouter (EFI_PEI_SERVICES **, const EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *Ppi) {
  const auto *Router = static_cast<const EFI_PEI_RSC_HANDLER_PPI *> (Ppi);
  BOOT       &B      = CurrentBoot ();
  if (B.StatusHandler != 0) return EFI_SUCCESS;
  if (Router == nullptr || EFI_ERROR (Router->Register (OnStatusCode))) NoteProblem (PROBLEM_STATUS_HANDLER);
  else B.StatusHandler = 1;
  return EFI_SUCCESS;
}

constexpr EFI_PEI_NOTIFY_DESCRIPTOR STATUS_CODE_ROUTER_NOTIFY = { CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                                  &EFI_PEI_RSC_HANDLER_PPI_GUID, OnStatusCodeRouter };

/// The record of boot Index as the boot starts; the straps in force are those the last boot left.
void StartBoot (BOOT &B, UINT32 Index) {
  const SCENARIO &S = Scenario ();
  B.Index           = Index;
  B.BootMode        = S.BootModes[Index];
  CopyBytes (B.StrapsInForce, Index == 0 ? S.Straps : Run ().NextStraps, sizeof B.StrapsInForce);
  B.PcdCount = S.PcdCount;
  CopyBytes (B.Pcds, S.Pcds, sizeof B.Pcds);
  CopyBytes (B.Policy, S.Policy, S.PolicySize);
  B.PlatformImage = ImageBase ();
  StartTuningService (B, Index);
  B.Started = 1;
}

}  // namespace

}  // namespace realcore

using namespace realcore;

extern "C" EFI_STATUS EFIAPI RealcorePlatformEntry (EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES **PeiServices) {
  if (!MapSharedMemory ()) DebugExit (EXIT_NO_SHARED_MEMORY);
  if (Scenario ().Magic != MAGIC || Scenario ().Version != VERSION || Run ().Magic != MAGIC)
    DebugExit (EXIT_NO_SCENARIO);
  const UINT32 Index = Run ().BootsStarted;
  if (Index >= Scenario ().Boots || Index >= MAX_BOOTS) DebugExit (EXIT_TOO_MANY_BOOTS);
  Run ().BootsStarted = Index + 1;
  BOOT &B             = CurrentBoot ();
  StartBoot (B, Index);
  ObserveMachine (B);
  PrepareDevices (B);
  if (EFI_ERROR ((*PeiServices)->InstallPpi (PeiServices, &PCD_PPI_DESCRIPTOR)) ||
      EFI_ERROR ((*PeiServices)->InstallPpi (PeiServices, &HARNESS_PPI_DESCRIPTOR)) ||
      EFI_ERROR ((*PeiServices)->NotifyPpi (PeiServices, MODULE_PPI_NOTIFY_LIST)) ||
      EFI_ERROR ((*PeiServices)->NotifyPpi (PeiServices, &STATUS_CODE_ROUTER_NOTIFY)))
    NoteProblem (PROBLEM_INSTALL_FAILED);
  return EFI_SUCCESS;
}
