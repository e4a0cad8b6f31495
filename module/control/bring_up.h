// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning bring-up: refresh the service, store the clock ratios in data block 4, apply the item list.
#pragma once

#include "module/tuning/tuning_service.h"

// Words of data block 4 the bring-up reads or writes.
namespace block4 {
inline constexpr UINT32 RATIO        = 0x8B4;   // clock value / divisor
inline constexpr UINT32 SCALED_RATIO = 0x8CC;   // the same, or derived from REFERENCE_* when clock 3 has no value
inline constexpr UINT32 SCALE        = 0x8E0;   // RATIO_SCALE
inline constexpr UINT32 RATIO_X100   = 0x8E4;   // clock value * RATIO_SCALE / divisor
inline constexpr UINT32 REFERENCE_DENOMINATOR = 0x8F8;   // read only
inline constexpr UINT32 REFERENCE_NUMERATOR   = 0x8FC;   // read only
inline constexpr UINT32 RATIO_SCALE  = 100;
static_assert (REFERENCE_NUMERATOR + sizeof (UINT32) == 0x900 && 0x900 <= TUNING_BLOCK_4_SIZE);
}  // namespace block4

/// Runs when TUNING_READY_PPI is installed. Does nothing without the service or its data interface.
void TuningBringUp (PEI_SERVICES_POINTER PeiServices);
