// SPDX-License-Identifier: BSD-2-Clause-Patent
// Fuzzer: a whole platform from the input (processor, chipset, PMC, mailbox, boot modes, dispatch
// order, variables, policy table, tuning service, PEI core faults), booted until it settles, every
// boot checked.
#include <cstddef>
#include <cstdint>

#include "fuzz/boot_check.h"
#include "fuzz/scenario_codec.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  const sim::Scenario S = ptp_fuzz::DecodeScenario (Data, Size);
  ptp_fuzz::ReportAndAbort (ptp_fuzz::CheckScenario (S));
  return 0;
}
