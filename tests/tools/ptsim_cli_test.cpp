// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ptsim program as a user runs it: exit statuses and messages for what the command line gets wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct Result {
  // The exit status of the last command the shell ran, or -1 when the shell itself did not exit
  // normally.
  int         Status;
  std::string Out, Err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp (const std::string &Path) {
  std::ifstream     In (Path);
  std::stringstream S;
  S << In.rdbuf ();
  return S.str ();
}

/// Runs ptsim with Args (shell words, which may go on with more commands) from the source tree, stdout
/// to Stdout unless given. Setup, a shell command, runs first; both find a scratch directory of their own
/// in $D, removed afterwards.
Result Ptsim (const std::string &Args, const std::string &Stdout = "", const std::string &Setup = "") {
  // mkdtemp replaces the six X characters in place, so Dir must be a mutable string, and the paths
  // below can be built only after the call.
  std::string Dir = ::testing::TempDir () + "ptsim-cli-XXXXXX";
  // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
  // function has to return a Result.
  EXPECT_NE (nullptr, mkdtemp (Dir.data ()));
  const std::string Out = Stdout.empty () ? Dir + "/out" : Stdout, Err = Dir + "/err";
  // The braces make both redirections cover everything in Args, including commands added after a
  // ";" or "&&". They start no subshell, so a trap or ulimit from Setup is still in force for the
  // program. Setup's own output is not captured, and if it fails, the "&&" skips the program and
  // the failure becomes the status. The cd lets the cases name files as scenarios/..., relative to
  // the source tree.
  const std::string Command = std::string ("cd ") + PTP_SCENARIO_DIR + "/.. && export D=" + Dir + " && " +
                              (Setup.empty () ? "" : Setup + " && ") + "{ " + PTSIM_PROGRAM + " " + Args + "; } >" +
                              Out + " 2>" + Err;
  const int Raw = std::system (Command.c_str ());
  // The output files are read here, before the scratch directory that holds them is removed. When
  // the caller chose Stdout, Out stays empty.
  Result    R { WIFEXITED (Raw) ? WEXITSTATUS (Raw) : -1, Stdout.empty () ? Slurp (Out) : "", Slurp (Err) };
  std::system (("rm -rf " + Dir).c_str ());
  return R;
}

