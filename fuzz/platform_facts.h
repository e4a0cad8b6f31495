// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's facts that the fuzzers' input format and checks share, written down from the
// platform's description rather than taken from the module's constants: the checks derive what the
// module must do from the input alone.
#pragma once

#include "pi/base.h"
#include "sim/record/trace.h"

namespace ptp_fuzz {

/// A field of a word: Width bits from bit Low.
struct BIT_FIELD {
  UINT32           Low, Width;
  constexpr UINT32 Mask () const { return ((1u << Width) - 1u) << Low; }
  constexpr UINT32 Get (UINT32 Word) const { return (Word & Mask ()) >> Low; }
  constexpr UINT32 Set (UINT32 Word, UINT32 Value) const { return (Word & ~Mask ()) | ((Value << Low) & Mask ()); }
};

/// The bytes of "Setup" the module reads: the two mode selectors, the two core counts, multithreading,
/// and the state of each efficient core, one byte for every core there may be.
namespace setup {
inline constexpr UINT32 MODE_A = 0xCA8, MODE_B = 0xCA9, PERF_CORES = 0xD1A, EFF_CORES = 0xD1B, THREADING = 0xD36;
inline constexpr UINT32 EFF_CORE_STATE = 0xD25, EFF_CORE_STATES = 64;
}  // namespace setup

/// Word0 of the processor straps: the multithreading disable bit and the two core counts (both 0: the
/// SKU's full configuration). Word1 and Word2 hold nothing the module changes.
namespace strap_word0 {
inline constexpr BIT_FIELD SMT_DISABLE { 0, 1 }, PERF_CORES { 1, 4 }, EFF_CORES { 17, 6 };
}

/// CoreThreadControl, the first data word of the policy table's core/thread block: multithreading on,
/// and the two core counts to keep active.
namespace core_thread_control {
inline constexpr BIT_FIELD SMT_ENABLE { 0, 1 }, PERF_CORES { 16, 4 }, EFF_CORES { 22, 6 };
}

/// The two tuning-service commands the module sends, signature 0x5054 in the high half.
inline constexpr UINT32 TUNING_COMMAND_ONE = 0x50540001u, TUNING_COMMAND_FIVE = 0x50540005u;

/// The module reads the mailbox's run/busy bit this many times, before a command and after it, before
/// it gives the command up.
inline constexpr UINT32 MAILBOX_READY_POLLS = 1000;

/// The value of the request field Name of a service call, or all ones when its record has none.
inline UINT32 RequestField (const sim::ServiceEvent &E, const char *Name) {
  for (const sim::Field &F : E.Request)
    if (F.Name == Name) return F.Value;
  return 0xFFFFFFFFu;
}

}  // namespace ptp_fuzz
