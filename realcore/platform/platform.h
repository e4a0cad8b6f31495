// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform PEIM's PPIs: the harness's PCD PPI, the recording reset PPI and the tuning service.
#pragma once

#include "pi/pei_services.h"
#include "realcore/layout/boot_record.h"

namespace realcore {

extern const EFI_PEI_PPI_DESCRIPTOR PCD_PPI_DESCRIPTOR;
extern const EFI_PEI_PPI_DESCRIPTOR RESET2_PPI_DESCRIPTOR;
extern const EFI_PEI_PPI_DESCRIPTOR TUNING_SERVICE_PPI_DESCRIPTOR;

/// The tuning service as a boot starts: its blocks, clocks, domains and this boot's status word.
void StartTuningService (BOOT &Boot, UINT32 BootIndex);

}  // namespace realcore
