// SPDX-License-Identifier: BSD-2-Clause-Patent
// SKU key of a class-1 processor from its signature, the host bridge's device ID and the rated package power.
#pragma once

#include "module/platform/reg.h"
#include "module/sku/processor_class.h"

// Power unit register: bits 0-3 hold the exponent PU; one power unit is 1/2^PU W.
inline constexpr UINT32 MSR_POWER_UNIT      = 0x606;
inline constexpr BITS32 POWER_UNIT_EXPONENT = { 0, 4 };
// Package power SKU register: bits 0-14 hold the rated package power (thermal design power) in power units.
inline constexpr UINT32 MSR_PACKAGE_POWER_SKU = 0x614;
inline constexpr BITS32 PACKAGE_RATED_POWER   = { 0, 15 };

/// Returns Raw power units of 1/Divisor W (Divisor not 0) in hundredths of a watt, truncated to 16 bits.
constexpr UINT16 RatingInHundredths (UINT32 Raw, UINT8 Divisor) {
  // Whole watts first and the fraction after, each truncated, all in 32 bits: the rating the SKU tables
  // are written in, with no 64-bit arithmetic.
  const UINT16 Whole = UINT16 ((Raw / Divisor) * 100u);
  return UINT16 (Whole + ((Raw % Divisor) * 100u) / Divisor);
}
static_assert (RatingInHundredths (1000, 8) == 12500 && RatingInHundredths (520, 8) == 6500 &&
               RatingInHundredths (437, 8) == 5462 && RatingInHundredths (1201, 8) == 15012);
static_assert (RatingInHundredths (0x7FFF, 1) == UINT16 (0x7FFFu * 100u) && RatingInHundredths (4480, 128) == 3500);

/// The running SKU's rated package power in hundredths of a watt, as its key is looked up by; FALSE when
/// the power unit gives no rating.
BOOLEAN GetSkuRating (UINT16 *Rating);

/// Returns the running SKU's key for Class: 0 (no key) unless class 1 with a listed device ID and exact rating.
UINT32 GetSkuKey (ProcessorClass Class);
