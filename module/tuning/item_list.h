// SPDX-License-Identifier: BSD-2-Clause-Patent
// The late tuning item list: command 8 on eleven settings of block 1, then fourteen items.
#pragma once

#include "module/tuning/tuning_service.h"

/// Runs command 8 on the eleven settings of block 1, then submits the fourteen late items. Returns nothing;
/// does nothing without the service or its data interface, and sends no command when block 1 cannot be read.
void ApplyTuningItemList (PEI_SERVICES_POINTER PeiServices);
