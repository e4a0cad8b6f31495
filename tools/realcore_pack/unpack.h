// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real core's record read back as a run of ptsim's shape, and the harness's diagnostics of each boot.
#pragma once

#include <string>
#include <vector>

#include "sim/report/json.h"
#include "tools/realcore_pack/view.h"

namespace realcore_pack {

/// How boots that did not end in the harness ended, as the host saw them (index: 0-based).
struct HostEnd {
  UINT32      Boot;
  std::string What;
};

/// What the harness saw of one boot. What it did not see is null in the trace, never a value.
struct BootSeen {
  bool BootMode        = false;  // GetBootMode answered once the harness had set the mode
  bool MailboxCommands = false;  // the mailbox's breakpoints were set and its command list did not run full
  bool Hobs            = false;  // the harness ended the boot and walked the HOB list
  bool Messages        = false;  // its status-code handler was registered before the module ran
};

/// The keys of a boot's state that the real core never observes: the stack and the time the module
/// took are measured by the simulation's own instruments only.
inline constexpr const char *STATE_NEVER_OBSERVED[] = { "stack_high_water", "module_time_us", "module_time_worst_us" };

/// The real core's run, read from the shared memory after the last boot.
sim::RunResult Unpack (const RealCoreView &V, const std::vector<UINT8> &Shared, const std::vector<HostEnd> &Ends);

/// What the harness saw of each boot of the run Unpack reads.
std::vector<BootSeen> SeenIn (const std::vector<UINT8> &Shared);

/// The real core's run as ptsim's JSON trace, with null wherever the harness did not observe: the keys
/// above, what Seen says was not seen, and the simulation's own verdict and warnings.
sim::Json TraceJson (const sim::RunResult &Real, const std::vector<BootSeen> &Seen);

/// Per boot, what the harness found wrong with its own setup, where things were, what it saw.
sim::Json Diagnostics (const RealCoreView &V, const std::vector<UINT8> &Shared);

}  // namespace realcore_pack
