// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's own PPIs: the TUNING_READY_PPI signal and the TUNING_CONTROL_PPI operations.
#pragma once

#include "pi/pei_services.h"

// The TUNING_CONTROL_PPI interface. Its slot order is ABI: other modules call these by position.
typedef UINT32 (EFIAPI *TUNING_CONTROL_ACT_ON_SERVICE_STATUS) (PEI_SERVICES_POINTER PeiServices, UINT8 *RestartControl);
typedef EFI_STATUS (EFIAPI *TUNING_CONTROL_OPERATION) (PEI_SERVICES_POINTER PeiServices);
typedef VOID (EFIAPI *TUNING_CONTROL_RESERVED) (PEI_SERVICES_POINTER PeiServices);

struct TUNING_CONTROL_PPI {
  TUNING_CONTROL_ACT_ON_SERVICE_STATUS ActOnServiceStatus;  // slot 0
  TUNING_CONTROL_RESERVED              Reserved1;           // slot 1: returns at once
  TUNING_CONTROL_OPERATION             ApplyPreset;         // slot 2
  TUNING_CONTROL_RESERVED              Reserved3;           // slot 3: the same function as slot 1
  TUNING_CONTROL_OPERATION             RunCommandOne;       // slot 4
};
static_assert (sizeof (TUNING_CONTROL_PPI) == 20 && __builtin_offsetof (TUNING_CONTROL_PPI, RunCommandOne) == 16);

/// Slots 1 and 3: returns at once and changes nothing.
VOID EFIAPI ReservedControlOperation (PEI_SERVICES_POINTER PeiServices);

/// Runs the tuning bring-up, publishes TUNING_CONTROL_PPI, then runs its slots 2, 4 and 0 once, the
/// last with no restart allowed. Always EFI_SUCCESS.
EFI_STATUS EFIAPI OnTuningReady (EFI_PEI_SERVICES **PeiServices, const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                 VOID *Ppi);

/// The registration of OnTuningReady on TUNING_READY_PPI.
extern const EFI_PEI_NOTIFY_DESCRIPTOR TUNING_READY_NOTIFY;
/// The signal itself: no interface.
extern const EFI_PEI_PPI_DESCRIPTOR TUNING_READY_PPI_DESCRIPTOR;
/// The module's control operations, and their publication.
extern const TUNING_CONTROL_PPI     TUNING_CONTROL_INTERFACE;
extern const EFI_PEI_PPI_DESCRIPTOR TUNING_CONTROL_PPI_DESCRIPTOR;
