// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shared memory packed from a view, and the harness's layout the host builds and watches the boots by.
#pragma once

#include <vector>

#include "sim/report/json.h"
#include "tools/realcore_pack/view.h"

namespace realcore_pack {

/// The shared memory as the first boot starts: the packed scenario, the run header, empty boot records.
std::vector<UINT8> PackSharedMemory (const RealCoreView &V);

/// The host bridge's configuration space (bus 0 of the module's ECAM) as the module must find it.
std::vector<UINT8> PackConfigSpace (const RealCoreView &V);

/// The harness's files, the shared memory's layout, the APRIORI order of each placement and the harness's exit codes:
/// what scripts/realcore.py reads.
sim::Json Layout ();

}  // namespace realcore_pack
