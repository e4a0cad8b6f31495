// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's own PPIs: the TUNING_READY_PPI signal and the TUNING_CONTROL_PPI operations.
#include "module/control/tuning_control.h"

#include "module/control/bring_up.h"
#include "module/control/preset.h"
#include "module/control/service_status.h"
#include "module/platform/debug_message.h"
#include "module/platform/guids.h"

VOID EFIAPI ReservedControlOperation (PEI_SERVICES_POINTER) {}

constexpr TUNING_CONTROL_PPI TUNING_CONTROL_INTERFACE = { ActOnServiceStatus, ReservedControlOperation, ApplyPreset,
                                                          ReservedControlOperation, RunCommandOne };

constexpr EFI_PEI_PPI_DESCRIPTOR TUNING_CONTROL_PPI_DESCRIPTOR = { EFI_PEI_PPI_DESCRIPTOR_PPI |
                                                                       EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                                   &TUNING_CONTROL_PPI_GUID,
                                                                   &TUNING_CONTROL_INTERFACE };

constexpr EFI_PEI_NOTIFY_DESCRIPTOR TUNING_READY_NOTIFY = {
  EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &TUNING_READY_PPI_GUID, OnTuningReady
};

constexpr EFI_PEI_PPI_DESCRIPTOR TUNING_READY_PPI_DESCRIPTOR = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &TUNING_READY_PPI_GUID, nullptr
};

EFI_STATUS EFIAPI OnTuningReady (EFI_PEI_SERVICES **Services, const EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *) {
  const PEI_SERVICES_POINTER PeiServices = ServicesOf (Services);
  // Each step runs whatever the one before did; the operations are called directly, so they run even
  // when the publication fails.
  TuningBringUp (PeiServices);
  const EFI_STATUS Installed = (*PeiServices)->InstallPpi (PeiServices, &TUNING_CONTROL_PPI_DESCRIPTOR);
  if (EFI_ERROR (Installed))
    DebugMessage<DEBUG_ERROR, "PTP: TUNING_CONTROL_PPI not installed (status 0x%08X)\n"> (Installed);
  TUNING_CONTROL_INTERFACE.ApplyPreset (PeiServices);
  TUNING_CONTROL_INTERFACE.RunCommandOne (PeiServices);
  TUNING_CONTROL_INTERFACE.ActOnServiceStatus (PeiServices, nullptr);
  return EFI_SUCCESS;
}
