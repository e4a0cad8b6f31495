// SPDX-License-Identifier: BSD-2-Clause-Patent
// The merged count of exploring held against plain enumeration.
#include "fuzz/explore_check.h"

#include <limits>

namespace ptp_fuzz {

namespace {

std::string Order (const std::vector<std::string> &Entries) {
  std::string Out;
  for (const std::string &E : Entries) Out += (Out.empty () ? "" : " ") + E;
  return Out;
}

std::string Describe (const sim::Outcome &O) {
  std::string Ends;
  for (const std::string &E : O.Key.Ends) Ends += E + ",";
  return std::to_string (O.Orders) + " orders ending " + Ends + " enforced " + (O.Key.Enforced ? "yes" : "no") + " (" +
         O.Key.Verdict + "), first " + Order (O.FirstOrder) + (O.Fault.empty () ? "" : ", fault " + O.Fault);
}

std::string Describe (const sim::ExpectBreak &B) {
  return B.Key + ": " + std::to_string (B.Orders) + " orders, first " + Order (B.FirstOrder) + " got " + B.First.Actual;
}

}  // namespace

std::vector<std::string> ExploreDifferences (const sim::ExploreResult &M, const sim::ExploreResult &E) {
  std::vector<std::string> Out;
  if (!M.Merged) Out.push_back ("the merged exploration did not merge");
  if (E.Merged || E.Sampled || E.Partial) Out.push_back ("the enumeration is not one of every order");
  if (M.Explored != E.Explored)
    Out.push_back ("orders counted: " + std::to_string (M.Explored) + " merged, " + std::to_string (E.Explored) +
                   " enumerated");
  const auto Compare = [&] (const char *What, const auto &A, const auto &B, auto Same) {
    for (size_t I = 0; I < std::max (A.size (), B.size ()); ++I) {
      if (I < A.size () && I < B.size () && Same (A[I], B[I])) continue;
      Out.push_back (std::string (What) + " " + std::to_string (I) + ": merged " +
                     (I < A.size () ? Describe (A[I]) : "none") + "; enumerated " +
                     (I < B.size () ? Describe (B[I]) : "none"));
    }
  };
  Compare ("outcome", M.Outcomes, E.Outcomes, [] (const sim::Outcome &A, const sim::Outcome &B) {
    return A.Key == B.Key && A.Orders == B.Orders && A.FirstOrder == B.FirstOrder && A.Fault == B.Fault &&
           A.FirstIndex == B.FirstIndex;
  });
  if (M.ExpectBroken != E.ExpectBroken)
    Out.push_back ("orders breaking [expect]: " + std::to_string (M.ExpectBroken) + " merged, " +
                   std::to_string (E.ExpectBroken) + " enumerated");
  Compare ("expectation broken", M.Breaks, E.Breaks, [] (const sim::ExpectBreak &A, const sim::ExpectBreak &B) {
    return A.Key == B.Key && A.Orders == B.Orders && A.FirstOrder == B.FirstOrder && A.FirstIndex == B.FirstIndex &&
           A.First.Key == B.First.Key && A.First.Expected == B.First.Expected && A.First.Actual == B.First.Actual;
  });
  return Out;
}

std::vector<std::string> CheckMergedExplore (const sim::Scenario &S, UINT32 MaxBoots) {
  sim::ExploreOptions Options;
  Options.MaxBoots                = MaxBoots;
  Options.MaxOrders               = std::numeric_limits<UINT64>::max ();
  const sim::ExploreResult Merged = sim::Explore (S, Options);
  Options.Enumerate               = true;
  return ExploreDifferences (Merged, sim::Explore (S, Options));
}

}  // namespace ptp_fuzz
