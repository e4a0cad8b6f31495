// SPDX-License-Identifier: BSD-2-Clause-Patent
// The verdict on the job: judged from the scenario and the trace, with the reason in words; and the
// warnings for settings that never act.
#include "sim/boot/verdict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "sim/scenario/scenario_file.h"
#include "sim/report/text.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

/// The default desktop wanting six performance cores and every efficient core.
sim::Scenario SixCores () {
  sim::Scenario S                   = sim::DefaultScenario ();
  // The count of performance cores. The case that erases this byte expects the full configuration,
  // 8 performance cores and strap Word0 0, so here it is what makes the run ask for a strap
  // change.
  S.Variables["Setup"].Bytes[0xD1A] = 6;
  // 0xFF stands for every efficient core, not for a count of 255: the verdicts below speak of 8
  // efficient cores.
  S.Variables["Setup"].Bytes[0xD1B] = 0xFF;
  return S;
}

// Each case changes the six-core scenario, runs it and compares the verdict. In strap Word0
// 0x0010000C, 6 << 1 gives 0x0000000C for the performance cores and 8 << 17 gives 0x00100000 for
// the efficient ones; bit 0 is set when multithreading is off, hence 0x0010000D in the last case.
// In CoreThreadControl 0x02060001 the 6 sits in bits 16 to 23.
TEST (JudgeEnforced, EachRunSaysWhetherTheChoicesAreInForceAndWhy) {
  struct CASE {
    const char                           *Why;
    // Edits the scenario before the run, so the whole simulation sees the change.
    std::function<void (sim::Scenario &)> Change;
    bool                                  Enforced;
    const char                           *Reason;
  } const CASES[] = {
    { "six cores: a cold reset, then in force", [] (sim::Scenario &) {}, true,
      "CoreThreadControl 0x02060001 and strap Word0 0x0010000C in force: 6 performance cores, 8 efficient cores, multithreading on" },
    { "every core wanted: the full configuration, both count fields 0",
      [] (sim::Scenario &S) { S.Variables["Setup"].Bytes.erase (0xD1A); }, true, "strap Word0 0x00000000 in force: 8 performance cores" },
    { "the tuning service after the main sequence",
      [] (sim::Scenario &S) {
        // The list is the order of arrival. The main sequence waits for the reset, policy and gate
        // PPIs, so it runs when GATE_SIGNAL_PPI arrives, one entry before the tuning service.
        S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI",
                            "GATE_SIGNAL_PPI", "TUNING_SERVICE_PPI" };
      },
      false, "the core counts were unknown when the policy ran: the tuning service was installed after the main sequence ran" },
    { "no tuning service", [] (sim::Scenario &S) { S.Service.Present = false; }, false,
      "the core counts were unknown when the policy ran: there is no tuning service" },
    { "block 0 cannot be read", [] (sim::Scenario &S) { S.Service.Fail["GetBlock"] = EFI_DEVICE_ERROR; }, false,
      "the core counts were unknown when the policy ran: GetBlock of block 0 answered EFI_DEVICE_ERROR" },
    { "no reset PPI: the coordinator never runs",
      [] (sim::Scenario &S) {
        // Only the reset PPI is left out, so the reason must name that one alone. The next case
        // leaves out all three PPIs waited for and expects all three named.
        S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "module", "POLICY_TABLE_PPI",
                            "GATE_SIGNAL_PPI" };
      },
      false, "the main sequence never ran: EFI_PEI_RESET2_PPI was never installed" },
    { "nothing but the module", [] (sim::Scenario &S) { S.Boot.Dispatch = { "module" }; }, false,
      "the main sequence never ran: GATE_SIGNAL_PPI, POLICY_TABLE_PPI and EFI_PEI_RESET2_PPI were never installed" },
    { "the reset PPI without an interface: the coordinator takes it for missing",
      [] (sim::Scenario &S) { S.Boot.NullInterfaces = { "EFI_PEI_RESET2_PPI" }; }, false,
      "the main sequence never ran: EFI_PEI_RESET2_PPI was installed without an interface" },
    { "the variable PPI after the main sequence",
      [] (sim::Scenario &S) {
        // The tuning service comes early here, so the counts are not what is missing. The reason
        // must say that the policy did not run, unlike the late-service case, where it ran without
        // knowing the counts.
        S.Boot.Dispatch = { "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI",
                            "EFI_PEI_READ_ONLY_VARIABLE2_PPI" };
      },
      false, "the core and thread policy did not run: EFI_PEI_READ_ONLY_VARIABLE2_PPI was installed after the main sequence ran" },
    { "straps that cannot be read",
      [] (sim::Scenario &S) {
        S.Machine.Pmc.StrapsValid     = false;
        S.Machine.Mailbox.Completion  = 1;
      },
      false, "the straps could not be read" },
    { "S3 resume keeps straps that do not carry the wish", [] (sim::Scenario &S) { S.Boot.Modes = { BOOT_ON_S3_RESUME }; }, false,
      "S3 resume: the straps in force are kept; the straps in force (Word0 0x00000000) do not carry CoreThreadControl 0x02060001" },
    { "S3 resume with the wish in force already",
      [] (sim::Scenario &S) {
        // The case before this one has the same boot mode with Word0 0 and is not enforced. An S3
        // resume keeps the straps it finds, so the verdict rests on what they hold at the start.
        S.Boot.Modes          = { BOOT_ON_S3_RESUME };
        // Exactly the word that six performance and eight efficient cores need, so the wish is met
        // although the resume changes no strap.
        S.Machine.Pmc.Straps  = { 0x0010000C, 0, 0 };
      },
      true, "strap Word0 0x0010000C in force" },
    { "the reset service returns: the straps sent wait for a reset",
      [] (sim::Scenario &S) { S.Boot.ResetReturns = true; }, false, "the straps sent have not taken effect: the reset service returned" },
    { "straps the PMC never takes: a reset every boot", [] (sim::Scenario &S) { S.Machine.Pmc.HonourStraps = false; }, false,
      "the run did not settle: boot 4 ended in a cold reset" },
    { "the service shuts the platform down first", [] (sim::Scenario &S) { S.Service.StatusWords = { 0x40 }; }, false,
      "the platform was shut down before the core and thread policy ran" },
    { "multithreading off on a processor without a second thread: no strap to judge",
      [] (sim::Scenario &S) {
        // Turns multithreading off. The last case sets the same byte on the default processor,
        // where the choice must show as bit 0 of Word0.
        S.Variables["Setup"].Bytes[0xD36] = 1;
        // With a single thread per core there is nothing to disable, so the choice counts as in
        // force and the expected text names no strap.
        S.Machine.Cpu.ThreadsPerCore      = 1;
      },
      true, "multithreading off" },
    { "multithreading off: the disable bit in force", [] (sim::Scenario &S) { S.Variables["Setup"].Bytes[0xD36] = 1; }, true,
      "strap Word0 0x0010000D in force: 6 performance cores, 8 efficient cores, multithreading off" },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    // A fresh scenario for each case, so that no change carries over into the next.
    sim::Scenario S = SixCores ();
    C.Change (S);
    // The case of straps the PMC never takes depends on where Run gives up by default: its reason
    // names boot 4.
    const sim::RunResult R = sim::Run (S);
    EXPECT_EQ (C.Enforced, R.Enforced);
    EXPECT_THAT (R.Verdict, HasSubstr (C.Reason));
    // The run carries what the one rule says.
    const sim::Verdict V = sim::JudgeEnforced (S, R);
    EXPECT_EQ (V.Enforced, R.Enforced);
    // The whole text must match here, where the check against the table asks only for a part of
    // it.
    EXPECT_EQ (V.Reason, R.Verdict);
  }
}

