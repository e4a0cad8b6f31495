// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's operations on the tuning service's domain interface: refresh, probe, read and set.
#pragma once

#include "module/tuning/tuning_service.h"

/// Has the service refresh its domains. Always EFI_SUCCESS, also when the service or its domain interface is absent.
EFI_STATUS RefreshTuningDomains (PEI_SERVICES_POINTER PeiServices);
/// Probes the domains. The status of ProbeDomains; the locate's failing status or GetInterface's error when the
/// service or its domain interface is absent; EFI_NOT_FOUND when GetInterface reports none but hands out no interface.
EFI_STATUS ProbeTuningDomains (PEI_SERVICES_POINTER PeiServices);
/// Refreshes the domains, then reads domains 4, 3, 0 and 2. Always EFI_SUCCESS, also when nothing could be called.
EFI_STATUS ReadTuningDomains (PEI_SERVICES_POINTER PeiServices);
/// Unless the probe answers EFI_TIMEOUT, reads the domains, then sets domains 2, 3, 4 and 0 to Units x 1000.
/// Always EFI_SUCCESS, also when nothing could be called.
EFI_STATUS SetTuningDomains (PEI_SERVICES_POINTER PeiServices, UINT8 Units);
