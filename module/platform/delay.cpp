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
  // A timer that does not count would hold the wait for ever: before the chipset decodes the port it
  // reads all ones, and a timer that has stopped reads one value. The wait then ends as if it had run.
  UINT32 Repeats = 0;
  for (UINT32 Pass = 0; Pass <= Chunks; ++Pass) {
    UINT32       Now    = IoRead32 (ACPI_PM_TIMER_PORT);
    const UINT32 Target = (Now & ACPI_TIMER_MASK) + Delta;
    Delta               = DELAY_PASS_TICKS;
    for (;;) {
      const UINT32 Previous = Now;
      Now                   = IoRead32 (ACPI_PM_TIMER_PORT);
      if (((Target - Now) & DELAY_DONE_BIT) != 0) break;
      Repeats = Now == Previous ? Repeats + 1 : 0;
      if (Repeats == DELAY_STALL_READS) return;
      CpuPause ();
    }
  }
}
