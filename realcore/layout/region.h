// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real-core harness's shared memory: where the PMC and mailbox windows, the scenario, the run and
// each boot's record lie in it.
//
// QEMU's ivshmem device maps one host file at SHARED_BASE. The harness PEIMs read the scenario the host
// packed there (realcore/layout/scenario.h) and write what each boot did (boot_record.h, its log in
// log.h); the host reads it back after each boot. The file outlives a reset, so a boot finds the records
// of the boots before it. The same headers build the freestanding harness (IA32 PE) and the host tools
// (i686): every field is a fixed-width integer, and every record's size and every field's offset are
// asserted beside it, so that both compilers lay it out alike.
#pragma once

#include "pi/base.h"

namespace realcore {

// ---- The shared region ---------------------------------------------------------------------------

inline constexpr UINT32 SHARED_BASE     = 0xFE000000u;  // also the module's PMC window
inline constexpr UINT32 SHARED_SIZE     = 0x400000u;    // a power of two, as ivshmem's BAR wants
inline constexpr UINT32 PMC_WINDOW_SIZE = 0x2000u;
inline constexpr UINT32 RUN_OFFSET      = 0x20000u;
inline constexpr UINT32 SCENARIO_OFFSET = 0x21000u;
inline constexpr UINT32 BOOT_OFFSET     = 0x100000u;
inline constexpr UINT32 BOOT_SIZE       = 0x40000u;
inline constexpr UINT32 MAX_BOOTS       = 12;
static_assert (BOOT_OFFSET + MAX_BOOTS * BOOT_SIZE == SHARED_SIZE);

inline constexpr UINT32 MAGIC   = 0x45524F43u;  // "CORE"
inline constexpr UINT32 VERSION = 2;

inline constexpr UINT32 RunAddress () { return SHARED_BASE + RUN_OFFSET; }
inline constexpr UINT32 ScenarioAddress () { return SHARED_BASE + SCENARIO_OFFSET; }
inline constexpr UINT32 BootAddress (UINT32 Index) { return SHARED_BASE + BOOT_OFFSET + Index * BOOT_SIZE; }

}  // namespace realcore
