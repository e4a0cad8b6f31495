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
  std::vector<std::string> After, Before;  // in the order of the outcome's first order
  UINT64                   Excludes = 0;   // orders of the other outcomes that it tells apart
  bool                     operator== (const ArrivalPlace &) const = default;
};

/// The arrivals whose places decide an outcome, the one that tells most orders of the other outcomes
/// apart first; and how many orders of other outcomes no arrival's place tells apart (0: decided).
struct Decision {
  std::vector<ArrivalPlace> Places;
  UINT64                    Untold                              = 0;
  bool                      operator== (const Decision &) const = default;
};

/// Gathers, per outcome and per arrival, every set of arrivals that came before it in some order of the
/// outcome; then finds what decides each outcome. An order is a list of indices into Names (the sorted
/// distinct entries), each entry as often as the dispatch list holds it.
class DecisionFinder {
 public:
  /// Names: the sorted distinct entries; Arrivals: every arrival, as indices into Names.
  DecisionFinder (std::vector<std::string> Names, std::vector<UINT8> Arrivals);
  /// One order, the Index-th explored, that came to outcome Outcome.
  void Add (const std::vector<UINT8> &Order, size_t Outcome, UINT64 Index);

  /// The search over merged states instead of orders, level by level: Entry arriving after the
  /// arrivals of Prefix takes state From of level Level (Level arrivals made) to state To of the next.
  /// Every order through From has the arrivals of Prefix before Entry, and every order through To has
  /// the futures of To; so Entry comes after Prefix in some order of each outcome that To leads to.
  void AddTransition (size_t Level, size_t From, size_t To, const std::vector<UINT8> &Prefix, UINT8 Entry);
  /// The last level's state State came to outcome Outcome (its first order given to Add).
  void AddFinal (size_t State, size_t Outcome);
  /// Drops the transitions and last states added: the search starts again.
  void ForgetTransitions () {
    Levels.clear ();
    Finals.clear ();
  }

  /// The decision of each outcome added (by outcome index), given how many orders came to each.
  std::vector<Decision> Decide (const std::vector<UINT64> &Orders) const;

 private:
  struct OUTCOME {
    std::vector<std::set<UINT64>> Before;  // per arrival (a place in the sorted multiset): the sets seen
    std::vector<UINT8>            First;   // the order of the lowest index
    UINT64                        FirstIndex = 0;
  };
  struct TRANSITION {
    size_t From, To;
    UINT8  Arrival;  // a place in the sorted multiset
    UINT64 Before;   // the arrivals made before it
  };
  /// The places of the merged search's transitions, added to those of the orders given.
  std::vector<OUTCOME> WithTransitions () const;

  std::vector<std::string>             Names;
  std::vector<UINT8>                   Multiset;  // the sorted multiset of the arrivals: arrival k is Multiset[k]
  std::vector<OUTCOME>                 Outcomes;
  std::vector<std::vector<TRANSITION>> Levels;  // of the merged search, per level
  std::vector<size_t>                  Finals;  // the outcome of each state of the last level
};

}  // namespace sim
