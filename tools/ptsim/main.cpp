// ptsim: boots PlatformTuningPei on the simulated platform and shows what happened.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>

#include "tools/ptsim/commands.h"

int main (int argc, char **argv) {
  CLI::App App { "Boots PlatformTuningPei on the simulated PEI platform" };
  App.require_subcommand (1);

  ptsim::RunArgs Run;
  CLI::App      *RunCmd = App.add_subcommand ("run", "boot a scenario, following resets into the next boot");
  RunCmd->add_option ("scenario", Run.File, "scenario file (TOML)")->required ();
  RunCmd->add_option ("--format", Run.Format, "text, json or mermaid")->check (CLI::IsMember ({ "text", "json", "mermaid" }));
  RunCmd->add_option ("--boots", Run.Boots, "at most this many boots (default 4)")->check (CLI::Range (1u, 64u));
  RunCmd->add_flag ("--verbose", Run.Verbose, "show hardware reads too");

  ptsim::CheckArgs Check;
  CLI::App        *CheckCmd = App.add_subcommand ("check", "run scenario files and compare each with its [expect] table");
  CheckCmd->add_option ("scenarios", Check.Files, "scenario files (TOML)")->required ();
  CheckCmd->add_option ("--boots", Check.Boots, "at most this many boots (default 4)")->check (CLI::Range (1u, 64u));

  ptsim::SkuArgs Sku;
  CLI::App      *SkuCmd = App.add_subcommand ("sku", "the processor class, SKU key and core counts the module derives");
  SkuCmd->add_option ("--signature", Sku.Signature, "CPUID.1:EAX")->required ();
  SkuCmd->add_option ("--device-id", Sku.DeviceId, "host-bridge device ID")->required ();
  SkuCmd->add_option ("--power-unit", Sku.PowerUnit, "MSR 0x606")->required ();
  SkuCmd->add_option ("--package-power", Sku.PackagePower, "MSR 0x614")->required ();
  SkuCmd->add_option ("--platform-kind", Sku.PlatformKind, "host-bridge byte 0xFC (default 0)");
  SkuCmd->add_option ("--format", Sku.Format, "text or json")->check (CLI::IsMember ({ "text", "json" }));

  ptsim::ExploreArgs Explore;
  CLI::App          *ExploreCmd = App.add_subcommand ("explore", "boot every arrival order of the dispatch list's installs");
  ExploreCmd->add_option ("scenario", Explore.File, "scenario file (TOML)")->required ();
  ExploreCmd->add_option ("--format", Explore.Format, "text or json")->check (CLI::IsMember ({ "text", "json" }));
  ExploreCmd->add_option ("--boots", Explore.Boots, "at most this many boots per order (default 4)")->check (CLI::Range (1u, 64u));
  ExploreCmd->add_option ("--max-orders", Explore.MaxOrders, "at most this many orders; beyond, a uniform sample (default 40320)")
      ->check (CLI::Range (UINT64 (1), UINT64 (100000000)));
  ExploreCmd->add_option ("--seed", Explore.Seed, "seed of the sample drawn beyond --max-orders (default 1)");
  ExploreCmd->add_option ("--jobs", Explore.Jobs, "worker processes (default 1); the result does not depend on it")
      ->check (CLI::Range (1u, 256u));
  ExploreCmd->add_flag ("--progress", Explore.Progress, "show progress on stderr also when it is not a terminal");
  ExploreCmd->add_option ("--fail-on", Explore.FailOn, "exit 3 when an outcome faults (fault) or does not converge (loop)")
      ->delimiter (',');

  try {
    App.parse (argc, argv);
  } catch (const CLI::ParseError &E) {
    // CLI11 exits 0 for --help; every other usage error is bad input.
    const int Code = App.exit (E);
    return Code == 0 ? 0 : ptsim::EXIT_BAD_INPUT;
  }

  try {
    if (*RunCmd) return ptsim::Run (Run, std::cout, std::cerr);
    if (*CheckCmd) return ptsim::Check (Check, std::cout, std::cerr);
    if (*SkuCmd) return ptsim::Sku (Sku, std::cout, std::cerr);
    if (*ExploreCmd) {
      // Progress on a terminal; an interrupt stops the exploration, which then prints what it has.
      Explore.Progress = Explore.Progress || isatty (STDERR_FILENO);
      std::signal (SIGINT, [] (int) { ptsim::ExploreInterrupted = 1; });
      return ptsim::Explore (Explore, std::cout, std::cerr);
    }
  } catch (const std::exception &E) {
    std::cerr << "ptsim: internal failure: " << E.what () << "\n";
  }
  return ptsim::EXIT_MISMATCH;
}
