// SPDX-License-Identifier: BSD-2-Clause-Patent
// What decides an outcome of explore: the places of arrivals shared by every order of the outcome and
// by no order of the others.
#include "sim/explore/decision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sim/explore/explore.h"

namespace sim {
void PrintTo (const Decision &D, std::ostream *Out);
}

namespace {

using sim::ArrivalPlace;
using sim::Decision;

/// A place as the manual writes it, for the failure messages.
std::string Text (const Decision &D) {
  std::string Out;
  for (const ArrivalPlace &P : D.Places) {
    Out += "[" + P.Arrival + " after";
    for (const std::string &A : P.After) Out += " " + A;
    Out += " before";
    for (const std::string &B : P.Before) Out += " " + B;
    Out += ": " + std::to_string (P.Excludes) + "] ";
  }
  return Out + "untold " + std::to_string (D.Untold);
}

/// Every order of a multiset of entries, each given an outcome by Of; the decisions found.
std::vector<Decision> DecideAll (const std::vector<std::string> &Names, std::vector<UINT8> Multiset, size_t Outcomes,
                                 const std::function<size_t (const std::vector<UINT8> &)> &Of) {
  sim::DecisionFinder Finder (Names, Multiset);
  std::vector<UINT64> Orders (Outcomes, 0);
  std::sort (Multiset.begin (), Multiset.end ());
  UINT64 Index = 0;
  do {
    const size_t O = Of (Multiset);
    Finder.Add (Multiset, O, Index++);
    ++Orders[O];
  } while (std::next_permutation (Multiset.begin (), Multiset.end ()));
  return Finder.Decide (Orders);
}

size_t PlaceOf (const std::vector<UINT8> &Order, UINT8 Entry) {
  return size_t (std::find (Order.begin (), Order.end (), Entry) - Order.begin ());
}

struct FINDER_CASE {
  const char                                        *Name;
  std::vector<std::string>                           Names;
  std::vector<UINT8>                                 Multiset;
  size_t                                             Outcomes;
  std::function<size_t (const std::vector<UINT8> &)> Of;
  std::vector<Decision>                              Expected;
};

TEST (DecisionFinder, FindsThePlacesThatTellOutcomesApart) {
  const std::vector<FINDER_CASE> Cases = {
    // C last is one place of C; C anywhere else is "before A or before B", which no one place says.
    { "the last arrival decides",
      { "A", "B", "C" },
      { 0, 1, 2 },
      2,
      [] (const std::vector<UINT8> &O) { return O.back () == 2 ? size_t (0) : size_t (1); },
      { { { { "C", { "A", "B" }, {}, 4 } }, 0 }, { {}, 2 } } },
    // Both outcomes are one place of A relative to B, and tell each other apart whole.
    { "a relation of two, the third free",
      { "A", "B", "C" },
      { 0, 1, 2 },
      2,
      [] (const std::vector<UINT8> &O) { return PlaceOf (O, 0) < PlaceOf (O, 1) ? size_t (0) : size_t (1); },
      { { { { "A", {}, { "B" }, 3 } }, 0 }, { { { "A", { "B" }, {}, 3 } }, 0 } } },
    // Equal entries are numbered; the second A is always after the first, which tells nothing and is
    // left out. Of two places that tell as much, the one with fewer arrivals around it comes first.
    { "equal entries numbered",
      { "A", "B" },
      { 0, 0, 1 },
      2,
      [] (const std::vector<UINT8> &O) { return O.back () == 1 ? size_t (0) : size_t (1); },
      { { { { "A (2nd)", {}, { "B" }, 2 } }, 0 }, { { { "A (2nd)", { "B" }, {}, 1 } }, 0 } } },
    // One outcome only: nothing to tell it from.
    { "one outcome", { "A", "B" }, { 0, 1 }, 1, [] (const std::vector<UINT8> &) { return size_t (0); }, { { {}, 0 } } },
  };
  for (const FINDER_CASE &C : Cases) {
    SCOPED_TRACE (C.Name);
    EXPECT_EQ (C.Expected, DecideAll (C.Names, C.Multiset, C.Outcomes, C.Of));
  }
}

/// The default scenario's outcomes, each with what decides it, found by the coordinator's runs per boot
/// and whether the choices are in force.
struct OUTCOME_CASE {
  const char         *Name;
  std::vector<UINT32> CoordinatorRuns;
  bool                Enforced;
  const char         *Reason;  // the start of the verdict's reason
  Decision            Expected;
};

TEST (Explore, ShowsWhatDecidesEachOutcomeOfTheDefaultScenario) {
  const std::string VARIABLE = "EFI_PEI_READ_ONLY_VARIABLE2_PPI", RESET = "EFI_PEI_RESET2_PPI",
                    GATE = "GATE_SIGNAL_PPI", POLICY = "POLICY_TABLE_PPI", SERVICE = "TUNING_SERVICE_PPI";
  const std::vector<OUTCOME_CASE> Cases = {
    { "the variable PPI after the main sequence: the policy never runs",
      { 1 },
      false,
      "the core and thread policy",
      { { { VARIABLE, { RESET, GATE, "module", POLICY }, {}, 4032 } }, 252 } },
    { "the service after the main sequence: the counts unknown",
      { 1 },
      false,
      "the core counts",
      { { { SERVICE, { VARIABLE, RESET, GATE, "module", POLICY }, {}, 3360 } }, 1176 } },
    { "the module after the policy PPIs, the variable PPI after it",
      { 3 },
      false,
      "the core and thread policy",
      { { { "module", { RESET, GATE, POLICY }, { VARIABLE }, 4788 } }, 0 } },
    { "the module after the policy PPIs and the variable PPI, the service after it",
      { 3 },
      false,
      "the core counts",
      { { { "module", { VARIABLE, RESET, GATE, POLICY }, { SERVICE }, 4872 } }, 0 } },
    { "the module last: three runs after the reset",
      { 1, 3 },
      true,
      "",
      { { { "module", { VARIABLE, RESET, GATE, POLICY, SERVICE }, {}, 4200 } }, 0 } },
    { "what the others leave: no one place", { 1, 1 }, true, "", { {}, 2520 } },
  };
  // Found from the merged states' transitions, and from every order booted in worker processes, whose
  // results carry the orders: the same either way.
  for (const bool Enumerate : { false, true }) {
    SCOPED_TRACE (Enumerate ? "every order" : "merged states");
    sim::ExploreOptions Options;
    Options.Enumerate          = Enumerate;
    Options.Jobs               = 3;
    const sim::ExploreResult R = sim::Explore (sim::DefaultScenario (), Options);
    ASSERT_EQ (Cases.size (), R.Outcomes.size ());
    for (const OUTCOME_CASE &C : Cases) {
      SCOPED_TRACE (C.Name);
      const auto O = std::find_if (R.Outcomes.begin (), R.Outcomes.end (), [&] (const sim::Outcome &X) {
        return X.Key.CoordinatorRuns == C.CoordinatorRuns && X.Key.Enforced == C.Enforced &&
               X.Key.Verdict.rfind (C.Reason, 0) == 0;
      });
      ASSERT_NE (R.Outcomes.end (), O);
      EXPECT_EQ (C.Expected, O->Decided);
    }
  }
}

}  // namespace

void sim::PrintTo (const Decision &D, std::ostream *Out) { *Out << Text (D); }
