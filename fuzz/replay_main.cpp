// SPDX-License-Identifier: BSD-2-Clause-Patent
// Runs a fuzz target over files and directories of inputs without libFuzzer: for builds with another
// compiler, and for valgrind, which cannot run the sanitized fuzzers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size);

namespace {
void RunFile (const std::filesystem::path &Path, unsigned &Count) {
  std::ifstream        In (Path, std::ios::binary);
  std::vector<uint8_t> Bytes ((std::istreambuf_iterator<char> (In)), std::istreambuf_iterator<char> ());
  LLVMFuzzerTestOneInput (Bytes.data (), Bytes.size ());
  ++Count;
}
}  // namespace

int main (int argc, char **argv) {
  if (argc < 2) {
    std::fprintf (stderr, "usage: %s INPUT-OR-DIRECTORY...\n", argv[0]);
    return 2;
  }
  unsigned Count = 0;
  for (int I = 1; I < argc; ++I) {
    const std::filesystem::path Path (argv[I]);
    if (std::filesystem::is_directory (Path)) {
      std::vector<std::filesystem::path> Files;
      for (const auto &Entry : std::filesystem::directory_iterator (Path))
        if (Entry.is_regular_file ()) Files.push_back (Entry.path ());
      std::sort (Files.begin (), Files.end ());
      for (const auto &File : Files) RunFile (File, Count);
    } else {
      RunFile (Path, Count);
    }
  }
  std::printf ("%s: %u inputs, no violation\n", argv[0], Count);
  return 0;
}