TEST (PtsimCommandLine, WhatTheUserGetsWrong) {
  struct {
    const char *Why, *Args;
    int         Status;
    // The start of the expected stderr, or, if it begins with "/", text found anywhere in it. An
    // entry that ends in a newline fixes the first line completely; one without it leaves the rest
    // of the line open, as "ptsim: error: " does.
    const char *Err;
  } const Cases[] = {
    { "no command", "", 2, "ptsim: error: expected a command: run, check, explore, show, init, keys or sku" },
    { "a word that names no command", "frobnicate", 2, "ptsim: error: unknown command \"frobnicate\"" },
    { "a count that is not a number", "run --boots abc scenarios/default.toml", 2,
      "ptsim: error: run: --boots: expected a number from 1 to 64, got \"abc\" (see ptsim help run)\n" },
    { "a count out of range", "check --boots 65 scenarios/default.toml", 2,
      "ptsim: error: check: --boots: expected a number from 1 to 64, got \"65\" (see ptsim help check)\n" },
    { "an option no command has", "run --colour scenarios/default.toml", 2, "ptsim: error: " },
    { "a directory for a scenario file", "run scenarios", 2, "scenarios: error: is a directory, not a scenario file" },
    { "a device for a scenario file", "check /dev/zero", 2, "/dev/zero: error: is not a regular file" },
    { "a standard input without end", "run - </dev/zero", 2, "<stdin>: error: larger than 1 MiB" },
    { "a file that is not there", "run nothing-here.toml", 2,
      "nothing-here.toml: error: cannot be read: No such file or directory" },
    { "an outcome explore cannot fail on", "explore --fail-on faults scenarios/default.toml", 2,
      "ptsim: error: explore: --fail-on: expected fault, loop, unenforced or expect, got \"faults\"" },
    { "a format no command writes", "run --format yaml scenarios/default.toml", 2,
      "ptsim: error: run: --format: expected one of text, json, mermaid, got \"yaml\" (see ptsim help run)\n" },
    { "a platform init does not know", "init --platform laptop", 2,
      "ptsim: error: init: --platform: expected one of desktop, desktop-large, mobile, small, got \"laptop\" (see ptsim help init)\n" },
    { "a signature that is not a number", "sku --signature 0xZZ --device-id 0x4660 --power-unit 3 --package-power 1000",
      2, "ptsim: error: sku: --signature: expected a number" },
    // The parser's own words never reach the user: each message is ptsim's, and names the help to read.
    { "a misspelt option", "run --verbos scenarios/default.toml", 2,
      "ptsim: error: run: unknown option \"--verbos\"; did you mean --verbose? (see ptsim help run)\n" },
    { "an option nothing is close to", "explore --colour scenarios/default.toml", 2,
      "ptsim: error: explore: unknown option \"--colour\" (see ptsim help explore)\n" },
    { "a misspelt command", "chekc scenarios/default.toml", 2,
      "ptsim: error: unknown command \"chekc\"; did you mean check? expected run," },
    { "help on a command there is not", "help frob", 2, "ptsim: error: unknown command \"frob\"; expected run," },
    { "an option before any command", "--boots 4 run scenarios/default.toml", 2,
      "ptsim: error: expected a command before the option \"--boots\": run, check," },
    { "no scenario", "run", 2,
      "ptsim: error: run: expected SCENARIO (scenario file (TOML); - reads it from the standard input) (see ptsim help run)\n" },
    { "no scenario to check", "check --boots 2", 2, "ptsim: error: check: expected SCENARIO..." },
    { "two scenarios to run", "run scenarios/default.toml scenarios/s3-resume.toml", 2,
      "ptsim: error: run: unexpected argument \"scenarios/s3-resume.toml\"; run takes one SCENARIO (see ptsim help run)\n" },
    { "an operand for a command without any", "keys markdown", 2,
      "ptsim: error: keys: unexpected argument \"markdown\"; keys takes options only" },
    { "a value missing at the end", "run scenarios/default.toml --boots", 2,
      "ptsim: error: run: --boots: expected a value N after it" },
    { "an option given twice", "run -o json --format text scenarios/default.toml", 2,
      "ptsim: error: run: --format given more than once" },
    { "a flag given a value", "run --verbose=yes scenarios/default.toml", 2,
      "ptsim: error: run: --verbose takes no value, got \"--verbose=yes\"" },
    { "an unknown short option", "run -x scenarios/default.toml", 2,
      "ptsim: error: run: unknown option \"-x\" (see ptsim help run)\n" },
    { "a required option left out", "sku --device-id 0x4660 --power-unit 3 --package-power 1000", 2,
      "ptsim: error: sku: expected --signature X (see ptsim help sku)\n" },
    { "a misspelt word", "keys --format markdwn", 2,
      "ptsim: error: keys: --format: did you mean markdown? expected one of text, markdown, json" },
    // What the file is: the loader opens it without waiting, and looks at it before parsing.
    { "a FIFO for a scenario file", "run $D/fifo", 2,
      "/fifo: error: is not a regular file (a FIFO, a device or a socket)" },
    { "an empty device", "check /dev/null", 2, "/dev/null: error: is not a regular file" },
    { "an empty file", "run $D/empty", 2, "/empty: error: holds no keys; a scenario of the defaults says so" },
    { "comments alone on the standard input", "show - <$D/comments", 2, "<stdin>: error: holds no keys" },
    { "a non-ASCII bare key on the standard input", "run - <$D/umlaut", 2,
      "<stdin>:1:1: error: not valid TOML: a non-ASCII character outside a string or a comment" },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    // Every call gets a new scratch directory, so the files are made again for each case, though
    // only a few use them. The FIFO has no writer, so an ordinary blocking open for reading would
    // hang the test. The octal escapes are the two UTF-8 bytes of the umlaut used as a bare key.
    const Result R = Ptsim (
        C.Args, "",
        "mkfifo $D/fifo && : >$D/empty && printf '# nothing\\n' >$D/comments && printf '\\303\\274 = 1\\n' >$D/umlaut");
    EXPECT_EQ (C.Status, R.Status);
    // A path in the scratch directory starts with the directory's name.
    if (C.Err[0] == '/') EXPECT_THAT (R.Err, HasSubstr (C.Err));
    else EXPECT_THAT (R.Err, StartsWith (C.Err));
  }
}

