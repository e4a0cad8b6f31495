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

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Result {
  int         Status;
  std::string Out, Err;
};

std::string Slurp (const std::string &Path) {
  std::ifstream     In (Path);
  std::stringstream S;
  S << In.rdbuf ();
  return S.str ();
}

/// Runs ptsim with Args (shell words) in a directory of its own, stdout to Stdout unless given.
Result Ptsim (const std::string &Args, const std::string &Stdout = "") {
  char Dir[] = "/tmp/ptsim-cli-XXXXXX";
  EXPECT_NE (nullptr, mkdtemp (Dir));
  const std::string Out = Stdout.empty () ? std::string (Dir) + "/out" : Stdout, Err = std::string (Dir) + "/err";
  const std::string Command = std::string ("cd ") + PTP_SCENARIO_DIR + "/.. && " + PTSIM_PROGRAM + " " + Args + " >" + Out + " 2>" + Err;
  const int         Raw     = std::system (Command.c_str ());
  Result            R { WIFEXITED (Raw) ? WEXITSTATUS (Raw) : -1, Stdout.empty () ? Slurp (Out) : "", Slurp (Err) };
  std::system ((std::string ("rm -rf ") + Dir).c_str ());
  return R;
}

TEST (PtsimCommandLine, WhatTheUserGetsWrong) {
  struct { const char *Why, *Args; int Status; const char *Err; } const Cases[] = {
    { "no command", "", 2, "ptsim: error: expected a command: run, check, explore, show, init, keys or sku" },
    { "a word that names no command", "frobnicate", 2, "ptsim: error: unknown command \"frobnicate\"" },
    { "a count that is not a number", "run --boots abc scenarios/default.toml", 2,
      "ptsim: error: --boots: expected a number from 1 to 64, got \"abc\"" },
    { "a count out of range", "check --boots 65 scenarios/default.toml", 2, "ptsim: error: --boots: expected a number from 1 to 64, got \"65\"" },
    { "an option no command has", "run --colour scenarios/default.toml", 2, "ptsim: error: " },
    { "a directory for a scenario file", "run scenarios", 2, "scenarios: error: is a directory, not a scenario file" },
    { "a file without end", "check /dev/zero", 2, "/dev/zero: error: larger than 1 MiB" },
    { "a file that is not there", "run nothing-here.toml", 2, "nothing-here.toml: error: cannot be read: No such file or directory" },
    { "an outcome explore cannot fail on", "explore --fail-on faults scenarios/default.toml", 2,
      "ptsim: error: explore: --fail-on: expected fault, loop, unenforced or expect, got \"faults\"" },
    { "a format no command writes", "run --format yaml scenarios/default.toml", 2,
      "ptsim: error: --format: expected one of text, json, mermaid, got \"yaml\"" },
    { "a platform init does not know", "init --platform laptop", 2,
      "ptsim: error: --platform: expected one of desktop, desktop-large, mobile, small, got \"laptop\"" },
    { "a signature that is not a number", "sku --signature 0xZZ --device-id 0x4660 --power-unit 3 --package-power 1000", 2,
      "ptsim: error: sku: --signature: expected a number" },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    const Result R = Ptsim (C.Args);
    EXPECT_EQ (C.Status, R.Status);
    EXPECT_THAT (R.Err, StartsWith (C.Err));
  }
}

TEST (PtsimCommandLine, VersionAndHex) {
  const Result V = Ptsim ("--version");
  EXPECT_EQ (0, V.Status);
  EXPECT_THAT (V.Out, StartsWith ("ptsim "));
  EXPECT_EQ (0, Ptsim ("run --boots 0x2 scenarios/default.toml").Status) << "counts in hex too";
}

TEST (PtsimCommandLine, AnOutputThatCannotBeWrittenIsAFailure) {
  const Result R = Ptsim ("run scenarios/default.toml", "/dev/full");
  EXPECT_EQ (1, R.Status);
  EXPECT_THAT (R.Err, HasSubstr ("ptsim: error: could not write the output"));
}

}  // namespace
