// Exploring arrival orders: which entries are permuted, how many orders there are, how outcomes are grouped.
#include "sim/scenario/explore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace {

using ::testing::ElementsAre;

UINT64 OrdersIn (const sim::ExploreResult &R) {
  return std::accumulate (R.Outcomes.begin (), R.Outcomes.end (), UINT64 (0),
                          [] (UINT64 Sum, const sim::Outcome &O) { return Sum + O.Orders; });
}

TEST (Explore, EveryOrderIsCountedOnce) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI", "module", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" };
  const sim::ExploreResult R = sim::Explore (S);
  EXPECT_EQ (120u, R.TotalOrders);
  EXPECT_EQ (120u, R.Explored);
  EXPECT_FALSE (R.Capped);
  EXPECT_EQ (120u, OrdersIn (R));
  // Without the reset PPI the coordinator never gets past its presence check.
  for (const sim::Outcome &O : R.Outcomes) EXPECT_THAT (O.Key.CoordinatorRuns, ElementsAre (0u));
}

TEST (Explore, RepeatedEntriesGiveDistinctOrdersOnly) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch = { "GATE_SIGNAL_PPI", "module", "GATE_SIGNAL_PPI" };
  const sim::ExploreResult R = sim::Explore (S);
  EXPECT_EQ (3u, R.TotalOrders);
  EXPECT_EQ (3u, R.Explored);
  EXPECT_EQ (3u, OrdersIn (R));
}

TEST (Explore, TheCapIsStated) {
  const sim::ExploreResult R = sim::Explore (sim::DefaultScenario (), { 4, 10 });
  EXPECT_TRUE (R.Capped);
  EXPECT_EQ (10u, R.Explored);
  EXPECT_EQ (5040u, R.TotalOrders);
  EXPECT_EQ (10u, OrdersIn (R));
}

TEST (Explore, SlotCallsPcdWritesAndReinstallsKeepTheirPlaces) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch = { "EFI_PEI_PCD_PPI", "module", "pcd:0x32=false", "EFI_PEI_RESET2_PPI", "call:TUNING_CONTROL_PPI.Reserved1",
                      "reinstall:EFI_PEI_RESET2_PPI" };
  const sim::ExploreResult R = sim::Explore (S);
  EXPECT_THAT (R.Permuted, ElementsAre ("EFI_PEI_PCD_PPI", "module", "EFI_PEI_RESET2_PPI"));
  EXPECT_EQ (6u, R.TotalOrders);
  for (const sim::Outcome &O : R.Outcomes) {
    EXPECT_EQ ("pcd:0x32=false", O.FirstOrder[2]);
    EXPECT_EQ ("call:TUNING_CONTROL_PPI.Reserved1", O.FirstOrder[4]);
    EXPECT_EQ ("reinstall:EFI_PEI_RESET2_PPI", O.FirstOrder[5]);
  }
}

TEST (Explore, OrdersThatDoNotConvergeAreListedFirst) {
  // The status word asks for a shutdown: orders in which the service is there when the tuning-ready
  // notification runs end with the platform off; the others complete. Troubled outcomes come first,
  // whatever their number of orders.
  sim::Scenario S         = sim::DefaultScenario ();
  S.Service.StatusWords   = { 0x1 };
  S.Boot.Dispatch         = { "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" };
  const sim::ExploreResult R = sim::Explore (S);
  ASSERT_GE (R.Outcomes.size (), 2u);
  EXPECT_TRUE (R.Outcomes.front ().Troubled ());
  EXPECT_THAT (R.Outcomes.front ().Key.Ends, ElementsAre ("shutdown"));
  bool SeenCalm = false;
  for (const sim::Outcome &O : R.Outcomes) {
    EXPECT_FALSE (SeenCalm && O.Troubled ()) << "a troubled outcome after a converged one";
    SeenCalm = SeenCalm || !O.Troubled ();
  }
  EXPECT_TRUE (SeenCalm);
}

}  // namespace
