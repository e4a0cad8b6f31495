// SPDX-License-Identifier: BSD-2-Clause-Patent
// The merged count of exploring held against plain enumeration: the same outcomes, each with the same
// number of orders and the same first order, and the same expectations broken.
#pragma once

#include <string>
#include <vector>

#include "sim/explore/explore.h"

namespace ptp_fuzz {

/// How the merged exploration of the scenario departs from booting every order; empty when it does
/// not. Enumerated is the enumeration to hold it against (every order, none sampled).
std::vector<std::string> ExploreDifferences (const sim::ExploreResult &Merged, const sim::ExploreResult &Enumerated);

/// Explores the scenario both ways and compares them, at most MaxBoots boots a run.
std::vector<std::string> CheckMergedExplore (const sim::Scenario &S, UINT32 MaxBoots = 4);

}  // namespace ptp_fuzz
