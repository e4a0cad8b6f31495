// ptsim: boots PlatformTuningPei on the simulated platform and shows what happened.
#include <CLI/CLI.hpp>

#include <iostream>

#include "sim/scenario/platform.h"
#include "sim/trace/json.h"

int main (int argc, char **argv) {
  CLI::App App { "Boots PlatformTuningPei on the simulated PEI platform" };
  App.require_subcommand (1);
  CLI::App *Run   = App.add_subcommand ("run", "boot the built-in default scenario, following resets");
  unsigned  Boots = 4;
  Run->add_option ("--boots", Boots, "at most this many boots")->check (CLI::Range (1u, 64u));
  CLI11_PARSE (App, argc, argv);

  const sim::RunResult R = sim::Run (sim::DefaultScenario (), Boots);
  std::cout << sim::RunJson (R).Dump (2) << "\n";
  return R.Converged ? 0 : 3;
}
