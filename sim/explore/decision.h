// SPDX-License-Identifier: BSD-2-Clause-Patent
// What decides an outcome of explore: the place of an arrival that every order of the outcome shares
// and that no order of another outcome has.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "pi/base.h"

namespace sim {

/// Where one arrival comes in every order of an outcome: after each arrival of After and before each of
/// Before. Names are the dispatch entries' ("module" for the entry point), a repeated one numbered
/// ("GATE_SIGNAL_PPI (2nd)").
struct ArrivalPlace {
  std::string              Arrival;
  std::vector<std::string> After, Before;   // in the order of the outcome's first order
  UINT64                   Excludes = 0;    // orders of the other outcomes that it tells apart
  bool operator== (const ArrivalPlace &) const = default;
};

/// The arrivals whose places decide an outcome, the one that tells most orders of the other outcomes
/// apart first; and how many orders of other outcomes no arrival's place tells apart (0: decided).
struct Decision {
  std::vector<ArrivalPlace> Places;
  UINT64                    Untold = 0;
  bool operator== (const Decision &) const = default;
};

/// Gathers, per outcome and per arrival, every set of arrivals that came before it in some order of the
/// outcome; then finds what decides each outcome. An order is a list of indices into Names (the sorted
/// distinct entries), each entry as often as the dispatch list holds it.
class DecisionFinder {
 public:
  explicit DecisionFinder (std::vector<std::string> Names) : Names (std::move (Names)) {}
  /// One order, the Index-th explored, that came to outcome Outcome.
  void Add (const std::vector<UINT8> &Order, size_t Outcome, UINT64 Index);
  /// The decision of each outcome added (by outcome index), given how many orders came to each.
  std::vector<Decision> Decide (const std::vector<UINT64> &Orders) const;

 private:
  struct OUTCOME {
    std::vector<std::set<UINT64>> Before;   // per arrival (a place in the sorted multiset): the sets seen
    std::vector<UINT8>            First;    // the order of the lowest index
    UINT64                        FirstIndex = 0;
  };
  std::vector<std::string> Names;
  std::vector<UINT8>       Multiset;   // the sorted multiset of the first order added: arrival k is Multiset[k]
  std::vector<OUTCOME>     Outcomes;
};

}  // namespace sim
