// SPDX-License-Identifier: BSD-2-Clause-Patent
// Exploring over the distinct states counts as booting every order does: every outcome with the same
// number of orders and the same first order, on every shipped scenario and on platforms built to merge
// orders across resets, repeated entries and the entries that keep their places.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/explore_check.h"
#include "sim/scenario/scenario_file.h"

namespace {

std::vector<std::string> ScenarioNames () {
  std::vector<std::string> Names;
  for (const auto &Entry : std::filesystem::directory_iterator (PTP_SCENARIO_DIR))
    if (Entry.path ().extension () == ".toml") Names.push_back (Entry.path ().stem ().string ());
  std::sort (Names.begin (), Names.end ());
  return Names;
}

// At most this many arrivals are booted one by one against the merged count; a platform with more keeps
// its first distinct ones, the module's entry among them, and every other entry. Under the sanitizers
// (a Debug build, each boot some twenty times slower) five: the same code runs, over fewer orders.
#ifdef PTP_SANITIZED
constexpr size_t MOST_ARRIVALS = 5;
#else
constexpr size_t MOST_ARRIVALS = 8;
#endif

sim::Scenario Cut (const sim::Scenario &S) {
  const auto Arrivals = std::count_if (S.Boot.Dispatch.begin (), S.Boot.Dispatch.end (),
                                       [] (const sim::DispatchEntry &E) { return E.Arrival (); });
  if (size_t (Arrivals) <= MOST_ARRIVALS) return S;
  sim::Scenario                   Out = S;
  std::vector<sim::DispatchEntry> Kept { sim::DispatchEntry ("module") };
  Out.Boot.Dispatch.clear ();
  for (const sim::DispatchEntry &E : S.Boot.Dispatch) {
    if (E.Arrival () && E.What != sim::DispatchEntry::Kind::Module) {
      if (Kept.size () == MOST_ARRIVALS || std::find (Kept.begin (), Kept.end (), E) != Kept.end ()) continue;
      Kept.push_back (E);
    }
    Out.Boot.Dispatch.push_back (E);
  }
  return Out;
}

class ShippedScenario : public ::testing::TestWithParam<std::string> {};

TEST_P (ShippedScenario, MergedCountsEqualEveryOrderBooted) {
  const sim::Scenario S = sim::LoadScenarioFile (std::string (PTP_SCENARIO_DIR) + "/" + GetParam () + ".toml");
  EXPECT_THAT (ptp_fuzz::CheckMergedExplore (Cut (S)), ::testing::IsEmpty ());
}

INSTANTIATE_TEST_SUITE_P (Explore, ShippedScenario, ::testing::ValuesIn (ScenarioNames ()),
                          [] (const ::testing::TestParamInfo<std::string> &I) {
  std::string Name = I.param;
  for (char &C : Name)
    if (!std::isalnum (static_cast<unsigned char> (C))) C = '_';
  return Name;
});

// Platforms where orders meet in the same state by different ways: slot calls and reinstalls in their
// places, a PPI installed twice, a reset that returns, a shutdown, boots that reach different straps.
TEST (MergedExplore, CountsEqualEveryOrderBootedWhereOrdersMeet) {
  struct CASE {
    const char              *Why;
    std::vector<std::string> Dispatch;
    void (*Change) (sim::Scenario &) = nullptr;
  } const CASES[] = {
    { "the default platform", {} },
    { "a slot call and a reinstall keep their places between arrivals",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "call:TUNING_CONTROL_PPI.ApplyPreset", "TUNING_SERVICE_PPI", "module",
        "reinstall:GATE_SIGNAL_PPI", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" } },
    { "a trigger installed twice", { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "GATE_SIGNAL_PPI", "TUNING_SERVICE_PPI", "module",
                                     "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" } },
    { "the reset returns", {}, [] (sim::Scenario &S) { S.Boot.ResetReturns = true; } },
    { "the service asks for a shutdown", {}, [] (sim::Scenario &S) { S.Service.StatusWords = { 0x1 }; } },
    { "the service asks for a cold reset in the first boot only", {}, [] (sim::Scenario &S) { S.Service.StatusWords = { 0x8, 0x0 }; } },
    { "a restart on S3 resume, then a full boot", {},
      [] (sim::Scenario &S) {
        S.Boot.Modes          = { BOOT_ON_S3_RESUME, BOOT_WITH_FULL_CONFIGURATION };
        S.Service.StatusWords = { 0x2000, 0x0 };
      } },
    { "the straps never take: every boot resets", {}, [] (sim::Scenario &S) { S.Machine.Pmc.HonourStraps = false; } },
    { "a PCD write between arrivals", { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "pcd:0x31=true", "module",
                                        "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" } },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                   = sim::DefaultScenario ();
    S.Variables["Setup"].Bytes[0xD1A] = 6;
    S.Variables["Setup"].Bytes[0xD1B] = 0xFF;
    if (!C.Dispatch.empty ())
      S.Boot.Dispatch = std::vector<sim::DispatchEntry> (C.Dispatch.begin (), C.Dispatch.end ());
    if (C.Change) C.Change (S);
    EXPECT_THAT (ptp_fuzz::CheckMergedExplore (Cut (S)), ::testing::IsEmpty ());
  }
}

}  // namespace
