// SPDX-License-Identifier: BSD-2-Clause-Patent
// The clock policy driven by "Setup": clock 0 from the user's mode selectors or the preboot record,
// clock 11 never left at 0.
#pragma once

#include "pi/pei_services.h"

/// Clock 0 takes this value whenever the mode selectors force it and a value is chosen.
inline constexpr UINT32 FORCED_CLOCK_VALUE        = 9997;
inline constexpr UINT8  CLOCK_POLICY_DOMAIN_UNITS = 6;

/// Writes clocks 0 and 11 with the domains set to 6 units, then reads the domains back. Always EFI_SUCCESS.
EFI_STATUS ApplySetupClockPolicy (PEI_SERVICES_POINTER PeiServices);
