// SPDX-License-Identifier: BSD-2-Clause-Patent
// The fuzzers' input format: a scenario as a stream of tagged records laid over the default platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/boot/scenario.h"

namespace ptp_fuzz {

/// The scenario a byte string describes. Every byte string decodes to one: a tag wraps around the
/// record kinds, a record cut short reads its missing bytes as 0, and values are brought into what the
/// platform can be (a host-bridge window that overlaps another device's range moves back to its default).
sim::Scenario DecodeScenario (const uint8_t *Data, size_t Size);

/// A byte string that decodes to a scenario booting as S does: every knob the decoder knows, explicitly.
/// Dispatch entries the decoder has no code for are left out.
std::vector<uint8_t> EncodeScenario (const sim::Scenario &S);

/// A malformed policy table as the simulator hands it out: as long as its header says, at least the header.
std::vector<uint8_t> TableAsPublished (std::vector<uint8_t> Raw);

}  // namespace ptp_fuzz
