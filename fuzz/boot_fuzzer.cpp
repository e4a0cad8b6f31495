// Fuzzer: a whole platform from the input (processor, chipset, PMC, mailbox, boot modes, dispatch
// order, variables, policy table, tuning service, PEI core faults), booted until it settles, every
// boot checked.
#include <cstddef>
#include <cstdint>

#include "fuzz/boot_check.h"
#include "fuzz/scenario_codec.h"

namespace {

/// Open findings, each shown by a disabled test, set apart so that the fuzzer explores past them until
/// the module is mended; remove each with its mend.
void SetOpenFindingsApart (sim::Scenario &S) {
  // LocateFirstPpi.DISABLED_TheVariablePpiLocatedWithAWarningIsNotCalledThrough: the preboot clock data
  // reader takes a warning for the variable PPI as a PPI located and calls GetVariable through NULL.
  const auto Variables = S.Pei.Locate.find ("EFI_PEI_READ_ONLY_VARIABLE2_PPI");
  if (Variables != S.Pei.Locate.end () && Variables->second.Status != EFI_SUCCESS && !EFI_ERROR (Variables->second.Status))
    S.Pei.Locate.erase (Variables);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  sim::Scenario S = ptp_fuzz::DecodeScenario (Data, Size);
  SetOpenFindingsApart (S);
  ptp_fuzz::ReportAndAbort (ptp_fuzz::CheckScenario (S));
  return 0;
}
