// SPDX-License-Identifier: BSD-2-Clause-Patent
// Writes the fuzzers' seed corpora: the named variants of the default platform, then every scenario
// file given, each encoded in the boot fuzzer's input format; the policy-table seeds are their tables,
// the scenario-text seeds each variant as `ptsim show` writes it and the files' own text. Beside them,
// the scenario-text fuzzer's dictionary: TOML's punctuation and every name a key path holds.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "fuzz/scenario_codec.h"
#include "fuzz/seed_scenarios.h"
#include "sim/scenario/scenario_file.h"
#include "sim/scenario/schema.h"
#include "sim/ppis/ppis.h"

namespace {

void Write (const std::filesystem::path &Path, const std::vector<uint8_t> &Bytes) {
  std::ofstream Out (Path, std::ios::binary);
  Out.write (reinterpret_cast<const char *> (Bytes.data ()), std::streamsize (Bytes.size ()));
}

void Write (const std::filesystem::path &Path, const std::string &Text) {
  std::ofstream (Path, std::ios::binary) << Text;
}

void WriteSeeds (const std::filesystem::path &Dir, const std::string &Name, const sim::Scenario &S) {
  Write (Dir / "boot" / Name, ptp_fuzz::EncodeScenario (S));
  Write (Dir / "explore" / Name, ptp_fuzz::EncodeScenario (S));
  Write (Dir / "policy_table" / Name,
         S.Policy.Raw ? ptp_fuzz::TableAsPublished (*S.Policy.Raw)
                      : sim::PolicyTable (sim::DefaultPolicyBlocks (S.Policy.CoreThreadControl)).Bytes ());
  Write (Dir / "scenario_text" / (Name + ".toml"), sim::ScenarioToml (S));
}

/// The scenario text fuzzer's dictionary, in libFuzzer's format: one quoted token a line.
std::string Dictionary () {
  std::set<std::string> Tokens { "[",  "]", "[[",       "]]",     "=",    "{",    "}",          ",",    ".",
                                 "\"", "'", "\"\"\"",   "'''",    "#",    "\n",   "\\",         "true", "false",
                                 "0x", "-", "\xC3\xBC", "module", "cold", "warm", "EFI_SUCCESS" };
  for (const sim::KeyDoc &K : sim::ScenarioKeyDocs ())
    for (size_t At = 0; At < K.Path.size ();) {
      const size_t Dot = std::min (K.Path.find ('.', At), K.Path.size ());
      Tokens.insert (K.Path.substr (At, Dot - At));
      At = Dot + 1;
    }
  std::string Out = "# The scenario text fuzzer's tokens, written by ptp_fuzz_seeds.\n";
  for (const std::string &T : Tokens) {
    std::string Escaped;
    for (const unsigned char C : T) {
      char Hex[8];
      std::snprintf (Hex, sizeof Hex, "\\x%02X", C);
      Escaped += C == '"' || C == '\\'   ? std::string ("\\") + char (C)
                 : C < 0x20 || C >= 0x80 ? std::string (Hex)
                                         : std::string (1, char (C));
    }
    Out += "\"" + Escaped + "\"\n";
  }
  return Out;
}

}  // namespace

int main (int argc, char **argv) {
  if (argc < 2) {
    std::fprintf (stderr, "usage: %s OUTPUT-DIRECTORY [SCENARIO.toml...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path Dir (argv[1]);
  for (const char *Target : { "boot", "explore", "policy_table", "scenario_text" })
    std::filesystem::create_directories (Dir / Target);
  Write (Dir / "scenario_text.dict", Dictionary ());
  unsigned Count = 0;
  for (const ptp_fuzz::SEED_SCENARIO &Seed : ptp_fuzz::SeedScenarios ()) {
    WriteSeeds (Dir, Seed.Name, Seed.Scenario);
    ++Count;
  }
  for (int I = 2; I < argc; ++I) {
    const std::filesystem::path File (argv[I]);
    WriteSeeds (Dir, "scenario-" + File.stem ().string (), sim::LoadScenarioFile (File.string ()));
    std::filesystem::copy_file (File, Dir / "scenario_text" / ("file-" + File.filename ().string ()),
                                std::filesystem::copy_options::overwrite_existing);
    ++Count;
  }
  std::printf ("%u seeds in %s\n", Count, Dir.c_str ());
  return 0;
}
