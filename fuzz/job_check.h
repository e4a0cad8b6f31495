// SPDX-License-Identifier: BSD-2-Clause-Patent
// What a boot must have done, derived from the platform's description without the module's code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/boot/platform.h"

namespace ptp_fuzz {

/// CoreThreadControl as the policy must leave it, from the control word before the boot, the
/// platform's "Setup" and block 0; CountsKnown says whether a run of the policy read block 0.
UINT32 ExpectedCoreThreadControl (const sim::Scenario &S, UINT32 Before, bool CountsKnown);

/// Whether a run of the policy in B read block 0, and so knew the processor's core counts.
bool PolicyKnewCoreCounts (const sim::BootResult &B);

/// The job checks of one boot, each appending "what" to Out:
/// - the policy, when it ran (it read "CpuSetup"), left CoreThreadControl as the user's choices say;
/// - when the entry point ran to its end: the four PCD writes in order (the PCD PPI there), the marker
///   HOB exactly when CreateHob succeeded, and the hand-off HOB untouched;
/// - TUNING_READY_PPI installed once for every run of the coordinator that found its three PPIs, and
///   TUNING_CONTROL_PPI once for every run of the tuning-ready notification;
/// - command 5 never twice without a reset between, nor after a failed one in the same status action;
/// - every reset plain: DataSize 0 and no reset data;
/// - the module's stack high water within its budget.
void CheckJob (const sim::Scenario &S, const sim::BootResult &B, std::vector<std::string> &Out);

/// The job checks of a run: with straps honoured and readable as they are in force, and no reset asked for by
/// the service, the run converges, and in its last boot the straps in force carry the wish the policy
/// holds (when that boot's policy knew the core counts).
void CheckRunJob (const sim::Scenario &S, const std::vector<sim::BootResult> &Boots, bool Truthful,
                  std::vector<std::string> &Out);

/// The module's stack budget in this build: the image's, with room for the sanitizers' redzones.
UINT32 StackBudget ();

}  // namespace ptp_fuzz
