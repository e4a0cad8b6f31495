// SPDX-License-Identifier: BSD-2-Clause-Patent
// The setup-driven clock policy: the value clock 0 is written with, clock 11 never left at 0, and the
// order of the service calls.
#include "module/control/clock_policy.h"

#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ptp_test::CallNames;
using ptp_test::RequestField;

// The usual set for ApplyPolicy. A test can pass a shorter list to take the variable PPI away
// while the service stays.
const std::vector<std::string> INSTALLED = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI" };

struct Written {
  UINT32 Clock0;
  UINT32 Clock11;
};

// ApplySetupClockPolicy is passed directly, so its status arrives in Result and can be checked
// beside the trace.
ptp_test::OperationRun ApplyPolicy (const sim::Scenario &S, const std::vector<std::string> &Installed = INSTALLED) {
  return ptp_test::RunOperation (S, Installed, ApplySetupClockPolicy);
}

// A run must write exactly two clocks, 0 first and then 11. The helper returns a value, so it
// cannot use ASSERT macros; the early return keeps the indexing below in range. The zeros it
// returns cannot hide a wrong count, even where a case expects 0, because the failed EXPECT_EQ has
// already been recorded.
Written ClocksWritten (const sim::Trace &T) {
  const auto Sets = T.Service ("SetClock");
  EXPECT_EQ (2u, Sets.size ());
  if (Sets.size () != 2) return { 0, 0 };
  EXPECT_EQ (0u, RequestField (Sets[0], "Selector"));
  EXPECT_EQ (11u, RequestField (Sets[1], "Selector"));
  return { RequestField (Sets[0], "Value"), RequestField (Sets[1], "Value") };
}

sim::Scenario WithSelectors (UINT8 A, UINT8 B) {
  sim::Scenario S                   = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  S.Variables["Setup"].Bytes[0xCA8] = A;
  S.Variables["Setup"].Bytes[0xCA9] = B;
  return S;
}

