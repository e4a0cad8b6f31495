// SPDX-License-Identifier: BSD-2-Clause-Patent
// Strap programming boot after boot: with straps that take effect at the next boot, one reset settles them.
#include "module/strap/strap_program.h"

#include "tests/support/platform_fixture.h"

namespace {

constexpr UINT32 SMT_ON = 1u;
constexpr UINT32 Cores (UINT32 Perf, UINT32 Eff) { return (Perf << 16) | (Eff << 22); }
constexpr UINT32 Word0 (UINT32 SmtDisable, UINT32 Perf, UINT32 Eff) { return SmtDisable | (Perf << 1) | (Eff << 17); }

/// Boots ProgramCpuStraps with Control at most four times, the straps sent in one boot in force in the
/// next; the strap words sent, boot by boot (an empty entry: nothing sent).
std::vector<std::vector<UINT32>> StrapsSentPerBoot (sim::Scenario S, UINT32 Control) {
  std::vector<std::vector<UINT32>> Sent;
  S.Boot.Dispatch = {};
  for (UINT32 Boot = 0; Boot < 4; ++Boot) {
    sim::Platform P (S, Boot);
    P.Step ("EFI_PEI_PCD_PPI");
    P.Pcd ().Set (0x32, true);
    P.Step ("EFI_PEI_RESET2_PPI");
    UINT8 Block[0x20] = {};
    for (UINT32 I = 0; I < 4; ++I) Block[0x1C + I] = UINT8 (Control >> (8 * I));
    bool Reset = false;
    try {
      ProgramCpuStraps (Block, CORE_COUNTS_KNOWN);
    } catch (const sim::PlatformReset &) {
      Reset = true;
    }
    Sent.emplace_back ();
    for (const sim::PmcCommandRecord &C : P.Hardware ().Pmc ().Commands ()) {
      Sent.back ().push_back (C.Data[0]);
      S.Machine.Pmc.Straps = { C.Data[0], C.Data[1], C.Data[2] };
    }
    if (!Reset) break;
  }
  return Sent;
}

// A processor without a second thread reports one thread per core whatever the strap says. After the
// strap reset for a core change, the next boot must not take the report of one thread for the strap's
// doing and change the disable bit with a second reset.
TEST (StrapConvergence, ProcessorWithoutASecondThreadSettlesAfterOneReset) {
  sim::Scenario S              = sim::DefaultScenario ();
  S.Machine.Cpu.ThreadsPerCore = 1;
  const auto Sent              = StrapsSentPerBoot (S, SMT_ON | Cores (6, 8));
  ASSERT_FALSE (Sent.empty ());
  ASSERT_EQ (1u, Sent[0].size ());
  EXPECT_EQ (Word0 (0, 6, 8), Sent[0][0] & ~1u) << "the core counts change";
  // A boot that sends straps resets, so the run ends with the first boot that sends none.
  EXPECT_EQ (2u, Sent.size ()) << "one reset, then a boot with nothing to send";
}

// The tuning service arrives after the policy PPIs, and the extra trigger runs the coordinator again
// once it is there. The first run has no block 0, hence no core counts; were it to program the straps
// from the counts the policy table holds (0 and 0: the full configuration) while the second run, with
// block 0, programs eight performance and no efficient cores, every boot would undo the previous one.
TEST (StrapConvergence, StrapsAreNotProgrammedFromCountsTheModuleDoesNotKnow) {
  sim::Scenario S        = sim::DefaultScenario ();
  S.Boot.Dispatch        = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
                             "EFI_PEI_PCD_PPI",
                             "module",
                             "EFI_PEI_RESET2_PPI",
                             "POLICY_TABLE_PPI",
                             "GATE_SIGNAL_PPI",
                             "TUNING_SERVICE_PPI",
                             "EXTRA_TRIGGER_PPI" };
  const sim::RunResult R = sim::Run (S, 4);
  EXPECT_TRUE (R.Converged) << R.Boots.size () << " boots, each ending in a reset";
  EXPECT_LE (R.Boots.size (), 2u);
}

