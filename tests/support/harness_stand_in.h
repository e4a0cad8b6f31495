// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real-core harness's record on the host: its shared memory mapped where the harness finds it, and
// stand-ins for the end of a boot and the byte helpers, so that harness code runs in a host test.
#pragma once

#include <string>
#include <vector>

#include "realcore/harness.h"

namespace harness_stand_in {

/// Thrown where the harness would end the boot (its record says how).
struct BootEnded {};

/// The shared memory, mapped once at its address, set to Shared (as the host packs it), with boot 0
/// started: its record.
realcore::BOOT &StartBoot (const std::vector<UINT8> &Shared);

/// Why the harness's tuning service ended boot B: "no request", "wrong context", "violation" or
/// "unoffered slot", then the operation (or sub-interface) the record names.
std::string FaultText (const realcore::BOOT &B);

}  // namespace harness_stand_in
