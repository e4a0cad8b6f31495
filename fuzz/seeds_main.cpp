// SPDX-License-Identifier: BSD-2-Clause-Patent
// Writes the fuzzers' seed corpora: the named variants of the default platform, then every scenario
// file given, each encoded in the boot fuzzer's input format; the policy-table seeds are their tables.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/scenario_codec.h"
#include "fuzz/seed_scenarios.h"
#include "sim/ppis/ppis.h"
#include "sim/platform/scenario_file.h"

namespace {

void Write (const std::filesystem::path &Path, const std::vector<uint8_t> &Bytes) {
  std::ofstream Out (Path, std::ios::binary);
  Out.write (reinterpret_cast<const char *> (Bytes.data ()), std::streamsize (Bytes.size ()));
}

void WriteSeeds (const std::filesystem::path &Dir, const std::string &Name, const sim::Scenario &S) {
  Write (Dir / "boot" / Name, ptp_fuzz::EncodeScenario (S));
  Write (Dir / "policy_table" / Name,
         S.Policy.Raw ? ptp_fuzz::TableAsPublished (*S.Policy.Raw)
                      : sim::PolicyTable (sim::DefaultPolicyBlocks (S.Policy.CoreThreadControl)).Bytes ());
}

}  // namespace

int main (int argc, char **argv) {
  if (argc < 2) {
    std::fprintf (stderr, "usage: %s OUTPUT-DIRECTORY [SCENARIO.toml...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path Dir (argv[1]);
  for (const char *Target : { "boot", "policy_table" }) std::filesystem::create_directories (Dir / Target);
  unsigned Count = 0;
  for (const ptp_fuzz::SEED_SCENARIO &Seed : ptp_fuzz::SeedScenarios ()) {
    WriteSeeds (Dir, Seed.Name, Seed.Scenario);
    ++Count;
  }
  for (int I = 2; I < argc; ++I) {
    const std::filesystem::path File (argv[I]);
    WriteSeeds (Dir, "scenario-" + File.stem ().string (), sim::LoadScenarioFile (File.string ()));
    ++Count;
  }
  std::printf ("%u seeds in %s\n", Count, Dir.c_str ());
  return 0;
}
