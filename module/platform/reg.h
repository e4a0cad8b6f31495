// SPDX-License-Identifier: BSD-2-Clause-Patent
// Register vocabulary shared by every register block: typed offsets that carry width and access kind.
#pragma once

#include "module/platform/hw.h"

// Reading a write-only register or writing a read-only one does not compile. Every block the module
// reaches is below 64 KiB, so an offset is 16 bits: tables of registers stay small in flash.
// clang-format off
struct REG8_RW  { UINT16 Offset; };
struct REG16_RO { UINT16 Offset; };
struct REG32_RO { UINT16 Offset; };
struct REG32_WO { UINT16 Offset; };
struct REG32_RW { UINT16 Offset; };

inline UINT8  Read (UINT32 Base, REG8_RW R)            { return MmioRead8 (Base + R.Offset); }
inline UINT16 Read (UINT32 Base, REG16_RO R)           { return MmioRead16 (Base + R.Offset); }
inline UINT32 Read (UINT32 Base, REG32_RO R)           { return MmioRead32 (Base + R.Offset); }
inline UINT32 Read (UINT32 Base, REG32_RW R)           { return MmioRead32 (Base + R.Offset); }
inline void   Write (UINT32 Base, REG8_RW R, UINT8 V)   { MmioWrite8 (Base + R.Offset, V); }
inline void   Write (UINT32 Base, REG32_WO R, UINT32 V) { MmioWrite32 (Base + R.Offset, V); }
inline void   Write (UINT32 Base, REG32_RW R, UINT32 V) { MmioWrite32 (Base + R.Offset, V); }
// clang-format on

/// A bit field [Low + Width - 1 : Low] of a 32-bit word.
struct BITS32 {
  UINT8 Low;
  UINT8 Width;
};
constexpr UINT32 MaskOf (BITS32 F) { return (F.Width >= 32 ? 0xFFFFFFFFu : (1u << F.Width) - 1u) << F.Low; }
constexpr UINT32 GetBits (UINT32 W, BITS32 F) { return (W & MaskOf (F)) >> F.Low; }
/// W with field F replaced by the low bits of V.
constexpr UINT32 SetBits (UINT32 W, BITS32 F, UINT32 V) { return (W & ~MaskOf (F)) | ((V << F.Low) & MaskOf (F)); }

static_assert (MaskOf ({ 16, 4 }) == 0x000F0000u && MaskOf ({ 22, 6 }) == 0x0FC00000u &&
               MaskOf ({ 0, 32 }) == 0xFFFFFFFFu);
static_assert (GetBits (0x02060001u, { 16, 4 }) == 6 && SetBits (0xFFFFFFFFu, { 1, 4 }, 0x16) == 0xFFFFFFEDu);
