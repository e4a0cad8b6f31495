// The user's core and thread choices from "Setup" written into the silicon policy's CoreThreadControl.
#pragma once

#include "pi/pei_services.h"

// The shared policy table: a header of 0x24 bytes, then blocks one behind the other.
namespace policy_table {
inline constexpr UINT32 HEADER_SIZE   = 0x24;
inline constexpr UINT32 LENGTH        = 0x02;   // 16 bits: the whole table, header included
inline constexpr UINT32 BLOCK_COUNT   = 0x1E;   // 16 bits
inline constexpr UINT32 BLOCK_LENGTH  = 0x02;   // 16 bits: the block, header included
inline constexpr UINT32 BLOCK_GUID    = 0x08;   // 16 bytes
}  // namespace policy_table

// Offsets in tuning data block 0 of the cores the processor offers.
inline constexpr UINT32 BLOCK0_MAX_PERF_CORES = 0x9D5;
inline constexpr UINT32 BLOCK0_MAX_EFF_CORES  = 0x9D6;

/// Finds the block with BlockGuid whose header and first data word lie within the table.
/// EFI_SUCCESS (Block written) or EFI_NOT_FOUND.
EFI_STATUS FindPolicyBlock (const VOID *Table, const EFI_GUID *BlockGuid, VOID **Block);
/// Writes the core and thread choices into CoreThreadControl and programs the straps from it. Kept out
/// of line, as the strap programming it calls is, so that the coordinator's frame and this one hold
/// little when "Setup" is read below them: that read is the deepest point of the module's stack.
NOINLINE void ApplyCoreThreadPolicy (PEI_SERVICES_POINTER PeiServices);
