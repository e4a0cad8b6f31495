// SPDX-License-Identifier: BSD-2-Clause-Patent
// The early conversation with the tuning service, and the block-0 refresh it shares with the bring-up.
#include "module/tuning/early_sequence.h"

#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ptp_test::CallNames;
using ptp_test::ItemsSubmitted;
using ptp_test::RequestField;

/// A platform with the tuning service installed and nothing else dispatched.
sim::Scenario ServiceOnly () { return ptp_test::WithDispatch (sim::DefaultScenario (), {}); }

// Returns the status and hands the trace out through Out. The trace is copied before the return,
// since the platform that recorded it ends with this function.
EFI_STATUS RunEarly (const sim::Scenario &S, sim::Trace &Out) {
  sim::Platform P (S);
  P.Step ("TUNING_SERVICE_PPI");
  const EFI_STATUS Status = RunEarlyTuningSequence (P.Services ());
  Out                     = P.Events ();
  return Status;
}

// The nine items in the order they are submitted. The order matters at the end of the list: 0xCEB
// is last, and its status becomes the result of the sequence.
const std::vector<UINT32> ALL_ITEMS = { 0xFFFFFFFF, 0xD48, 0xCF6, 0xD4F, 0xD19, 0xC94, 0xCF1, 0xCF5, 0xCEB };

/// The calls of a run that gets the data interface: Prepare, the block-0 refresh (with the triggers
/// when SetBlock succeeds), the nine items, the command interface.
std::vector<std::string> Conversation (bool Triggers) {
  // The second GetInterface 6 belongs to the block-0 refresh, which gets the interface for itself.
  // With triggers the list has 5 + 2 + 9 + 1 = 17 calls, without them 15.
  std::vector<std::string> Out = { "GetInterface 6", "Prepare", "GetInterface 6", "GetBlock", "SetBlock" };
  if (Triggers) Out.insert (Out.end (), { "Trigger", "Trigger" });
  Out.insert (Out.end (), ALL_ITEMS.size (), "ProcessItem");
  Out.push_back ("GetInterface 0");
  return Out;
}

TEST (EarlyTuningSequence, CallsTheServiceInTheFixedOrder) {
  sim::Trace T;
  EXPECT_EQ (EFI_SUCCESS, RunEarly (ServiceOnly (), T));
  // Written out in full and not taken from Conversation, so the order is stated independently of
  // the helper that the failure cases use.
  EXPECT_THAT (CallNames (T),
               ElementsAre ("GetInterface 6", "Prepare", "GetInterface 6", "GetBlock", "SetBlock", "Trigger", "Trigger",
                            "ProcessItem", "ProcessItem", "ProcessItem", "ProcessItem", "ProcessItem", "ProcessItem",
                            "ProcessItem", "ProcessItem", "ProcessItem", "GetInterface 0"));
  EXPECT_THAT (ItemsSubmitted (T), ElementsAreArray (ALL_ITEMS));
  // The trigger just before the items went out with Selector 1, so this also shows that its
  // selector does not leak into them.
  for (const sim::ServiceEvent &E : T.Service ("ProcessItem")) EXPECT_EQ (0u, RequestField (E, "Selector"));

  // Prepare sees a record the module zeroed; the triggers still carry the block buffer.
  const sim::ServiceEvent Prepare = T.Service ("Prepare")[0];
  EXPECT_EQ ((std::vector<sim::Field> { { "Selector", 0 }, { "Value", 0 }, { "Result", 0 } }), Prepare.Request);
  EXPECT_FALSE (Prepare.Buffer.has_value ());
  const auto Triggers = T.Service ("Trigger");
  EXPECT_EQ (0u, RequestField (Triggers[0], "Selector"));
  EXPECT_EQ (1u, RequestField (Triggers[1], "Selector"));
  // A trigger without a buffer gives an empty string here and fails the comparison, where reading
  // an empty optional directly would be undefined or throw.
  EXPECT_EQ ("block", Triggers[1].Buffer.value_or (""));
}

TEST (EarlyTuningSequence, BlockZeroGoesBackExactlyAsDelivered) {
  sim::Trace T;
  RunEarly (ServiceOnly (), T);
  // With at, a missing SetBlock call ends the test with an exception; the index operator would
  // read past the end of an empty list.
  const sim::ServiceEvent Set = T.Service ("SetBlock").at (0);
  EXPECT_EQ (0u, RequestField (Set, "Selector"));
  // Two separate conditions: the block sent was one the service had delivered, and no part of it
  // was altered in between.
  EXPECT_FALSE (Set.Undelivered);
  EXPECT_TRUE (Set.Changed.empty ());
}

