// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario as the real core can present it, the shared memory packed from it, and the real core's record
// read back as a run of ptsim's shape.
#pragma once

#include <string>
#include <vector>

#include "realcore/hardware.h"
#include "sim/platform/platform.h"
#include "sim/report/json.h"

namespace realcore_pack {

/// What QEMU's q35 machine under TCG presents whatever the scenario says.
inline constexpr UINT64 QEMU_UNKNOWN_MSR_VALUE = 0;            // TCG reads MSRs it does not model as 0

/// The scenario on the real core. Hardware the real core cannot present is replaced on both platforms
/// by what the real core has (each replacement is a note); what it cannot run at all is a problem.
struct RealCoreView {
  sim::Scenario                  Adapted;
  UINT32                         Boots = 4;
  std::vector<std::string>       Notes;
  std::vector<std::string>       Problems;
  realcore::PLACEMENT            Placement = realcore::PLACEMENT_AFTER_MEMORY;
  std::vector<realcore::STEP>    Steps;
  std::vector<std::string>       StepNames;   // the dispatch entry of each step
};

/// The view of S, booted at most Boots times.
RealCoreView ViewOf (const sim::Scenario &S, UINT32 Boots);

/// The shared memory as the first boot starts: the packed scenario, the run header, empty boot records.
std::vector<UINT8> PackSharedMemory (const RealCoreView &V);

/// The host bridge's configuration space (bus 0 of the module's ECAM) as the module must find it.
std::vector<UINT8> PackConfigSpace (const RealCoreView &V);

/// What the host needs to boot the view: placement, processor, variables, notes.
sim::Json Plan (const RealCoreView &V);

/// The harness's files, the shared memory's layout, the APRIORI order of each placement and the harness's exit codes:
/// what scripts/realcore.py reads.
sim::Json Layout ();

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
