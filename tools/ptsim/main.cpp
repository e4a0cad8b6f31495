// SPDX-License-Identifier: BSD-2-Clause-Patent
// ptsim: boots PlatformTuningPei on the simulated platform and shows what happened.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>

#include "ptp_version.h"
#include "sim/platform/platform.h"
#include "tools/ptsim/commands.h"

namespace {

constexpr const char COMMANDS[] = "run, check, explore, show, init, keys or sku";

/// The exit status after the output is out: a write that failed (a full disk, a closed pipe) is a failure.
int Finish (int Status) {
  std::cout.flush ();
  if (std::cout.good () && std::fflush (stdout) == 0) return Status;
  std::cerr << "ptsim: error: could not write the output: " << std::strerror (errno) << "\n";
  return ptsim::EXIT_MISMATCH;
}

/// A number option's check: decimal or 0x hex within [Lo, Hi]; the text is handed on in decimal.
CLI::Validator Within (UINT64 Lo, UINT64 Hi) {
  const std::string Range = std::to_string (Lo) + " to " + std::to_string (Hi);
  return CLI::Validator (
      [=] (std::string &Text) -> std::string {
        const std::optional<UINT64> N = sim::ParseNumber (Text);
        if (!N || *N < Lo || *N > Hi) return "expected a number from " + Range + ", got \"" + Text + "\"";
        Text = std::to_string (*N);
        return "";
      },
      "NUMBER " + Range);
}

/// A word option's check: one of Words.
CLI::Validator OneOf (std::vector<std::string> Words) {
  std::string Listed;
  for (const std::string &W : Words) Listed += (Listed.empty () ? "" : ", ") + W;
  return CLI::Validator (
      [=] (std::string &Text) -> std::string {
        if (std::find (Words.begin (), Words.end (), Text) != Words.end ()) return "";
        return "expected one of " + Listed + ", got \"" + Text + "\"";
      },
      Listed);
}

}  // namespace

