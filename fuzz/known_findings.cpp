// Module faults the fuzzers have found and tests show, kept apart until the module is mended.
#include "fuzz/known_findings.h"

namespace ptp_fuzz {

namespace {

constexpr UINT32 PMC_COMMAND = 0xFE000000u, PMC_STRAPS_COMMAND = 0x000410B1u;

bool SendsStrapsTwice (const std::string &Violation) { return Violation.rfind ("straps sent in ", 0) == 0; }

/// True when some boot sent straps from a core/thread policy run that got no block 0, so that it knew
/// nothing of the processor's core counts: the last "CpuSetup" read before the strap command (the policy
/// reads it just before block 0) is followed by no successful GetBlock of block 0.
bool StrapsSentWithoutCoreCounts (const sim::BootResult &B) {
  bool SawCpuSetup = false, SawBlockZero = false;
  for (const sim::Event &E : B.Events.Events ()) {
    if (const auto *V = std::get_if<sim::VariableEvent> (&E.Data); V && V->Name == "CpuSetup") {
      SawCpuSetup  = true;
      SawBlockZero = false;
    } else if (const auto *S = std::get_if<sim::ServiceEvent> (&E.Data); S && S->Call == "GetBlock") {
      if (!EFI_ERROR (S->Status) && !S->Request.empty () && S->Request[0].Value == 0) SawBlockZero = true;
    } else if (const auto *M = std::get_if<sim::MmioEvent> (&E.Data);
               M && M->Write && M->Address == PMC_COMMAND && M->Value == PMC_STRAPS_COMMAND) {
      if (SawCpuSetup && !SawBlockZero) return true;
    }
  }
  return false;
}

}  // namespace

std::string KnownFinding (const sim::Scenario &, const std::vector<sim::BootResult> &Boots, const std::string &Violation) {
  if (!SendsStrapsTwice (Violation)) return "";
  // A run of the coordinator without block 0 still programs the multithreading strap and resets; the
  // next boot's run with block 0 programs the core counts and resets again.
  for (const sim::BootResult &B : Boots)
    if (StrapsSentWithoutCoreCounts (B)) return "StrapConvergence.DISABLED_OneResetCarriesThreadAndCoreStrapsWhenTheServiceComesLate";
  return "";
}

}  // namespace ptp_fuzz
