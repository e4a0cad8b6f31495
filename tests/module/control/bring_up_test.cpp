// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning bring-up: which clock value the ratios come from, their 32-bit arithmetic, the reference
// ratio of clock 3's absence, and what runs when pieces are missing.
#include "module/control/bring_up.h"

#include <cstring>

#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ptp_test::CallNames;
using ptp_test::ItemsSubmitted;
using ptp_test::RequestField;

// Runs TuningBringUp by itself against a simulated tuning service and checks what it asked for and
// what it wrote. Each scenario has an empty dispatch list, so no other part of the module runs
// first, and the PPIs named here are the ones RunOperation is given to install. BringUp returns
// the trace and the final state; the tests read the ratios from the changes to block 4 and the
// order of work from the service calls.
const std::vector<std::string> INSTALLED = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI" };

/// A "PREBOOT CLOCK DATA" variable holding ClockValue.
void WithPreboot (sim::Scenario &S, UINT32 ClockValue) {
  sim::VariableConfig &V = S.Variables["PREBOOT CLOCK DATA"];
  V.Present              = true;
  // The record is 24 bytes long, but only its first four are set here: the clock value, low byte
  // first.
  V.Size                 = 24;
  for (UINT32 I = 0; I < 4; ++I) V.Bytes[I] = UINT8 (ClockValue >> (8 * I));
}

ptp_test::OperationRun BringUp (const sim::Scenario &S) {
  // The bring-up hands no result to the test, so the operation returns a fixed 0 and everything is
  // judged from the trace and the state.
  return ptp_test::RunOperation (S, INSTALLED, [] (PEI_SERVICES_POINTER Ps) {
    TuningBringUp (Ps);
    return UINT32 (0);
  });
}

