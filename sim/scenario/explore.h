// Exploring arrival orders: a scenario booted with every order of its dispatch list, outcomes grouped.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario/platform.h"

namespace sim {

struct ExploreOptions {
  UINT32 MaxBoots  = 4;
  UINT64 MaxOrders = 40320;   // 8!: a dispatch list of eight distinct entries is explored whole
};

/// What a run of one order came to; orders with equal outcomes are counted together.
struct OutcomeKey {
  std::vector<UINT32>      CoordinatorRuns;   // per boot
  std::vector<UINT32>      BringUps;          // per boot
  std::vector<std::string> Ends;              // per boot: cold, warm, shutdown, completed, fault
  bool                     Converged = false;
  UINT32                   Word0     = 0;   // strap Word0 in force after the run: did the wish reach the straps?
  auto operator<=> (const OutcomeKey &) const = default;
};

struct Outcome {
  OutcomeKey               Key;
  UINT64                   Orders = 0;
  std::vector<std::string> FirstOrder;   // the first dispatch list that came to it
  std::string              Fault;        // the first order's fault, when a boot faulted
  /// A fault or no convergence: listed first.
  bool Troubled () const;
};

struct ExploreResult {
  std::vector<std::string> Permuted;      // the entries whose order varies (installs and the module's entry)
  UINT64                   TotalOrders = 0;   // distinct orders of them (saturates at UINT64's maximum)
  UINT64                   Explored    = 0;
  bool                     Capped      = false;
  std::vector<Outcome>     Outcomes;      // troubled first, then by number of orders, most first
};

/// Boots the scenario once per distinct order of its installs and module entry. Other entries (slot
/// calls, PCD writes, reinstalls) keep their places in the list. At most Options.MaxOrders orders are run, in
/// lexicographic order of the entries' names.
ExploreResult Explore (const Scenario &S, const ExploreOptions &Options = {});

/// Whether a dispatch entry takes part in the permutation.
bool IsArrival (const std::string &Entry);

}  // namespace sim
