// SPDX-License-Identifier: BSD-2-Clause-Patent
// The trace of a run as text: an indented tree of events per boot, then what each boot left behind.
#pragma once

#include <string>

namespace sim {

struct RunResult;
struct BootResult;

/// The whole run: each boot's event tree and summary, then whether the configuration converged.
/// Hardware reads (MMIO, PCI, CPUID, MSR) appear only when Verbose; timer reads always, as waits.
/// Without Trees, the summaries and the verdict alone.
std::string RunText (const RunResult &Run, bool Verbose = false, bool Trees = true);

/// One boot's event tree.
std::string BootTreeText (const BootResult &Boot, bool Verbose = false);
/// One boot's summary: how it ended, PMC commands, CoreThreadControl, PCDs, clocks, domains, service commands.
std::string BootSummaryText (const BootResult &Boot);

}  // namespace sim
