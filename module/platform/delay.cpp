// SPDX-License-Identifier: BSD-2-Clause-Patent
// Busy-wait delays on the ACPI power-management timer.
#include "module/platform/delay.h"

#include "module/platform/base_lib.h"
#include "module/platform/hw.h"

UINT32 MicrosecondsToTicks (UINT32 Microseconds) {
  const UINT64 Product = UINT64 (Microseconds) * ACPI_TIMER_FREQUENCY;
  return DivU64x32Low32 (Product, MICROSECONDS_PER_SECOND);
}

UINT32 DelayMicroseconds (UINT32 Microseconds) {
  DelayTimerTicks (MicrosecondsToTicks (Microseconds));
  return Microseconds;
}

void DelayTimerTicks (UINT32 Ticks) {
  // No single pass may span 2^23 ticks or more, or the bit-23 test would misjudge the 24-bit
  // counter's wrap: the remainder below 2^22 goes first, then whole passes of 2^22.
  UINT32 Chunks = Ticks / DELAY_PASS_TICKS;
  UINT32 Delta  = Ticks & (DELAY_PASS_TICKS - 1);
  for (UINT32 Pass = 0; Pass <= Chunks; ++Pass) {
    const UINT32 Target = (IoRead32 (ACPI_PM_TIMER_PORT) & ACPI_TIMER_MASK) + Delta;
    Delta               = DELAY_PASS_TICKS;
    while (((Target - IoRead32 (ACPI_PM_TIMER_PORT)) & DELAY_DONE_BIT) == 0) {
      CpuPause ();
    }
  }
}
