// Module faults the fuzzers have found and tests show, kept apart until the module is mended.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario/platform.h"

namespace ptp_fuzz {

/// The name of the known module fault that explains Violation in a run of S, or an empty string.
/// Each name is that of a disabled test that shows the fault; mending the module means enabling the
/// test and deleting the entry here.
std::string KnownFinding (const sim::Scenario &S, const std::vector<sim::BootResult> &Boots, const std::string &Violation);

}  // namespace ptp_fuzz
