// SPDX-License-Identifier: BSD-2-Clause-Patent
// Core-count table: its rows in order, the lookup by key, and the SKU query with its kind-4 fallback.
#include "module/sku/core_count_table.h"

#include "tests/module/sku/sku_reference.h"
#include "tests/support/machine_fixture.h"

namespace {

using reference::Hex;

TEST (CoreCountTable, RowsAreThePlatformsRowsInTheirOrder) {
  // The sizes must agree before anything else is compared, because the loop uses the reference's
  // row numbers as indices into the module's table.
  ASSERT_EQ (std::size (reference::CORE_COUNTS), CORE_COUNT_ROWS);
  for (const reference::CORE_COUNT_ROW &Row : reference::CORE_COUNTS) {
    SCOPED_TRACE ("row " + std::to_string (Row.Row));
    // Indexing by row number instead of searching by key checks the position too, so two swapped
    // rows fail even though every key could still be found.
    const CORE_COUNT_ENTRY &Entry = CORE_COUNT_TABLE[Row.Row];
    EXPECT_EQ (Row.Key, Entry.SkuKey);
    EXPECT_EQ (Row.Perf, Entry.PerfCores);
    EXPECT_EQ (Row.Eff, Entry.EffCores);
    EXPECT_EQ (0, Entry.Zero);
  }
}

TEST (LookUpCoreCounts, EveryRowIsFoundByItsKey) {
  // Rows 33 to 63 (0x36 among them) are never named by a SKU key; they are reached only this way.
  for (const reference::CORE_COUNT_ROW &Row : reference::CORE_COUNTS) {
    // A lookup that reports success without writing an output leaves 0xEE behind and fails the
    // comparison.
    UINT8 Perf = 0xEE, Eff = 0xEE;
    EXPECT_EQ (EFI_SUCCESS, LookUpCoreCounts (Row.Key, &Perf, &Eff)) << Hex (Row.Key);
    EXPECT_EQ (Row.Perf, Perf) << Hex (Row.Key);
    EXPECT_EQ (Row.Eff, Eff) << Hex (Row.Key);
  }
}

TEST (LookUpCoreCounts, KeysAreComparedInAll32Bits) {
  struct {
    UINT32      Key;
    const char *Why;
  } const Cases[] = {
    { 0, "no key" },
    { 0x02, "between rows" },
    { 0xFF, "above every row" },
    { 0x105, "low byte is key 0x05" },
    { 0x100000F4, "low byte is the last row's key" },
  };
  for (const auto &C : Cases) {
    UINT8 Perf = 0xA5, Eff = 0x5A;
    EXPECT_EQ (EFI_NOT_FOUND, LookUpCoreCounts (C.Key, &Perf, &Eff)) << C.Why;
    EXPECT_EQ (0xA5, Perf) << C.Why;
    EXPECT_EQ (0x5A, Eff) << C.Why;
  }
}

class SkuCoreCountsTest : public ptp_test::MachineTest {
 protected:
  // All inputs of the SKU query are set before Start, so each case runs on a machine of its own.
  // The rating in watts is PackagePower divided by two to the power of PowerUnit: 1200 with unit 3
  // is 1200 / 8 = 150 W.
  void StartWith (UINT32 Signature, UINT16 DeviceId, UINT64 PowerUnit, UINT64 PackagePower, UINT8 Kind) {
    Config.Cpu.Signature           = Signature;
    Config.HostBridge.DeviceId     = DeviceId;
    Config.Cpu.PowerUnit           = PowerUnit;
    Config.Cpu.PackagePower        = PackagePower;
    Config.HostBridge.PlatformKind = Kind;
    Start ();
  }
};

struct COUNTS_CASE {
  const char *Why;
  UINT32      Signature;
  UINT16      DeviceId;
  UINT64      PowerUnit;
  UINT64      PackagePower;
  UINT8       Kind;
  EFI_STATUS  Status;
  UINT8       Perf, Eff;  // after presets of 0xA5 and 0x5A
};
// With unit 3, 280 is 35 W and has a column, while 1201 is 150.125 W and has none. Unit 8 has a
// divisor only on kind 4, where it is 1, so 35 stays 35 W; on kind 0xFF the same registers give no
// key.
constexpr COUNTS_CASE COUNTS_CASES[] = {
  { "key 0x05: 8 and 8", 0x90672, 0x4660, 3, 1200, 0, EFI_SUCCESS, 8, 8 },
  { "key 0x80: 8 and 16", 0xB0671, 0xA700, 3, 280, 0, EFI_SUCCESS, 8, 16 },
  { "key 0x8B: 8 and 0", 0xB0670, 0xA701, 0, 80, 0, EFI_SUCCESS, 8, 0 },
  { "key 0xE8: 2 and 0", 0xB06F0, 0x4610, 0, 35, 0, EFI_SUCCESS, 2, 0 },
  { "a SKU with a row keeps it on kind 4", 0x90670, 0x4660, 3, 1200, 4, EFI_SUCCESS, 8, 8 },
  { "unknown processor on kind 4: 1 and 1", 0x906C0, 0x4610, 3, 1200, 4, EFI_SUCCESS, 1, 1 },
  { "class-1 device ID without a row on kind 4: 1 and 1", 0x90670, 0x4644, 3, 520, 4, EFI_SUCCESS, 1, 1 },
  { "class 2 on kind 4: 1 and 1", 0x906A0, 0x4614, 3, 520, 4, EFI_SUCCESS, 1, 1 },
  { "rating off every column on kind 4: 1 and 1", 0x90670, 0x4660, 3, 1201, 4, EFI_SUCCESS, 1, 1 },
  { "unknown processor elsewhere: untouched", 0x906C0, 0x4610, 3, 1200, 0, EFI_UNSUPPORTED, 0xA5, 0x5A },
  { "rating off every column on kind 3: untouched", 0x90670, 0x4660, 3, 1201, 3, EFI_UNSUPPORTED, 0xA5, 0x5A },
  { "class 0 on kind 5: untouched", 0x906A0, 0x4601, 3, 520, 5, EFI_UNSUPPORTED, 0xA5, 0x5A },
  { "PU 8 on kind 0xFF: no key, untouched", 0x90670, 0x4660, 8, 35, 0xFF, EFI_UNSUPPORTED, 0xA5, 0x5A },
  { "PU 8 on kind 4: whole watts, key 0x01", 0x90670, 0x4660, 8, 35, 4, EFI_SUCCESS, 8, 8 },
};

TEST_F (SkuCoreCountsTest, FallbackOnlyWithoutARowAndOnlyOnKind4) {
  for (const COUNTS_CASE &C : COUNTS_CASES) {
    SCOPED_TRACE (C.Why);
    StartWith (C.Signature, C.DeviceId, C.PowerUnit, C.PackagePower, C.Kind);
    UINT8 Perf = 0xA5, Eff = 0x5A;
    // The row is tried first and the kind only matters when there is none: 150 W on kind 4 gives
    // the row's 8 and 8, while 150.125 W on the same kind gives 1 and 1.
    EXPECT_EQ (C.Status, GetSkuCoreCounts (&Perf, &Eff));
    EXPECT_EQ (C.Perf, Perf);
    EXPECT_EQ (C.Eff, Eff);
  }
}

TEST_F (SkuCoreCountsTest, NullOutputIsSkippedAndTheOtherStillWritten) {
  struct {
    const char *Why;
    UINT32      Signature;
    UINT8       Kind;
    UINT8       Perf, Eff;
  } const Cases[] = {
    { "row found (key 0x80)", 0xB0670, 0, 8, 16 },
    { "kind-4 fallback", 0x906C0, 4, 1, 1 },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    StartWith (C.Signature, 0xA700, 3, 280, C.Kind);
    UINT8 Perf = 0xA5, Eff = 0x5A;
    EXPECT_EQ (EFI_SUCCESS, GetSkuCoreCounts (nullptr, &Eff));
    EXPECT_EQ (C.Eff, Eff);
    EXPECT_EQ (EFI_SUCCESS, GetSkuCoreCounts (&Perf, nullptr));
    EXPECT_EQ (C.Perf, Perf);
    EXPECT_EQ (EFI_SUCCESS, GetSkuCoreCounts (nullptr, nullptr));
  }
}

}  // namespace
