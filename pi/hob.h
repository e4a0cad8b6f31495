// SPDX-License-Identifier: BSD-2-Clause-Patent
// HOB headers: the generic header, GUID-extension HOBs, the hand-off (PHIT) HOB, HOB types.
#pragma once

#include "pi/base.h"

// Defines the binary layout of the HOB list, the chain of records that PEI code builds up and
// later boot phases read. The records lie back to back: a reader takes the generic header, picks
// the full layout from HobType, then adds HobLength to reach the next record. The walk starts at
// the hand-off table and stops at EFI_HOB_TYPE_END_OF_HOB_LIST.
inline constexpr UINT16 EFI_HOB_TYPE_HANDOFF             = 0x0001;
inline constexpr UINT16 EFI_HOB_TYPE_MEMORY_ALLOCATION   = 0x0002;
inline constexpr UINT16 EFI_HOB_TYPE_RESOURCE_DESCRIPTOR = 0x0003;
inline constexpr UINT16 EFI_HOB_TYPE_GUID_EXTENSION      = 0x0004;
inline constexpr UINT16 EFI_HOB_TYPE_FV                  = 0x0005;
inline constexpr UINT16 EFI_HOB_TYPE_CPU                 = 0x0006;
inline constexpr UINT16 EFI_HOB_TYPE_MEMORY_POOL         = 0x0007;
inline constexpr UINT16 EFI_HOB_TYPE_FV2                 = 0x0009;
inline constexpr UINT16 EFI_HOB_TYPE_LOAD_PEIM_UNUSED    = 0x000A;
inline constexpr UINT16 EFI_HOB_TYPE_UEFI_CAPSULE        = 0x000B;
inline constexpr UINT16 EFI_HOB_TYPE_FV3                 = 0x000C;
// Marks a record to be ignored; its HobLength must stay valid, because a walk still steps over it.
inline constexpr UINT16 EFI_HOB_TYPE_UNUSED              = 0xFFFE;
inline constexpr UINT16 EFI_HOB_TYPE_END_OF_HOB_LIST     = 0xFFFF;

inline constexpr UINT32 EFI_HOB_HANDOFF_TABLE_VERSION = 0x0009;

/// Header every HOB starts with; HobLength covers the whole HOB.
struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  // HOBs are padded to multiples of 8 bytes, so the largest value this field can carry is 0xFFF8.
  UINT16 HobLength;
  UINT32 Reserved;
};
static_assert (sizeof (EFI_HOB_GENERIC_HEADER) == 8);

/// GUID-extension HOB; its data follows at offset 0x18.
struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID               Name;
};
static_assert (sizeof (EFI_HOB_GUID_TYPE) == 0x18 && __builtin_offsetof (EFI_HOB_GUID_TYPE, Name) == 8);

/// Hand-off information table, the first HOB of the list.
struct EFI_HOB_HANDOFF_INFO_TABLE {
  EFI_HOB_GENERIC_HEADER       Header;
  UINT32                       Version;
  EFI_BOOT_MODE                BootMode;
  // Offset 16 follows from 8 + 4 + 4 bytes before it; ALIGN64 also raises the alignment of the
  // whole struct to 8.
  ALIGN64 EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  ALIGN64 EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  ALIGN64 EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  ALIGN64 EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  ALIGN64 EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
};
static_assert (sizeof (EFI_HOB_HANDOFF_INFO_TABLE) == 56 &&
               __builtin_offsetof (EFI_HOB_HANDOFF_INFO_TABLE, BootMode) == 12 &&
               __builtin_offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiMemoryTop) == 16 &&
               __builtin_offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList) == 48);
