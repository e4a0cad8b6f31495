// SPDX-License-Identifier: BSD-2-Clause-Patent
// Exploring arrival orders: which entries are permuted, how many orders there are, how outcomes are grouped.
#include "sim/explore/explore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <tuple>

namespace {

using ::testing::ElementsAre;

UINT64 OrdersIn (const sim::ExploreResult &R) {
  return std::accumulate (R.Outcomes.begin (), R.Outcomes.end (), UINT64 (0),
                          [] (UINT64 Sum, const sim::Outcome &O) { return Sum + O.Orders; });
}

TEST (Explore, EveryOrderIsCountedOnce) {
  sim::Scenario S            = sim::DefaultScenario ();
  S.Boot.Dispatch            = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI", "module", "POLICY_TABLE_PPI",
                                 "GATE_SIGNAL_PPI" };
  const sim::ExploreResult R = sim::Explore (S);
  EXPECT_EQ (120u, R.TotalOrders);
  EXPECT_EQ (120u, R.Explored);
  EXPECT_FALSE (R.Sampled);
  EXPECT_EQ (120u, OrdersIn (R));
  // Without the reset PPI the coordinator never gets past its presence check.
  for (const sim::Outcome &O : R.Outcomes) EXPECT_THAT (O.Key.CoordinatorRuns, ElementsAre (0u));
}

TEST (Explore, RepeatedEntriesGiveDistinctOrdersOnly) {
  sim::Scenario S            = sim::DefaultScenario ();
  S.Boot.Dispatch            = { "GATE_SIGNAL_PPI", "module", "GATE_SIGNAL_PPI" };
  const sim::ExploreResult R = sim::Explore (S);
  EXPECT_EQ (3u, R.TotalOrders);
  EXPECT_EQ (3u, R.Explored);
  EXPECT_EQ (3u, OrdersIn (R));
}

TEST (Explore, BeyondTheCapAUniformSampleOfDistinctOrders) {
  sim::ExploreOptions Options;
  Options.Enumerate          = true;
  Options.MaxOrders          = 10;
  Options.Seed               = 7;
  const sim::ExploreResult R = sim::Explore (sim::DefaultScenario (), Options);
  EXPECT_TRUE (R.Sampled);
  EXPECT_EQ (7u, R.Seed);
  EXPECT_EQ (10u, R.Explored);
  EXPECT_EQ (5040u, R.TotalOrders);
  EXPECT_EQ (10u, OrdersIn (R));
  EXPECT_FALSE (R.Partial);
}

// Every order of four entries can be listed (24 of them); drawn many times, with seeds 1 to 3000, each
// order must come up about equally often, in both ways of drawing: few of many, and most of them.
TEST (Explore, TheSampleIsUniformOverTheOrders) {
  const std::vector<std::string> Entries = { "EFI_PEI_PCD_PPI", "GATE_SIGNAL_PPI", "POLICY_TABLE_PPI", "module" };
  for (const UINT64 Size : { 5u, 15u }) {
    SCOPED_TRACE (Size);
    std::map<std::vector<UINT8>, UINT32> Times;
    constexpr UINT32                     DRAWS = 3000;
    for (UINT64 Seed = 1; Seed <= DRAWS; ++Seed) {
      bool       Sampled = false;
      const auto Orders  = sim::OrdersToExplore (Entries, Size, Seed, &Sampled);
      ASSERT_TRUE (Sampled);
      ASSERT_EQ (Size, std::set<std::vector<UINT8>> (Orders.begin (), Orders.end ()).size ()) << "distinct orders";
      for (const auto &O : Orders) ++Times[O];
    }
    ASSERT_EQ (24u, Times.size ()) << "every order can be drawn";
    const double Expected  = double (DRAWS) * double (Size) / 24.0;
    double       ChiSquare = 0;
    for (const auto &[Order, N] : Times) ChiSquare += (N - Expected) * (N - Expected) / Expected;
    // 23 degrees of freedom: above 50 happens by chance about once in a thousand.
    EXPECT_LT (ChiSquare, 50.0);
  }
}

