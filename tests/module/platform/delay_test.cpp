// SPDX-License-Identifier: BSD-2-Clause-Patent
// The timer-based delay: tick counts, passes of 2^22 ticks, and the counter's wrap.
#include "module/platform/delay.h"

#include "tests/support/machine_fixture.h"

namespace {

using ptp_test::MachineTest;

class DelayTest : public MachineTest {
 protected:
  /// The one wait the delay produced: ticks from its first reading to its last.
  UINT32 OnlyWaitTicks () {
    const auto Waits = T.All<sim::WaitEvent> ();
    EXPECT_EQ (1u, Waits.size ());
    return Waits.empty () ? 0 : Waits[0].Ticks;
  }
};

TEST_F (DelayTest, MicrosecondsBecomeTruncatedTicks) {
  struct {
    UINT32 Us, Ticks;
  } const Cases[] = {
    { 0, 0 },
    { 1, 3 },
    { 10, 35 },
    { 100, 357 },
    { 1000000, 3579545 },
    { 1199864031, 0xFFFFFFFC },  // the last count whose tick count fits in 32 bits
    { 1199864032, 0 },           // 2^32 ticks: only the low 32 bits of the quotient are kept
  };
  for (const auto &C : Cases) EXPECT_EQ (C.Ticks, MicrosecondsToTicks (C.Us)) << C.Us << " us";
}

TEST_F (DelayTest, OneAndTenMicrosecondsWaitThreeAndThirtyFiveTicks) {
  // A pass of d ticks ends at the first reading beyond its target: d + 1 ticks after the first reading.
  Start ();
  EXPECT_EQ (1u, DelayMicroseconds (1));
  EXPECT_EQ (3u + 1, OnlyWaitTicks ());
  T = {};
  EXPECT_EQ (10u, DelayMicroseconds (10));
  EXPECT_EQ (35u + 1, OnlyWaitTicks ());
}

TEST_F (DelayTest, ZeroTicksEndsOneTickAfterTheFirstReading) {
  Start ();
  DelayTimerTicks (0);
  EXPECT_EQ (1u, OnlyWaitTicks ());
}

TEST_F (DelayTest, WaitAcrossTheCounterWrapEndsOnTime) {
  Config.TimerStart = 0xFFFFF0;
  Start ();
  DelayTimerTicks (0x40);
  EXPECT_EQ (0x41u, OnlyWaitTicks ());
  EXPECT_EQ (0x31u, M->Timer ().Read () - 1);  // the last reading was 0xFFFFF0 + 0x41, wrapped
}

TEST_F (DelayTest, LongCountsAreServedAsRemainderThenPassesOf2To22) {
  // Each pass costs its length plus one tick, and each further pass starts one reading later.
  // A single pass of 2^23 ticks or more would end at once, since bit 23 of the difference is set.
  struct {
    UINT32 Ticks, Elapsed;
  } const Cases[] = {
    { 0x3FFFFF, 0x400000 },                          // one pass
    { 0x400000, (0 + 1) + 1 + (0x400000 + 1) },      // a pass of 0, then one of 2^22
    { 0x800005, (5 + 1) + 2 * (1 + 0x400000 + 1) },  // remainder 5, then two passes
    { 0xC00000, (0 + 1) + 3 * (1 + 0x400000 + 1) },
  };
  for (const auto &C : Cases) {
    T = {};
    Start ();
    DelayTimerTicks (C.Ticks);
    EXPECT_EQ (C.Elapsed, OnlyWaitTicks ()) << std::hex << C.Ticks;
  }
}

// A timer that stands still ends the wait once it has read one value DELAY_STALL_READS times in a row
// after its previous reading; the whole delay returns then, however many passes were left. Virtual
// time goes on one tick a reading, so the wait's ticks are the readings after the first.
TEST_F (DelayTest, AStoppedTimerEndsTheWaitAfterTheStallBound) {
  struct {
    const char *Why;
    UINT32      Start, StopAt, Ticks, Elapsed;
  } const Cases[] = {
    { "stopped from the first reading", 0x000100, 0x000100, 35, DELAY_STALL_READS },
    { "a port that reads all ones", 0xFFFFFF, 0xFFFFFF, 3, DELAY_STALL_READS },
    { "stopped from the start of a wait of many passes", 0x000100, 0x000100, 0xC00000, DELAY_STALL_READS },
    { "stopped five ticks into the wait", 0x000100, 0x000105, 35, 5 + DELAY_STALL_READS },
    { "stopped one tick before the end: the wait's last reading", 0x000100, 0x000100 + 35, 35, 35 + DELAY_STALL_READS },
    { "stopped past the end: the wait ends as it would", 0x000100, 0x000100 + 36, 35, 36 },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    Config.TimerStart  = C.Start;
    Config.TimerStopAt = C.StopAt;
    T                  = {};
    Start ();
    DelayTimerTicks (C.Ticks);
    EXPECT_EQ (C.Elapsed, OnlyWaitTicks ());
  }
}

}  // namespace
