// Exploring arrival orders: a scenario booted with every order of its dispatch list, outcomes grouped.
#include "sim/scenario/explore.h"

#include <algorithm>
#include <limits>
#include <map>

#include "sim/scenario/expect.h"

namespace sim {

namespace {

/// n! / (k1! k2! ...) for the multiset of entries, saturating.
UINT64 DistinctOrders (std::vector<std::string> Entries) {
  // Sorting puts equal entries side by side, so the loop can count each group as one run.
  std::sort (Entries.begin (), Entries.end ());
  constexpr UINT64 MAX = std::numeric_limits<UINT64>::max ();
  // Built as a product of binomials C(n, k), each exact: C(n, k) = C(n, k-1) * (n-k+1) / k.
  UINT64 Total = 1, Placed = 0;
  // For A, A, B the group of A gives C(2, 2) = 1 and B gives C(3, 1) = 3, so Total is 3. An empty
  // list gives 1.
  for (size_t I = 0; I < Entries.size ();) {
    size_t Same = 1;
    while (I + Same < Entries.size () && Entries[I + Same] == Entries[I]) ++Same;
    UINT64 Choose = 1;
    for (UINT64 K = 1; K <= Same; ++K) {
      const UINT64 N = Placed + K;
      if (Choose > MAX / N) return MAX;
      // After step K, Choose equals C(Placed + K, K), so the division leaves no remainder,
      // provided the multiplication comes first.
      Choose = Choose * N / K;
    }
    if (Total > MAX / Choose) return MAX;
    Total *= Choose;
    Placed += Same;
    I += Same;
  }
  return Total;
}

std::string EndOf (const BootResult &B) {
  // The reset type becomes part of the outcome key, so orders that end in different kinds of reset
  // are not grouped together.
  if (B.End == BootEnd::Reset) return ResetTypeName (B.ResetType);
  return EndName (B);
}

}  // namespace

bool Outcome::Troubled () const {
  return !Key.Converged || std::find (Key.Ends.begin (), Key.Ends.end (), "fault") != Key.Ends.end ();
}

bool IsArrival (const std::string &Entry) {
  return Entry.rfind ("call:", 0) != 0 && Entry.rfind ("pcd:", 0) != 0 && Entry.rfind ("reinstall:", 0) != 0;
}

ExploreResult Explore (const Scenario &S, const ExploreOptions &Options) {
  ExploreResult R;
  std::vector<size_t> Slots;
  for (size_t I = 0; I < S.Boot.Dispatch.size (); ++I)
    if (IsArrival (S.Boot.Dispatch[I])) {
      // Only these positions are refilled later. In A, call:x, B the slots are 0 and 2, and call:x
      // stays at 1.
      Slots.push_back (I);
      R.Permuted.push_back (S.Boot.Dispatch[I]);
    }
  R.TotalOrders = DistinctOrders (R.Permuted);

  std::vector<std::string> Order = R.Permuted;
  // next_permutation must start from the sorted order to reach them all; it yields orders of equal
  // entries once.
  std::sort (Order.begin (), Order.end ());
  std::map<OutcomeKey, size_t> Index;
  Scenario                     Variant = S;
  do {
    // Tested before a run, so Capped is set only if an order is really left over.
    if (R.Explored == Options.MaxOrders) {
      R.Capped = true;
      break;
    }
    for (size_t I = 0; I < Slots.size (); ++I) Variant.Boot.Dispatch[Slots[I]] = Order[I];
    const RunResult Run = sim::Run (Variant, Options.MaxBoots);
    ++R.Explored;

    OutcomeKey  Key;
    std::string Fault;
    for (const BootResult &B : Run.Boots) {
      Key.CoordinatorRuns.push_back (CoordinatorRuns (B));
      Key.BringUps.push_back (BringUps (B));
      Key.Ends.push_back (EndOf (B));
      if (B.End == BootEnd::Fault && Fault.empty ()) Fault = B.Fault;
    }
    Key.Converged = Run.Converged;
    if (!Run.Boots.empty ()) Key.Word0 = NextStraps (Variant, Run.Boots.back ())[0];
    // Index maps a key to its position in Outcomes. A new key gets the current size, which the
    // push_back below makes valid. The first order and fault text found stand for the group.
    auto [It, New] = Index.try_emplace (Key, R.Outcomes.size ());
    if (New) R.Outcomes.push_back ({ Key, 0, Variant.Boot.Dispatch, Fault });
    ++R.Outcomes[It->second].Orders;
  } while (std::next_permutation (Order.begin (), Order.end ()));

  // Sorting must wait until here, since it invalidates the positions in Index. Troubled outcomes
  // come first, then the more frequent; ties keep the order of discovery.
  std::stable_sort (R.Outcomes.begin (), R.Outcomes.end (), [] (const Outcome &A, const Outcome &B) {
    if (A.Troubled () != B.Troubled ()) return A.Troubled ();
    return A.Orders > B.Orders;
  });
  return R;
}

}  // namespace sim