TEST (ApplySetupClockPolicy, ValueWrittenToClockZero) {
  struct Case {
    const char           *Why;
    UINT8                 SelectorA, SelectorB;
    std::optional<UINT32> Preboot;       // the variable's clock value
    UINT32                ServiceValue;  // clock 0's own Value (the record is read only without one)
    UINT32                Expected;
    std::vector<UINT32>   Answers = {};  // clock 0's Value at each GetClock in turn, when they differ
  };
  const Case Cases[] = {
    { "record, forced by B = 3", 0, 3, 1234, 0, 9997 },
    { "record, forced by A = 1", 1, 0, 1234, 0, 9997 },
    { "record, not forced", 0, 0, 1234, 0, 1234 },
    { "record of 0, not forced: written as 0", 0, 0, 0, 0, 0 },
    { "no record, no own value, forced", 0, 3, std::nullopt, 0, 9997 },
    { "no record, no own value, not forced: the default", 0, 0, std::nullopt, 0, 10000 },
    { "own value, forced: kept", 1, 3, std::nullopt, 4321, 4321 },
    { "own value, not forced: kept", 0, 0, std::nullopt, 4321, 4321 },
    { "own value with a record present: the record is not consulted", 0, 0, 1234, 4321, 4321 },
    { "the swapped values the core policy tests do not force", 3, 1, std::nullopt, 0, 10000 },
    { "B = 7 holds the bits of 3, A = 3 the bit of 1, yet neither forces", 3, 7, std::nullopt, 0, 10000 },
    // The service holds a value at the policy's own read and none at the reader's: the record is read.
    { "own value at the first read, a record: the record replaces it", 0, 0, 1234, 0, 1234, { 4321, 0 } },
    { "own value at the first read, a record, forced", 0, 3, 1234, 0, 9997, { 4321, 0 } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = WithSelectors (C.SelectorA, C.SelectorB);
    if (C.Preboot) {
      sim::VariableConfig &V = S.Variables["PREBOOT CLOCK DATA"];
      V.Present              = true;
      for (UINT32 I = 0; I < 4; ++I) V.Bytes[I] = UINT8 (*C.Preboot >> (8 * I));
    }
    S.Service.Clocks[0].Value = C.ServiceValue;
    if (!C.Answers.empty ()) S.Service.ClockValues[0] = C.Answers;
    EXPECT_EQ (C.Expected, ClocksWritten (ApplyPolicy (S).Trace).Clock0);
  }
}

TEST (ApplySetupClockPolicy, ClockElevenNeverLeftAtZero) {
  for (const UINT32 Own : { 0u, 777u }) {
    sim::Scenario S                = WithSelectors (0, 0);
    S.Service.Clocks[11].Value     = Own;
    const ptp_test::OperationRun R = ApplyPolicy (S);
    EXPECT_EQ (Own != 0 ? Own : 4000u, ClocksWritten (R.Trace).Clock11);
    // Clock 11 is asked with the record clock 0 left: only the selector changes.
    const sim::ServiceEvent Get11 = R.Trace.Service ("GetClock").back ();
    EXPECT_EQ (11u, RequestField (Get11, "Selector"));
    EXPECT_EQ (10000u, RequestField (Get11, "Value"));
    EXPECT_EQ (100u, RequestField (Get11, "Divisor"));
    EXPECT_EQ (10000u, RequestField (Get11, "DefaultValue"));
  }
}

TEST (ApplySetupClockPolicy, WithoutReadableSelectorsNothingIsForced) {
  struct Case {
    const char *Why;
    void (*Setup) (sim::Scenario &);
    std::vector<std::string> Installed;
  };
  const Case Cases[] = {
    { "no variable PPI", [] (sim::Scenario &) {}, { "TUNING_SERVICE_PPI" } },
    { "Setup missing", [] (sim::Scenario &S) { S.Variables["Setup"].Present             = false; }, INSTALLED },
    { "Setup larger than its buffer", [] (sim::Scenario &S) { S.Variables["Setup"].Size = 0x11BF; }, INSTALLED },
    { "Setup too short to hold the selectors", [] (sim::Scenario &S) { S.Variables["Setup"].Size = 0xCA8; },
      INSTALLED },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = WithSelectors (1, 3);
    C.Setup (S);
    EXPECT_EQ (10000u, ClocksWritten (ApplyPolicy (S, C.Installed).Trace).Clock0);
  }
}

TEST (ApplySetupClockPolicy, OrderOfTheServiceCalls) {
  const ptp_test::OperationRun R = ApplyPolicy (WithSelectors (0, 0));
  EXPECT_EQ (EFI_SUCCESS, R.Result);
  std::vector<std::string> Calls;
  for (const std::string &C : CallNames (R.Trace))
    if (C.rfind ("GetInterface", 0) != 0) Calls.push_back (C);
  EXPECT_THAT (Calls,
               ElementsAre ("GetClock", "GetBlock", "RunCommand", "GetClock", "ProbeDomains", "RefreshDomains",
                            "GetDomainValue", "GetDomainValue", "GetDomainValue", "GetDomainValue", "SetDomainValue",
                            "SetDomainValue", "SetDomainValue", "SetDomainValue", "SetClock", "GetClock", "SetClock",
                            "RefreshDomains", "GetDomainValue", "GetDomainValue", "GetDomainValue", "GetDomainValue"));
  for (const sim::ServiceEvent &E : R.Trace.Service ("SetDomainValue")) EXPECT_EQ (6000u, RequestField (E, "Value"));
}

TEST (ApplySetupClockPolicy, WithoutTheClockInterfaceNothingIsWritten) {
  sim::Scenario S                = WithSelectors (1, 3);
  S.Service.Refuse               = { 2 };
  const ptp_test::OperationRun R = ApplyPolicy (S);
  EXPECT_EQ (EFI_SUCCESS, R.Result);
  EXPECT_THAT (CallNames (R.Trace), ElementsAre ("GetInterface 2"));
}

}  // namespace
