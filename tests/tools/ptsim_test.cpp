// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ptsim commands: exit statuses, bad input, the text tree, the Mermaid diagram and the SKU report.
#include "tools/ptsim/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/scenario/scenario_file.h"
#include "sim/scenario/schema.h"
#include "sim/world/format.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char SIX_CORES[] = "[variables.Setup]\nbytes = { 0xD1A = 6, 0xD1B = 0xFF }\n";

/// A scenario file in the test's temporary directory, named apart from every other test's: ctest runs
/// tests side by side, each in a process of its own. The files go when the test program ends.
std::string ScenarioFile (const std::string &Name, const std::string &Text) {
  // Built on the first call and destroyed at normal program exit, so a path stays readable for the
  // rest of the run. The same vector supplies the number in the next file name.
  static struct MADE {
    std::vector<std::string> Paths;
    ~MADE () {
      for (const std::string &P : Paths) std::remove (P.c_str ());
    }
  } Made;
  // The process id separates tests running side by side, and the count separates calls within one
  // process: two calls with "good.toml" in process 4711 give ptsim-4711-1-good.toml and
  // ptsim-4711-2-good.toml. Name stays last because tests match messages on its tail
  // ("run.toml:2:23") and cut off the five characters of ".toml".
  const std::string Path = ::testing::TempDir () + "ptsim-" + std::to_string (getpid ()) + "-" +
                           std::to_string (Made.Paths.size () + 1) + "-" + Name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement. The
  // command under test opens the path later and finds the whole text there.
  std::ofstream (Path) << Text;
  Made.Paths.push_back (Path);
  return Path;
}

// What one run leaves behind: its exit status and the text of its two streams, kept apart so that
// a test can require either one to be empty.
struct Output {
  int         Status;
  std::string Out, Err;
};

// Runs the text with a limit of 4 boots, the number that appears in the "not converged within 4
// boots" verdict. Each call writes a file of its own, so two calls in one test share nothing.
Output RunScenario (const std::string &Text, const std::string &Format = "text", bool Verbose = false) {
  std::ostringstream Out, Err;
  const int          Status = ptsim::Run ({ ScenarioFile ("run.toml", Text), Format, 4, Verbose }, Out, Err);
  return { Status, Out.str (), Err.str () };
}

/// The number of leading spaces of the first line that contains Text.
size_t IndentOf (const std::string &Tree, const std::string &Text) {
  std::istringstream In (Tree);
  // Stops at the first match. When both boots print the same call, the indent returned is that of
  // the earlier one.
  for (std::string Line; std::getline (In, Line);)
    if (Line.find (Text) != std::string::npos) return Line.find_first_not_of (' ');
  // A missing line is recorded as a failure without ending the test. The 0 returned could satisfy
  // an expected indent of 0, so this record is what makes the test fail in that case.
  ADD_FAILURE () << "no line with " << Text;
  return 0;
}

TEST (PtsimRun, ExitStatusSaysWhetherTheConfigurationConverged) {
  struct CASE {
    const char *Why;
    // A std::string, unlike its neighbours, because a case may join SIX_CORES with a further table
    // and the result has to outlive the initializer.
    std::string Text;
    int         Status;
    const char *Verdict;
  } const CASES[] = {
    { "a reset, then a boot that changes nothing", SIX_CORES, ptsim::EXIT_CONVERGED, "converged: boot 2 completed" },
    { "straps never taken: a reset every boot", std::string (SIX_CORES) + "[pmc]\nhonour_straps = false\n",
      ptsim::EXIT_NOT_CONVERGED, "not converged within 4 boots: boot 4 ended in a cold reset" },
    { "the service shuts the platform down", "[service]\nstatus_word = 0x40\n", ptsim::EXIT_NOT_CONVERGED,
      "shut the platform down" },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    // Verdicts go to the output stream even when the status is EXIT_NOT_CONVERGED. The error
    // stream stays empty, since a loop or a shutdown is a result and not bad input.
    const Output O = RunScenario (C.Text);
    EXPECT_EQ (C.Status, O.Status);
    EXPECT_THAT (O.Out, HasSubstr (C.Verdict));
    EXPECT_THAT (O.Err, IsEmpty ());
  }
}

TEST (PtsimRun, BadScenarioBootsNothing) {
  for (const char *Format : { "text", "json", "mermaid" }) {
    SCOPED_TRACE (Format);
    const Output O = RunScenario ("[boot]\ndispatch = [\"module\", \"POLICY_PPI\"]\n", Format);
    EXPECT_EQ (ptsim::EXIT_BAD_INPUT, O.Status);
    // Holds for each format: no opening brace and no diagram header is written before the scenario
    // has loaded, so a consumer of the output sees nothing at all.
    EXPECT_THAT (O.Out, IsEmpty ());
    EXPECT_THAT (O.Err, HasSubstr ("run.toml:2:23: error: boot.dispatch[1]: expected a PPI the platform installs"));
  }
}

