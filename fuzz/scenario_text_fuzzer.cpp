// SPDX-License-Identifier: BSD-2-Clause-Patent
// Fuzzer: the text of a scenario file, as a user may write anything into one. The loader either
// refuses it with a message that names the file, or gives a scenario that `ptsim show` writes out and
// that loads back to the same scenario. Any crash, sanitizer report or other exception is a failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/boot_check.h"
#include "sim/scenario/scenario_file.h"
#include "sim/scenario/schema.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  if (Size > sim::SCENARIO_FILE_LIMIT) return 0;  // the loader refuses a larger file before parsing it
  const std::string_view Text (reinterpret_cast<const char *> (Data), Size);
  sim::Scenario          S;
  try {
    S = sim::ParseScenario (Text, "fuzz.toml");
  } catch (const sim::ScenarioError &E) {
    if (std::string_view (E.what ()).substr (0, 9) != "fuzz.toml")
      ptp_fuzz::ReportAndAbort ({ "a refusal that does not name the file: " + std::string (E.what ()) });
    return 0;
  }
  // What show writes loads back, and writes out the same.
  const std::string Shown = sim::ScenarioToml (S);
  try {
    const sim::Scenario Again = sim::ParseScenario (Shown, "shown.toml");
    if (sim::ScenarioToml (Again) != Shown)
      ptp_fuzz::ReportAndAbort ({ "show's output loads to another scenario:\n" + Shown });
  } catch (const sim::ScenarioError &E) {
    ptp_fuzz::ReportAndAbort ({ std::string ("show's output does not load: ") + E.what () + "\n" + Shown });
  }
  return 0;
}
