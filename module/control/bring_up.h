// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning bring-up: refresh the service, store the clock ratios in data block 4, apply the item list.
#pragma once

#include "module/tuning/tuning_service.h"

/// Runs when TUNING_READY_PPI is installed. Does nothing without the service or its data interface.
void TuningBringUp (PEI_SERVICES_POINTER PeiServices);