TEST (Explore, TheNumberOfOrdersIsExactAtAnySize) {
  struct CASE {
    const char *Why;
    size_t      Distinct, Twice;  // entries named once, entries named twice
    const char *Orders;
  } const CASES[] = {
    { "nothing to order", 0, 0, "1" },
    { "seven entries", 7, 0, "5040" },
    { "one entry twice beside one", 1, 1, "3" },
    { "20 entries: 20!, within 63 bits", 20, 0, "2432902008176640000" },
    { "21 entries: 21!, past 64 bits", 21, 0, "51090942171709440000" },
    { "25 entries", 25, 0, "15511210043330985984000000" },
    { "10 entries twice: 20! / 2^10", 0, 10, "2375880867360000" },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    std::vector<std::string> Entries;
    for (size_t I = 0; I < C.Distinct; ++I) Entries.push_back ("E" + std::to_string (I));
    for (size_t I = 0; I < C.Twice; ++I) Entries.insert (Entries.end (), 2, "T" + std::to_string (I));
    EXPECT_EQ (C.Orders, sim::DistinctOrdersText (Entries));
  }
}

// Each order's run gets the verdict on the job and is held to the file's [expect], as ptsim check
// holds one run: the orders that break it are counted per expectation, with the first of them.
TEST (Explore, EveryOrderIsJudgedAndHeldToTheExpectations) {
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Variables["Setup"].Bytes[0xD1A] = 6;
  S.Variables["Setup"].Bytes[0xD1B] = 0xFF;
  S.Boot.Dispatch                   = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
                                        "TUNING_SERVICE_PPI",
                                        "module",
                                        "EFI_PEI_RESET2_PPI",
                                        "POLICY_TABLE_PPI",
                                        "GATE_SIGNAL_PPI" };
  S.Expect.Resets                   = { { "cold" } };
  S.Expect.Enforced                 = true;
  const sim::ExploreResult R        = sim::Explore (S);
  ASSERT_EQ (720u, R.Explored);
  UINT64 Unenforced = 0;
  for (const sim::Outcome &O : R.Outcomes) {
    Unenforced += O.Key.Enforced ? 0 : O.Orders;
    EXPECT_EQ (O.Key.Enforced, O.Key.Verdict.find ("in force: 6 performance cores") != std::string::npos)
        << O.Key.Verdict;
  }
  // The tuning service or the variable PPI after the coordinator's last run: a third of the orders.
  EXPECT_EQ (240u, Unenforced);
  EXPECT_FALSE (R.Outcomes.front ().Key.Enforced) << "outcomes that do not enforce come before those that do";
  EXPECT_EQ (240u, R.ExpectBroken);
  std::map<std::string, UINT64> Broken;
  for (const sim::ExpectBreak &B : R.Breaks) Broken[B.Key] = B.Orders;
  EXPECT_EQ ((std::map<std::string, UINT64> { { "enforced", 240 }, { "resets", 240 } }), Broken);
  const sim::ExpectBreak &Resets = R.Breaks[R.Breaks[0].Key == "resets" ? 0 : 1];
  EXPECT_EQ ("[]", Resets.First.Actual);
  // The first order that breaks it, in exploration order: the tuning service last.
  EXPECT_EQ ("TUNING_SERVICE_PPI", Resets.FirstOrder.back ());
}

TEST (Explore, MoreOrdersThan64BitsCountAreSaidToBeSo) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch.clear ();
  for (const char *Ppi :
       { "EFI_PEI_PCD_PPI", "GATE_SIGNAL_PPI", "WATCHED_PPI", "EXTRA_TRIGGER_PPI", "TUNING_SERVICE_PPI",
         "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI" })
    for (int I = 0; I < 4; ++I) S.Boot.Dispatch.push_back (Ppi);
  sim::ExploreOptions Options;
  Options.MaxOrders          = 3;
  const sim::ExploreResult R = sim::Explore (S, Options);
  EXPECT_TRUE (R.TotalBeyond64);
  EXPECT_EQ ("2390461829733887910000000", R.TotalText) << "32! / (4!)^8";
  EXPECT_TRUE (R.Sampled);
  EXPECT_EQ (3u, R.Explored);
}

