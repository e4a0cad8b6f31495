// SPDX-License-Identifier: BSD-2-Clause-Patent
// Busy-wait delays on the ACPI power-management timer.
#pragma once

#include "pi/base.h"

inline constexpr UINT16 ACPI_PM_TIMER_PORT      = 0x1808;
inline constexpr UINT32 ACPI_TIMER_FREQUENCY    = 3579545;  // ticks per second
inline constexpr UINT32 MICROSECONDS_PER_SECOND = 1000000;
inline constexpr UINT32 ACPI_TIMER_MASK         = 0xFFFFFF;  // the counter is 24 bits wide and wraps
inline constexpr UINT32 DELAY_PASS_TICKS        = 0x400000;  // 2^22: the longest single pass
inline constexpr UINT32 DELAY_DONE_BIT          = 0x800000;  // bit 23 of (target - now): the target is passed
// Consecutive readings of one value after which the timer counts as stopped. A running timer moves on
// every 279 ns; no processor reads the port even once a nanosecond (each read crosses to the chipset and
// back, taking hundreds of nanoseconds), so a running timer repeats a value on a few hundred consecutive
// reads at the very most, however long the wait. 4,096 repeats come only from a timer that stands still,
// and end its wait after a few milliseconds of reads instead of never.
inline constexpr UINT32 DELAY_STALL_READS = 0x1000;

/// Waits at least Microseconds (as timer ticks, truncated) and returns Microseconds unchanged.
UINT32 DelayMicroseconds (UINT32 Microseconds);
/// Waits until the timer has passed Ticks ticks beyond its first reading, or until it has read the same
/// value DELAY_STALL_READS times in a row after that: a timer that stops ends the wait.
void DelayTimerTicks (UINT32 Ticks);
/// The tick count DelayMicroseconds waits for: the low 32 bits of Microseconds * 3,579,545 / 1,000,000.
UINT32 MicrosecondsToTicks (UINT32 Microseconds);