// The rule reads what the platform holds at the end, not what the module says of itself: a control
// word or straps the module got wrong are not enforced.
TEST (JudgeEnforced, WhatTheModuleLeftWrongIsNotEnforced) {
  const sim::Scenario  S    = SixCores ();
  const sim::RunResult Good = sim::Run (S);
  // Were the unchanged run not in force, the EXPECT_FALSE in the loop could pass for a reason that
  // has nothing to do with the change.
  ASSERT_TRUE (Good.Enforced);
  struct CASE {
    const char                            *Why;
    // Edits the recorded state after the run, not the scenario, so nothing is simulated again.
    // Each edit spoils one value: 0x02080001 holds 8 where 6 is wanted, 0x0000000C lacks the
    // efficient cores' 0x00100000, 0 asks for every core, and 0x0010000D adds the disable bit.
    std::function<void (sim::BootState &)> Change;
    const char                            *Reason;
  } const CASES[] = {
    { "eight performance cores kept", [] (sim::BootState &B) { B.CoreThreadAfter = 0x02080001; },
      "CoreThreadControl holds 0x02080001 where the choices make 0x02060001" },
    { "the efficient cores left out of the straps", [] (sim::BootState &B) { B.Straps[0] = 0x0000000C; },
      "the straps in force (Word0 0x0000000C) do not carry CoreThreadControl 0x02060001" },
    { "the full configuration where six cores are wanted", [] (sim::BootState &B) { B.Straps[0] = 0; },
      "(Word0 0x00000000) do not carry" },
    { "multithreading disabled in the straps", [] (sim::BootState &B) { B.Straps[0] = 0x0010000D; },
      "(Word0 0x0010000D) do not carry" },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    sim::RunResult R = Good;
    // The rule looks at the end of the run, so the last boot is the one to change; the good run
    // itself stays intact for the next case.
    C.Change (R.Boots.back ().State);
    const sim::Verdict V = sim::JudgeEnforced (S, R);
    // Look at V, not at R.Enforced: the copy still carries the good run's verdict, which the edit
    // does not touch.
    EXPECT_FALSE (V.Enforced);
    EXPECT_THAT (V.Reason, HasSubstr (C.Reason));
  }
}

