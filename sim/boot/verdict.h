// SPDX-License-Identifier: BSD-2-Clause-Patent
// The verdict on the module's job, judged by the platform from the scenario and the trace alone: are
// the user's core and thread choices in force? And the scenario's settings that never act.
#pragma once

#include <string>
#include <vector>

#include "sim/boot/platform.h"

namespace sim {

/// Whether a run enforced the choices, and why (or why not) in words.
struct Verdict {
  bool        Enforced = false;
  std::string Reason;
};

/// CoreThreadControl as the core and thread policy must leave it: Before with the multithreading
/// choice of "Setup" and, when CountsKnown, the core counts the choices make of the processor's
/// counts (block 0 of the scenario's tuning service).
UINT32 ChosenCoreThreadControl (const Scenario &S, UINT32 Before, bool CountsKnown);

/// How the core and thread policy ran in a boot: whether it ran past reading its variables, and
/// whether one of its runs read block 0 and so knew the processor's core counts.
struct PolicyRuns {
  bool Ran = false, CountsKnown = false;
};
PolicyRuns PolicyRunsOf (const BootResult &B);

/// The verdict on a run: enforced when, at the end of the last boot, CoreThreadControl holds what the
/// choices and the processor's counts make of it, and the straps in force carry it (the thread strap
/// and, where the policy knew the counts, the core-count fields, both 0 standing for every core of the
/// processor).
Verdict JudgeEnforced (const Scenario &S, const RunResult &Run);

/// The scenario's settings that can never act: a PPI the module's main sequence waits for that the
/// dispatch list never installs, a key that a more specific one overrides, and, given a run, a
/// fail_calls entry for a call that never came in any boot.
std::vector<Warning> SettingWarnings (const Scenario &S, const RunResult *Run = nullptr);

/// A warning as compilers write one, at the key it is about when the file wrote it:
/// "file:line:column: warning: key: text".
std::string WarningLine (const std::string &File, const Warning &W);

}  // namespace sim
