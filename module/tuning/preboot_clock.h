// SPDX-License-Identifier: BSD-2-Clause-Patent
// The clock-0 value the module should use: the service's default, or the one kept in "PREBOOT CLOCK DATA".
#pragma once

#include "module/tuning/tuning_service.h"

/// The caller's record, and the layout of the variable's data: the clock value, then bytes that only
/// whoever writes the variable interprets.
struct PREBOOT_CLOCK_DATA {
  UINT32 ClockValue;  // for clock 0 of the clock interface, in the unit of its Value field
  UINT8  Rest[20];    // carried by the variable; the module neither reads nor checks it
};
static_assert (sizeof (PREBOOT_CLOCK_DATA) == 24 && __builtin_offsetof (PREBOOT_CLOCK_DATA, ClockValue) == 0);

/// Works out the clock-0 value into Data. EFI_SUCCESS with ClockValue set (the variable's bytes over the
/// service's default); EFI_UNSUPPORTED, Data untouched, without the service, its clock or data interface,
/// with block 1 unreadable, a command-8 flag of 0 or a clock-0 value of the service's own.
EFI_STATUS ReadPrebootClockData (PEI_SERVICES_POINTER PeiServices, PREBOOT_CLOCK_DATA *Data);
/// ReadPrebootClockData into a zero-filled record that lives only in this call's frame; Value receives
/// the record's clock value when that is EFI_SUCCESS, and is left alone otherwise. The status of
/// ReadPrebootClockData.
NOINLINE EFI_STATUS ReadPrebootClockValue (PEI_SERVICES_POINTER PeiServices, UINT32 *Value);
