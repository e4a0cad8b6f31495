// SPDX-License-Identifier: BSD-2-Clause-Patent
// The trace of a run as a Mermaid sequence diagram between the PEI core, the module, the tuning service and the PMC.
#pragma once

#include <string>

namespace sim {

struct RunResult;

/// One diagram for the whole run, a note marking each boot and how it ended. Hardware reads of the
/// PMC appear only when Verbose; the data words of a PMC command are folded into its command arrow.
std::string RunMermaid (const RunResult &Run, bool Verbose = false);

}  // namespace sim
