// SPDX-License-Identifier: BSD-2-Clause-Patent
// Core counts per SKU key: the constant core-count table and the query for the running processor's SKU.
#pragma once

#include "pi/base.h"

// One SKU: its key and how many performance and efficient cores it has. Eight bytes, no pointers, so
// the table needs no relocation and runs in place from flash.
struct CORE_COUNT_ENTRY {
  UINT32 SkuKey;
  UINT8  PerfCores;
  UINT8  EffCores;
  UINT16 Zero;
};
static_assert (sizeof (CORE_COUNT_ENTRY) == 8 && __builtin_offsetof (CORE_COUNT_ENTRY, PerfCores) == 4 &&
               __builtin_offsetof (CORE_COUNT_ENTRY, EffCores) == 5 &&
               __builtin_offsetof (CORE_COUNT_ENTRY, Zero) == 6);

// The rows in their defined order. Rows 33 to 63 (keys 0x30 to 0x63) belong to SKUs that the SKU-key
// tables never name; they stay so that the table remains the platform's table row for row.
// clang-format off
inline constexpr CORE_COUNT_ENTRY CORE_COUNT_TABLE[] = {
  //        Key  Perf Eff
  /*   0 */ { 0x01,  8,  8, 0 },
  /*   1 */ { 0x03,  8,  8, 0 },
  /*   2 */ { 0x04,  8,  8, 0 },
  /*   3 */ { 0x05,  8,  8, 0 },
  /*   4 */ { 0x06,  8,  4, 0 },
  /*   5 */ { 0x08,  8,  4, 0 },
  /*   6 */ { 0x09,  8,  4, 0 },
  /*   7 */ { 0x0A,  6,  4, 0 },
  /*   8 */ { 0x0B,  6,  4, 0 },
  /*   9 */ { 0x0C,  6,  4, 0 },
  /*  10 */ { 0x0D,  6,  8, 0 },
  /*  11 */ { 0x0F,  8,  0, 0 },
  /*  12 */ { 0x10,  8,  0, 0 },
  /*  13 */ { 0x15,  6,  0, 0 },
  /*  14 */ { 0x16,  6,  0, 0 },
  /*  15 */ { 0x17,  2,  0, 0 },
  /*  16 */ { 0x18,  2,  0, 0 },
  /*  17 */ { 0x19,  2,  0, 0 },
  /*  18 */ { 0x1B,  4,  0, 0 },
  /*  19 */ { 0x1C,  4,  0, 0 },
  /*  20 */ { 0x12,  4,  0, 0 },
  /*  21 */ { 0x13,  4,  0, 0 },
  /*  22 */ { 0x1A,  4,  0, 0 },
  /*  23 */ { 0x1D,  8,  8, 0 },
  /*  24 */ { 0x1E,  8,  4, 0 },
  /*  25 */ { 0x1F,  4,  4, 0 },
  /*  26 */ { 0x20,  6,  0, 0 },
  /*  27 */ { 0x21,  6,  8, 0 },
  /*  28 */ { 0x22,  4,  0, 0 },
  /*  29 */ { 0x23,  8,  8, 0 },
  /*  30 */ { 0x24,  6,  8, 0 },
  /*  31 */ { 0x25,  4,  8, 0 },
  /*  32 */ { 0x26,  4,  4, 0 },
  /*  33 */ { 0x30,  2,  8, 0 },
  /*  34 */ { 0x3B,  2,  8, 0 },
  /*  35 */ { 0x31,  4,  8, 0 },
  /*  36 */ { 0x32,  6,  8, 0 },
  /*  37 */ { 0x35,  6,  8, 0 },
  /*  38 */ { 0x38,  4,  8, 0 },
  /*  39 */ { 0x39,  4,  4, 0 },
  /*  40 */ { 0x3A,  4,  4, 0 },
  /*  41 */ { 0x36,  1,  4, 0 },
  /*  42 */ { 0x3D,  1,  4, 0 },
  /*  43 */ { 0x37,  2,  4, 0 },
  /*  44 */ { 0x3C,  2,  4, 0 },
  /*  45 */ { 0x3E,  2,  4, 0 },
  /*  46 */ { 0x42,  6,  4, 0 },
  /*  47 */ { 0x3F,  1,  8, 0 },
  /*  48 */ { 0x41,  6,  4, 0 },
  /*  49 */ { 0x40,  6,  6, 0 },
  /*  50 */ { 0x50,  1,  8, 0 },
  /*  51 */ { 0x51,  1,  8, 0 },
  /*  52 */ { 0x53,  1,  4, 0 },
  /*  53 */ { 0x52,  1,  4, 0 },
  /*  54 */ { 0x54,  2,  4, 0 },
  /*  55 */ { 0x55,  2,  8, 0 },
  /*  56 */ { 0x56,  1,  8, 0 },
  /*  57 */ { 0x57,  2,  8, 0 },
  /*  58 */ { 0x59,  2,  4, 0 },
  /*  59 */ { 0x58,  1,  4, 0 },
  /*  60 */ { 0x60,  1,  4, 0 },
  /*  61 */ { 0x61,  2,  4, 0 },
  /*  62 */ { 0x62,  1,  8, 0 },
  /*  63 */ { 0x63,  2,  8, 0 },
  /*  64 */ { 0x80,  8, 16, 0 },
  /*  65 */ { 0x81,  8, 16, 0 },
  /*  66 */ { 0x82,  8, 16, 0 },
  /*  67 */ { 0x83,  8, 16, 0 },
  /*  68 */ { 0x84,  8, 16, 0 },
  /*  69 */ { 0x85,  8,  8, 0 },
  /*  70 */ { 0x86,  8,  8, 0 },
  /*  71 */ { 0x87,  8,  8, 0 },
  /*  72 */ { 0x88,  6,  8, 0 },
  /*  73 */ { 0x89,  6,  4, 0 },
  /*  74 */ { 0x8A,  6,  4, 0 },
  /*  75 */ { 0x8B,  8,  0, 0 },
  /*  76 */ { 0x8C,  8,  0, 0 },
  /*  77 */ { 0x8F,  6,  4, 0 },
  /*  78 */ { 0x99,  8, 12, 0 },
  /*  79 */ { 0x9A,  8, 12, 0 },
  /*  80 */ { 0x9B,  8, 12, 0 },
  /*  81 */ { 0x9C,  6,  8, 0 },
  /*  82 */ { 0x9D,  6,  8, 0 },
  /*  83 */ { 0xA0,  8, 16, 0 },
  /*  84 */ { 0xA2,  8, 12, 0 },
  /*  85 */ { 0xA4,  8,  8, 0 },
  /*  86 */ { 0xAA,  6,  8, 0 },
  /*  87 */ { 0xAB,  6,  4, 0 },
  /*  88 */ { 0xAC,  4,  4, 0 },
  /*  89 */ { 0xE0,  6,  8, 0 },
  /*  90 */ { 0xE1,  6,  8, 0 },
  /*  91 */ { 0xE2,  6,  4, 0 },
  /*  92 */ { 0xE3,  6,  4, 0 },
  /*  93 */ { 0xE4,  4,  0, 0 },
  /*  94 */ { 0xE7,  4,  0, 0 },
  /*  95 */ { 0xE5,  4,  0, 0 },
  /*  96 */ { 0xE6,  4,  0, 0 },
  /*  97 */ { 0xE8,  2,  0, 0 },
  /*  98 */ { 0xE9,  2,  0, 0 },
  /*  99 */ { 0xEA,  2,  0, 0 },
  /* 100 */ { 0xEB,  6,  0, 0 },
  /* 101 */ { 0xF0,  8,  8, 0 },
  /* 102 */ { 0xF1,  6,  8, 0 },
  /* 103 */ { 0xF2,  6,  4, 0 },
  /* 104 */ { 0xF3,  4,  8, 0 },
  /* 105 */ { 0xF4,  4,  4, 0 },
};
// clang-format on
inline constexpr UINT32 CORE_COUNT_ROWS = sizeof (CORE_COUNT_TABLE) / sizeof (CORE_COUNT_TABLE[0]);
static_assert (CORE_COUNT_ROWS == 106);

/// Returns TRUE when Key has a row of CORE_COUNT_TABLE, else FALSE.
constexpr BOOLEAN HasCoreCountRow (UINT32 Key) {
  for (const CORE_COUNT_ENTRY &Row : CORE_COUNT_TABLE) {
    if (Row.SkuKey == Key) return TRUE;
  }
  return FALSE;
}

/// Stores the core counts of SkuKey's row where the pointers are not NULL. EFI_SUCCESS, or EFI_NOT_FOUND (nothing
/// stored).
EFI_STATUS LookUpCoreCounts (UINT32 SkuKey, UINT8 *PerfCores, UINT8 *EffCores);
/// Stores the running SKU's core counts where the pointers are not NULL. EFI_SUCCESS, or EFI_UNSUPPORTED (nothing
/// stored).
EFI_STATUS GetSkuCoreCounts (UINT8 *PerfCores, UINT8 *EffCores);
