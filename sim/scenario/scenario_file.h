// SPDX-License-Identifier: BSD-2-Clause-Patent
// Scenario files (TOML): the loader that turns one into a Scenario, or says exactly what is wrong with it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/boot/scenario.h"

namespace sim {

/// A scenario file that cannot be loaded: which file, where in it, which key, what was expected there.
/// Its text reads "file:line:column: error: key: what was expected, got what", as compilers write it.
struct ScenarioError : std::runtime_error {
  ScenarioError (std::string File, std::string Key, std::string Expected, UINT32 Line = 0, UINT32 Column = 0);
  std::string File;
  std::string Key;       // dotted path ("cpu.signature", "boot.dispatch[3]"); empty for a syntax error
  std::string Expected;  // what the key should have held, and what it held
  UINT32      Line;      // 1-based; 0 when unknown
  UINT32      Column;    // 1-based; 0 when unknown
};

/// The largest scenario file read: a few kilobytes is the norm.
inline constexpr size_t SCENARIO_FILE_LIMIT = 1 << 20;

/// Parses a scenario from TOML text; File names it in errors. Every key is checked: an unknown key,
/// a value of the wrong type or range, an unknown PPI, status or operation throws ScenarioError.
Scenario ParseScenario (std::string_view Text, const std::string &File = "<scenario>");

/// The scenario as a JSON object of every key, the defaults filled in (the tables of ScenarioToml).
std::string ScenarioJson (const Scenario &S);

/// Reads and parses a scenario file; "-" reads the standard input, named "<stdin>" in errors. Throws
/// ScenarioError, also when the file cannot be read, is a directory or another file that is not a
/// regular one (a FIFO, a device), is larger than SCENARIO_FILE_LIMIT, or holds no key at all.
Scenario LoadScenarioFile (const std::string &Path);

}  // namespace sim
