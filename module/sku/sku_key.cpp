// SPDX-License-Identifier: BSD-2-Clause-Patent
// SKU key of a class-1 processor from its signature, the host bridge's device ID and the rated package power.
#include "module/sku/sku_key.h"

#include "module/platform/base_lib.h"
#include "module/platform/hw.h"
#include "module/platform/pci.h"
#include "module/sku/core_count_table.h"

namespace {

// A cell without a key: no SKU of that device ID has that rating.
constexpr UINT8 NONE = 0;

// The SKUs of one signature: a row per host-bridge device ID, a column per rated package power (in
// hundredths of a watt), the key in the cell. Keys are below 0x100, so a cell is one byte.
template <UINT32 COLUMNS> struct SKU_KEY_ROW {
  UINT16 DeviceId;
  UINT8  Key[COLUMNS];
};
template <UINT32 COLUMNS, UINT32 ROWS> struct SKU_KEY_TABLE {
  UINT32               Signature;
  UINT16               Rating[COLUMNS];
  SKU_KEY_ROW<COLUMNS> Row[ROWS];
};
// The run-time lookup reads rows as bytes: the device ID first, the keys right behind it.
static_assert (__builtin_offsetof (SKU_KEY_ROW<9>, Key) == 2 && __builtin_offsetof (SKU_KEY_ROW<6>, Key) == 2);

// clang-format off
constexpr SKU_KEY_TABLE<9, 16> SKU_KEYS_90670 = {
  0x90670,
  //        35 W  46 W  55 W  58 W  60 W  63 W  65 W 125 W 150 W
  {         3500, 4600, 5500, 5800, 6000, 6300, 6500, 12500, 15000 },
  { { 0x4610, { 0x17, 0x18, NONE, NONE, NONE, NONE, 0x19, NONE, NONE } },
    { 0x4623, { NONE, NONE, 0x25, NONE, NONE, NONE, NONE, NONE, NONE } },
    { 0x462B, { NONE, NONE, 0x26, NONE, NONE, NONE, 0x1F, NONE, NONE } },
    { 0x4630, { 0x12, NONE, NONE, 0x1A, 0x1B, 0x1C, 0x13, NONE, NONE } },
    { 0x4633, { NONE, NONE, NONE, NONE, NONE, NONE, 0x22, NONE, NONE } },
    { 0x4637, { NONE, NONE, 0x23, NONE, NONE, NONE, NONE, NONE, NONE } },
    { 0x463B, { NONE, NONE, 0x24, NONE, NONE, NONE, 0x21, NONE, NONE } },
    { 0x4640, { 0x0D, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE } },
    { 0x4648, { 0x0A, NONE, NONE, NONE, NONE, NONE, 0x0B, 0x0C, NONE } },
    { 0x4650, { 0x15, NONE, NONE, NONE, NONE, NONE, 0x16, NONE, NONE } },
    { 0x4653, { NONE, NONE, NONE, NONE, NONE, NONE, 0x20, NONE, NONE } },
    { 0x4660, { 0x01, NONE, NONE, NONE, NONE, NONE, 0x03, 0x04, 0x05 } },
    { 0x4663, { NONE, NONE, NONE, NONE, NONE, NONE, 0x1D, NONE, NONE } },
    { 0x4668, { 0x06, NONE, NONE, NONE, NONE, NONE, 0x08, 0x09, NONE } },
    { 0x466B, { NONE, NONE, NONE, NONE, NONE, NONE, 0x1E, NONE, NONE } },
    { 0x4670, { 0x0F, NONE, NONE, NONE, NONE, NONE, 0x10, NONE, NONE } } },
};

constexpr SKU_KEY_TABLE<7, 12> SKU_KEYS_B0670 = {
  0xB0670,
  //        35 W  55 W  65 W  80 W  95 W 125 W 150 W
  {         3500, 5500, 6500, 8000, 9500, 12500, 15000 },
  { { 0xA700, { 0x80, NONE, 0x81, NONE, 0x82, 0x83, 0x84 } },
    { 0xA701, { NONE, NONE, NONE, 0x8B, 0x8C, NONE, NONE } },
    { 0xA702, { NONE, 0xA0, NONE, NONE, NONE, NONE, NONE } },
    { 0xA703, { 0x85, NONE, 0x86, NONE, NONE, 0x87, NONE } },
    { 0xA704, { 0x9C, NONE, 0x9D, NONE, NONE, 0x88, NONE } },
    { 0xA705, { 0x8F, NONE, 0x89, NONE, NONE, 0x8A, NONE } },
    { 0xA719, { NONE, 0xAB, NONE, NONE, NONE, NONE, NONE } },
    { 0xA71A, { NONE, 0xAC, NONE, NONE, NONE, NONE, NONE } },
    { 0xA728, { NONE, 0xA4, NONE, NONE, NONE, NONE, NONE } },
    { 0xA729, { NONE, 0xA2, NONE, NONE, NONE, NONE, NONE } },
    { 0xA72A, { NONE, 0xAA, NONE, NONE, NONE, NONE, NONE } },
    { 0xA740, { 0x99, NONE, 0x9A, NONE, NONE, 0x9B, NONE } } },
};

constexpr SKU_KEY_TABLE<6, 10> SKU_KEYS_B06F0 = {
  0xB06F0,
  //        35 W  46 W  55 W  58 W  60 W  65 W
  {         3500, 4600, 5500, 5800, 6000, 6500 },
  { { 0x4610, { 0xE8, 0xE9, NONE, NONE, NONE, 0xEA } },
    { 0x4623, { NONE, NONE, 0xF3, NONE, NONE, NONE } },
    { 0x462B, { NONE, NONE, 0xF4, NONE, NONE, NONE } },
    { 0x4630, { 0xE4, NONE, NONE, 0xE5, 0xE6, 0xE7 } },
    { 0x4637, { NONE, NONE, 0xF0, NONE, NONE, NONE } },
    { 0x463B, { NONE, NONE, 0xF1, NONE, NONE, NONE } },
    { 0x4640, { 0xE0, NONE, NONE, NONE, NONE, 0xE1 } },
    { 0x4647, { NONE, NONE, 0xF2, NONE, NONE, NONE } },
    { 0x4648, { 0xE2, NONE, NONE, NONE, NONE, 0xE3 } },
    { 0x4650, { NONE, NONE, NONE, NONE, NONE, 0xEB } } },
};
// clang-format on

/// Returns the key for DeviceId and an exactly equal Rating from a table's ratings and rows (Stride bytes
/// apart), or 0 when the table has none. One function for every table, so the image carries it once.
__attribute__ ((noinline)) UINT32 KeyInRows (const UINT16 *Ratings, UINT32 Columns, const UINT8 *Rows, UINT32 RowCount,
                                             UINT32 Stride, UINT16 DeviceId, UINT16 Rating) {
  for (UINT32 R = 0; R < RowCount; ++R, Rows += Stride) {
    if (ReadUnaligned16 (Rows) != DeviceId) continue;
    for (UINT32 C = 0; C < Columns; ++C) {
      if (Ratings[C] == Rating) return Rows[__builtin_offsetof (SKU_KEY_ROW<1>, Key) + C];
    }
    return 0;
  }
  return 0;
}

template <UINT32 COLUMNS, UINT32 ROWS>
UINT32 KeyIn (const SKU_KEY_TABLE<COLUMNS, ROWS> &Table, UINT16 DeviceId, UINT16 Rating) {
  return KeyInRows (Table.Rating, COLUMNS, reinterpret_cast<const UINT8 *> (Table.Row), ROWS, sizeof (Table.Row[0]),
                    DeviceId, Rating);
}

/// The same lookup at compile time, for the checks below.
template <UINT32 COLUMNS, UINT32 ROWS>
constexpr UINT32 KeyInTable (const SKU_KEY_TABLE<COLUMNS, ROWS> &Table, UINT16 DeviceId, UINT16 Rating) {
  for (const auto &Row : Table.Row) {
    if (Row.DeviceId != DeviceId) continue;
    for (UINT32 C = 0; C < COLUMNS; ++C) {
      if (Table.Rating[C] == Rating) return Row.Key[C];
    }
    return 0;
  }
  return 0;
}

// Checks on the SKU-key tables, made once by the compiler.

template <UINT32 COLUMNS, UINT32 ROWS> constexpr UINT32 KeysIn (const SKU_KEY_TABLE<COLUMNS, ROWS> &Table) {
  UINT32 Keys = 0;
  for (const auto &Row : Table.Row) {
    for (UINT8 Key : Row.Key) Keys += Key != NONE ? 1 : 0;
  }
  return Keys;
}

template <UINT32 COLUMNS, UINT32 ROWS> constexpr UINT32 TimesIn (const SKU_KEY_TABLE<COLUMNS, ROWS> &Table, UINT8 Key) {
  UINT32 Times = 0;
  for (const auto &Row : Table.Row) {
    for (UINT8 Cell : Row.Key) Times += Cell == Key ? 1 : 0;
  }
  return Times;
}

// Every row is written (no device ID 0 left over from a short initialiser), device IDs and ratings are
// unique, ratings ascend as the column heads do, every device ID is one that classifies as class 1
// under the signature (any other would never be looked up), and every key is unique over the three
// tables and has a core-count row.
template <UINT32 COLUMNS, UINT32 ROWS> constexpr bool TableSound (const SKU_KEY_TABLE<COLUMNS, ROWS> &Table) {
  for (UINT32 C = 1; C < COLUMNS; ++C) {
    if (Table.Rating[C - 1] >= Table.Rating[C]) return false;
  }
  for (UINT32 R = 0; R < ROWS; ++R) {
    const UINT16 DeviceId = Table.Row[R].DeviceId;
    if (DeviceId == 0 || ClassifyProcessor (Table.Signature, DeviceId) != PROCESSOR_CLASS_KEYED) return false;
    for (UINT32 Other = R + 1; Other < ROWS; ++Other) {
      if (Table.Row[Other].DeviceId == DeviceId) return false;
    }
    for (UINT8 Key : Table.Row[R].Key) {
      if (Key == NONE) continue;
      const UINT32 Times =
          TimesIn (SKU_KEYS_90670, Key) + TimesIn (SKU_KEYS_B0670, Key) + TimesIn (SKU_KEYS_B06F0, Key);
      if (Times != 1 || HasCoreCountRow (Key) != TRUE) return false;
    }
  }
  return true;
}

}  // namespace

