// SPDX-License-Identifier: BSD-2-Clause-Patent
// The scenario schema: the loader, the TOML writer and the fuzzers' records agree on every key.
#include "sim/scenario/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/scenario/scenario_file.h"

namespace {

sim::Scenario Decoded (const sim::Scenario &S) {
  sim::ByteWriter W;
  sim::EncodeScenarioRecords (S, W);
  sim::ByteReader R (W.Out.data (), W.Out.size ());
  sim::Scenario   Out = sim::DefaultScenario ();
  while (R.More ()) sim::DecodeScenarioRecord (R.U8 (), R, Out);
  Out.Name = S.Name;
  return Out;
}

/// The default scenario and every shipped scenario file.
std::vector<sim::Scenario> Scenarios () {
  std::vector<sim::Scenario> Out = { sim::DefaultScenario () };
  for (const auto &E : std::filesystem::directory_iterator (PTP_SCENARIO_DIR))
    if (E.path ().extension () == ".toml") Out.push_back (sim::LoadScenarioFile (E.path ().string ()));
  return Out;
}

std::vector<UINT8> Records (const sim::Scenario &S) {
  sim::ByteWriter W;
  sim::EncodeScenarioRecords (S, W);
  return W.Out;
}

sim::Scenario WithoutExpectations (sim::Scenario S) {
  S.Expect = {};
  return S;
}

// What `ptsim show` writes sets every key: loaded back, it is the same scenario.
TEST (Schema, ShownScenariosLoadBackTheSame) {
  for (const sim::Scenario &S : Scenarios ()) {
    SCOPED_TRACE (S.Name);
    const std::string   Shown  = sim::ScenarioToml (S);
    const sim::Scenario Loaded = sim::ParseScenario (Shown, "shown.toml");
    EXPECT_EQ (Shown, sim::ScenarioToml (Loaded));
    // Compared apart from the writer too: a key it left out would come back as its default both times.
    EXPECT_EQ (Records (S), Records (Loaded));
  }
}

TEST (Schema, ShownTextsLoadBackWhateverTheyHold) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Name          = "a \"b\" \\ c\n\t\x01\x7F d";
  EXPECT_EQ (S.Name, sim::ParseScenario (sim::ScenarioToml (S), "shown.toml").Name);
}

// The fuzzers' records of a scenario rebuild it over the default one, expectations aside.
TEST (Schema, TheFuzzersRecordsRebuildTheScenario) {
  for (const sim::Scenario &S : Scenarios ()) {
    SCOPED_TRACE (S.Name);
    EXPECT_EQ (sim::ScenarioToml (WithoutExpectations (S)), sim::ScenarioToml (Decoded (S)));
  }
}

}  // namespace
