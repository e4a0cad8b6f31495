// SPDX-License-Identifier: BSD-2-Clause-Patent
// A boot's figures: the module's time in virtual microseconds, and its bound.
#include "sim/boot/platform.h"

#include <gtest/gtest.h>

namespace {

TEST (BootState, ModuleTimeIsTheTimeItsWaitsTakeAndTheirBound) {
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Variables["Setup"].Bytes[0xD1A] = 6;  // a strap change: one PMC command in boot 1
  S.Machine.Pmc.BusyUs              = 300;
  const sim::RunResult R            = sim::Run (S, 4);
  ASSERT_EQ (2u, R.Boots.size ());
  const sim::BootState &First = R.Boots[0].State, &Second = R.Boots[1].State;
  EXPECT_GE (First.ModuleTimeUs, 300u) << "the command's busy time";
  EXPECT_LT (First.ModuleTimeUs, 400u);
  EXPECT_EQ (First.ModuleTimeUs + sim::PMC_COMMAND_WAIT_BOUND_US, First.ModuleTimeWorstUs);
  EXPECT_LT (Second.ModuleTimeUs, 300u) << "nothing to program: no command to wait for";
  EXPECT_EQ (Second.ModuleTimeUs, Second.ModuleTimeWorstUs);
}

// The bound is the module's own: a PMC that never clears busy keeps it waiting that long. The bound
// counts each wait at its nominal length; the timer reads within the waits add some 3 % to it.
TEST (BootState, APmcThatNeverClearsBusyTakesTheWholeBound) {
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Variables["Setup"].Bytes[0xD1A] = 6;
  S.Machine.Pmc.BusyUs              = 10'000'000;
  const sim::RunResult  R           = sim::Run (S, 1);
  const sim::BootState &First       = R.Boots[0].State;
  ASSERT_EQ (1u, First.PmcCommands.size ());
  EXPECT_GE (First.ModuleTimeUs, sim::PMC_COMMAND_WAIT_BOUND_US);
  EXPECT_LT (First.ModuleTimeUs, sim::PMC_COMMAND_WAIT_BOUND_US * 105 / 100);
}

}  // namespace
