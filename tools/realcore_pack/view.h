// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario as the real core can present it, and the plan the host boots it by.
#pragma once

#include <string>
#include <vector>

#include "realcore/layout/scenario.h"
#include "sim/boot/platform.h"
#include "sim/report/json.h"

namespace realcore_pack {

/// What QEMU's q35 machine under TCG presents whatever the scenario says.
inline constexpr UINT64 QEMU_UNKNOWN_MSR_VALUE = 0;  // TCG reads MSRs it does not model as 0

/// The scenario on the real core. Hardware the real core cannot present is replaced on both platforms
/// by what the real core has (each replacement is a note); what it cannot run at all is a problem.
struct RealCoreView {
  sim::Scenario               Adapted;
  UINT32                      Boots = 4;
  std::vector<std::string>    Notes;
  std::vector<std::string>    Problems;
  realcore::PLACEMENT         Placement = realcore::PLACEMENT_AFTER_MEMORY;
  std::vector<realcore::STEP> Steps;
  std::vector<std::string>    StepNames;  // the dispatch entry of each step
};

/// The view of S, booted at most Boots times.
RealCoreView ViewOf (const sim::Scenario &S, UINT32 Boots);

/// What the host needs to boot the view: placement, processor, variables, notes.
sim::Json Plan (const RealCoreView &V);

// What packing and reading back share with the view.

/// The scenario file's name of a SERVICE_OP; "?" for none.
const char *OpName (UINT32 Op);
/// The SERVICE_OP of an operation's name; OP_COUNT for none.
UINT32 OpNamed (const std::string &Name);
/// The silicon policy table as the scenario installs it.
sim::PolicyTable PolicyOf (const sim::Scenario &S);
/// The threads per core of the simulated processor, and of QEMU's, in a boot whose strap word 0 in force is Word0.
UINT32 ThreadsFor (const sim::CpuConfig &Cpu, UINT32 Word0);

}  // namespace realcore_pack
