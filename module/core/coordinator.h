// SPDX-License-Identifier: BSD-2-Clause-Patent
// The policy-ready coordinator: the module's main sequence, run once the policy PPIs are present.
#pragma once

#include "pi/pei_services.h"

/// Runs the main sequence. EFI_NOT_FOUND when a required PPI is missing, else EFI_SUCCESS.
EFI_STATUS EFIAPI PolicyReadyCallback (EFI_PEI_SERVICES               **PeiServices,
                                       const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi);