TEST (TuningBringUp, RatiosFromTheChosenClockValue) {
  // With clock value 10000 and divisor 100, word 0x8B4 is 10000 / 100 = 100 and word 0x8E4 is
  // 10000 x 100 / 100 = 10000. Word 0x8CC equals 0x8B4 while clock 3 has a value; without one it
  // is Reference[1] x 10000 over Reference[0] x 100 x 100, here 300,000,000 / 500,000 = 600.
  struct Case {
    const char              *Why;
    std::optional<UINT32>    Preboot;  // the variable's clock value
    sim::ClockState          Clock0;   // Value, Divisor, DefaultValue
    UINT32                   Clock3Value;
    UINT32                   Reference[2];  // words 0x8F8, 0x8FC
    std::map<UINT32, UINT32> Words;         // 0x8B4, 0x8CC, 0x8E0, 0x8E4 afterwards
    std::vector<UINT32>      Answers = {};  // clock 0's Value at each GetClock in turn, when they differ
  };
  // Two cases rest on wrapping. 0x40000001 x 100 is 0x1900000064, whose low 32 bits are 100, the
  // value in word 0x8E4. 0x40000000 x 100 x 100 is a multiple of 2^32, so the denominator becomes
  // 0 and must not be divided by. The case with 10050 fixes the order of work: multiplying first
  // gives 10050, dividing first would give 100 x 100 = 10000.
  const Case Cases[] = {
    { "no record, no own value: the default; clock 3 without value derives 0x8CC",
      std::nullopt,
      { 0, 100, 10000 },
      0,
      { 50, 30000 },
      { { 0x8B4, 100 }, { 0x8CC, 600 }, { 0x8E0, 100 }, { 0x8E4, 10000 } } },
    { "clock 3 with a value keeps the plain ratio",
      std::nullopt,
      { 0, 100, 10000 },
      7,
      { 50, 30000 },
      { { 0x8B4, 100 }, { 0x8CC, 100 }, { 0x8E0, 100 }, { 0x8E4, 10000 } } },
    { "the preboot record's value",
      5000,
      { 0, 100, 10000 },
      7,
      { 50, 30000 },
      { { 0x8B4, 50 }, { 0x8CC, 50 }, { 0x8E0, 100 }, { 0x8E4, 5000 } } },
    { "a preboot record of 0 falls back to the default",
      0,
      { 0, 100, 10000 },
      7,
      { 50, 30000 },
      { { 0x8B4, 100 }, { 0x8CC, 100 }, { 0x8E0, 100 }, { 0x8E4, 10000 } } },
    { "no record: the service's own value",
      std::nullopt,
      { 2500, 100, 10000 },
      7,
      { 50, 30000 },
      { { 0x8B4, 25 }, { 0x8CC, 25 }, { 0x8E0, 100 }, { 0x8E4, 2500 } } },
    { "products truncate to 32 bits",
      std::nullopt,
      { 0, 1, 0x40000001 },
      7,
      { 50, 30000 },
      { { 0x8B4, 0x40000001 }, { 0x8CC, 0x40000001 }, { 0x8E0, 100 }, { 0x8E4, 100 } } },
    { "a reference denominator of 0 keeps the plain ratio",
      std::nullopt,
      { 0, 100, 10000 },
      0,
      { 0, 30000 },
      { { 0x8B4, 100 }, { 0x8CC, 100 }, { 0x8E0, 100 }, { 0x8E4, 10000 } } },
    { "a denominator that wraps to 0 in 32 bits keeps the plain ratio",
      std::nullopt,
      { 0, 100, 10000 },
      0,
      { 0x40000000, 30000 },
      { { 0x8B4, 100 }, { 0x8CC, 100 }, { 0x8E0, 100 }, { 0x8E4, 10000 } } },
    // 1,000,000 x 10,000 wraps in 32 bits to 1,410,065,408; over 50 x 100 x 100 that is 2820, not 20000.
    { "the numerator of the derived ratio wraps in 32 bits",
      std::nullopt,
      { 0, 100, 10000 },
      0,
      { 50, 1000000 },
      { { 0x8B4, 100 }, { 0x8CC, 2820 }, { 0x8E0, 100 }, { 0x8E4, 10000 } } },
    { "a clock value the divisor does not divide: scaled before the division",
      std::nullopt,
      { 0, 100, 10050 },
      7,
      { 50, 30000 },
      { { 0x8B4, 100 }, { 0x8CC, 100 }, { 0x8E0, 100 }, { 0x8E4, 10050 } } },
    // No own value at the reader's read, one at the bring-up's: the record still wins.
    { "the preboot record over a value the service holds by then",
      5000,
      { 0, 100, 10000 },
      7,
      { 50, 30000 },
      { { 0x8B4, 50 }, { 0x8CC, 50 }, { 0x8E0, 100 }, { 0x8E4, 5000 } },
      { 0, 2500 } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ptp_test::WithDispatch (sim::DefaultScenario (), {});
    if (C.Preboot) WithPreboot (S, *C.Preboot);
    S.Service.Clocks[0]     = C.Clock0;
    S.Service.Clocks[3]     = { C.Clock3Value, 0, 0 };
    // These are inputs to the derived ratio. They do not appear in Words, so writing either of
    // them back with another value fails the comparison.
    S.Service.BlockWords[4] = { { 0x8F8, C.Reference[0] }, { 0x8FC, C.Reference[1] } };
    // Gives clock 0 a new answer at each call: first 0 to the preboot reader, then 2500 to the
    // bring-up itself. The other cases leave it unset and get the value in Clocks[0] each time.
    if (!C.Answers.empty ()) S.Service.ClockValues[0] = C.Answers;
    const ptp_test::OperationRun R = BringUp (S);
    // Every byte other than the four words goes back as it was delivered.
    EXPECT_EQ (C.Words, R.State.BlockChanges.at (4));
    const auto Clocks = R.Trace.Service ("GetClock");
    // Asserted before Clocks[2] is read. Clock 3 is asked even where the reference words allow no
    // derived ratio.
    ASSERT_EQ (3u, Clocks.size ()) << "clock 0 for the preboot reader, then clocks 0 and 3";
    EXPECT_EQ (3u, RequestField (Clocks[2], "Selector"));
  }
}

TEST (TuningBringUp, ConversationOfAWholeRun) {
  sim::Scenario                S     = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  const ptp_test::OperationRun R     = BringUp (S);
  std::vector<std::string>     Calls = CallNames (R.Trace);
  ASSERT_GE (Calls.size (), 20u);
  // Refresh, block-0 refresh, the trigger pair again, the preboot reader, then block 4 and the clocks.
  EXPECT_THAT (std::vector<std::string> (Calls.begin (), Calls.begin () + 22),
               ElementsAre ("GetInterface 6", "GetInterface 3", "RefreshDomains", "GetInterface 6", "GetBlock",
                            "SetBlock", "Trigger", "Trigger", "Trigger", "Trigger", "GetInterface 2", "GetInterface 6",
                            "GetBlock", "RunCommand", "GetClock", "GetInterface 2", "GetBlock", "GetClock", "GetClock",
                            "SetBlock", "GetInterface 2", "GetInterface 6"));
  const auto Blocks = R.Trace.Service ("GetBlock");
  // The third block read: the first is block 0's refresh and the second belongs to the preboot
  // reader. Among the writes block 4 is the second, because only the refresh writes a block before
  // it.
  EXPECT_EQ (4u, RequestField (Blocks.at (2), "Selector"));
  EXPECT_EQ (4u, RequestField (R.Trace.Service ("SetBlock").at (1), "Selector"));
  const auto Clock3 = R.Trace.Service ("GetClock").at (2);
  EXPECT_EQ (10000u, RequestField (Clock3, "Value")) << "clock 3 is asked with Value holding the chosen value";
  EXPECT_EQ (14u, ItemsSubmitted (R.Trace).size ()) << "the item list ends the bring-up";
}

// Each case breaks one thing and shows how far the bring-up still gets. Losing the data interface
// stops everything, while losing the clocks or block 4 costs only the ratios and the item list is
// still applied.
TEST (TuningBringUp, MissingPieces) {
  struct Case {
    const char *Why;
    void (*Setup) (sim::Scenario &);
    bool   Block4Written;
    bool   Items;
    UINT32 Clocks = 3;  // GetClock calls: the preboot reader's, then clocks 0 and 3
  };
  // The clock counts show where each run stopped. 0 means that even the preboot reader did not get
  // to its clock, 1 that only the reader asked, and 2 that the bring-up asked for clock 0 as well,
  // then met the divisor of 0 and left clock 3 alone.
  const Case Cases[] = {
    { "no service: nothing at all", [] (sim::Scenario &S) { S.Service.Present = false; }, false, false, 0 },
    { "no data interface: not even the item list", [] (sim::Scenario &S) { S.Service.Refuse = { 6 }; }, false, false,
      0 },
    { "no clock interface: block 4 untouched, items applied", [] (sim::Scenario &S) { S.Service.Refuse = { 2 }; },
      false, true, 0 },
    { "unreadable blocks: block 4 never written back",
      [] (sim::Scenario &S) { S.Service.Fail["GetBlock"] = EFI_DEVICE_ERROR; }, false, true, 0 },
    // The reads are block 0's refresh, the preboot reader's block 1, then block 4.
    { "block 4 unreadable: no clock asked for its ratios",
      [] (sim::Scenario &S) { S.Service.FailCalls["GetBlock"][3] = EFI_DEVICE_ERROR; }, false, true, 1 },
    { "a divisor of 0: no ratio to store, no clock 3", [] (sim::Scenario &S) { S.Service.Clocks[0] = { 0, 0, 10000 }; },
      false, true, 2 },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ptp_test::WithDispatch (sim::DefaultScenario (), {});
    C.Setup (S);
    const ptp_test::OperationRun R       = BringUp (S);
    bool                         Written = false;
    // Looks at every block written, since block 0's refresh also calls SetBlock and must not be
    // taken for block 4.
    for (const sim::ServiceEvent &E : R.Trace.Service ("SetBlock")) Written |= RequestField (E, "Selector") == 4;
    EXPECT_EQ (C.Block4Written, Written);
    // The list is applied whole or not at all: 14 is the number a complete run submits, so a
    // shortened list fails here too.
    EXPECT_EQ (C.Items ? 14u : 0u, ItemsSubmitted (R.Trace).size ());
    EXPECT_EQ (C.Clocks, R.Trace.Service ("GetClock").size ());
  }
}

}  // namespace
