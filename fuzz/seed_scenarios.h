// SPDX-License-Identifier: BSD-2-Clause-Patent
// Named variants of the default platform: the fuzzers' first seeds, and a suite the invariants run over.
#pragma once

#include <string>
#include <vector>

#include "sim/boot/scenario.h"

namespace ptp_fuzz {

struct SEED_SCENARIO {
  std::string   Name;  // a file name: lower case, words joined by '-'
  sim::Scenario Scenario;
};

/// One scenario per kind of outside input that can be wrong, each on top of the default platform.
std::vector<SEED_SCENARIO> SeedScenarios ();

}  // namespace ptp_fuzz
