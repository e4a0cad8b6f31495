// SPDX-License-Identifier: BSD-2-Clause-Patent
// Exploring arrival orders: a scenario booted with every order of its dispatch list (or a uniform
// sample of them), outcomes grouped.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "sim/explore/decision.h"
#include "sim/scenario/expect.h"
#include "sim/boot/platform.h"

namespace sim {

struct ExploreOptions {
  UINT32 MaxBoots  = 4;
  UINT64 MaxOrders = 40320;    // 8!: orders enumerated whole, with Enumerate or past MaxStates
  UINT64 MaxStates = 2000000;  // distinct states explored before the exact count gives way to orders
  bool   Enumerate = false;    // boot every order (or the sample) rather than count over the distinct states
  UINT64 Seed      = 1;        // of the sample drawn when there are more orders than MaxOrders
  UINT32 Jobs      = 1;        // worker processes of an enumeration; the result is the same for any number
  /// Called as orders finish, with how many are done of how many there are to run.
  std::function<void (UINT64 Done, UINT64 Total)> Progress;
  /// Counting over the distinct states: called as each level of the search is done, with the arrivals
  /// placed of how many there are and the distinct states so far.
  std::function<void (UINT64 Placed, UINT64 Arrivals, UINT64 States)> Levels;
  /// When it becomes non-zero the exploration stops and returns what it has (Partial).
  const volatile std::sig_atomic_t *Stop = nullptr;
};

/// What a run of one order came to; orders with equal outcomes are counted together.
struct OutcomeKey {
  std::vector<UINT32>      CoordinatorRuns;  // per boot
  std::vector<UINT32>      BringUps;         // per boot
  std::vector<std::string> Ends;             // per boot: cold, warm, shutdown, completed, fault
  bool                     Converged = false;
  UINT32                   Word0     = 0;      // strap Word0 in force after the run: did the wish reach the straps?
  bool                     Enforced  = false;  // the verdict on the job, and its reason (verdict.h)
  std::string              Verdict;
  auto                     operator<=> (const OutcomeKey &) const = default;
};

/// The outcome a run of scenario S came to.
OutcomeKey OutcomeOf (const Scenario &S, const RunResult &Run);

struct Outcome {
  OutcomeKey               Key;
  UINT64                   Orders = 0;
  std::vector<std::string> FirstOrder;  // the first dispatch list (in exploration order) that came to it
  std::string              Fault;       // the first order's fault, when a boot faulted
  UINT64                   FirstIndex = 0;
  Decision                 Decided;  // the arrivals whose places decide it (decision.h)
  /// A fault or no convergence: listed first, then the outcomes that do not enforce the choices.
  bool Troubled () const;
  bool Faulted () const;
};

/// One expectation of the scenario's [expect] that orders broke: how many, and the first of them.
struct ExpectBreak {
  std::string              Key;  // the mismatch's key: "resets", "enforced", "boot 2" for a fault, ...
  UINT64                   Orders = 0;
  std::vector<std::string> FirstOrder;
  Mismatch                 First;  // what the first order did instead
  UINT64                   FirstIndex = 0;
};

struct ExploreResult {
  std::vector<std::string> Permuted;               // the entries whose order varies (installs and the module's entry)
  UINT64                   TotalOrders   = 0;      // distinct orders of them, when it fits 64 bits
  bool                     TotalBeyond64 = false;  // more than 2^64 - 1 distinct orders
  UINT64                   ToExplore     = 0;      // all of them, or the sample's size
  UINT64                   Explored      = 0;
  bool                     Sampled       = false;  // a uniform sample of distinct orders, drawn with Seed
  UINT64                   Seed          = 0;
  bool                     Partial       = false;  // stopped before every order to explore had run
  bool                     Merged        = false;  // counted exactly over the distinct states the orders reach
  UINT64                   States        = 0;      // the distinct states explored (Merged)
  UINT32                   Starts        = 0;      // the starts of boots the run reached (Merged)
  bool                     StatesBeyond  = false;  // more distinct states than MaxStates: the orders were run instead
  std::string              TotalText;              // the number of distinct orders in decimal, exact at any size
  std::vector<Outcome>     Outcomes;               // troubled first, then by number of orders, most first
  UINT64                   ExpectBroken = 0;       // orders whose run breaks [expect] (as ptsim check compares it)
  std::vector<ExpectBreak> Breaks;                 // per expectation broken, in the order of their first orders
};

/// The number of distinct orders of a list of entries, n! / (k1! k2! ...), in decimal.
std::string DistinctOrdersText (const std::vector<std::string> &Entries);

/// Explores every order of the scenario's installs and module entry. Other entries (slot calls, PCD
/// writes, reinstalls) keep their places. By default every order is counted exactly over the distinct
/// states the orders reach, each outcome with its first order in lexicographic order of the entries'
/// names. With Enumerate, or past MaxStates distinct states, the scenario is booted once per order: with
/// at most MaxOrders distinct orders all are run; with more, a uniform random sample of MaxOrders
/// distinct orders.
ExploreResult Explore (const Scenario &S, const ExploreOptions &Options = {});

/// The distinct orders that Explore would run, as indices into the sorted distinct entries of Permuted,
/// and whether they are a sample: what the sampling draws, for tests of its uniformity.
std::vector<std::vector<UINT8>> OrdersToExplore (const std::vector<std::string> &Permuted, UINT64 MaxOrders,
                                                 UINT64 Seed, bool *Sampled = nullptr);

}  // namespace sim