// A missing data interface ends the sequence at once with EFI_UNSUPPORTED. After that point no
// failure shortens the list of items, and the result is the status of the last item alone, so
// earlier errors go unreported.
TEST (EarlyTuningSequence, FailuresAndWhatStillHappens) {
  struct Case {
    const char *Why;
    void (*Setup) (sim::ServiceConfig &);
    EFI_STATUS               Result;
    std::vector<std::string> Calls;
    std::vector<UINT32>      Items;
  };
  const std::vector<std::string> NoTriggers = Conversation (false), Whole = Conversation (true);
  const Case Cases[] = {
    { "no service: nothing is called", [] (sim::ServiceConfig &C) { C.Present = false; }, EFI_UNSUPPORTED, {}, {} },
    { "data interface refused: no Prepare, no item, no command interface",
      [] (sim::ServiceConfig &C) { C.Refuse = { 6 }; }, EFI_UNSUPPORTED, { "GetInterface 6" }, {} },
    { "SetBlock fails: no trigger, every item still sent",
      [] (sim::ServiceConfig &C) { C.Fail["SetBlock"] = EFI_DEVICE_ERROR; }, EFI_SUCCESS, NoTriggers, ALL_ITEMS },
    { "only the last item fails: its status, after the command interface",
      [] (sim::ServiceConfig &C) { C.FailItems[0xCEB] = EFI_NOT_READY; }, EFI_NOT_READY, Whole, ALL_ITEMS },
    { "all but the last fail (SetBlock too, so no trigger): success",
      [] (sim::ServiceConfig &C) {
        C.Fail = { { "Prepare", EFI_DEVICE_ERROR }, { "SetBlock", EFI_DEVICE_ERROR }, { "Trigger", EFI_DEVICE_ERROR } };
        // Makes all nine items fail and then takes 0xCEB out again, which leaves eight failing
        // items before a last one that succeeds. EFI_SUCCESS is therefore expected in spite of the
        // errors before it.
        for (UINT32 Item : ALL_ITEMS) C.FailItems[Item] = EFI_DEVICE_ERROR;
        C.FailItems.erase (0xCEB);
      },
      EFI_SUCCESS, NoTriggers, ALL_ITEMS },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ServiceOnly ();
    C.Setup (S.Service);
    sim::Trace T;
    EXPECT_EQ (C.Result, RunEarly (S, T));
    EXPECT_THAT (CallNames (T), ElementsAreArray (C.Calls));
    EXPECT_THAT (ItemsSubmitted (T), ElementsAreArray (C.Items));
  }
}

// When GetBlock fails, its status comes back and the refresh stops there. A SetBlock after it
// would hand the service a buffer that it had not filled.
TEST (RefreshBlockZero, UnfilledBufferNeverGoesBackToTheService) {
  sim::Scenario S            = ServiceOnly ();
  S.Service.Fail["GetBlock"] = EFI_DEVICE_ERROR;
  sim::Platform P (S);
  P.Step ("TUNING_SERVICE_PPI");
  EXPECT_EQ (EFI_DEVICE_ERROR, RefreshBlockZero (P.Services ()));
  EXPECT_THAT (CallNames (P.Events ()), ElementsAre ("GetInterface 6", "GetBlock"));
}

TEST (RefreshBlockZero, SetBlockErrorIsReturnedWithoutTriggers) {
  sim::Scenario S            = ServiceOnly ();
  S.Service.Fail["SetBlock"] = EFI_WRITE_PROTECTED;
  sim::Platform P (S);
  P.Step ("TUNING_SERVICE_PPI");
  // The refresh reports the error itself, whereas the early sequence carries on after the same
  // failure and can still end in EFI_SUCCESS.
  EXPECT_EQ (EFI_WRITE_PROTECTED, RefreshBlockZero (P.Services ()));
  EXPECT_TRUE (P.Events ().Service ("Trigger").empty ());
}

TEST (RefreshBlockZero, ReturnsTheSecondTriggersStatus) {
  struct {
    const char                  *Why;
    // The key is the number of the Trigger call, counted from 1, and not its selector: call 1
    // carries selector 0 and call 2 carries selector 1.
    std::map<UINT32, EFI_STATUS> Fail;
    EFI_STATUS                   Result;
  } const Cases[] = {
    { "both fail", { { 1, EFI_TIMEOUT }, { 2, EFI_TIMEOUT } }, EFI_TIMEOUT },
    { "trigger 0 alone fails", { { 1, EFI_DEVICE_ERROR } }, EFI_SUCCESS },
    { "trigger 1 alone fails", { { 2, EFI_NOT_READY } }, EFI_NOT_READY },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                = ServiceOnly ();
    S.Service.FailCalls["Trigger"] = C.Fail;
    sim::Platform P (S);
    P.Step ("TUNING_SERVICE_PPI");
    EXPECT_EQ (C.Result, RefreshBlockZero (P.Services ()));
    // Both triggers are sent in each case, so a failure of the first neither stops the second nor
    // appears in the result.
    EXPECT_EQ (2u, P.Events ().Service ("Trigger").size ());
  }
}

}  // namespace
