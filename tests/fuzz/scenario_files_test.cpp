// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shipped scenario files under the fuzzers' invariants, and through their input format.
#include <filesystem>

#include "fuzz/boot_check.h"
#include "fuzz/scenario_codec.h"
#include "sim/scenario/scenario_file.h"
#include "sim/report/json.h"
#include "tests/support/platform_fixture.h"

namespace {

// Runs the scenario files that ship with the platform through the fuzzers' checks and through
// their byte format. ScenarioFiles lists the .toml files of one directory, sorted, because a
// directory is read in no fixed order. Boots turns a run into JSON text, so two runs are equal
// when their text is.
std::vector<std::filesystem::path> ScenarioFiles () {
  std::vector<std::filesystem::path> Files;
  for (const auto &Entry : std::filesystem::directory_iterator (PTP_SCENARIO_DIR))
    if (Entry.path ().extension () == ".toml") Files.push_back (Entry.path ());
  std::sort (Files.begin (), Files.end ());
  return Files;
}

std::string Boots (const sim::Scenario &S) {
  sim::RunResult R = sim::Run (S);
  // Cleared so that the comparison rests on what the boots did, not on the label of the scenario.
  R.Scenario       = "";
  return sim::RunJson (R).Dump ();
}

TEST (ScenarioFiles, EveryFileKeepsEveryInvariant) {
  const auto Files = ScenarioFiles ();
  // An empty directory would otherwise pass without checking a single file.
  ASSERT_FALSE (Files.empty ());
  for (const auto &File : Files) {
    SCOPED_TRACE (File.filename ().string ());
    EXPECT_THAT (ptp_fuzz::CheckScenario (sim::LoadScenarioFile (File.string ())), ::testing::IsEmpty ());
  }
}

TEST (ScenarioFiles, EveryFileBootsAsItsFuzzSeedDoes) {
  for (const auto &File : ScenarioFiles ()) {
    SCOPED_TRACE (File.filename ().string ());
    const sim::Scenario        S     = sim::LoadScenarioFile (File.string ());
    const std::vector<uint8_t> Bytes = ptp_fuzz::EncodeScenario (S);
    EXPECT_EQ (Boots (S), Boots (ptp_fuzz::DecodeScenario (Bytes.data (), Bytes.size ())));
  }
}

}  // namespace