int main (int argc, char **argv) {
  CLI::App App { "Boots PlatformTuningPei on the simulated PEI platform" };
  App.require_subcommand (1);
  App.set_version_flag ("--version", std::string ("ptsim ") + PTP_VERSION);

  ptsim::RunArgs Run;
  CLI::App      *RunCmd = App.add_subcommand ("run", "boot a scenario, following resets into the next boot");
  RunCmd->add_option ("scenario", Run.File, "scenario file (TOML)")->required ();
  RunCmd->add_option ("--format", Run.Format, "text, json or mermaid")->check (OneOf ({ "text", "json", "mermaid" }));
  RunCmd->add_option ("--boots", Run.Boots, "at most this many boots (default " + std::to_string (Run.Boots) + ")")->check (Within (1, 64));
  RunCmd->add_flag ("--verbose", Run.Verbose, "show hardware reads too");

  ptsim::CheckArgs Check;
  CLI::App        *CheckCmd = App.add_subcommand ("check", "run scenario files and compare each with its [expect] table");
  CheckCmd->add_option ("scenarios", Check.Files, "scenario files (TOML)")->required ();
  CheckCmd->add_option ("--boots", Check.Boots, "at most this many boots (default " + std::to_string (Check.Boots) + ")")->check (Within (1, 64));
  CheckCmd->add_option ("--format", Check.Format, "text, junit (a JUnit XML report) or json")
      ->check (OneOf ({ "text", "junit", "json" }));

  ptsim::SkuArgs Sku;
  CLI::App      *SkuCmd = App.add_subcommand ("sku", "the processor class, SKU key and core counts the module derives");
  SkuCmd->add_option ("--signature", Sku.Signature, "CPUID.1:EAX")->required ();
  SkuCmd->add_option ("--device-id", Sku.DeviceId, "host-bridge device ID")->required ();
  SkuCmd->add_option ("--power-unit", Sku.PowerUnit, "MSR 0x606")->required ();
  SkuCmd->add_option ("--package-power", Sku.PackagePower, "MSR 0x614")->required ();
  SkuCmd->add_option ("--platform-kind", Sku.PlatformKind, "host-bridge byte 0xFC (default 0)");
  SkuCmd->add_option ("--format", Sku.Format, "text or json")->check (OneOf ({ "text", "json" }));

  ptsim::ExploreArgs Explore;
  CLI::App          *ExploreCmd = App.add_subcommand ("explore", "boot every arrival order of the dispatch list's installs");
  ExploreCmd->add_option ("scenario", Explore.File, "scenario file (TOML)")->required ();
  ExploreCmd->add_option ("--format", Explore.Format, "text or json")->check (OneOf ({ "text", "json" }));
  ExploreCmd->add_option ("--boots", Explore.Boots, "at most this many boots per order (default " + std::to_string (Explore.Boots) + ")")->check (Within (1, 64));
  ExploreCmd->add_option ("--max-orders", Explore.MaxOrders, "at most this many orders; beyond, a uniform sample (default " + std::to_string (Explore.MaxOrders) + ")")
      ->check (Within (1, 100000000));
  ExploreCmd->add_option ("--seed", Explore.Seed, "seed of the sample drawn beyond --max-orders (default " + std::to_string (Explore.Seed) + ")")
      ->check (Within (0, 0xFFFFFFFFu));
  ExploreCmd->add_option ("--jobs", Explore.Jobs, "worker processes (default " + std::to_string (Explore.Jobs) + "); the result does not depend on it")
      ->check (Within (1, 256));
  ExploreCmd->add_flag ("--progress", Explore.Progress, "show progress on stderr also when it is not a terminal");
  ExploreCmd
      ->add_option ("--fail-on", Explore.FailOn,
                    "exit 3 when an outcome faults (fault), does not converge (loop) or does not enforce the choices "
                    "(unenforced), or an order breaks [expect] (expect)")
      ->delimiter (',');

  ptsim::ShowArgs Show;
  CLI::App       *ShowCmd = App.add_subcommand ("show", "print a scenario as ptsim boots it: every key, the defaults filled in");
  ShowCmd->add_option ("scenario", Show.File, "scenario file (TOML)")->required ();

  ptsim::KeysArgs Keys;
  CLI::App       *KeysCmd = App.add_subcommand ("keys", "list every key a scenario file may set, with its value and default");
  KeysCmd->add_option ("--format", Keys.Format, "text or markdown")->check (OneOf ({ "text", "markdown" }));

  ptsim::InitArgs Init;
  CLI::App       *InitCmd = App.add_subcommand ("init", "write a commented example scenario to start from");
  InitCmd->add_option ("file", Init.File, "the new scenario file (default: the standard output)");
  InitCmd->add_option ("--platform", Init.Platform, "the platform it describes (default desktop)")
      ->check (OneOf (ptsim::InitPlatforms ()));

  // A word that names no command is said to be one, rather than a command missing.
  if (argc == 1) {
    std::cerr << "ptsim: error: expected a command: " << COMMANDS << " (see ptsim --help)\n";
    return ptsim::EXIT_BAD_INPUT;
  }
  if (argv[1][0] != '-') {
    bool Known = false;
    for (const CLI::App *Sub : App.get_subcommands ([] (const CLI::App *) { return true; })) Known = Known || Sub->get_name () == argv[1];
    if (!Known) {
      std::cerr << "ptsim: error: unknown command \"" << argv[1] << "\"; expected " << COMMANDS << " (see ptsim --help)\n";
      return ptsim::EXIT_BAD_INPUT;
    }
  }
  try {
    App.parse (argc, argv);
  } catch (const CLI::ParseError &E) {
    // --help and --version print and exit 0; every other usage error is bad input, said as ptsim's own.
    if (E.get_exit_code () == 0) return App.exit (E);
    std::cerr << "ptsim: error: " << E.what () << " (see ptsim --help)\n";
    return ptsim::EXIT_BAD_INPUT;
  }

  try {
    if (*RunCmd) return Finish (ptsim::Run (Run, std::cout, std::cerr));
    if (*CheckCmd) return Finish (ptsim::Check (Check, std::cout, std::cerr));
    if (*SkuCmd) return Finish (ptsim::Sku (Sku, std::cout, std::cerr));
    if (*ShowCmd) return Finish (ptsim::Show (Show, std::cout, std::cerr));
    if (*KeysCmd) return Finish (ptsim::Keys (Keys, std::cout, std::cerr));
    if (*InitCmd) return Finish (ptsim::Init (Init, std::cout, std::cerr));
    if (*ExploreCmd) {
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
