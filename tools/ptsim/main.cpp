// SPDX-License-Identifier: BSD-2-Clause-Patent
// ptsim: boots PlatformTuningPei on the simulated platform and shows what happened.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>

#include "ptp_version.h"
#include "tools/ptsim/command_line.h"
#include "tools/ptsim/commands.h"

namespace {

/// The exit status after the output is out: a write that failed (a full disk, a closed pipe) is a failure.
int Finish (int Status) {
  // The stream is flushed first, since its text may go through the buffer of stdout, which the
  // next line flushes. If the stream has already failed, the second flush is skipped.
  std::cout.flush ();
  if (std::cout.good () && std::fflush (stdout) == 0) return Status;
  std::cerr << "ptsim: error: could not write the output: " << std::strerror (errno) << "\n";
  // Replaces the command's own status, even a success: a script must not take a truncated report
  // for a complete one.
  return ptsim::EXIT_MISMATCH;
}

}  // namespace

int main (int argc, char **argv) {
  using namespace ptsim::cli;
  const char *SCENARIO = "scenario file (TOML); - reads it from the standard input";
  auto        Boots    = [] (UINT32 &Into, const char *What) {
    return Number ("--boots", 0, "N",
                             std::string ("at most N boots") + What + " (default " + std::to_string (Into) + ")", Into, 1, 64);
  };

  ptsim::RunArgs Run;
  COMMAND        RunCmd { "run", "boot a scenario, following resets into the next boot" };
  RunCmd.Argument ("SCENARIO", SCENARIO, Run.File);
  RunCmd.Options = {
    Word ("--format", 'o', "the output: text, json (the trace) or mermaid (a sequence diagram)", Run.Format,
          { "text", "json", "mermaid" }),
    Boots (Run.Boots, ""),
    Flag ("--verbose", 'v', "show hardware reads too", Run.Verbose),
    Flag ("--summary", 's', "only the last lines: each boot's summary and the verdict, without the boots' events",
          Run.Summary),
    Flag ("--quiet", 'q', "print nothing: the exit status alone says whether the run converged", Run.Quiet),
    Word ("--image", 0, "the module's build that boots: release (the default) or debug, whose lines the report shows",
          Run.Image, { "release", "debug" }),
  };

  ptsim::CheckArgs Check;
  COMMAND          CheckCmd { "check", "run scenario files and compare each with its [expect] table" };
  CheckCmd.Arguments ("SCENARIO...", "scenario files (TOML); - reads one from the standard input", Check.Files);
  CheckCmd.Options = {
    Boots (Check.Boots, " per file"),
    Word ("--format", 'o', "the report: text, junit (a JUnit XML report for CI systems) or json", Check.Format,
          { "text", "junit", "json" }),
    Word ("--image", 0, "the module's build that boots: release (the default) or debug", Check.Image,
          { "release", "debug" }),
  };

  ptsim::ExploreArgs Explore;
  COMMAND            ExploreCmd { "explore", "every arrival order of the dispatch list's installs, counted exactly" };
  ExploreCmd.Argument ("SCENARIO", SCENARIO, Explore.File);
  ExploreCmd.Options = {
    Word ("--format", 'o', "the report: text (a table of outcomes) or json (JSON Lines)", Explore.Format,
          { "text", "json" }),
    Boots (Explore.Boots, " per order"),
    Number ("--max-states", 0, "N",
            "count exactly over at most N distinct states; beyond, boot the orders as --enumerate does (default " +
                std::to_string (Explore.MaxStates) + ")",
            Explore.MaxStates, 1, 1000000000),
    Flag ("--enumerate", 0,
          "boot every order one by one (at most --max-orders) instead of counting over the distinct states",
          Explore.Enumerate),
    Number ("--max-orders", 0, "N",
            "orders booted one by one: at most N; beyond, a uniform sample (default " +
                std::to_string (Explore.MaxOrders) + ")",
            Explore.MaxOrders, 1, 100000000),
    Number ("--seed", 0, "N",
            "seed of the sample drawn beyond --max-orders (default " + std::to_string (Explore.Seed) + ")",
            Explore.Seed, 0, 0xFFFFFFFFu),
    Number ("--jobs", 'j', "N",
            "worker processes (default " + std::to_string (Explore.Jobs) + "); the result does not depend on it",
            Explore.Jobs, 1, 256),
    Flag ("--progress", 0, "show progress on stderr also when it is not a terminal", Explore.Progress),
    List ("--fail-on", 0, "KINDS",
          "exit 3 when an order faults (fault), does not converge (loop), does not enforce the choices (unenforced) or "
          "breaks [expect] (expect); comma-separated",
          Explore.FailOn, ptsim::ExploreFailKinds ()),
    Flag (
        "--realcore", 0,
        "also boot the first order of each outcome under the real PEI core (QEMU, scripts/realcore.py, make image first) "
        "and say whether it comes to the same outcome; --jobs runs that many at once",
        Explore.RealCore),
  };

  ptsim::ShowArgs Show;
  COMMAND         ShowCmd { "show", "print a scenario as ptsim boots it: every key, the defaults filled in" };
  ShowCmd.Argument ("SCENARIO", SCENARIO, Show.File);
  ShowCmd.Options = {
    Word ("--format", 'o', "toml (a scenario file that loads back to the same scenario) or json", Show.Format,
          { "toml", "json" }),
  };

  ptsim::KeysArgs Keys;
  COMMAND         KeysCmd { "keys", "list every key a scenario file may set, with its value and default" };
  KeysCmd.Options = {
    Word ("--format", 'o', "text, markdown (the format reference's table) or json", Keys.Format,
          { "text", "markdown", "json" }),
  };

  ptsim::InitArgs Init;
  COMMAND         InitCmd { "init", "write a commented example scenario to start from" };
  InitCmd.Argument ("FILE", "the new scenario file, never one that exists; - or none: the standard output", Init.File,
                    false);
  InitCmd.Options = {
    Word ("--platform", 'p', "the platform it describes (default " + Init.Platform + ")", Init.Platform,
          ptsim::InitPlatforms ()),
  };

  ptsim::SkuArgs Sku;
  COMMAND        SkuCmd { "sku", "the processor class, SKU key and core counts the module derives" };
  SkuCmd.Options = {
    Text ("--signature", "X", "CPUID.1:EAX", Sku.Signature, true),
    Text ("--device-id", "X", "the host bridge's device ID", Sku.DeviceId, true),
    Text ("--power-unit", "X", "MSR 0x606", Sku.PowerUnit, true),
    Text ("--package-power", "X", "MSR 0x614", Sku.PackagePower, true),
    Text ("--platform-kind", "X", "the host bridge's byte 0xFC (default 0)", Sku.PlatformKind),
    Word ("--format", 'o', "text or json", Sku.Format, { "text", "json" }),
  };

  PROGRAM Ptsim { "ptsim",
                  std::string ("ptsim ") + PTP_VERSION,
                  "boots PlatformTuningPei on the simulated PEI platform and shows what happened",
                  { &RunCmd, &CheckCmd, &ExploreCmd, &ShowCmd, &InitCmd, &KeysCmd, &SkuCmd } };
  Ptsim.Epilogue =
      "Numbers, on the command line as in scenario files, are decimal or 0x hex.\n"
      "Exit statuses: 0 converged, or all as expected; 1 a mismatch (check), an internal failure, or output that could not "
      "be written, or the real core differing (explore --realcore); 2 bad input or usage; 3 not converged within --boots (run), or an order of a kind --fail-on names (explore); "
      "130 interrupted (explore).\n";

  const PARSED P = Ptsim.Parse (argc, argv, std::cout, std::cerr);
  if (P.Done) return Finish (P.Status);

  try {
    if (P.Command == &RunCmd) return Finish (ptsim::Run (Run, std::cout, std::cerr));
    if (P.Command == &CheckCmd) return Finish (ptsim::Check (Check, std::cout, std::cerr));
    if (P.Command == &SkuCmd) return Finish (ptsim::Sku (Sku, std::cout, std::cerr));
    if (P.Command == &ShowCmd) return Finish (ptsim::Show (Show, std::cout, std::cerr));
    if (P.Command == &KeysCmd) return Finish (ptsim::Keys (Keys, std::cout, std::cerr));
    if (P.Command == &InitCmd) return Finish (ptsim::Init (Init, std::cout, std::cerr));
    if (P.Command == &ExploreCmd) {
      // Progress on a terminal; an interrupt stops the exploration, which then prints what it has.
      Explore.Progress = Explore.Progress || isatty (STDERR_FILENO);
      std::signal (SIGINT, [] (int) { ptsim::ExploreInterrupted = 1; });
      return Finish (ptsim::Explore (Explore, std::cout, std::cerr));
    }
  } catch (const std::exception &E) {
    std::cerr << "ptsim: internal failure: " << E.what () << "\n";
  }
  return ptsim::EXIT_MISMATCH;
}