static_assert (KeysIn (SKU_KEYS_90670) == 33 && TableSound (SKU_KEYS_90670));
static_assert (KeysIn (SKU_KEYS_B0670) == 25 && TableSound (SKU_KEYS_B0670));
static_assert (KeysIn (SKU_KEYS_B06F0) == 17 && TableSound (SKU_KEYS_B06F0));
static_assert (KeyInTable (SKU_KEYS_90670, 0x4660, 15000) == 0x05 && KeyInTable (SKU_KEYS_90670, 0x4660, 15012) == 0);
static_assert (KeyInTable (SKU_KEYS_B0670, 0xA701, 8000) == 0x8B && KeyInTable (SKU_KEYS_B0670, 0xA701, 6500) == 0);
static_assert (KeyInTable (SKU_KEYS_B06F0, 0x4630, 3500) == 0xE4 && KeyInTable (SKU_KEYS_B06F0, 0x4630, 5800) == 0xE5 &&
               KeyInTable (SKU_KEYS_B06F0, 0x4630, 6000) == 0xE6 && KeyInTable (SKU_KEYS_B06F0, 0x4630, 6500) == 0xE7);
static_assert (KeyInTable (SKU_KEYS_90670, 0x4644, 6500) == 0);

BOOLEAN GetSkuRating (UINT16 *Rating) {
  const UINT32 Raw      = GetBits (UINT32 (ReadMsr64 (MSR_PACKAGE_POWER_SKU)), PACKAGE_RATED_POWER);
  const UINT32 Exponent = GetBits (UINT32 (ReadMsr64 (MSR_POWER_UNIT)), POWER_UNIT_EXPONENT);

  // The divisor is 2^PU kept in 8 bits, so an exponent of 8 or more leaves it 0. Platforms of kind 4 then
  // read the rating in whole watts; on any other platform such a power unit gives no rating to match,
  // so the SKU has no key and nothing is divided by 0.
  UINT8 Divisor = Exponent == 0 ? 1 : UINT8 (ShiftTwoLeft64 (Exponent - 1));
  if (Divisor == 0 && IsPlatformKind4 () == TRUE) Divisor = 1;
  if (Divisor == 0) return FALSE;
  *Rating = RatingInHundredths (Raw, Divisor);
  return TRUE;
}

UINT32 GetSkuKey (ProcessorClass Class) {
  const UINT16 DeviceId  = PciCfgRead16 (HOST_BRIDGE_DEVICE_ID);
  const UINT32 Signature = GetProcessorSignature ();
  UINT16       Rating    = 0;
  if (GetSkuRating (&Rating) != TRUE) return 0;

  // Only class 1 processors have SKU keys.
  if (Class != PROCESSOR_CLASS_KEYED) return 0;
  if (Signature == SKU_KEYS_90670.Signature) return KeyIn (SKU_KEYS_90670, DeviceId, Rating);
  if (Signature == SKU_KEYS_B0670.Signature) return KeyIn (SKU_KEYS_B0670, DeviceId, Rating);
  if (Signature == SKU_KEYS_B06F0.Signature) return KeyIn (SKU_KEYS_B06F0, DeviceId, Rating);
  return 0;
}
