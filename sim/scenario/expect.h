// SPDX-License-Identifier: BSD-2-Clause-Patent
// Expectations: what a run is compared with ([expect] of a scenario file), and the facts they are read from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/boot/platform.h"

namespace sim {

/// One expectation the run did not meet.
struct Mismatch {
  std::string Key;  // "resets", "clocks.0", ...
  std::string Expected;
  std::string Actual;
};

/// Compares a run with the expectations; empty when all are met. A boot that faulted is always a mismatch.
std::vector<Mismatch> CompareExpect (const ExpectConfig &Expect, const RunResult &Run);

/// How a boot ended: "completed", "reset" or "fault".
const char *EndName (const BootResult &Boot);
/// Full runs of the coordinator in a boot: each one installs TUNING_READY_PPI.
UINT32 CoordinatorRuns (const BootResult &Boot);
/// Runs of the tuning bring-up in a boot: each OnTuningReady runs it once.
UINT32 BringUps (const BootResult &Boot);

/// A service call as expectations name it: "GetInterface 6", "GetClock 0", "SendCommand 5", "ProbeDomains".
/// The number is the interface index, the selector, the domain or the command number.
std::string CallLabel (const ServiceEvent &E);
/// Whether an expected call ("Name" or "Name N") names the call.
bool CallMatches (const std::string &Expected, const ServiceEvent &E);

}  // namespace sim
