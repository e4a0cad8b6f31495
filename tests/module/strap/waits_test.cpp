// SPDX-License-Identifier: BSD-2-Clause-Patent
// The waits of the strap hardware, as the trace shows them: the mailbox's microsecond after every poll
// and its settle time between the two reads of an answer, the PMC's poll interval.
#include "module/platform/pmc_regs.h"
#include "module/strap/mailbox.h"
#include "module/strap/strap_program.h"

#include "tests/support/machine_fixture.h"

namespace {

using ptp_test::MachineTest;

/// Every wait of the trace in whole microseconds of the ACPI timer, rounded to the nearest: a wait of
/// d microseconds lasts d × 3.579545 ticks rounded down, or one tick more.
std::vector<UINT32> WaitsInMicroseconds (const sim::Trace &T) {
  std::vector<UINT32> Out;
  for (const sim::WaitEvent &W : T.All<sim::WaitEvent> ())
    Out.push_back (UINT32 ((W.Ticks * 1000000ull + 1789772) / 3579545));
  return Out;
}

/// n waits of Us microseconds each, then the rest.
std::vector<UINT32> Repeat (UINT32 N, UINT32 Us, std::vector<UINT32> Rest = {}) {
  std::vector<UINT32> Out (N, Us);
  Out.insert (Out.end (), Rest.begin (), Rest.end ());
  return Out;
}

TEST_F (MachineTest, MailboxWaitsAfterEveryPollAndBeforeTheSecondRead) {
  struct {
    const char         *Why;
    UINT32              BusyBefore, BusyAfter;
    std::vector<UINT32> Waits;
  } const Cases[] = {
    { "free: one poll before the command, one after it, the settle time", 0, 0, { 1, 1, 10 } },
    { "busy for three polls before the command", 3, 0, Repeat (4, 1, { 1, 10 }) },
    { "busy for five polls while the command runs", 0, 5, Repeat (1, 1, Repeat (6, 1, { 10 })) },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    Config.Mailbox.BusyPollsBefore = C.BusyBefore;
    Config.Mailbox.BusyPollsAfter  = C.BusyAfter;
    T                              = {};
    Start ();
    UINT32 Data = 0, Completion = 0;
    EXPECT_EQ (EFI_SUCCESS, ReadProcessorMailbox (0x0001011F, &Data, &Completion));
    EXPECT_EQ (C.Waits, WaitsInMicroseconds (T));
  }
}

TEST_F (MachineTest, PmcIsPolledEveryTenMicrosecondsUntilItAnswers) {
  struct {
    const char         *Why;
    UINT32              BusyUs;
    std::vector<UINT32> Waits;
  } const Cases[] = {
    { "answers before the first poll: no wait", 0, {} },
    { "answers within the first wait", 10, { 10 } },
    { "answers late", 95, Repeat (10, 10) },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    Config.Pmc.BusyUs = C.BusyUs;
    T                 = {};
    Start ();
    const UINT32 Zero[pmc::DATA_WORDS] = {};
    EXPECT_EQ (EFI_SUCCESS, SendPmcCommand (pmc::PMC_BASE, pmc::SUB_COMMAND_S3_RESUME, Zero));
    EXPECT_EQ (C.Waits, WaitsInMicroseconds (T));
  }
}

}  // namespace
