// SPDX-License-Identifier: BSD-2-Clause-Patent
// Expected values for the SKU tests, transcribed from the platform's tables apart from the module's own.
// The classification is written as ranges and sets, the SKU keys as (device ID, watts, key) cells, the
// core counts in the three-column layout of the platform's table.
#pragma once

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>

#include "pi/base.h"

namespace reference {

/// V in hexadecimal, for failure messages.
inline std::string Hex (UINT32 V) {
  char Text[16];
  snprintf (Text, sizeof (Text), "0x%X", V);
  return Text;
}

/// The class of a signature and device ID, written as the platform's classification table reads.
inline UINT8 ClassOf (UINT32 Signature, UINT16 Id) {
  const auto In = [Id] (std::initializer_list<UINT16> Ids) {
    return std::find (Ids.begin (), Ids.end (), Id) != Ids.end ();
  };
  switch (Signature) {
    case 0x90670:
      return In ({ 0x4610, 0x4623, 0x462B, 0x4630, 0x4633, 0x4637, 0x463B, 0x4640, 0x4644, 0x4648, 0x464C,
                   0x4650, 0x4653, 0x4660, 0x4663, 0x4664, 0x4668, 0x466B, 0x466C, 0x4670, 0x4673 })
                 ? 1
                 : 4;
    case 0x906A0:
      if (In ({ 0x4601, 0x4609, 0x4619, 0x4621, 0x4629, 0x4641, 0x4645, 0x4649, 0x4659, 0x4661 })) return 0;
      if (In ({ 0x4602, 0x460A, 0x4614, 0x4617, 0x461A, 0x461B, 0x461C, 0x4622 })) return 2;
      return 4;
    case 0xB0670:
      return ((Id >= 0xA700 && Id <= 0xA705) || (Id >= 0xA717 && Id <= 0xA71A) || (Id >= 0xA728 && Id <= 0xA72B) ||
              Id == 0xA740)
                 ? 1
                 : 4;
    case 0xB06E0: return In ({ 0x4614, 0x4617, 0x4618, 0x461B, 0x461C }) ? 2 : 4;
    case 0xB06F0:
      return In ({ 0x4610, 0x4623, 0x462B, 0x4630, 0x4637, 0x463B, 0x4640, 0x4647, 0x4648, 0x4650, 0x4660 }) ? 1 : 4;
    default: return 4;
  }
}

/// The signatures the classification lists, and one it does not.
inline constexpr UINT32 LISTED_SIGNATURES[] = { 0x90670, 0x906A0, 0xB0670, 0xB06E0, 0xB06F0 };
inline constexpr UINT32 UNLISTED_SIGNATURE  = 0x906C0;

/// One cell of a SKU-key table that holds a key: the device ID's row, the rating column in watts, the key.
struct SKU_CELL {
  UINT16 DeviceId;
  UINT16 Watts;
  UINT8  Key;
};

// Signature 0x90670: 16 device IDs, 33 keys, one line per device ID.
// clang-format off
inline constexpr SKU_CELL SKU_CELLS_90670[] = {
  { 0x4610,  35, 0x17 }, { 0x4610,  46, 0x18 }, { 0x4610,  65, 0x19 },
  { 0x4623,  55, 0x25 },
  { 0x462B,  55, 0x26 }, { 0x462B,  65, 0x1F },
  { 0x4630,  35, 0x12 }, { 0x4630,  58, 0x1A }, { 0x4630,  60, 0x1B }, { 0x4630,  63, 0x1C }, { 0x4630,  65, 0x13 },
  { 0x4633,  65, 0x22 },
  { 0x4637,  55, 0x23 },
  { 0x463B,  55, 0x24 }, { 0x463B,  65, 0x21 },
  { 0x4640,  35, 0x0D },
  { 0x4648,  35, 0x0A }, { 0x4648,  65, 0x0B }, { 0x4648, 125, 0x0C },
  { 0x4650,  35, 0x15 }, { 0x4650,  65, 0x16 },
  { 0x4653,  65, 0x20 },
  { 0x4660,  35, 0x01 }, { 0x4660,  65, 0x03 }, { 0x4660, 125, 0x04 }, { 0x4660, 150, 0x05 },
  { 0x4663,  65, 0x1D },
  { 0x4668,  35, 0x06 }, { 0x4668,  65, 0x08 }, { 0x4668, 125, 0x09 },
  { 0x466B,  65, 0x1E },
  { 0x4670,  35, 0x0F }, { 0x4670,  65, 0x10 },
};
// Signature 0xB0670: 12 device IDs, 25 keys, one line per device ID.
inline constexpr SKU_CELL SKU_CELLS_B0670[] = {
  { 0xA700,  35, 0x80 }, { 0xA700,  65, 0x81 }, { 0xA700,  95, 0x82 }, { 0xA700, 125, 0x83 }, { 0xA700, 150, 0x84 },
  { 0xA701,  80, 0x8B }, { 0xA701,  95, 0x8C },
  { 0xA702,  55, 0xA0 },
  { 0xA703,  35, 0x85 }, { 0xA703,  65, 0x86 }, { 0xA703, 125, 0x87 },
  { 0xA704,  35, 0x9C }, { 0xA704,  65, 0x9D }, { 0xA704, 125, 0x88 },
  { 0xA705,  35, 0x8F }, { 0xA705,  65, 0x89 }, { 0xA705, 125, 0x8A },
  { 0xA719,  55, 0xAB },
  { 0xA71A,  55, 0xAC },
  { 0xA728,  55, 0xA4 },
  { 0xA729,  55, 0xA2 },
  { 0xA72A,  55, 0xAA },
  { 0xA740,  35, 0x99 }, { 0xA740,  65, 0x9A }, { 0xA740, 125, 0x9B },
};
// Signature 0xB06F0: 10 device IDs, 17 keys, one line per device ID.
inline constexpr SKU_CELL SKU_CELLS_B06F0[] = {
  { 0x4610,  35, 0xE8 }, { 0x4610,  46, 0xE9 }, { 0x4610,  65, 0xEA },
  { 0x4623,  55, 0xF3 },
  { 0x462B,  55, 0xF4 },
  { 0x4630,  35, 0xE4 }, { 0x4630,  58, 0xE5 }, { 0x4630,  60, 0xE6 }, { 0x4630,  65, 0xE7 },
  { 0x4637,  55, 0xF0 },
  { 0x463B,  55, 0xF1 },
  { 0x4640,  35, 0xE0 }, { 0x4640,  65, 0xE1 },
  { 0x4647,  55, 0xF2 },
  { 0x4648,  35, 0xE2 }, { 0x4648,  65, 0xE3 },
  { 0x4650,  65, 0xEB },
};
// clang-format on

struct SKU_TABLE {
  UINT32                    Signature;
  std::span<const SKU_CELL> Cells;
};
inline constexpr SKU_TABLE SKU_TABLES[] = {
  { 0x90670, SKU_CELLS_90670 },
  { 0xB0670, SKU_CELLS_B0670 },
  { 0xB06F0, SKU_CELLS_B06F0 },
};

/// Every rating that heads a column of any SKU-key table, in watts.
inline constexpr UINT16 COLUMN_WATTS[] = { 35, 46, 55, 58, 60, 63, 65, 80, 95, 125, 150 };

/// The key of a cell, or 0 where the tables hold none.
inline UINT32 KeyOf (UINT32 Signature, UINT16 DeviceId, UINT32 Watts) {
  for (const SKU_TABLE &Table : SKU_TABLES) {
    if (Table.Signature != Signature) continue;
    for (const SKU_CELL &Cell : Table.Cells) {
      if (Cell.DeviceId == DeviceId && Cell.Watts == Watts) return Cell.Key;
    }
  }
  return 0;
}

/// One row of the core-count table.
struct CORE_COUNT_ROW {
  UINT32 Row;
  UINT32 Key;
  UINT8  Perf;
  UINT8  Eff;
};
// clang-format off
inline constexpr CORE_COUNT_ROW CORE_COUNTS[] = {
  // Row  Key  Perf Eff    Row  Key  Perf Eff    Row  Key  Perf Eff
  {   0, 0x01,  8,  8 }, {  36, 0x32,  6,  8 }, {  72, 0x88,  6,  8 },
  {   1, 0x03,  8,  8 }, {  37, 0x35,  6,  8 }, {  73, 0x89,  6,  4 },
  {   2, 0x04,  8,  8 }, {  38, 0x38,  4,  8 }, {  74, 0x8A,  6,  4 },
  {   3, 0x05,  8,  8 }, {  39, 0x39,  4,  4 }, {  75, 0x8B,  8,  0 },
  {   4, 0x06,  8,  4 }, {  40, 0x3A,  4,  4 }, {  76, 0x8C,  8,  0 },
  {   5, 0x08,  8,  4 }, {  41, 0x36,  1,  4 }, {  77, 0x8F,  6,  4 },
  {   6, 0x09,  8,  4 }, {  42, 0x3D,  1,  4 }, {  78, 0x99,  8, 12 },
  {   7, 0x0A,  6,  4 }, {  43, 0x37,  2,  4 }, {  79, 0x9A,  8, 12 },
  {   8, 0x0B,  6,  4 }, {  44, 0x3C,  2,  4 }, {  80, 0x9B,  8, 12 },
  {   9, 0x0C,  6,  4 }, {  45, 0x3E,  2,  4 }, {  81, 0x9C,  6,  8 },
  {  10, 0x0D,  6,  8 }, {  46, 0x42,  6,  4 }, {  82, 0x9D,  6,  8 },
  {  11, 0x0F,  8,  0 }, {  47, 0x3F,  1,  8 }, {  83, 0xA0,  8, 16 },
  {  12, 0x10,  8,  0 }, {  48, 0x41,  6,  4 }, {  84, 0xA2,  8, 12 },
  {  13, 0x15,  6,  0 }, {  49, 0x40,  6,  6 }, {  85, 0xA4,  8,  8 },
  {  14, 0x16,  6,  0 }, {  50, 0x50,  1,  8 }, {  86, 0xAA,  6,  8 },
  {  15, 0x17,  2,  0 }, {  51, 0x51,  1,  8 }, {  87, 0xAB,  6,  4 },
  {  16, 0x18,  2,  0 }, {  52, 0x53,  1,  4 }, {  88, 0xAC,  4,  4 },
  {  17, 0x19,  2,  0 }, {  53, 0x52,  1,  4 }, {  89, 0xE0,  6,  8 },
  {  18, 0x1B,  4,  0 }, {  54, 0x54,  2,  4 }, {  90, 0xE1,  6,  8 },
  {  19, 0x1C,  4,  0 }, {  55, 0x55,  2,  8 }, {  91, 0xE2,  6,  4 },
  {  20, 0x12,  4,  0 }, {  56, 0x56,  1,  8 }, {  92, 0xE3,  6,  4 },
  {  21, 0x13,  4,  0 }, {  57, 0x57,  2,  8 }, {  93, 0xE4,  4,  0 },
  {  22, 0x1A,  4,  0 }, {  58, 0x59,  2,  4 }, {  94, 0xE7,  4,  0 },
  {  23, 0x1D,  8,  8 }, {  59, 0x58,  1,  4 }, {  95, 0xE5,  4,  0 },
  {  24, 0x1E,  8,  4 }, {  60, 0x60,  1,  4 }, {  96, 0xE6,  4,  0 },
  {  25, 0x1F,  4,  4 }, {  61, 0x61,  2,  4 }, {  97, 0xE8,  2,  0 },
  {  26, 0x20,  6,  0 }, {  62, 0x62,  1,  8 }, {  98, 0xE9,  2,  0 },
  {  27, 0x21,  6,  8 }, {  63, 0x63,  2,  8 }, {  99, 0xEA,  2,  0 },
  {  28, 0x22,  4,  0 }, {  64, 0x80,  8, 16 }, { 100, 0xEB,  6,  0 },
  {  29, 0x23,  8,  8 }, {  65, 0x81,  8, 16 }, { 101, 0xF0,  8,  8 },
  {  30, 0x24,  6,  8 }, {  66, 0x82,  8, 16 }, { 102, 0xF1,  6,  8 },
  {  31, 0x25,  4,  8 }, {  67, 0x83,  8, 16 }, { 103, 0xF2,  6,  4 },
  {  32, 0x26,  4,  4 }, {  68, 0x84,  8, 16 }, { 104, 0xF3,  4,  8 },
  {  33, 0x30,  2,  8 }, {  69, 0x85,  8,  8 }, { 105, 0xF4,  4,  4 },
  {  34, 0x3B,  2,  8 }, {  70, 0x86,  8,  8 },
  {  35, 0x31,  4,  8 }, {  71, 0x87,  8,  8 },
};
// clang-format on

/// The row of Key, or nullptr.
inline const CORE_COUNT_ROW *CoreCountsOf (UINT32 Key) {
  for (const CORE_COUNT_ROW &Row : CORE_COUNTS) {
    if (Row.Key == Key) return &Row;
  }
  return nullptr;
}

}  // namespace reference