TEST (PtsimRun, CallbacksNestInsideTheCallThatRanThem) {
  const std::string Tree = RunScenario (SIX_CORES).Out;
  // The gate's install by the platform runs the coordinator, whose install of the signal runs the bring-up.
  const size_t Install = IndentOf (Tree, "InstallPpi GATE_SIGNAL_PPI");
  // Each level of nesting adds two spaces, so the chain below reads 0, 2, 4, 6, 8: install,
  // callback, install, callback, install. A callback run after its install had returned would show
  // up at the install's own indent.
  EXPECT_EQ (0u, Install);
  EXPECT_EQ (Install + 2, IndentOf (Tree, "notify PolicyReadyCallback (GATE_SIGNAL_PPI)"));
  EXPECT_EQ (Install + 4, IndentOf (Tree, "InstallPpi TUNING_READY_PPI"));
  EXPECT_EQ (Install + 6, IndentOf (Tree, "notify OnTuningReady (TUNING_READY_PPI)"));
  EXPECT_EQ (Install + 8, IndentOf (Tree, "InstallPpi TUNING_CONTROL_PPI"));
  // Indent 2 places this call directly inside a top-level one, whereas the module's entry point is
  // itself top level.
  EXPECT_EQ (2u, IndentOf (Tree, "NotifyPpi EFI_PEI_RESET2_PPI, EXTRA_TRIGGER_PPI"));
  EXPECT_EQ (0u, IndentOf (Tree, "entry PlatformTuningPeiEntryPoint"));
}

TEST (PtsimRun, HardwareReadsOnlyWhenVerbose) {
  // Two separate runs of the same scenario that differ only in the verbose flag, so a line found
  // in one and not in the other comes from that flag.
  const std::string Plain = RunScenario (SIX_CORES).Out, Verbose = RunScenario (SIX_CORES, "text", true).Out;
  for (const char *Read : { "mmio read32 0xFE001050", "pci read16 0:0:0 reg 0x02", "cpuid 0x1.0", "rdmsr 0x606" }) {
    SCOPED_TRACE (Read);
    EXPECT_THAT (Plain, Not (HasSubstr (Read)));
    EXPECT_THAT (Verbose, HasSubstr (Read));
  }
  // Writes and waits are shown either way; the PMC's busy time reads as one wait.
  EXPECT_THAT (Plain, HasSubstr ("mmio write32 0xFE000000 = 0x410B1\n    wait 36 ticks"));
  // Only the write is required here. What follows it is pinned for the plain trace alone, where
  // the wait is the very next line.
  EXPECT_THAT (Verbose, HasSubstr ("mmio write32 0xFE000000 = 0x410B1"));
}

// --summary is the full report's closing lines, from the first boot's summary on; --quiet prints nothing
// and keeps the exit status.
TEST (PtsimRun, SummaryAndQuiet) {
  // One file serves both formats, so the runs compared below differ only in their arguments.
  const std::string File = ScenarioFile ("summary.toml", SIX_CORES);
  for (const char *Format : { "text", "json" }) {
    SCOPED_TRACE (Format);
    std::ostringstream Full, Summary, Quiet, Err;
    // A is reused and its flags add up: the third run has both Summary and Quiet set, which shows
    // that Quiet wins. The streams are separate so that each run's text can be compared whole.
    ptsim::RunArgs     A { File, Format };
    EXPECT_EQ (ptsim::EXIT_CONVERGED, ptsim::Run (A, Full, Err));
    A.Summary = true;
    EXPECT_EQ (ptsim::EXIT_CONVERGED, ptsim::Run (A, Summary, Err));
    if (std::string (Format) == "text") {
      // The leading newline ties the match to the start of a line, so a "== boot 1" heading in the
      // trace cannot be taken for the summary.
      const size_t Closing = Full.str ().find ("\nboot 1 (boot mode");
      ASSERT_NE (std::string::npos, Closing);
      // Closing points at the newline itself, so the expected text has an empty line between
      // "scenario: default" and the first boot's summary. The name is "default" because SIX_CORES
      // sets none.
      EXPECT_EQ ("scenario: " + std::string ("default") + "\n" + Full.str ().substr (Closing), Summary.str ());
      EXPECT_THAT (Summary.str (), Not (HasSubstr ("== boot")));
    } else {
      EXPECT_EQ (Full.str (), Summary.str ()) << "the trace is whole whatever --summary says";
    }
    A.Quiet = true;
    EXPECT_EQ (ptsim::EXIT_CONVERGED, ptsim::Run (A, Quiet, Err));
    EXPECT_THAT (Quiet.str (), IsEmpty ());
  }
  std::ostringstream Quiet, Err;
  // Format and boot limit are left at their defaults. With no output to read, the exit status is
  // the only sign that this scenario resets on every boot.
  ptsim::RunArgs     Loop { ScenarioFile ("loop.toml", std::string (SIX_CORES) + "[pmc]\nhonour_straps = false\n") };
  Loop.Quiet = true;
  EXPECT_EQ (ptsim::EXIT_NOT_CONVERGED, ptsim::Run (Loop, Quiet, Err));
  EXPECT_THAT (Quiet.str (), IsEmpty ());
  EXPECT_THAT (Err.str (), IsEmpty ());
}

TEST (PtsimRun, SummaryPerBoot) {
  // One run feeds all the checks. They look for single lines, so lines may be added between them,
  // but the column padding after each label is part of what is matched.
  const std::string Text = RunScenario (SIX_CORES).Out;
  EXPECT_THAT (Text, HasSubstr ("boot 1 (boot mode 0x00): cold reset, status EFI_SUCCESS"));
  EXPECT_THAT (Text, HasSubstr ("PMC commands:      0x000410B1 [0x0010000C 0x00000000 0x00000000 0x00000000]"));
  EXPECT_THAT (Text, HasSubstr ("CoreThreadControl: 0x00000001 -> 0x02060001"));
  EXPECT_THAT (Text, HasSubstr ("boot 2 (boot mode 0x00): completed"));
  EXPECT_THAT (Text, HasSubstr ("clocks:            0=10000 3=0 11=4000"));
  EXPECT_THAT (Text, HasSubstr ("domains:           0=6000 2=6000 3=6000 4=6000"));
  EXPECT_THAT (Text, HasSubstr ("PCDs:              0x31=false 0x32=true 0x33=true 0x34=false"));
}

