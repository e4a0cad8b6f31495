// SPDX-License-Identifier: BSD-2-Clause-Patent
// explore --realcore: the first order of each outcome booted under the real PEI core by the real-core
// runner (scripts/realcore.py), and whether the real core comes to the same outcome.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "sim/explore/explore.h"

namespace ptsim {

/// What the real core made of one outcome's first order.
struct RealCoreCheck {
  enum Result { AGREES, REFUSED, DIFFERS, FAILED };
  Result                   Status = FAILED;
  std::vector<std::string> Detail;  // how it booted, why it was refused, each difference, or what failed
};

/// The word for a result: "agrees", "refused", "DIFFERS", "failed".
const char *RealCoreWord (RealCoreCheck::Result Result);

/// The scenario with its dispatch list in the order given (every entry, as Outcome::FirstOrder holds it).
sim::Scenario WithOrder (const sim::Scenario &S, const std::vector<std::string> &Order);

/// Checks each outcome of R on the real core, at most Jobs runs at a time, each of at most Boots boots:
/// refused without booting when the real core cannot present the order, or when what it presents
/// differently brings the order to another outcome; otherwise booted and compared, observable by
/// observable, with ptsim's run of the same order. Says on Err where records were kept.
std::vector<RealCoreCheck> CheckOnRealCore (const sim::Scenario &S, const sim::ExploreResult &R, UINT32 Boots,
                                            UINT32 Jobs, std::ostream &Err);

/// Where the real-core runner is, and the build tree it boots from: compiled in, or the environment's
/// PTSIM_REALCORE_RUNNER and PTSIM_BUILD when set.
std::string RealCoreRunner ();
std::string RealCoreBuild ();

}  // namespace ptsim
