// SPDX-License-Identifier: BSD-2-Clause-Patent
// What decides an outcome of explore: the place of an arrival that every order of the outcome shares
// and that no order of another outcome has.
#include "sim/explore/decision.h"

#include <algorithm>
#include <bit>

namespace sim {

namespace {

constexpr size_t MAX_ARRIVALS = 64;  // a set of arrivals is a 64-bit mask

UINT64 Bit (size_t Arrival) { return UINT64 (1) << Arrival; }

std::string Ordinal (size_t N) {
  const char *Suffix = N % 100 / 10 == 1 ? "th" : N % 10 == 1 ? "st" : N % 10 == 2 ? "nd" : N % 10 == 3 ? "rd" : "th";
  return std::to_string (N) + Suffix;
}

/// Each place of the order as an arrival: the sorted multiset's place of its entry, the k-th of equal
/// entries taking the k-th of their places.
std::vector<size_t> ArrivalsOf (const std::vector<UINT8> &Order, const std::vector<UINT8> &Multiset) {
  std::vector<size_t> Out;
  std::vector<size_t> Seen (256, 0);
  for (UINT8 Entry : Order) {
    const size_t First = size_t (std::lower_bound (Multiset.begin (), Multiset.end (), Entry) - Multiset.begin ());
    Out.push_back (First + Seen[Entry]++);
  }
  return Out;
}

}  // namespace

DecisionFinder::DecisionFinder (std::vector<std::string> Names, std::vector<UINT8> Arrivals)
    : Names (std::move (Names)), Multiset (std::move (Arrivals)) {
  std::sort (Multiset.begin (), Multiset.end ());
}

void DecisionFinder::Add (const std::vector<UINT8> &Order, size_t Outcome, UINT64 Index) {
  if (Order.size () > MAX_ARRIVALS || Order.size () != Multiset.size ()) return;
  if (Outcomes.size () <= Outcome) Outcomes.resize (Outcome + 1);
  OUTCOME &O = Outcomes[Outcome];
  if (O.Before.empty () || Index < O.FirstIndex) {
    O.First      = Order;
    O.FirstIndex = Index;
  }
  O.Before.resize (Order.size ());
  UINT64 Arrived = 0;
  for (size_t Arrival : ArrivalsOf (Order, Multiset)) {
    O.Before[Arrival].insert (Arrived);
    Arrived |= Bit (Arrival);
  }
}

void DecisionFinder::AddTransition (size_t Level, size_t From, size_t To, const std::vector<UINT8> &Prefix,
                                    UINT8 Entry) {
  if (Multiset.size () > MAX_ARRIVALS) return;
  std::vector<UINT8> Order = Prefix;
  Order.push_back (Entry);
  const std::vector<size_t> Arrivals = ArrivalsOf (Order, Multiset);
  UINT64                    Before   = 0;
  for (size_t I = 0; I + 1 < Arrivals.size (); ++I) Before |= Bit (Arrivals[I]);
  if (Levels.size () <= Level) Levels.resize (Level + 1);
  Levels[Level].push_back ({ From, To, UINT8 (Arrivals.back ()), Before });
}

void DecisionFinder::AddFinal (size_t State, size_t Outcome) {
  if (Finals.size () <= State) Finals.resize (State + 1, 0);
  Finals[State] = Outcome;
}

std::vector<DecisionFinder::OUTCOME> DecisionFinder::WithTransitions () const {
  std::vector<OUTCOME> Out = Outcomes;
  if (Levels.empty ()) return Out;
  // The outcomes each state leads to, from the last level back: a state's are those of every state a
  // transition takes it to.
  const size_t                     Words = Out.size () / 64 + 1;
  std::vector<std::vector<UINT64>> Reach (Finals.size (), std::vector<UINT64> (Words, 0));
  for (size_t State = 0; State < Finals.size (); ++State) Reach[State][Finals[State] / 64] |= Bit (Finals[State] % 64);
  for (size_t Level = Levels.size (); Level-- > 0;) {
    size_t States = 0;
    for (const TRANSITION &T : Levels[Level]) States = std::max (States, T.From + 1);
    std::vector<std::vector<UINT64>> From (States, std::vector<UINT64> (Words, 0));
    for (const TRANSITION &T : Levels[Level]) {
      if (T.To >= Reach.size ()) continue;
      for (size_t W = 0; W < Words; ++W) {
        From[T.From][W] |= Reach[T.To][W];
        for (UINT64 Left = Reach[T.To][W]; Left != 0; Left &= Left - 1) {
          const size_t Outcome = W * 64 + size_t (std::countr_zero (Left));
          if (Outcome < Out.size () && T.Arrival < Out[Outcome].Before.size ())
            Out[Outcome].Before[T.Arrival].insert (T.Before);
        }
      }
    }
    Reach = std::move (From);
  }
  return Out;
}

std::vector<Decision> DecisionFinder::Decide (const std::vector<UINT64> &Orders) const {
  const std::vector<OUTCOME> Outcomes = WithTransitions ();
  const size_t               N        = Multiset.size ();
  const UINT64               All      = N == MAX_ARRIVALS ? ~UINT64 (0) : Bit (N) - 1;
  // Equal entries always arrive in their order: a place relative to one's own kind tells nothing.
  std::vector<UINT64> Kind (N, 0);
  for (size_t A = 0; A < N; ++A)
    for (size_t B = 0; B < N; ++B)
      if (Multiset[A] == Multiset[B]) Kind[A] |= Bit (B);
  const auto Label = [&] (size_t A) {
    const UINT8  Entry = Multiset[A];
    const size_t First = size_t (std::lower_bound (Multiset.begin (), Multiset.end (), Entry) - Multiset.begin ());
    const bool   Alone = std::popcount (Kind[A]) == 1;
    return Names[Entry] + (Alone ? "" : " (" + Ordinal (A - First + 1) + ")");
  };

  std::vector<Decision> Out (Outcomes.size ());
  for (size_t C = 0; C < Outcomes.size (); ++C) {
    const OUTCOME &Own = Outcomes[C];
    if (Own.Before.empty ()) continue;
    // Each arrival's place in every order of C: always after those of After, always before those of Before.
    struct CANDIDATE {
      size_t              Arrival;
      UINT64              After, Before;
      std::vector<size_t> Tells;  // the other outcomes none of whose orders has the arrival there
    };
    std::vector<CANDIDATE> Candidates;
    for (size_t A = 0; A < N; ++A) {
      UINT64 Always = All, Ever = 0;
      for (UINT64 M : Own.Before[A]) {
        Always &= M;
        Ever |= M;
      }
      CANDIDATE Place { A, Always & ~Kind[A], All & ~Ever & ~Kind[A], {} };
      if ((Place.After | Place.Before) == 0) continue;
      for (size_t D = 0; D < Outcomes.size (); ++D) {
        if (D == C || Outcomes[D].Before.empty ()) continue;
        const bool Somewhere =
            std::any_of (Outcomes[D].Before[A].begin (), Outcomes[D].Before[A].end (),
                         [&] (UINT64 M) { return (M & Place.After) == Place.After && (M & Place.Before) == 0; });
        if (!Somewhere) Place.Tells.push_back (D);
      }
      if (!Place.Tells.empty ()) Candidates.push_back (std::move (Place));
    }
    // The fewest places that tell the most orders apart: each time the place that tells most of the
    // orders still untold, the one with fewer arrivals around it first, then the arrival first in
    // name order.
    std::vector<bool> Told (Outcomes.size (), false);
    Told[C]         = true;
    const auto Gain = [&] (const CANDIDATE &P) {
      UINT64 Sum = 0;
      for (size_t D : P.Tells) Sum += Told[D] ? 0 : Orders[D];
      return Sum;
    };
    for (;;) {
      const CANDIDATE *Best     = nullptr;
      UINT64           BestGain = 0;
      for (const CANDIDATE &P : Candidates) {
        const UINT64 G = Gain (P);
        if (G == 0) continue;
        const int Size = std::popcount (P.After | P.Before);
        if (Best == nullptr || G > BestGain || (G == BestGain && Size < std::popcount (Best->After | Best->Before))) {
          Best     = &P;
          BestGain = G;
        }
      }
      if (Best == nullptr) break;
      ArrivalPlace Place { Label (Best->Arrival), {}, {}, BestGain };
      for (size_t A : ArrivalsOf (Own.First, Multiset)) {
        if (Best->After & Bit (A)) Place.After.push_back (Label (A));
        if (Best->Before & Bit (A)) Place.Before.push_back (Label (A));
      }
      for (size_t D : Best->Tells) Told[D] = true;
      Out[C].Places.push_back (std::move (Place));
    }
    for (size_t D = 0; D < Outcomes.size (); ++D) Out[C].Untold += Told[D] ? 0 : Orders[D];
  }
  return Out;
}

}  // namespace sim
