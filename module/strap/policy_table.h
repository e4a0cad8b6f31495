// SPDX-License-Identifier: BSD-2-Clause-Patent
// The silicon policy's shared table: its header and block headers, and the search for a block by GUID.
#pragma once

#include "pi/base.h"

// A header of 0x24 bytes, then blocks one behind the other, each a header of 0x1C bytes and its data.
namespace policy_table {
inline constexpr UINT32 HEADER_SIZE       = 0x24;
inline constexpr UINT32 LENGTH            = 0x02;   // 16 bits: the whole table, header included
inline constexpr UINT32 BLOCK_COUNT       = 0x1E;   // 16 bits
inline constexpr UINT32 BLOCK_HEADER_SIZE = 0x1C;   // a block's data starts here
inline constexpr UINT32 BLOCK_LENGTH      = 0x02;   // 16 bits: the block, header included
inline constexpr UINT32 BLOCK_GUID        = 0x08;   // 16 bytes
static_assert (BLOCK_GUID + sizeof (EFI_GUID) <= BLOCK_HEADER_SIZE && BLOCK_COUNT + sizeof (UINT16) <= HEADER_SIZE);
}  // namespace policy_table

/// Finds the block with BlockGuid whose header and first data word lie within the table and within the
/// block's own length. EFI_SUCCESS (Block written) or EFI_NOT_FOUND.
EFI_STATUS FindPolicyBlock (const VOID *Table, const EFI_GUID *BlockGuid, VOID **Block);
