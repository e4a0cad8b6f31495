// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real core's record read back as a run of ptsim's shape, and the harness's diagnostics of each boot.
#pragma once

#include <string>
#include <vector>

#include "sim/report/json.h"
#include "tools/realcore_pack/view.h"

namespace realcore_pack {

/// How boots that did not end in the harness ended, as the host saw them (index: 0-based).
struct HostEnd {
  UINT32      Boot;
  std::string What;
};

/// The real core's run, read from the shared memory after the last boot.
sim::RunResult Unpack (const RealCoreView &V, const std::vector<UINT8> &Shared, const std::vector<HostEnd> &Ends);

/// Per boot, what the harness found wrong with its own setup, where things were, what it saw.
sim::Json Diagnostics (const RealCoreView &V, const std::vector<UINT8> &Shared);

}  // namespace realcore_pack