TEST (PtsimRun, MermaidDiagram) {
  // The whole diagram as one string. The checks below search it as text, without parsing Mermaid.
  const std::string D = RunScenario (SIX_CORES, "mermaid").Out;
  EXPECT_THAT (
      D, StartsWith ("sequenceDiagram\n  participant Core as PEI core\n  participant Module as PlatformTuningPei\n"
                     "  participant Service as tuning service\n  participant PMC\n"));
  // The four data words go with the command they belong to.
  EXPECT_THAT (D, HasSubstr ("Module->>PMC: command 0x000410B1 (0x0010000C, 0x00000000, 0x00000000, 0x00000000)"));
  EXPECT_THAT (D, Not (HasSubstr ("write 0x80")));
  EXPECT_THAT (D, HasSubstr ("Module->>Service: SendCommand 1: EFI_SUCCESS"));
  EXPECT_THAT (D, HasSubstr ("Note over Core,PMC: boot 1 ends: cold reset"));
  // Every activation of the module ends, also those a reset cut short.
  size_t Opened = 0, Closed = 0;
  // Each search starts at At, and ++At steps past the start of the last match, since otherwise the
  // same arrow would be found forever. In Mermaid a "+" after the arrow activates the receiver and
  // a "-" ends the sender's activation, so "->>+Module" opens one.
  for (size_t At = 0; (At = D.find ("->>+Module", At)) != std::string::npos; ++At) ++Opened;
  for (size_t At = 0; (At = D.find ("-->>-Core", At)) != std::string::npos; ++At) ++Closed;
  // The second way to close: an activation with no return arrow is ended by an explicit statement.
  // Both kinds add to Closed, because either one balances an opening.
  for (size_t At = 0; (At = D.find ("deactivate Module", At)) != std::string::npos; ++At) ++Closed;
  // Without this, a diagram with no activations would pass the comparison below as 0 == 0.
  EXPECT_GT (Opened, 0u);
  EXPECT_EQ (Opened, Closed);
}

TEST (PtsimCheck, MismatchesNameKeyExpectedAndActual) {
  const std::string Good =
      ScenarioFile ("good.toml", std::string (SIX_CORES) + "[expect]\nresets = [\"cold\"]\nconverged = true\n");
  const std::string Bad =
      ScenarioFile ("bad.toml", std::string (SIX_CORES) + "[expect]\nresets = [\"warm\"]\nboots = 1\n");
  std::ostringstream Out, Err;
  // The outer braces build the arguments and the inner ones the list of files.
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Check ({ { Good } }, Out, Err));
  EXPECT_THAT (Out.str (), StartsWith ("ok    " + Good));
  EXPECT_THAT (Out.str (), HasSubstr ("\n1 passed, 0 failed\n"));
  // Empties the shared stream so that the next checks see the second call alone. Err is never
  // emptied, so its check at the end covers both calls.
  Out.str ("");
  EXPECT_EQ (ptsim::EXIT_MISMATCH, ptsim::Check ({ { Good, Bad } }, Out, Err));
  // Each mismatch where its expectation is written, as compilers write errors, in the order of the
  // file's lines whatever the order of the keys; the count of files last.
  EXPECT_THAT (Out.str (), HasSubstr ("FAIL  " + Bad + " (default)\n" + Bad +
                                      ":4:10: error: expect.resets: expected [\"warm\"], got [\"cold\"]\n" + Bad +
                                      ":5:9: error: expect.boots: expected 1, got 2\n1 passed, 1 failed\n"));
  EXPECT_THAT (Err.str (), IsEmpty ());
}

