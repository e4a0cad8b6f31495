// SPDX-License-Identifier: BSD-2-Clause-Patent
// realcore_pack: a scenario packed for the real-core harness, and the harness's record read back.
//
//   realcore_pack layout                       the harness's files and the shared memory's layout (JSON)
//   realcore_pack pack SCENARIO DIR [--boots N] [--image release|debug]
//                                              DIR/shared.bin, DIR/config.bin (the host bridge's
//                                              configuration space), DIR/plan.json and DIR/ptsim.json, the
//                                              simulated run of the very scenario the real core is given,
//                                              with the build of the module the real core boots
//   realcore_pack unpack SCENARIO DIR [--boots N] the real core's run from DIR/shared.bin, as ptsim's JSON;
//                                              DIR/boot-N.end holds how the host saw boot N end, when the
//                                              harness did not end it; DIR/diagnostics.json is written too
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/boot/module_builds.h"
#include "sim/scenario/scenario_file.h"
#include "sim/report/json.h"
#include "tools/realcore_pack/pack.h"
#include "tools/realcore_pack/unpack.h"
#include "tools/realcore_pack/view.h"

namespace {

constexpr int EXIT_OK = 0, EXIT_FAILED = 1, EXIT_BAD_INPUT = 2;

bool WriteFile (const std::string &Path, const std::string &Text) {
  std::ofstream Out (Path, std::ios::binary);
  Out << Text;
  return bool (Out);
}

std::optional<std::string> ReadFile (const std::string &Path) {
  std::ifstream In (Path, std::ios::binary);
  if (!In) return std::nullopt;
  return std::string (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
}

/// The scenario's view, or nothing after saying why the scenario does not load.
std::optional<realcore_pack::RealCoreView> Load (const std::string &File, UINT32 Boots) {
  try {
    return realcore_pack::ViewOf (sim::LoadScenarioFile (File), Boots);
  } catch (const sim::ScenarioError &E) {
    std::cerr << "realcore_pack: " << E.what () << "\n";
    return std::nullopt;
  }
}

int Pack (const realcore_pack::RealCoreView &V, const std::string &Dir, sim::ModuleBuild Build) {
  const sim::Json Plan = realcore_pack::Plan (V);
  if (!WriteFile (Dir + "/plan.json", Plan.Dump (2) + "\n")) return EXIT_FAILED;
  if (!V.Problems.empty ()) {
    for (const std::string &P : V.Problems) std::cerr << "realcore_pack: cannot run on the real core: " << P << "\n";
    return EXIT_BAD_INPUT;
  }
  const std::vector<UINT8> Shared = realcore_pack::PackSharedMemory (V);
  if (!WriteFile (Dir + "/shared.bin", std::string (Shared.begin (), Shared.end ()))) return EXIT_FAILED;
  const std::vector<UINT8> Config = realcore_pack::PackConfigSpace (V);
  if (!WriteFile (Dir + "/config.bin", std::string (Config.begin (), Config.end ()))) return EXIT_FAILED;
  const sim::RunResult Simulated = sim::Run (V.Adapted, V.Boots, Build);
  return WriteFile (Dir + "/ptsim.json", sim::RunJson (Simulated).Dump (2) + "\n") ? EXIT_OK : EXIT_FAILED;
}

int Unpack (const realcore_pack::RealCoreView &V, const std::string &Dir, sim::ModuleBuild Build) {
  const std::optional<std::string> Shared = ReadFile (Dir + "/shared.bin");
  if (!Shared) {
    std::cerr << "realcore_pack: cannot read " << Dir << "/shared.bin\n";
    return EXIT_FAILED;
  }
  const std::vector<UINT8>            Bytes (Shared->begin (), Shared->end ());
  std::vector<realcore_pack::HostEnd> Ends;
  for (UINT32 Boot = 0; Boot < V.Boots; ++Boot)
    if (const std::optional<std::string> End = ReadFile (Dir + "/boot-" + std::to_string (Boot + 1) + ".end"))
      Ends.push_back ({ Boot, *End });
  if (!WriteFile (Dir + "/diagnostics.json", realcore_pack::Diagnostics (V, Bytes).Dump (2) + "\n")) return EXIT_FAILED;
  sim::RunResult Real = realcore_pack::Unpack (V, Bytes, Ends);
  Real.Build          = Build;
  std::cout << realcore_pack::TraceJson (Real, realcore_pack::SeenIn (Bytes)).Dump (2) << "\n";
  return EXIT_OK;
}

void Usage () {
  std::cerr << "usage: realcore_pack layout\n"
               "       realcore_pack pack SCENARIO.toml DIR [--boots N] [--image release|debug]\n"
               "       realcore_pack unpack SCENARIO.toml DIR [--boots N] [--image release|debug]\n";
}

}  // namespace

int main (int argc, char **argv) {
  const std::vector<std::string> Args (argv + 1, argv + argc);
  if (Args.size () == 1 && Args[0] == "layout") {
    std::cout << realcore_pack::Layout ().Dump (2) << "\n";
    return EXIT_OK;
  }
  if (Args.size () < 3 || (Args[0] != "pack" && Args[0] != "unpack") || Args.size () % 2 != 1) {
    Usage ();
    return EXIT_BAD_INPUT;
  }
  UINT32           Boots = 4;
  sim::ModuleBuild Build = sim::ModuleBuild::Release;
  for (size_t I = 3; I + 1 < Args.size (); I += 2) {
    if (Args[I] == "--boots") {
      const std::optional<UINT64> N = sim::ParseNumber (Args[I + 1]);
      if (!N || *N == 0 || *N > 64) {
        std::cerr << "realcore_pack: --boots: expected a number from 1 to 64, got \"" << Args[I + 1] << "\"\n";
        return EXIT_BAD_INPUT;
      }
      Boots = UINT32 (*N);
    } else if (Args[I] == "--image" && (Args[I + 1] == "release" || Args[I + 1] == "debug")) {
      Build = Args[I + 1] == "debug" ? sim::ModuleBuild::Debug : sim::ModuleBuild::Release;
    } else {
      Usage ();
      return EXIT_BAD_INPUT;
    }
  }
  const std::optional<realcore_pack::RealCoreView> V = Load (Args[1], Boots);
  if (!V) return EXIT_BAD_INPUT;
  return Args[0] == "pack" ? Pack (*V, Args[2], Build) : Unpack (*V, Args[2], Build);
}