// A warning starts with file, line and column, and the column is that of the value, not of the
// key: in "busy_polls = 3" the 3 is at column 14. The key path repeats the file's own spelling,
// such as 0x7. For words over bytes, 0xD1A lies two bytes into the word at 0xD18 and is covered,
// while 0xD1C lies four bytes in and is not.
TEST (SettingWarnings, SettingsThatNeverActAreNamedWhereTheFileSetsThem) {
  struct CASE {
    const char *Why;
    const char *Text;
    const char *Line;  // the warning, as WarningLine writes it; nullptr: none
  } const CASES[] = {
    { "the defaults", "name = \"plain\"\n", nullptr },
    { "a PPI the main sequence waits for, never installed",
      "[boot]\ndispatch = [\"module\", \"EFI_PEI_RESET2_PPI\", \"POLICY_TABLE_PPI\"]\n",
      "w.toml:2:12: warning: boot.dispatch: the module's main sequence waits for GATE_SIGNAL_PPI, which the dispatch list never installs" },
    { "a fail_calls entry for a call that never comes",
      "[service.fail_calls]\nGetBlock = { 40 = \"EFI_DEVICE_ERROR\" }\n",
      "w.toml:2:19: warning: service.fail_calls.GetBlock.40: never acted: GetBlock was called at most" },
    { "a PEI service's call that never comes", "[pei.fail_calls]\nGetBootMode = { 0x7 = \"EFI_DEVICE_ERROR\" }\n",
      "w.toml:2:23: warning: pei.fail_calls.GetBootMode.0x7: never acted: GetBootMode was called at most" },
    { "busy_polls under both of its specific keys",
      "[mailbox]\nbusy_polls = 3\nbusy_polls_before = 1\nbusy_polls_after = 2\n",
      "w.toml:2:14: warning: mailbox.busy_polls: never acts: busy_polls_before and busy_polls_after override it" },
    { "a control word in a table that raw replaces", "[policy]\ncore_thread_control = 0x1\nraw = [0]\n",
      "w.toml:2:23: warning: policy.core_thread_control: never acts: policy.raw replaces the whole table" },
    { "the status of an interface the service refuses",
      "[service]\nrefuse = [6]\ninterface_status = { 6 = \"EFI_WARN_BUFFER_TOO_SMALL\" }\n",
      "w.toml:3:26: warning: service.interface_status.6: never acts: service.refuse refuses interface 6" },
    { "a byte of a variable under a word", "[variables.Setup]\nbytes = { 0xD1A = 6 }\nwords = { 0xD18 = 0x00FF0000 }\n",
      "w.toml:2:19: warning: variables.Setup.bytes.0xD1A: never acts: the word at 0xD18 of variables.Setup.words covers it" },
    { "a byte of a block under a word", "[service]\nblock0 = { 0x9D5 = 6, words = { 0x9D4 = 0x0808 } }\n",
      "w.toml:2:20: warning: service.block0.0x9D5: never acts: the word at 0x9D4 of service.block0.words covers it" },
    { "bytes beside a word, not under it", "[variables.Setup]\nbytes = { 0xD1C = 6 }\nwords = { 0xD18 = 0x00FF0000 }\n",
      nullptr },
    { "service settings without a service", "[service]\npresent = false\nstatus_word = 0x40\n",
      "w.toml:3:15: warning: service.status_word: never acts: service.present = false" },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    // The text is parsed from memory; "w.toml" is only the name that the warnings print.
    const sim::Scenario      S = sim::ParseScenario (C.Text, "w.toml");
    // A run is needed, not just the parse: whether a fail_calls entry acted depends on how often
    // the service was called.
    const sim::RunResult     R = sim::Run (S);
    std::vector<std::string> Lines;
    for (const sim::Warning &W : R.Warnings) Lines.push_back (sim::WarningLine (S.File, W));
    if (C.Line == nullptr) {
      EXPECT_THAT (Lines, IsEmpty ());
      // Leaves before the prefix check, which cannot take a null pointer.
      continue;
    }
    // Exactly one warning: the other settings in the text must raise none. It must be an ASSERT,
    // as the next check reads Lines[0].
    ASSERT_EQ (1u, Lines.size ()) << ::testing::PrintToString (Lines);
    // Only the start is compared, because the fail_calls warnings go on with a call count that
    // this table does not fix.
    EXPECT_THAT (Lines[0], StartsWith (C.Line));
  }
}

