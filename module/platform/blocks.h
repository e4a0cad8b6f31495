// SPDX-License-Identifier: BSD-2-Clause-Patent
// The blocks other modules own that the module reads or patches: the tuning service's data blocks, the policy table.
#pragma once

#include "module/platform/reg.h"

// One namespace per block: where it is found, its size, and the bytes the module reads or writes, by
// offset from the block's start. Words are 32 bits unless a comment says otherwise, and need not be
// aligned. Every other byte belongs to the block's owner and goes back as it came.

// ---- The tuning service's data blocks: GetBlock hands one out by number, SetBlock takes it back ----

// Block 0: what the processor offers.
namespace tuning_block0 {
inline constexpr UINT32 NUMBER         = 0;
inline constexpr UINT32 SIZE           = 2784;
inline constexpr UINT32 MAX_PERF_CORES = 0x9D5;  // 8 bits: the performance cores the processor offers
inline constexpr UINT32 MAX_EFF_CORES  = 0x9D6;  // 8 bits: the efficient cores the processor offers
static_assert (MAX_EFF_CORES < SIZE);
}  // namespace tuning_block0

// Block 1: the settings the setting command judges.
namespace tuning_block1 {
inline constexpr UINT32 NUMBER = 1;
inline constexpr UINT32 SIZE   = 2204;
/// The setting the setting command judges before a stored clock-0 value may replace the service's
/// default; the late item list runs the command on it first.
inline constexpr UINT32 CLOCK_SETTING = 0x43C;
static_assert (CLOCK_SETTING + sizeof (UINT32) <= SIZE);
}  // namespace tuning_block1

// Block 4: the clock ratios the bring-up stores.
namespace tuning_block4 {
inline constexpr UINT32 NUMBER                = 4;
inline constexpr UINT32 SIZE                  = 2784;
inline constexpr UINT32 RATIO                 = 0x8B4;  // clock value / divisor
inline constexpr UINT32 SCALED_RATIO          = 0x8CC;  // the same, or from REFERENCE_* when clock 3 has no value
inline constexpr UINT32 SCALE                 = 0x8E0;  // RATIO_SCALE
inline constexpr UINT32 RATIO_X100            = 0x8E4;  // clock value * RATIO_SCALE / divisor
inline constexpr UINT32 REFERENCE_DENOMINATOR = 0x8F8;  // read only
inline constexpr UINT32 REFERENCE_NUMERATOR   = 0x8FC;  // read only
inline constexpr UINT32 RATIO_SCALE           = 100;    // the value SCALE holds
static_assert (REFERENCE_NUMERATOR + sizeof (UINT32) == 0x900 && 0x900 <= SIZE);
}  // namespace tuning_block4

// Block 5: the preset's words (module/control/preset.h lists them with their values).
namespace tuning_block5 {
inline constexpr UINT32 NUMBER = 5;
inline constexpr UINT32 SIZE   = 2204;
}  // namespace tuning_block5

// ---- The silicon policy behind POLICY_TABLE_PPI ---------------------------------------------------

// The table: a header of 0x24 bytes, then blocks one behind the other, each a header of 0x1C bytes and
// its data.
namespace policy_table {
inline constexpr UINT32 HEADER_SIZE       = 0x24;
inline constexpr UINT32 LENGTH            = 0x02;  // 16 bits: the whole table, header included
inline constexpr UINT32 BLOCK_COUNT       = 0x1E;  // 16 bits
inline constexpr UINT32 BLOCK_HEADER_SIZE = 0x1C;  // a block's data starts here
inline constexpr UINT32 BLOCK_LENGTH      = 0x02;  // 16 bits: the block, header included
inline constexpr UINT32 BLOCK_GUID        = 0x08;  // 16 bytes
static_assert (BLOCK_GUID + sizeof (EFI_GUID) <= BLOCK_HEADER_SIZE && BLOCK_COUNT + sizeof (UINT16) <= HEADER_SIZE);
}  // namespace policy_table

// The block named CORE_THREAD_BLOCK_GUID: CoreThreadControl, its first data word, and that word's fields.
namespace core_thread_block {
inline constexpr UINT32 CORE_THREAD_CONTROL = policy_table::BLOCK_HEADER_SIZE;
inline constexpr BITS32 SMT_ENABLE          = { 0, 1 };   // multithreading: 1 on, 0 off; the module only clears it
inline constexpr BITS32 PERF_CORES          = { 16, 4 };  // performance cores to keep active
inline constexpr BITS32 EFF_CORES           = { 22, 6 };  // efficient cores to keep active
}  // namespace core_thread_block
