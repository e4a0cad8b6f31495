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

// Fields of "Setup" this module reads, single bytes.
namespace setup {
inline constexpr UINT32 SIZE               = 0x11BE;
inline constexpr UINT32 MODE_SELECTOR_A    = 0xCA8;
inline constexpr UINT32 MODE_SELECTOR_B    = 0xCA9;
inline constexpr UINT32 ACTIVE_PERF_CORES  = 0xD1A;   // 0: all
inline constexpr UINT32 ACTIVE_EFF_CORES   = 0xD1B;   // 0xFF: all, 0: none
inline constexpr UINT32 EFF_CORE_STATE     = 0xD25;   // one byte per efficient core: 1 off, 2 on
inline constexpr UINT32 THREADING_SELECT   = 0xD36;   // 1: multithreading off
inline constexpr UINT32 EFF_CORE_STATES    = 255;     // as many as a byte-wide core count can name
inline constexpr UINT8  EFF_CORE_OFF       = 1;
inline constexpr UINT8  EFF_CORE_ON        = 2;
inline constexpr UINT8  ALL_EFF_CORES      = 0xFF;
inline constexpr UINT8  THREADING_OFF      = 1;
static_assert (EFF_CORE_STATE + EFF_CORE_STATES <= SIZE);
}  // namespace setup

inline constexpr UINT32 CPU_SETUP_SIZE = 0x3C1;

// Offsets in tuning data block 0 of the cores the processor offers.
inline constexpr UINT32 BLOCK0_MAX_PERF_CORES = 0x9D5;
inline constexpr UINT32 BLOCK0_MAX_EFF_CORES  = 0x9D6;

/// Finds the block with BlockGuid whose header and first data word lie within the table.
/// EFI_SUCCESS (Block written) or EFI_NOT_FOUND.
EFI_STATUS FindPolicyBlock (const VOID *Table, const EFI_GUID *BlockGuid, VOID **Block);
/// Writes the core and thread choices into CoreThreadControl and programs the straps from it.
void ApplyCoreThreadPolicy (PEI_SERVICES_POINTER PeiServices);
