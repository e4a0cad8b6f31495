// Scenario files (TOML): the loader that turns one into a Scenario, or says exactly what is wrong with it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/platform/scenario.h"

namespace sim {

/// A scenario file that cannot be loaded: which file, which key, what was expected there.
struct ScenarioError : std::runtime_error {
  ScenarioError (std::string File, std::string Key, std::string Expected, UINT32 Line = 0);
  std::string File;
  std::string Key;        // dotted path ("cpu.signature", "boot.dispatch[3]"); empty for a syntax error
  std::string Expected;   // what the key should have held, and what it held
  UINT32      Line;       // 1-based; 0 when unknown
};

/// Parses a scenario from TOML text; File names it in errors. Every key is checked: an unknown key,
/// a value of the wrong type or range, an unknown PPI, status or operation throws ScenarioError.
Scenario ParseScenario (std::string_view Text, const std::string &File = "<scenario>");

/// Reads and parses a scenario file. Throws ScenarioError, also when the file cannot be read.
Scenario LoadScenarioFile (const std::string &Path);

}  // namespace sim