TEST (PtsimCommandLine, VersionAndHex) {
  for (const char *Spelling : { "--version", "-V" }) {
    const Result V = Ptsim (Spelling);
    EXPECT_EQ (0, V.Status);
    EXPECT_THAT (V.Out, StartsWith ("ptsim "));
    // The version goes to stdout alone, so a script can capture it without diagnostics mixed in.
    EXPECT_EQ ("", V.Err);
  }
  EXPECT_EQ (0, Ptsim ("run --boots 0x2 scenarios/default.toml").Status) << "counts in hex too";
}

// Each command's help names every option the command takes, and every way of asking gives the same one.
TEST (PtsimCommandLine, HelpForTheProgramAndEachCommand) {
  const Result All = Ptsim ("help");
  EXPECT_EQ (0, All.Status);
  EXPECT_THAT (All.Out, StartsWith ("usage: ptsim COMMAND"));
  EXPECT_EQ (All.Out, Ptsim ("--help").Out);
  // Options holds text to find in the help exactly as it is printed, short form and value name
  // included. A new option is checked only once it is added to its command's row.
  struct {
    const char               *Command;
    std::vector<const char *> Options;
  } const COMMANDS[] = {
    { "run", { "-o, --format FORMAT", "--boots N", "-v, --verbose", "-s, --summary", "-q, --quiet" } },
    { "check", { "--boots N", "-o, --format FORMAT" } },
    { "explore",
      { "-j, --jobs N", "--max-states N", "--enumerate", "--max-orders N", "--seed N", "--progress",
        "--fail-on KINDS" } },
    { "show", { "-o, --format FORMAT" } },
    { "init", { "-p, --platform PLATFORM" } },
    { "keys", { "-o, --format FORMAT" } },
    { "sku", { "--signature X", "--platform-kind X" } },
  };
  for (const auto &C : COMMANDS) {
    SCOPED_TRACE (C.Command);
    // The newline, the two spaces and the space after the name tie the match to the command's own
    // entry in the list, so the word "run" in a sentence does not count.
    EXPECT_THAT (All.Out, HasSubstr (std::string ("\n  ") + C.Command + " "));
    const Result Help = Ptsim (std::string ("help ") + C.Command);
    EXPECT_EQ (0, Help.Status);
    EXPECT_THAT (Help.Out, StartsWith (std::string ("usage: ptsim ") + C.Command));
    for (const char *O : C.Options) EXPECT_THAT (Help.Out, HasSubstr (O));
    // Whole outputs are compared, so the three ways of asking cannot drift apart even in wording.
    EXPECT_EQ (Help.Out, Ptsim (std::string (C.Command) + " --help").Out);
    EXPECT_EQ (Help.Out, Ptsim (std::string (C.Command) + " -h").Out);
  }
}

// Short options, attached values and "--" before an operand that starts with a dash.
TEST (PtsimCommandLine, TheWaysOfWritingAnOption) {
  // The long spelling is the reference. The others must produce the same bytes, which also
  // requires that a run of the same scenario prints the same output each time.
  const Result Long = Ptsim ("run --format json --boots 2 scenarios/default.toml");
  EXPECT_EQ (0, Long.Status);
  for (const char *Args :
       { "run -o json --boots=2 scenarios/default.toml", "run -ojson --boots 0x2 -- scenarios/default.toml",
         "run --format=json scenarios/default.toml --boots 2" }) {
    SCOPED_TRACE (Args);
    const Result R = Ptsim (Args);
    EXPECT_EQ (0, R.Status) << R.Err;
    EXPECT_EQ (Long.Out, R.Out);
  }
  EXPECT_EQ (0, Ptsim ("explore -j 2 --enumerate --max-orders 3 scenarios/default.toml").Status);
  // Past "--", "--boots" is taken as a scenario file name. The error about reading a file of that
  // name shows it was not parsed as an option lacking its value.
  EXPECT_THAT (Ptsim ("run -- --boots").Err, StartsWith ("--boots: error: cannot be read")) << "after --, an operand";
}

