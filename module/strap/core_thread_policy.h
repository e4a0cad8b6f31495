// SPDX-License-Identifier: BSD-2-Clause-Patent
// The user's core and thread choices from "Setup" written into the silicon policy's CoreThreadControl.
#pragma once

#include "pi/pei_services.h"

/// Writes the core and thread choices into CoreThreadControl and programs the straps from it. Kept out
/// of line, as the strap programming it calls is, so that the coordinator's frame and this one hold
/// little when "Setup" is read below them: that read is the deepest point of the module's stack.
NOINLINE void ApplyCoreThreadPolicy (PEI_SERVICES_POINTER PeiServices);