// A run that converges without the choices in force fails a file that says nothing of it; a file that
// means it says enforced = false. The run says why on its last line, and warns of what never acts.
TEST (PtsimCheck, ARunThatDoesNotEnforceTheChoicesFails) {
  // The dispatch list leaves out EFI_PEI_RESET2_PPI, which the module's main sequence waits for.
  // The boot therefore completes without the sequence having run: converged, yet not enforced.
  const std::string NoReset = std::string (SIX_CORES) +
                              "[boot]\ndispatch = [\"EFI_PEI_READ_ONLY_VARIABLE2_PPI\", \"EFI_PEI_PCD_PPI\", "
                              "\"TUNING_SERVICE_PPI\", \"module\", \"POLICY_TABLE_PPI\", \"GATE_SIGNAL_PPI\"]\n";
  // Silent and Means hold the same configuration and differ only in the [expect] table, so their
  // opposite results come from the stated expectation alone.
  const std::string  Silent = ScenarioFile ("silent.toml", NoReset);
  const std::string  Means  = ScenarioFile ("means.toml", NoReset + "[expect]\nenforced = false\n");
  std::ostringstream Out, Err;
  // One failing file is enough for EXIT_MISMATCH, even though the other passes. Silent's error
  // carries no line or column, because the expectation it breaks is a default and stands nowhere
  // in the file.
  EXPECT_EQ (ptsim::EXIT_MISMATCH, ptsim::Check ({ { Silent, Means } }, Out, Err));
  EXPECT_THAT (
      Out.str (),
      HasSubstr ("FAIL  " + Silent + " (default)\n" + Silent +
                 ": error: expect.enforced: expected true (the default), got false (the main sequence never ran: "
                 "EFI_PEI_RESET2_PPI was never installed)\n"));
  EXPECT_THAT (Out.str (), HasSubstr ("ok    " + Means));
  EXPECT_THAT (
      Err.str (),
      HasSubstr (Silent + ":4:12: warning: boot.dispatch: the module's main sequence waits for EFI_PEI_RESET2_PPI"));

  // The same configuration through Run instead of Check. The status is EXIT_CONVERGED because it
  // reflects convergence alone; that the choices are not in force is told only in the text.
  const Output Run = RunScenario (NoReset);
  EXPECT_EQ (ptsim::EXIT_CONVERGED, Run.Status);
  EXPECT_THAT (Run.Out,
               HasSubstr ("converged: boot 1 completed without a reset\n"
                          "not enforced: the main sequence never ran: EFI_PEI_RESET2_PPI was never installed\n"));
  EXPECT_THAT (Run.Err, HasSubstr ("warning: boot.dispatch: the module's main sequence waits for EFI_PEI_RESET2_PPI"));
  EXPECT_THAT (RunScenario (SIX_CORES).Out,
               HasSubstr ("\nenforced: CoreThreadControl 0x02060001 and strap Word0 0x0010000C in force"));
  // The JSON form carries the verdict and its reason as two fields, and the warning with its key,
  // so a tool need not parse the text lines.
  const Output Json = RunScenario (NoReset, "json");
  EXPECT_THAT (
      Json.Out,
      HasSubstr ("\"enforced\": false,\n  \"enforced_reason\": \"the main sequence never ran: EFI_PEI_RESET2_PPI"));
  EXPECT_THAT (Json.Out, HasSubstr ("\"key\": \"boot.dispatch\""));
}

TEST (PtsimCheck, AJsonReportForTools) {
  const std::string Good = ScenarioFile ("good.toml", SIX_CORES);
  const std::string Bad =
      ScenarioFile ("bad.toml", std::string (SIX_CORES) + "[expect]\nboots = 1\n[mailbox]\nbusy_polls = 1\n"
                                                          "busy_polls_before = 2\nbusy_polls_after = 3\n");
  const std::string  Typo = ScenarioFile ("typo.toml", "[expect]\nconverge = true\n");
  std::ostringstream Out, Err;
  ptsim::CheckArgs   A { { Good, Bad, Typo } };
  A.Format = "json";
  // The three files pass, mismatch and fail to load. The status for the set is that of the file
  // that does not load, which outranks the mismatch.
  EXPECT_EQ (ptsim::EXIT_BAD_INPUT, ptsim::Check (A, Out, Err));
  const std::string J = Out.str ();
  EXPECT_THAT (J, HasSubstr ("\"file\": \"" + Good +
                             "\",\n      \"name\": \"default\",\n      \"status\": \"passed\",\n      "
                             "\"converged\": true,\n      \"enforced\": true,"));
  EXPECT_THAT (
      J,
      HasSubstr ("\"key\": \"expect.boots\",\n          \"expected\": \"1\",\n          \"actual\": \"2\",\n          "
                 "\"line\": 4,\n          \"column\": 9,\n          \"message\": \"" +
                 Bad + ":4:9: error: expect.boots"));
  EXPECT_THAT (
      J,
      HasSubstr (
          "\"warnings\": [\n        {\n          \"key\": \"mailbox.busy_polls\",\n          \"text\": \"never acts: "
          "busy_polls_before and busy_polls_after override it\",\n          \"line\": 6,\n          \"column\": 14,\n          "
          "\"message\": \"" +
          Bad + ":6:14: warning: mailbox.busy_polls: never acts"));
  EXPECT_THAT (J, HasSubstr ("\"status\": \"error\",\n      \"problem\": \"" + Typo +
                             ":2:1: error: expect.converge: unknown key"));
  // "failed" counts the mismatch and the file that does not load together, 1 + 1 = 2. The JUnit
  // report lists the same two as one failure and one error.
  EXPECT_THAT (J, HasSubstr ("\"passed\": 1,\n  \"failed\": 2\n}\n"));
}

TEST (PtsimCheck, AFileThatDoesNotLoadIsBadInput) {
  const std::string  Good = ScenarioFile ("good.toml", SIX_CORES);
  const std::string  Bad  = ScenarioFile ("typo.toml", "[expect]\nconverge = true\n");
  std::ostringstream Out, Err;
  // The broken file comes first on purpose: a loop that stopped at the first load error would
  // never reach Good, and its "ok" line would be absent.
  EXPECT_EQ (ptsim::EXIT_BAD_INPUT, ptsim::Check ({ { Bad, Good } }, Out, Err));
  EXPECT_THAT (
      Err.str (),
      StartsWith (Bad +
                  ":2:1: error: expect.converge: unknown key; did you mean \"converged\"? expected one of converged"));
  // The other files are still checked.
  EXPECT_THAT (Out.str (), HasSubstr ("ok    " + Good));
}