// The mailbox stays busy longer than the module polls after a command. Its data register then still
// holds the previous command's answer, and an interface register that reads busy twice counts as a
// stable answer. In the coordinator's first run the first read times out and nothing is programmed;
// in its second run (the extra trigger) every read would "succeed" with the answer of the command
// before: the strap words shifted by one command, Word1 and Word2 sent to the PMC changed, and the
// next boot resetting again.
TEST (StrapConvergence, AnswersOfAMailboxStillBusyAreNotTakenForStraps) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch.push_back ("EXTRA_TRIGGER_PPI");
  S.Machine.Pmc.StrapsValid         = false;
  S.Machine.Pmc.Straps              = { Word0 (0, 0, 0), 0x11111111, 0x22222222 };
  S.Machine.Mailbox.BusyPollsBefore = S.Machine.Mailbox.BusyPollsAfter = 1072;
  const sim::RunResult R                                               = sim::Run (S, 4);
  for (const sim::BootResult &B : R.Boots) {
    SCOPED_TRACE ("boot " + std::to_string (B.Index));
    for (const sim::PmcCommandRecord &C : B.State.PmcCommands) {
      EXPECT_EQ (B.State.Straps[1], C.Data[1]) << "Word1 goes back as it is in force";
      EXPECT_EQ (B.State.Straps[2], C.Data[2]) << "Word2 goes back as it is in force";
    }
  }
  EXPECT_LE (R.Boots.size (), 2u);
}

// The tuning service arrives after the policy PPIs, the extra trigger running the coordinator again once
// it is there. The first run, without block 0, programs the multithreading strap alone and resets; the
// next boot's first run finds it matching, and its second run, with the core counts, programs those and
// resets once more. Two resets, whichever way multithreading goes, and the wish reaches the straps.
TEST (StrapConvergence, LateServiceSettlesWithinTwoResets) {
  struct {
    const char *Why;
    UINT32      InForce;
    UINT8       ThreadingSelect;
    UINT32      Settled;
  } const Cases[] = {
    { "multithreading wished back on", Word0 (1, 0, 0), 0, Word0 (0, 8, 0) },
    { "multithreading wished off", Word0 (0, 0, 0), 1, Word0 (1, 8, 0) },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                   = sim::DefaultScenario ();
    S.Machine.Pmc.Straps              = { C.InForce, 0x11111111, 0x22222222 };
    S.Variables["Setup"].Bytes[0xD36] = C.ThreadingSelect;
    S.Boot.Dispatch                   = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
                                          "EFI_PEI_PCD_PPI",
                                          "module",
                                          "EFI_PEI_RESET2_PPI",
                                          "POLICY_TABLE_PPI",
                                          "GATE_SIGNAL_PPI",
                                          "TUNING_SERVICE_PPI",
                                          "EXTRA_TRIGGER_PPI" };
    const sim::RunResult R            = sim::Run (S, 4);
    ASSERT_TRUE (R.Converged);
    EXPECT_LE (R.Boots.size (), 3u) << "converged by the third boot";
    EXPECT_EQ (C.Settled, R.Boots.back ().State.Straps[0]) << "the wish in force at the end";
    EXPECT_EQ (0x11111111u, R.Boots.back ().State.Straps[1]);
  }
}

TEST (StrapConvergence, OneResetSettlesWhatTheProcessorCanDo) {
  struct Case {
    const char *Why;
    UINT16      ThreadsPerCore;
    UINT32      Control;
  };
  const Case Cases[] = {
    { "six performance cores", 2, SMT_ON | Cores (6, 8) },
    { "multithreading off and four efficient cores", 2, Cores (8, 4) },
    { "multithreading off, counts unchanged", 2, Cores (8, 8) },
    { "no second thread, counts unchanged", 1, SMT_ON | Cores (8, 8) },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S              = sim::DefaultScenario ();
    S.Machine.Cpu.ThreadsPerCore = C.ThreadsPerCore;
    const auto Sent              = StrapsSentPerBoot (S, C.Control);
    EXPECT_LE (Sent.size (), 2u) << "boots until one sends nothing";
  }
}

}  // namespace
