// SPDX-License-Identifier: BSD-2-Clause-Patent
// Core counts per SKU key: the constant core-count table and the query for the running processor's SKU.
#include "module/sku/core_count_table.h"

#include "module/sku/processor_class.h"
#include "module/sku/sku_key.h"

namespace {

// Checks on the core-count table, made once by the compiler.

constexpr bool KeysUnique () {
  for (UINT32 I = 0; I < CORE_COUNT_ROWS; ++I) {
    for (UINT32 J = I + 1; J < CORE_COUNT_ROWS; ++J) {
      if (CORE_COUNT_TABLE[I].SkuKey == CORE_COUNT_TABLE[J].SkuKey) return false;
    }
  }
  return true;
}

constexpr bool ZeroFieldsZero () {
  for (const CORE_COUNT_ENTRY &Row : CORE_COUNT_TABLE) {
    if (Row.Zero != 0) return false;
  }
  return true;
}

void StoreCount (UINT8 *Count, UINT8 Value) {
  if (Count != nullptr) *Count = Value;
}

}  // namespace

// Unique keys make the first match the only match, so the order of the rows changes no result. Key 0
// means "no key" and must find no row, or a SKU without a key would take that row's counts.
static_assert (KeysUnique () && !HasCoreCountRow (0) && ZeroFieldsZero ());
static_assert (CORE_COUNT_TABLE[0].SkuKey == 0x01 && CORE_COUNT_TABLE[41].SkuKey == 0x36 &&
               CORE_COUNT_TABLE[105].SkuKey == 0xF4);

EFI_STATUS LookUpCoreCounts (UINT32 SkuKey, UINT8 *PerfCores, UINT8 *EffCores) {
  for (const CORE_COUNT_ENTRY &Row : CORE_COUNT_TABLE) {
    if (Row.SkuKey == SkuKey) {
      StoreCount (PerfCores, Row.PerfCores);
      StoreCount (EffCores, Row.EffCores);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS GetSkuCoreCounts (UINT8 *PerfCores, UINT8 *EffCores) {
  const ProcessorClass Class = GetProcessorClass ();
  if (LookUpCoreCounts (GetSkuKey (Class), PerfCores, EffCores) == EFI_SUCCESS) return EFI_SUCCESS;
  // On platforms of kind 4 a SKU without a row counts as one performance and one efficient core; on any
  // other platform the caller keeps the counts it preset. The answer is kept although it is not the
  // SKU's: strap programming takes a wish equal to the SKU's counts for every core, so on such a
  // platform a wish of exactly one performance and one efficient core is strapped as the full
  // configuration, every core on. The integration guide names this among the module's limits.
  if (IsPlatformKind4 () != TRUE) return EFI_UNSUPPORTED;
  StoreCount (PerfCores, 1);
  StoreCount (EffCores, 1);
  return EFI_SUCCESS;
}
