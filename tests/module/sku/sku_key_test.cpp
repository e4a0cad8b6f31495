// SPDX-License-Identifier: BSD-2-Clause-Patent
// SKU key: the rating arithmetic, the divisor from the power unit, exact matches, and every cell of the tables.
#include "module/sku/sku_key.h"

#include <string>

#include "module/sku/core_count_table.h"
#include "tests/module/sku/sku_reference.h"
#include "tests/support/machine_fixture.h"

namespace {

using reference::Hex;

class SkuKeyTest : public ptp_test::MachineTest {
 protected:
  /// Starts a machine with this processor, host bridge and power registers.
  void StartWith (UINT32 Signature, UINT16 DeviceId, UINT64 PowerUnit, UINT64 PackagePower, UINT8 Kind = 0) {
    Config.Cpu.Signature           = Signature;
    Config.HostBridge.DeviceId     = DeviceId;
    Config.Cpu.PowerUnit           = PowerUnit;
    Config.Cpu.PackagePower        = PackagePower;
    Config.HostBridge.PlatformKind = Kind;
    Start ();
  }
};

TEST (RatingInHundredths, FractionIsTruncatedAndTheSumKeptIn16Bits) {
  struct {
    UINT32      Raw;
    UINT8       Divisor;
    UINT16      Rating;
    const char *Why;
  } const Cases[] = {
    { 1000, 8, 12500, "125 W" },
    { 520, 8, 6500, "65 W" },
    { 437, 8, 5462, "54.625 W: 5400 + 62, the fraction truncated" },
    { 1201, 8, 15012, "150.125 W" },
    { 127, 128, 99, "fraction only, widest divisor" },
    { 0x7FFF, 1, 65436, "whole part wraps at 16 bits" },
  };
  for (const auto &C : Cases) EXPECT_EQ (C.Rating, RatingInHundredths (C.Raw, C.Divisor)) << C.Why;
}

struct KEY_CASE {
  const char *Why;
  UINT32      Signature;
  UINT16      DeviceId;
  UINT64      PowerUnit;     // MSR 0x606
  UINT64      PackagePower;  // MSR 0x614
  UINT8       Kind;
  UINT32      Key;
};
constexpr KEY_CASE KEY_CASES[] = {
  { "150 W with PU 3 is key 0x05", 0x90670, 0x4660, 3, 1200, 0, 0x05 },
  { "150.125 W matches no column: exact match only", 0x90670, 0x4660, 3, 1201, 0, 0 },
  { "80 W on 0xA701", 0xB0670, 0xA701, 0, 80, 0, 0x8B },
  { "65 W is a dash on 0xA701", 0xB0670, 0xA701, 0, 65, 0, 0 },
  { "class-1 device ID without a row", 0x90670, 0x4644, 0, 65, 0, 0 },
  { "stepping does not change the key", 0x90675, 0x4660, 3, 1200, 0, 0x05 },
  { "PU 0 divides by 1", 0x90670, 0x4660, 0, 35, 0, 0x01 },
  { "PU 7 divides by 128", 0x90670, 0x4660, 7, 35 * 128, 0, 0x01 },
  { "PU 8 on kind 4 divides by 1", 0x90670, 0x4660, 8, 35, 4, 0x01 },
  { "PU 15 on kind 4 divides by 1", 0x90670, 0x4660, 15, 35, 4, 0x01 },
  { "PU 8 on kind 0 has no divisor and no key", 0x90670, 0x4660, 8, 35, 0, 0 },
  { "PU 8 on kind 5 has no divisor and no key", 0x90670, 0x4660, 8, 35, 5, 0 },
  { "PU 15 on kind 0xFF has no divisor and no key", 0x90670, 0x4660, 15, 0, 0xFF, 0 },
  { "only bits 0-3 of MSR 0x606 are the power unit", 0x90670, 0x4660, 0x000A0E03, 1200, 0, 0x05 },
  { "only bits 0-14 of MSR 0x614 are the rating", 0x90670, 0x4660, 3, 0xFFFFFFFFFFFF8000ull | 1200, 0, 0x05 },
  { "the rating wraps at 16 bits: 16534 W is 15000 hundredths", 0x90670, 0x4660, 0, 16534, 0, 0x05 },
};

TEST_F (SkuKeyTest, RatingIsMatchedExactlyAfterTheRightDivisor) {
  for (const KEY_CASE &C : KEY_CASES) {
    SCOPED_TRACE (C.Why);
    StartWith (C.Signature, C.DeviceId, C.PowerUnit, C.PackagePower, C.Kind);
    EXPECT_EQ (C.Key, GetSkuKey (GetProcessorClass ()));
  }
}

TEST_F (SkuKeyTest, ClassesOtherThanOneNeverGetAKey) {
  // The caller passes the class; a key for a class other than 1 would give another family's SKU counts.
  StartWith (0x90670, 0x4660, 3, 1200);
  EXPECT_EQ (0x05u, GetSkuKey (1));
  for (ProcessorClass Class : { 0, 2, 3, 4, 0xFF })
    EXPECT_EQ (0u, GetSkuKey (ProcessorClass (Class))) << "class " << int (Class);
}

TEST_F (SkuKeyTest, NoCellOfTheSkuTablesIsMisplacedOrLost) {
  // Each class-1 device ID of each signature under every column rating of any table, as whole watts
  // (PU 0) and as eighths of a watt (PU 3): dashes, missing rows and columns of another table give 0,
  // a key leads to its core-count row.
  UINT32 Keys = 0;
  for (const reference::SKU_TABLE &Table : reference::SKU_TABLES) {
    for (UINT32 Id = 0; Id <= 0xFFFF; ++Id) {
      if (reference::ClassOf (Table.Signature, UINT16 (Id)) != 1) continue;
      for (UINT16 Watts : reference::COLUMN_WATTS) {
        for (UINT64 PowerUnit : { 0, 3 }) {
          SCOPED_TRACE (std::to_string (Watts) + " W on " + Hex (Id) + " of " + Hex (Table.Signature) + ", PU " +
                        std::to_string (PowerUnit));
          StartWith (Table.Signature, UINT16 (Id), PowerUnit, UINT64 (Watts) << PowerUnit);
          const UINT32 Expected = reference::KeyOf (Table.Signature, UINT16 (Id), Watts);
          EXPECT_EQ (Expected, GetSkuKey (GetProcessorClass ()));
          if (Expected == 0) continue;
          ++Keys;
          const reference::CORE_COUNT_ROW *Row = reference::CoreCountsOf (Expected);
          ASSERT_NE (nullptr, Row);
          UINT8 Perf = 0xEE, Eff = 0xEE;
          EXPECT_EQ (EFI_SUCCESS, GetSkuCoreCounts (&Perf, &Eff));
          EXPECT_EQ (Row->Perf, Perf);
          EXPECT_EQ (Row->Eff, Eff);
        }
      }
    }
  }
  EXPECT_EQ (2u * (33 + 25 + 17), Keys);  // every cell was reached, under both power units
}

}  // namespace
