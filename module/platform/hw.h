// SPDX-License-Identifier: BSD-2-Clause-Patent
// The only hardware the module knows. Declared once, defined twice:
//   module/platform/ia32/  inline assembly, linked into PlatformTuningPei.efi
//   sim/machine/           forwards to the simulated machine, linked into tests and ptsim
#pragma once

#include "pi/base.h"

#include "module/platform/hw_seam.h"

extern "C" {
#define PTP_DECLARE_PRIMITIVE(Name, Entry, Returns, Parameters) Returns Name Parameters;
PTP_HW_SEAM (PTP_DECLARE_PRIMITIVE)
#undef PTP_DECLARE_PRIMITIVE
}