TEST (PtsimCheck, AJUnitReportForCiSystems) {
  const std::string  Good = ScenarioFile ("good.toml", SIX_CORES);
  const std::string  Bad  = ScenarioFile ("bad.toml", std::string (SIX_CORES) + "[expect]\nboots = 1\n");
  const std::string  Typo = ScenarioFile ("typo.toml", "[expect]\nconverge = true\n");
  std::ostringstream Out, Err;
  ptsim::CheckArgs   A { { Good, Bad, Typo } };
  A.Format = "junit";
  EXPECT_EQ (ptsim::EXIT_BAD_INPUT, ptsim::Check (A, Out, Err));
  EXPECT_THAT (Out.str (), StartsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<testsuite name=\"ptsim check\" tests=\"3\" failures=\"1\" errors=\"1\">\n"));
  // The class is the file's path without its extension, a dot for each folder.
  std::string Class = Good.substr (0, Good.size () - 5);
  // For a file /tmp/ptsim-4711-1-good.toml this gives ".tmp.ptsim-4711-1-good". The leading dot
  // comes from the absolute path's first slash, and the expected text below skips it.
  std::replace (Class.begin (), Class.end (), '/', '.');
  EXPECT_THAT (Out.str (), HasSubstr ("<testcase classname=\"" + Class.substr (Class.find_first_not_of ('.')) +
                                      "\" name=\"" + Good + "\"/>"));
  // The attribute holds only the count of mismatches. The full message with its position is the
  // element's text, whereas for a file that does not load the message is in the attribute itself.
  EXPECT_THAT (Out.str (), HasSubstr ("<failure message=\"1 mismatch\">" + Bad +
                                      ":4:9: error: expect.boots: expected 1, got 2\n</failure>"));
  EXPECT_THAT (Out.str (), HasSubstr ("<error message=\"" + Typo + ":2:1: error: expect.converge: unknown key"));
  Out.str ("");
  // PTP_SCENARIO_DIR is a macro that must be defined when this file is compiled, and it must name
  // a folder called "scenarios", since the class name checked below ends in ".scenarios.default".
  const std::string Shipped = std::string (PTP_SCENARIO_DIR) + "/default.toml";
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Check ({ { Shipped }, 4, "junit" }, Out, Err));
  EXPECT_THAT (Out.str (), HasSubstr (".scenarios.default\" name=\"" + Shipped + "\"/>"));
}

TEST (PtsimSku, ReportsWhatTheModuleDerives) {
  struct CASE {
    const char    *Why;
    // All text, as typed on a command line: CPUID, host bridge device ID, power unit, package
    // power, platform kind and format. Parsing is thus under test too: 0x90672, 0x00090672 and
    // 591474 are the same number and report the same "cpuid".
    ptsim::SkuArgs Args;
    // The rating is in hundredths of a watt: package power divided by 2 to the power unit. 1000 /
    // 2^3 = 125 W gives 12500; 1001 / 8 = 125.125 W gives 12512, the half dropped. The signature
    // is the CPUID with its low four bits cleared, so 0x90672 becomes 0x90670.
    const char    *Json;
  } const CASES[] = {
    { "8+8 desktop at 125 W",
      { "0x00090672", "0x4660", "3", "1000", "0", "json" },
      R"({"signature": "0x00090670", "device_id": "0x4660", "class": 1, "rating": 12500, "key": "0x00000004", "status": "EFI_SUCCESS", "performance_cores": 8, "efficient_cores": 8, "cpuid": "0x00090672"})" },
    { "decimal numbers",
      { "591474", "18016", "3", "1000", "0", "json" },
      R"({"signature": "0x00090670", "device_id": "0x4660", "class": 1, "rating": 12500, "key": "0x00000004", "status": "EFI_SUCCESS", "performance_cores": 8, "efficient_cores": 8, "cpuid": "0x00090672"})" },
    { "a rating no SKU has",
      { "0x90672", "0x4660", "3", "1001", "0", "json" },
      R"({"signature": "0x00090670", "device_id": "0x4660", "class": 1, "rating": 12512, "key": "0x00000000", "status": "EFI_UNSUPPORTED", "performance_cores": null, "efficient_cores": null, "cpuid": "0x00090672"})" },
    { "kind-4 platform without a row",
      { "0x90672", "0x4660", "3", "1001", "4", "json" },
      R"({"signature": "0x00090670", "device_id": "0x4660", "class": 1, "rating": 12512, "key": "0x00000000", "status": "EFI_SUCCESS", "performance_cores": 1, "efficient_cores": 1, "cpuid": "0x00090672"})" },
    { "power unit without a rating",
      { "0x90672", "0x4660", "8", "1000", "0", "json" },
      R"({"signature": "0x00090670", "device_id": "0x4660", "class": 1, "rating": null, "key": "0x00000000", "status": "EFI_UNSUPPORTED", "performance_cores": null, "efficient_cores": null, "cpuid": "0x00090672"})" },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    std::ostringstream Out, Err;
    // EXIT_OK also for the cases whose report says EFI_UNSUPPORTED: that status is the module's
    // answer about the SKU, and reporting it is a success for the command.
    EXPECT_EQ (ptsim::EXIT_OK, ptsim::Sku (C.Args, Out, Err));
    // The whole output is compared, so field order, spacing and the single closing newline are
    // fixed. A new or renamed field means updating each case.
    EXPECT_EQ (std::string (C.Json) + "\n", Out.str ());
  }
}

TEST (PtsimSku, BadNumberIsBadInput) {
  std::ostringstream Out, Err;
  // 0x14660 is 83552, above the limit of 0xFFFF (65535). It is refused rather than cut down to its
  // low 16 bits, 0x4660, which would be a valid device ID and give a plausible but wrong report.
  EXPECT_EQ (ptsim::EXIT_BAD_INPUT, ptsim::Sku ({ "0x90672", "0x14660", "3", "1000", "0", "text" }, Out, Err));
  EXPECT_THAT (Err.str (),
               HasSubstr ("--device-id: expected a number from 0 to 0xFFFF (decimal or 0x hex), got \"0x14660\""));
  EXPECT_THAT (Out.str (), IsEmpty ());
}

