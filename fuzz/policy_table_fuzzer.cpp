// SPDX-License-Identifier: BSD-2-Clause-Patent
// Fuzzer: the silicon policy table as another module publishes it, taken whole from the input and
// booted on the default platform with a strap change wanted.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/boot_check.h"
#include "fuzz/scenario_codec.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Name          = "policy table";
  // Six performance cores wanted: a table whose block is found leads to a strap change and a reset.
  S.Variables["Setup"].Bytes[0xD1A] = 6;
  S.Policy.Raw = ptp_fuzz::TableAsPublished (std::vector<uint8_t> (Data, Data + std::min<size_t> (Size, 0x2000)));
  ptp_fuzz::ReportAndAbort (ptp_fuzz::CheckScenario (S, 2));
  return 0;
}
