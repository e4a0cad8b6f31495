// SPDX-License-Identifier: BSD-2-Clause-Patent
// CoreThreadControl, the first data word of the silicon policy's core/thread block, and its fields.
#pragma once

#include "module/platform/reg.h"
#include "module/strap/policy_table.h"

/// CoreThreadControl is the block's first data word.
inline constexpr UINT32 CORE_THREAD_CONTROL_OFFSET = policy_table::BLOCK_HEADER_SIZE;

namespace core_thread {
inline constexpr BITS32 SMT_ENABLE = { 0, 1 };    // multithreading: 1 on, 0 off; the module only clears it
inline constexpr BITS32 PERF_CORES = { 16, 4 };   // performance cores to keep active
inline constexpr BITS32 EFF_CORES  = { 22, 6 };   // efficient cores to keep active
}  // namespace core_thread
