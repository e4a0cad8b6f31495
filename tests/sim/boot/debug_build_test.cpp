// SPDX-License-Identifier: BSD-2-Clause-Patent
// The DEBUG build of the module on the simulated platform: its lines tell what the boot did, and they
// are all it changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "sim/scenario/expect.h"
#include "sim/boot/platform.h"
#include "sim/scenario/scenario_file.h"
#include "sim/report/json.h"
#include "sim/world/format.h"

namespace {

/// "" when A and B are equal, else the first place where they differ.
std::string FirstDifference (const std::vector<std::string> &A, const std::vector<std::string> &B) {
  for (size_t I = 0; I < std::min (A.size (), B.size ()); ++I)
    if (A[I] != B[I]) return "item " + std::to_string (I) + ":\n  " + A[I] + "\n  " + B[I];
  return A.size () == B.size () ? "" : "lengths " + std::to_string (A.size ()) + " and " + std::to_string (B.size ());
}

/// Everything a run shows but its lines: each boot's events (without sequence numbers, which the
/// messages shift) and end state, as JSON text.
std::vector<std::string> WithoutLines (const sim::RunResult &R) {
  std::vector<std::string> Out;
  const std::regex         Seq ("\"seq\": [0-9]+, ");
  for (const sim::BootResult &B : R.Boots) {
    for (const sim::Event &E : B.Events.Events ())
      if (!std::holds_alternative<sim::MessageEvent> (E.Data))
        Out.push_back (std::regex_replace (sim::EventJson (E).Dump (), Seq, ""));
    // The end state, but for the stack's high water: the DEBUG build's message buffer takes some.
    sim::RunResult One;
    One.Boots.push_back (B);
    One.Boots.back ().Events               = sim::Trace {};
    One.Boots.back ().State.StackHighWater = 0;
    Out.push_back (sim::RunJson (One).Dump ());
  }
  return Out;
}

// A message that read the hardware, called a service or changed a value would show here: every
// shipped scenario boots the same under both builds, the lines aside, and only DEBUG has lines.
TEST (DebugBuild, EveryScenarioBootsAsReleaseDoesButForItsLines) {
  size_t Scenarios = 0;
  for (const auto &Entry : std::filesystem::directory_iterator (PTP_SCENARIO_DIR)) {
    if (Entry.path ().extension () != ".toml") continue;
    ++Scenarios;
    const sim::Scenario  S       = sim::LoadScenarioFile (Entry.path ().string ());
    const sim::RunResult Release = sim::Run (S, 4, sim::ModuleBuild::Release);
    const sim::RunResult Debug   = sim::Run (S, 4, sim::ModuleBuild::Debug);
    EXPECT_EQ ("", FirstDifference (WithoutLines (Release), WithoutLines (Debug))) << Entry.path ();
    EXPECT_TRUE (sim::CompareExpect (S.Expect, Debug).empty ())
        << Entry.path () << ": its [expect] table fails under DEBUG";
    for (const sim::BootResult &B : Release.Boots) EXPECT_TRUE (B.Events.Messages ().empty ()) << Entry.path ();
    bool Told = false;
    for (const sim::BootResult &B : Debug.Boots) Told = Told || !B.Events.Messages ().empty ();
    EXPECT_TRUE (Told) << Entry.path () << ": the DEBUG build says nothing";
  }
  EXPECT_GT (Scenarios, 0u);
}

/// The line of Lines that starts with Start, or "" when none does; a second one is a failure.
std::string LineStarting (const std::vector<std::string> &Lines, const std::string &Start) {
  std::string Found;
  for (const std::string &L : Lines)
    if (L.rfind (Start, 0) == 0) {
      EXPECT_TRUE (Found.empty ()) << "two lines for one decision: " << Found << " and " << L;
      Found = L;
    }
  return Found;
}

// The default scenario's first boot: the lines say what the boot's end state shows, decision by
// decision, once each, and name the module's file as their caller.
TEST (DebugBuild, TheFirstBootsLinesSayWhatItDid) {
  const sim::RunResult R =
      sim::Run (sim::LoadScenarioFile (PTP_SCENARIO_DIR "/default.toml"), 4, sim::ModuleBuild::Debug);
  ASSERT_EQ (2u, R.Boots.size ());
  const sim::BootResult         &B     = R.Boots[0];
  const std::vector<std::string> Lines = B.Events.Messages ();
  auto                           Hex   = [] (UINT32 V) { return sim::HexText (V, 8); };
  EXPECT_EQ ("INFO: PTP: CoreThreadControl " + Hex (*B.State.CoreThreadBefore) + " -> " +
                 Hex (*B.State.CoreThreadAfter),
             LineStarting (Lines, "INFO: PTP: CoreThreadControl"));
  ASSERT_EQ (1u, B.State.PmcCommands.size ());
  const sim::PmcCommandRecord &C = B.State.PmcCommands[0];
  EXPECT_EQ ("INFO: PTP: straps sent " + Hex (C.Data[0]) + " " + Hex (C.Data[1]) + " " + Hex (C.Data[2]) +
                 ", PMC status 0x00000000; " + (B.ResetType == EfiResetCold ? "cold" : "warm") + " reset",
             LineStarting (Lines, "INFO: PTP: straps sent"));
  EXPECT_EQ ("INFO: PTP: straps in force " + Hex (B.State.Straps[0]) + " " + Hex (B.State.Straps[1]) + " " +
                 Hex (B.State.Straps[2]) + " (PMC copy)",
             LineStarting (Lines, "INFO: PTP: straps in force"));
  EXPECT_EQ ("INFO: PTP: Setup: P-cores 6 (0 all), E-cores 255 (255 all), threading on",
             LineStarting (Lines, "INFO: PTP: Setup:"));
  EXPECT_NE ("", LineStarting (Lines, "INFO: PTP: processor offers"));
  for (const sim::MessageEvent &M : B.Events.All<sim::MessageEvent> ())
    EXPECT_EQ (PTP_MODULE_FILE_GUID, M.Caller) << M.Text;
}

// A PEI core whose status-code service fails (no status-code PPI yet, say) hears no line, and the
// module does all it would have done.
TEST (DebugBuild, AFailingStatusCodeServiceChangesNothing) {
  sim::Scenario        S         = sim::DefaultScenario ();
  const sim::RunResult Plain     = sim::Run (S, 4, sim::ModuleBuild::Debug);
  S.Pei.Fail["ReportStatusCode"] = { EFI_NOT_AVAILABLE_YET, 0 };
  const sim::RunResult Failing   = sim::Run (S, 4, sim::ModuleBuild::Debug);
  ASSERT_EQ (Plain.Boots.size (), Failing.Boots.size ());
  for (size_t I = 0; I < Failing.Boots.size (); ++I) {
    EXPECT_TRUE (Failing.Boots[I].Events.Messages ().empty ());
    EXPECT_EQ (Plain.Boots[I].Events.Messages ().size (), Failing.Boots[I].Events.Pei ("ReportStatusCode").size ())
        << "each line was reported, and answered with the failure";
  }
  std::vector<std::string> A = WithoutLines (Plain), B = WithoutLines (Failing);
  std::erase_if (B, [] (const std::string &L) { return L.find ("ReportStatusCode") != std::string::npos; });
  EXPECT_EQ ("", FirstDifference (A, B));
}

}  // namespace