TEST (PtsimRun, MermaidStaysValidAndSaysWhenItIsTooLong) {
  // A name with a line break would end the note's statement; items are told apart by their number.
  Output O = RunScenario (std::string ("name = \"two\\nlines\"\n") + SIX_CORES, "mermaid");
  EXPECT_THAT (O.Out, HasSubstr ("Note over Core,PMC: two lines\n"));
  EXPECT_THAT (O.Out, HasSubstr ("ProcessItem 0xD48: EFI_SUCCESS"));
  EXPECT_THAT (O.Err, IsEmpty ());
  // Straps that never take effect: a reset every boot, and a diagram past Mermaid's default limit.
  std::ostringstream Out, Err;
  // Six boots instead of the usual four make the diagram long enough. The status is left aside, as
  // only the length and the warning matter here.
  ptsim::Run (
      { ScenarioFile ("mermaid-loop.toml", std::string ("[pmc]\nhonour_straps = false\n") + SIX_CORES), "mermaid", 6 },
      Out, Err);
  // Confirms the premise of the warning, and also that the diagram is still written in full and
  // not cut off at the limit.
  EXPECT_GT (Out.str ().size (), 50000u);
  EXPECT_THAT (Err.str (), HasSubstr ("more than Mermaid's default limit of 50000"));
}

TEST (PtsimExplore, TableSampleAndSummary) {
  std::ostringstream Out, Err;
  const std::string  File = ScenarioFile ("explore.toml", SIX_CORES);
  // A limit of 4 boots for each order and of 100 orders. The same A serves all four calls, so a
  // field set for one stays set for those after it.
  ptsim::ExploreArgs A { File, "text", 4, 100 };
  // By default every order is counted, over the distinct states, whatever --max-orders says.
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Explore (A, Out, Err));
  // A regular expression because the number of distinct states is left open. The 5040 is fixed: it
  // is 7!, the orders of seven entries.
  EXPECT_THAT (Out.str (),
               ContainsRegex ("orders:   5040 distinct; all counted exactly over [0-9]+ distinct states\n"));
  A.Format = "json";
  Out.str ("");
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Explore (A, Out, Err));
  EXPECT_THAT (Out.str (),
               ContainsRegex ("\"explored\": 5040, \"merged\": true, \"states\": [0-9]+, \"states_beyond\": false"));
  A.Format    = "text";
  // Runs orders one by one instead of merging equal states, and only now does the limit of 100
  // apply. Hence a sample, with the seed in the report so that it can be repeated.
  A.Enumerate = true;
  Out.str ("");
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Explore (A, Out, Err));
  EXPECT_THAT (Out.str (), HasSubstr ("orders:   5040 distinct; sampled 100 of 5040 (seed 1, --max-orders 100)"));
  EXPECT_THAT (
      Out.str (),
      HasSubstr (
          "orders  coordinator  bring-ups  boots                               converged  Word0       enforced\n"));
  // The sample must hold orders of both kinds, so this row and the next depend on which 100 orders
  // the seed picks.
  EXPECT_THAT (Out.str (), HasSubstr ("  0x0010000C  yes\n"));
  EXPECT_THAT (Out.str (), HasSubstr ("  0x00000000  NO\n"));
  EXPECT_THAT (
      Out.str (),
      HasSubstr (
          "\n           why:   the core counts were unknown when the policy ran: the tuning service was installed after "
          "the main sequence ran\n"));
  EXPECT_THAT (Err.str (), IsEmpty ()) << "no progress unless asked for or on a terminal";
  Out.str ("");
  // Enumerate is still true from above, so this run samples as well, now with seed 9. Progress
  // goes to the error stream, which leaves the JSON lines on the output intact.
  A.Format = "json", A.Seed = 9, A.Progress = true;
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Explore (A, Out, Err));
  EXPECT_THAT (Out.str (), StartsWith ("{\"summary\": {\"scenario\": "));
  EXPECT_THAT (Out.str (), HasSubstr ("\"orders\": \"5040\", \"sampled\""));
  EXPECT_THAT (Out.str (), HasSubstr ("\"enforced\": false, \"enforced_reason\": \"the core counts were unknown"));
  EXPECT_THAT (Out.str (),
               HasSubstr ("\"sampled\": true, \"to_explore\": 100, \"explored\": 100, \"seed\": 9, \"merged\": false"));
  // The summary object is the first line and the rows follow as objects on lines of their own, so
  // a reader can take the output line by line.
  EXPECT_THAT (Out.str (), HasSubstr ("\n{\"orders\": "));
  EXPECT_THAT (Err.str (), HasSubstr ("explored 100 of 100 orders"));
}