TEST (Explore, WorkerProcessesGiveTheSameResult) {
  sim::Scenario S       = sim::DefaultScenario ();
  S.Service.StatusWords = { 0x1 };
  S.Expect.Resets       = { { "cold" } };  // broken by every order, in ways that differ
  auto Outcomes         = [&] (UINT32 Jobs, UINT64 MaxOrders) {
    sim::ExploreOptions Options;
    Options.Enumerate                                                            = true;
    Options.Jobs                                                                 = Jobs;
    Options.MaxOrders                                                            = MaxOrders;
    const sim::ExploreResult                                                   R = sim::Explore (S, Options);
    std::vector<std::tuple<sim::OutcomeKey, UINT64, std::vector<std::string>>> Out;
    std::vector<std::tuple<std::string, std::string, std::string, UINT64, std::vector<std::string>>> Breaks;
    for (const sim::Outcome &O : R.Outcomes) Out.emplace_back (O.Key, O.Orders, O.FirstOrder);
    for (const sim::ExpectBreak &B : R.Breaks)
      Breaks.emplace_back (B.Key, B.First.Expected, B.First.Actual, B.Orders, B.FirstOrder);
    return std::make_tuple (Out, Breaks, R.ExpectBroken);
  };
  EXPECT_EQ (Outcomes (1, 40320), Outcomes (3, 40320)) << "every order";
  EXPECT_EQ (Outcomes (1, 300), Outcomes (4, 300)) << "a sample";
}

TEST (Explore, AStopKeepsWhatHasRun) {
  for (const UINT32 Jobs : { 1u, 2u }) {
    SCOPED_TRACE (Jobs);
    volatile std::sig_atomic_t Stop = 0;
    sim::ExploreOptions        Options;
    Options.Enumerate = true;
    Options.Jobs      = Jobs;
    Options.Stop      = &Stop;
    Options.Progress  = [&] (UINT64 Done, UINT64) {
      if (Done >= 25) Stop = 1;
    };
    const sim::ExploreResult R = sim::Explore (sim::DefaultScenario (), Options);
    EXPECT_TRUE (R.Partial);
    EXPECT_GE (R.Explored, 25u);
    EXPECT_LT (R.Explored, 5040u);
    EXPECT_EQ (R.Explored, OrdersIn (R));
  }
  // Over the distinct states no order is counted before the last level: a stop leaves none.
  volatile std::sig_atomic_t Stop = 0;
  sim::ExploreOptions        Options;
  Options.Stop   = &Stop;
  Options.Levels = [&] (UINT64 Placed, UINT64, UINT64) {
    if (Placed == 3) Stop = 1;
  };
  const sim::ExploreResult R = sim::Explore (sim::DefaultScenario (), Options);
  EXPECT_TRUE (R.Partial);
  EXPECT_EQ (0u, R.Explored);
  EXPECT_TRUE (R.Outcomes.empty ());
}

// Past the bound on distinct states the orders are booted one by one, and the result says so.
TEST (Explore, MoreStatesThanTheBoundBootTheOrders) {
  sim::ExploreOptions Options;
  Options.MaxStates          = 10;
  const sim::ExploreResult R = sim::Explore (sim::DefaultScenario (), Options);
  EXPECT_TRUE (R.StatesBeyond);
  EXPECT_FALSE (R.Merged);
  EXPECT_FALSE (R.Sampled);
  EXPECT_EQ (5040u, R.Explored);
  EXPECT_EQ (5040u, OrdersIn (R));
}

TEST (Explore, SlotCallsPcdWritesAndReinstallsKeepTheirPlaces) {
  sim::Scenario S            = sim::DefaultScenario ();
  S.Boot.Dispatch            = { "EFI_PEI_PCD_PPI",
                                 "module",
                                 "pcd:0x32=false",
                                 "EFI_PEI_RESET2_PPI",
                                 "call:TUNING_CONTROL_PPI.Reserved1",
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
  sim::Scenario S       = sim::DefaultScenario ();
  S.Service.StatusWords = { 0x1 };
  S.Boot.Dispatch = { "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" };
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
