// SPDX-License-Identifier: BSD-2-Clause-Patent
// Fuzzer: a whole platform from the input, its dispatch list cut to a few arrivals, explored over its
// distinct states and by booting every order: both must count every outcome alike.
#include <cstddef>
#include <cstdint>

#include "fuzz/boot_check.h"
#include "fuzz/explore_check.h"
#include "fuzz/scenario_codec.h"

namespace {

// 5! orders at most: few enough to boot each one for every input.
constexpr size_t MAX_ARRIVALS = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  sim::Scenario S = ptp_fuzz::DecodeScenario (Data, Size);
  // The module's entry stays; the arrivals past the first few are dropped, the other entries kept.
  std::vector<sim::DispatchEntry> Kept;
  size_t                          Arrivals = 0;
  for (const sim::DispatchEntry &E : S.Boot.Dispatch) {
    if (E.Arrival () && E.What != sim::DispatchEntry::Kind::Module && ++Arrivals >= MAX_ARRIVALS) continue;
    Kept.push_back (E);
  }
  S.Boot.Dispatch = std::move (Kept);
  ptp_fuzz::ReportAndAbort (ptp_fuzz::CheckMergedExplore (S, 3));
  return 0;
}