// In a third of the orders the tuning service comes after the coordinator's run and the six cores are
// never programmed: --fail-on unenforced says so and names the first; --fail-on expect holds every
// order to [expect].
TEST (PtsimExplore, FailOnOrdersThatDoNotEnforceOrBreakTheExpectations) {
  // Six entries give 6! = 720 orders, and a third of them is the 240 seen below. An order that
  // does not enforce makes no reset either, so it breaks the expected cold reset: both conditions
  // count the same 240.
  const std::string File =
      ScenarioFile ("explore-late.toml",
                    std::string (SIX_CORES) +
                        "[boot]\ndispatch = [\"EFI_PEI_READ_ONLY_VARIABLE2_PPI\", \"TUNING_SERVICE_PPI\", \"module\", "
                        "\"EFI_PEI_RESET2_PPI\", \"POLICY_TABLE_PPI\", \"GATE_SIGNAL_PPI\"]\n"
                        "[expect]\nresets = [\"cold\"]\n");
  // Here TUNING_SERVICE_PPI comes last, after everything the coordinator waited for. The trailing
  // newline belongs to the text because the error stream is compared whole.
  const std::string First =
      "the first: EFI_PEI_READ_ONLY_VARIABLE2_PPI EFI_PEI_RESET2_PPI GATE_SIGNAL_PPI POLICY_TABLE_PPI module TUNING_SERVICE_PPI\n";
  struct CASE {
    const char              *Why;
    std::vector<std::string> FailOn;
    int                      Status;
    std::string              Err;
  } const CASES[] = {
    { "faults and loops: none", { "fault", "loop" }, ptsim::EXIT_OK, "" },
    { "orders that do not enforce",
      { "unenforced" },
      ptsim::EXIT_NOT_CONVERGED,
      "ptsim: explore: 240 of 720 orders do not enforce the choices (--fail-on unenforced); " + First },
    { "orders that break [expect]",
      { "expect" },
      ptsim::EXIT_NOT_CONVERGED,
      "ptsim: explore: 240 of 720 orders break [expect] (--fail-on expect); " + First },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    std::ostringstream Out, Err;
    ptsim::ExploreArgs A { File };
    A.FailOn = C.FailOn;
    EXPECT_EQ (C.Status, ptsim::Explore (A, Out, Err));
    EXPECT_EQ (C.Err, Err.str ());
    // The tally against [expect] is printed in each case, also when FailOn does not mention it.
    // FailOn decides only the status and the line on the error stream.
    EXPECT_THAT (Out.str (), HasSubstr ("\n[expect]: 240 of 720 orders break it\n"));
    EXPECT_THAT (Out.str (), HasSubstr ("\n  expect.resets: 240 orders; the first expected [\"cold\"], got []\n"));
  }
}

TEST (PtsimExplore, SettingsThatNeverActAreWarnedOfBeforeTheOrdersRun) {
  // Leaves out two PPIs that the main sequence waits for, POLICY_TABLE_PPI and EFI_PEI_RESET2_PPI,
  // so two warnings are due for one key at one position.
  const std::string File = ScenarioFile ("explore-gate.toml", "[boot]\ndispatch = [\"module\", \"GATE_SIGNAL_PPI\"]\n");
  std::ostringstream Out, Err;
  ptsim::ExploreArgs A { File, "json" };
  // Warnings leave the status alone. With no FailOn given, orders that never enforce do not change
  // it either.
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Explore (A, Out, Err));
  const std::string Warning =
      File + ":2:12: warning: boot.dispatch: the module's main sequence waits for EFI_PEI_RESET2_PPI";
  // The newline in front shows that this warning is not the first line: the one for
  // POLICY_TABLE_PPI precedes it, as it does in the JSON array below.
  EXPECT_THAT (Err.str (), HasSubstr ("\n" + Warning));
  EXPECT_THAT (Out.str (), HasSubstr ("\"warnings\": [\"" + File +
                                      ":2:12: warning: boot.dispatch: the module's main sequence waits for "
                                      "POLICY_TABLE_PPI"));
  EXPECT_THAT (Out.str (), HasSubstr ("\"" + Warning));
}

TEST (PtsimExplore, FailOnMarkedOutcomes) {
  // A shutdown is no convergence: --fail-on loop turns it into the exit status; fault alone does not.
  const std::string File = ScenarioFile ("explore-shutdown.toml", "[service]\nstatus_word = 0x1\n");
  // The first three cases share one outcome and differ in which marks count as failure. "loops" is
  // a misspelling of "loop" and has to be refused, since ignoring it would leave a caller's check
  // silently switched off.
  struct {
    std::vector<std::string> FailOn;
    int                      Status;
  } const Cases[] = {
    { {}, ptsim::EXIT_OK },
    { { "fault" }, ptsim::EXIT_OK },
    { { "fault", "loop" }, ptsim::EXIT_NOT_CONVERGED },
    { { "loops" }, ptsim::EXIT_BAD_INPUT },
  };
  for (const auto &C : Cases) {
    std::ostringstream Out, Err;
    ptsim::ExploreArgs A { File, "text", 4, 200 };
    A.FailOn = C.FailOn;
    // The cases have no description of their own, so a failure prints the FailOn list to tell them
    // apart.
    EXPECT_EQ (C.Status, ptsim::Explore (A, Out, Err)) << ::testing::PrintToString (C.FailOn);
  }
}

}  // namespace

namespace {

TEST (PtsimShow, EveryKeyWithTheDefaultsFilledIn) {
  std::ostringstream Out, Err;
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Show ({ ScenarioFile ("show.toml", SIX_CORES) }, Out, Err));
  EXPECT_THAT (Out.str (), StartsWith ("# The scenario of "));
  // The scenario gives only the two bytes; present, size and attributes are filled in from the
  // defaults. Numbers come back in hex, so the 6 that was written reads 0x6.
  EXPECT_THAT (
      Out.str (),
      HasSubstr (
          "Setup = { present = true, size = 0x11BE, attributes = 0x7, bytes = { 0xD1A = 0x6, 0xD1B = 0xFF } }\n"));
  EXPECT_THAT (Out.str (), HasSubstr ("[pmc]\nstraps_valid = true\n"));
  const std::string Bad = ScenarioFile ("bad.toml", "[pmc]\nbusy = 1\n");
  EXPECT_EQ (ptsim::EXIT_BAD_INPUT, ptsim::Show ({ Bad }, Out, Err));
  // Err is shared with the first call, so matching from the start also shows that the successful
  // Show wrote nothing there.
  EXPECT_THAT (Err.str (), StartsWith (Bad + ":2:1: error: pmc.busy: unknown key"));
}