// The standard input serves as the scenario file of run, check and show, and as init's output.
TEST (PtsimCommandLine, TheStandardInputAndOutput) {
  const Result Run = Ptsim ("run - <scenarios/default.toml");
  EXPECT_EQ (0, Run.Status);
  // Equal output means that run's report does not depend on where the scenario came from, whereas
  // check and show below name the source as <stdin>.
  EXPECT_EQ (Ptsim ("run scenarios/default.toml").Out, Run.Out);
  EXPECT_THAT (Ptsim ("check - <scenarios/s3-resume.toml").Out, StartsWith ("ok    <stdin> ("));
  EXPECT_THAT (Ptsim ("show - <scenarios/default.toml").Out,
               StartsWith ("# The scenario of <stdin> as ptsim boots it"));
  // For init the "-" stands for the output, not the input. Leaving the operand out also writes to
  // stdout, so the two outputs must match.
  const Result Init = Ptsim ("init -p mobile -");
  EXPECT_EQ (0, Init.Status);
  EXPECT_THAT (Init.Out, StartsWith ("# A scenario for ptsim: a 6+8 mobile platform"));
  EXPECT_EQ (Ptsim ("init --platform mobile").Out, Init.Out);
}

// init writes a file whole or not at all, and a write that fails says why and exits 1.
TEST (PtsimCommandLine, InitNeverLeavesAPartOfAFile) {
  // A file size limit of one block, less than the example: its write fails part way (the signal it would
  // raise is ignored).
  const Result Full = Ptsim ("init $D/new.toml; echo \"status $?\"; ls -A $D", "", "trap '' XFSZ && ulimit -f 1");
  // The message begins with the scratch directory's path, which differs on each call, so only the
  // part from the file name on is matched.
  EXPECT_THAT (Full.Err, HasSubstr ("/new.toml: error: cannot be written: File too large\n"));
  // Full.Status belongs to the final ls, so init's own status is echoed into the output and
  // checked there.
  EXPECT_THAT (Full.Out, StartsWith ("status 1\n"));
  // The listing comes from ls -A, which includes names that start with a dot, so a leftover
  // temporary file would show too. The captured out and err files are also in that directory,
  // which is why the checks look for particular names and not for an empty listing.
  EXPECT_THAT (Full.Out, Not (HasSubstr ("new.toml"))) << "no file, not even an empty one";
  EXPECT_THAT (Full.Out, Not (HasSubstr (".ptsim-init"))) << "no temporary file either";
  // The target's directory does not exist, so this covers a failure to create the file, where the
  // case above fails during the write.
  const Result Missing = Ptsim ("init nowhere/new.toml");
  EXPECT_EQ (1, Missing.Status);
  EXPECT_THAT (Missing.Err, StartsWith ("nowhere/new.toml: error: cannot be written: No such file or directory\n"));
  // The "&&" chain makes status 0 mean that init, cat and ls all succeeded. Out then holds init's
  // report, the file's contents and the listing, in that order.
  const Result Made = Ptsim ("init -p small $D/new.toml && cat $D/new.toml && ls -A $D");
  EXPECT_EQ (0, Made.Status);
  EXPECT_THAT (Made.Out, StartsWith ("wrote "));
  EXPECT_THAT (Made.Out, HasSubstr ("# A scenario for ptsim: a 4-core platform"));
  EXPECT_THAT (Made.Out, Not (HasSubstr (".ptsim-init")));
}

TEST (PtsimCommandLine, AnOutputThatCannotBeWrittenIsAFailure) {
  // Writes to /dev/full fail with "no space left on device". Buffered output may meet that error
  // only when it is flushed, so the program has to check the stream after its last write to exit
  // with 1. The scenario itself is one that runs with status 0 elsewhere in these tests.
  const Result R = Ptsim ("run scenarios/default.toml", "/dev/full");
  EXPECT_EQ (1, R.Status);
  EXPECT_THAT (R.Err, HasSubstr ("ptsim: error: could not write the output"));
}

}  // namespace
