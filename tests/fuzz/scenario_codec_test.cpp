// SPDX-License-Identifier: BSD-2-Clause-Patent
// The fuzzers' input format: scenarios survive encoding, and any bytes make a platform that boots.
#include "fuzz/scenario_codec.h"

#include <optional>

#include "fuzz/seed_scenarios.h"
#include "sim/report/json.h"
#include "tests/support/platform_fixture.h"

namespace {

std::string Boots (const sim::Scenario &S) {
  sim::RunResult R = sim::Run (S);
  R.Scenario       = "";
  return sim::RunJson (R).Dump ();
}

TEST (ScenarioCodec, EverySeedBootsAsItsEncodingDoes) {
  for (const ptp_fuzz::SEED_SCENARIO &Seed : ptp_fuzz::SeedScenarios ()) {
    SCOPED_TRACE (Seed.Name);
    const std::vector<uint8_t> Bytes = ptp_fuzz::EncodeScenario (Seed.Scenario);
    EXPECT_EQ (Boots (Seed.Scenario), Boots (ptp_fuzz::DecodeScenario (Bytes.data (), Bytes.size ())));
  }
}

TEST (ScenarioCodec, EmptyInputIsTheDefaultPlatform) {
  EXPECT_EQ (Boots (sim::DefaultScenario ()), Boots (ptp_fuzz::DecodeScenario (nullptr, 0)));
}

TEST (ScenarioCodec, ValuesComeBackInsideWhatThePlatformCanBe) {
  struct Case {
    const char          *Why;
    std::vector<uint8_t> Bytes;
  };
  // Tag 7 is the host-bridge window; 23 the dispatch list; 31 a raw policy table.
  const Case Cases[] = {
    { "a window over PCI configuration space", { 7, 0x00, 0x00, 0x00, 0xC0 } },
    { "a misaligned window", { 7, 0x02, 0x00, 0xDC, 0xFE } },
    { "the entry point dispatched twice", { 23, 2, 3, 3 } },
    { "a table cut short of its header", { 31, 4, 0, 1, 2, 3, 4 } },
    { "a table longer than its header says", { 31, 0x30, 0, 0, 0, 0x28, 0 } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    const sim::Scenario S = ptp_fuzz::DecodeScenario (C.Bytes.data (), C.Bytes.size ());
    // The window is 32 KiB aligned, and the mailbox registers in it lie outside PCI configuration space.
    EXPECT_EQ (0u, S.Machine.HostBridge.Window & 0x7FFEu);
    const UINT32 Mailbox = (S.Machine.HostBridge.Window & ~1u) + 0x5DA0;
    EXPECT_FALSE (Mailbox >= 0xC0000000u && Mailbox < 0xE0000000u);
    EXPECT_LE (std::count (S.Boot.Dispatch.begin (), S.Boot.Dispatch.end (), "module"), 1);
    if (S.Policy.Raw) {
      const std::vector<UINT8> &T = *S.Policy.Raw;
      ASSERT_GE (T.size (), 0x24u);
      EXPECT_EQ (std::max<size_t> (0x24, T[2] | (T[3] << 8)), T.size ()) << "as long as its header says";
    }
  }
}

// A stopped timer and a hung PMC command together make a boot of some 400 million timer reads, seconds
// of it, which would time the fuzzers out; each alone comes back as encoded.
TEST (ScenarioCodec, AStoppedTimerComesBackWithoutAHungPmcCommand) {
  struct Case {
    const char           *Why;
    std::optional<UINT32> StopAt;
    UINT32                Stuck, StuckBack;
  };
  const Case Cases[] = {
    { "both", 0x10, 1, 0 },
    { "the stopped timer alone", 0x10, 0, 0 },
    { "the hung command alone", std::nullopt, 1, 1 },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                  = sim::DefaultScenario ();
    S.Machine.TimerStopAt            = C.StopAt;
    S.Machine.Pmc.StuckCommands      = C.Stuck;
    const std::vector<uint8_t> Bytes = ptp_fuzz::EncodeScenario (S);
    const sim::Scenario        Back  = ptp_fuzz::DecodeScenario (Bytes.data (), Bytes.size ());
    EXPECT_EQ (C.StopAt, Back.Machine.TimerStopAt);
    EXPECT_EQ (C.StuckBack, Back.Machine.Pmc.StuckCommands);
  }
}

}  // namespace
