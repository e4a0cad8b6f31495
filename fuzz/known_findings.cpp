// Module faults the fuzzers have found and tests show, kept apart until the module is mended.
#include "fuzz/known_findings.h"

namespace ptp_fuzz {

namespace {

constexpr UINT32 PMC_COMMAND = 0xFE000000u, PMC_STRAPS_COMMAND = 0x000410B1u;
constexpr UINT32 MAILBOX_READY_POLLS = 1000;   // the module's polls for a free mailbox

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

bool StrapWordsChanged (const std::string &Violation) {
  return Violation.find ("strap Word1/Word2 sent as") != std::string::npos ||
         Violation.find ("changes bits outside its fields") != std::string::npos;
}

std::string KnownFinding (const sim::Scenario &S, const std::vector<sim::BootResult> &Boots, const std::string &Violation) {
  // A mailbox still busy when the module stops polling after a command hands out the previous
  // command's answer, which the module takes for the strap word.
  if (!S.Machine.Pmc.StrapsValid && S.Machine.Mailbox.BusyPolls >= MAILBOX_READY_POLLS &&
      (SendsStrapsTwice (Violation) || StrapWordsChanged (Violation)))
    return "StrapConvergence.DISABLED_AnswersOfAMailboxStillBusyAreNotTakenForStraps";
  if (!SendsStrapsTwice (Violation)) return "";
  // A processor without a second thread reports one thread per core; after a strap reset that set the
  // disable bit, the next boot clears it again with a second reset.
  if (S.Machine.Cpu.ThreadsPerCore <= 1) return "StrapConvergence.DISABLED_ProcessorWithoutASecondThreadSettlesAfterOneReset";
  // Without block 0 the policy keeps the counts the policy table holds and the straps are programmed
  // from them; a later run of the coordinator in the same boot, with block 0, programs other straps.
  for (const sim::BootResult &B : Boots)
    if (StrapsSentWithoutCoreCounts (B)) return "StrapConvergence.DISABLED_StrapsAreNotProgrammedFromCountsTheModuleDoesNotKnow";
  return "";
}

}  // namespace ptp_fuzz