// Each shipped scenario says in [expect] whether it means the choices to be in force, and its run
// states the verdict on its last line.
TEST (JudgeEnforced, EveryShippedScenarioSaysWhatItMeans) {
  std::vector<std::filesystem::path> Files;
  // Looks at the directory itself and not below it, so a scenario in a subdirectory is not checked
  // here.
  for (const auto &Entry : std::filesystem::directory_iterator (PTP_SCENARIO_DIR))
    if (Entry.path ().extension () == ".toml") Files.push_back (Entry.path ());
  // A directory is listed in no set order; sorting keeps the order of failures the same
  // everywhere.
  std::sort (Files.begin (), Files.end ());
  // With no files the loop would check nothing and the test would still pass.
  ASSERT_FALSE (Files.empty ());
  for (const auto &File : Files) {
    SCOPED_TRACE (File.filename ().string ());
    const sim::Scenario S = sim::LoadScenarioFile (File.string ());
    // Stops here when the file states no expectation, since the last check dereferences the
    // optional.
    ASSERT_TRUE (S.Expect.Enforced.has_value ()) << "no enforced = true or false in [expect]";
    const sim::RunResult R    = sim::Run (S);
    const std::string    Text = sim::RunText (R);
    // The search starts at size - 2 to step over the closing newline. For "a\nb\n", of size 4, it
    // starts at 2, finds the newline at 1 and takes "b\n" from 2 on.
    const std::string    Last = Text.substr (Text.rfind ('\n', Text.size () - 2) + 1);
    // The prefix comes from what the file expects and the reason from the run, so a verdict
    // opposite to the expectation fails as well as a wrong last line.
    EXPECT_EQ ((*S.Expect.Enforced ? "enforced: " : "not enforced: ") + R.Verdict + "\n", Last);
  }
}

}  // namespace