// show and keys as JSON: every table of the scenario as an object, every key with its value and default.
TEST (PtsimShow, TheScenarioAndTheKeysAsJson) {
  std::ostringstream Out, Err;
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Show ({ ScenarioFile ("show.toml", SIX_CORES), "json" }, Out, Err));
  const std::string Json = Out.str ();
  EXPECT_THAT (Json, StartsWith ("{"));
  // JSON has no hex numbers, so values turn decimal (0xFF becomes 255), while the byte offsets
  // keep their hex form because object keys are strings.
  EXPECT_THAT (
      Json,
      HasSubstr (
          "\"Setup\" : {\n            \"attributes\" : 7,\n            \"bytes\" : {\n                \"0xD1A\" : 6,\n"
          "                \"0xD1B\" : 255\n            },"));
  EXPECT_THAT (Json, HasSubstr ("\"straps\" : [\n            0,\n            0,\n            0\n        ]"));
  std::ostringstream Keys;
  EXPECT_EQ (ptsim::EXIT_OK, ptsim::Keys ({ "json" }, Keys, Err));
  size_t At = 0;
  for (const sim::KeyDoc &K : sim::ScenarioKeyDocs ()) {
    SCOPED_TRACE (K.Path);
    // Each search begins where the previous key was found, so a key listed out of order is missed.
    // After a miss At is npos and the searches that follow fail too: the first failure reported is
    // the one to look at.
    At = Keys.str ().find ("\"key\": \"" + K.Path + "\",\n    \"value\": ", At);
    EXPECT_NE (std::string::npos, At) << "every key, in the reference's order";
  }
  // The default is given as scenario text inside a JSON string, so a string default shows two
  // layers of quotes: its own, escaped, within those of JSON.
  EXPECT_THAT (Keys.str (),
               HasSubstr ("\"key\": \"name\",\n    \"value\": \"string\",\n    \"default\": \"\\\"default\\\"\",\n"));
  EXPECT_THAT (Err.str (), IsEmpty ());
}

// Each platform's example loads, boots to the end it expects, and offers in block 0 the core counts
// the module derives for its SKU.
TEST (PtsimInit, EveryPlatformsExampleBootsAsItSays) {
  // The platforms come from the command's own list, so one added there is tested here without a
  // change.
  for (const std::string &Platform : ptsim::InitPlatforms ()) {
    SCOPED_TRACE (Platform);
    std::ostringstream Example, Err;
    // With an empty file name the example goes to the output stream. A failure ends the test at
    // once, since the steps below need that text.
    ASSERT_EQ (ptsim::EXIT_OK, ptsim::Init ({ Platform, "" }, Example, Err));
    const std::string  File = ScenarioFile (Platform + ".toml", Example.str ());
    std::ostringstream Checked;
    EXPECT_EQ (ptsim::EXIT_OK, ptsim::Check ({ { File } }, Checked, Err)) << Checked.str () << Err.str ();
    // Loads the same file again, this time for its values: the machine's registers go to Sku as
    // text, and the service's block supplies the counts to compare with.
    const sim::Scenario S = sim::LoadScenarioFile (File);
    std::ostringstream  Sku;
    const auto         &M = S.Machine;
    ptsim::Sku ({ sim::HexText (M.Cpu.Signature), sim::HexText (M.HostBridge.DeviceId),
                  std::to_string (M.Cpu.PowerUnit), std::to_string (M.Cpu.PackagePower), "0", "json" },
                Sku, Err);
    // at() throws if block 0 or one of the two offsets is absent, which fails the test instead of
    // comparing with a made-up zero.
    const auto &Block0 = S.Service.BlockBytes.at (0);
    // Byte 0x9D5 holds the performance cores and 0x9D6 the efficient ones. A SKU the module does
    // not know reports null for both, which matches no number and so fails here as well.
    EXPECT_THAT (Sku.str (), HasSubstr ("\"performance_cores\": " + std::to_string (Block0.at (0x9D5)) +
                                        ", \"efficient_cores\": " + std::to_string (Block0.at (0x9D6))));
  }
}

TEST (PtsimInit, ASecondInitLeavesTheFileAlone) {
  // ScenarioFile has already written this file, so Init finds its target taken.
  const std::string  File = ScenarioFile ("mine.toml", SIX_CORES);
  std::ostringstream Out, Err;
  EXPECT_EQ (ptsim::EXIT_BAD_INPUT, ptsim::Init ({ "desktop", File }, Out, Err));
  EXPECT_THAT (Err.str (), StartsWith (File + ": error: the file exists"));
  std::ifstream     In (File);
  std::stringstream Kept;
  Kept << In.rdbuf ();
  // Compares the content byte for byte. The error message alone would not show that the file was
  // left untouched, as it could have been truncated before the refusal.
  EXPECT_EQ (SIX_CORES, Kept.str ());
}

}  // namespace
