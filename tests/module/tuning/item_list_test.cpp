// SPDX-License-Identifier: BSD-2-Clause-Patent
// The late item list: command 8 on eleven settings of block 1, then the fourteen items.
#include "module/tuning/item_list.h"

#include "sim/stack/module_stack.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ptp_test::CallNames;
using ptp_test::ItemsSubmitted;
using ptp_test::RequestField;

/// Block 1 with every word from 0x438 to 0x488 marked by its own offset, the words that are not
/// settings included, so that a wrong, skipped or extra offset shows.
sim::Scenario ServiceOnly () {
  // The dispatch list is empty, so a test makes a PPI arrive itself, with Step.
  sim::Scenario S = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  // The end is inclusive: 0x438 to 0x488 in steps of 4 is 21 words. Eleven of them are settings,
  // and the other ten would betray a wrong read. The word at 0x43C, for instance, holds
  // 0xB100043C.
  for (UINT32 Offset = 0x438; Offset <= 0x488; Offset += 4) S.Service.BlockWords[1][Offset] = 0xB1000000u | Offset;
  return S;
}

// Runs the list once on a fresh platform. The trace is returned by value, since the platform ends
// with this function.
sim::Trace Apply (const sim::Scenario &S) {
  sim::Platform P (S);
  P.Step ("TUNING_SERVICE_PPI");
  ApplyTuningItemList (P.Services ());
  return P.Events ();
}

// The gaps are deliberate: 0x438, 0x440, 0x444, 0x454 to 0x468 and 0x488 are marked in the block
// but must not be sent.
const std::vector<UINT32> SETTINGS = { 0xB100043C, 0xB1000448, 0xB100044C, 0xB1000450, 0xB100046C, 0xB1000470,
                                       0xB1000474, 0xB1000478, 0xB100047C, 0xB1000480, 0xB1000484 };
// This is the order of submission, not numeric order (0xD40 comes before 0xD3E), and the matchers
// compare positions, so sorting the list breaks the tests.
const std::vector<UINT32> ITEMS    = { 0xC94, 0xD40, 0xD3E, 0xCF9, 0xD46, 0xD4C, 0xD4E,
                                       0xD49, 0xD4A, 0xD4B, 0xCF1, 0xD53, 0xCF5, 0xCF3 };

// Takes the values from the requests as the service received them, in call order. A run without
// commands gives an empty vector.
std::vector<UINT32> CommandValues (const sim::Trace &T) {
  std::vector<UINT32> Out;
  for (const sim::ServiceEvent &E : T.Service ("RunCommand")) Out.push_back (RequestField (E, "Value"));
  return Out;
}

/// The calls of a whole run: GetInterface 2 and 6, GetBlock, then Commands RunCommand and fourteen ProcessItem.
std::vector<std::string> Conversation (UINT32 Commands) {
  // Conversation (11) has 3 + 11 + 14 = 28 names and Conversation (0) has 17: the items do not
  // depend on the number of commands.
  std::vector<std::string> Out = { "GetInterface 2", "GetInterface 6", "GetBlock" };
  Out.insert (Out.end (), Commands, "RunCommand");
  Out.insert (Out.end (), 14, "ProcessItem");
  return Out;
}

TEST (ApplyTuningItemList, ElevenSettingsInOrderThenFourteenItems) {
  const sim::Trace T = Apply (ServiceOnly ());
  EXPECT_THAT (CallNames (T), ElementsAreArray (Conversation (11)));
  const sim::ServiceEvent Get = T.Service ("GetBlock").at (0);
  // Value and Result must already be zero when the block is read.
  EXPECT_EQ ((std::vector<sim::Field> { { "Selector", 1 }, { "Value", 0 }, { "Result", 0 } }), Get.Request);
  EXPECT_EQ ("block", Get.Buffer.value_or (""));
  EXPECT_THAT (CommandValues (T), ElementsAreArray (SETTINGS));
  EXPECT_THAT (ItemsSubmitted (T), ElementsAreArray (ITEMS));
  // The one record still points at the block during every later call, which sets only its own fields.
  for (const sim::ServiceEvent &E : T.Service ("RunCommand")) {
    // The 8 belongs to the commands; the items below must find Selector back at 0 in the same
    // record.
    EXPECT_EQ (8u, RequestField (E, "Selector"));
    EXPECT_EQ ("block", E.Buffer.value_or (""));
  }
  for (const sim::ServiceEvent &E : T.Service ("ProcessItem")) {
    EXPECT_EQ (0u, RequestField (E, "Selector"));
    EXPECT_EQ ("block", E.Buffer.value_or (""));
  }
}

TEST (ApplyTuningItemList, FailuresStopNothingOnceTheDataInterfaceIsThere) {
  struct Case {
    const char *Why;
    void (*Setup) (sim::ServiceConfig &);
  };
  const Case Cases[] = {
    { "every command and every item fails",
      [] (sim::ServiceConfig
              &C) { C.Fail = { { "RunCommand", EFI_DEVICE_ERROR }, { "ProcessItem", EFI_DEVICE_ERROR } }; } },
    { "the clock interface refused", [] (sim::ServiceConfig &C) { C.Refuse = { 2 }; } },
    { "the clock interface handed out with an error",
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[2] = EFI_DEVICE_ERROR; } },
    { "a warning with the data interface is no refusal",
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[6] = EFI_WARN_BUFFER_TOO_SMALL; } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ServiceOnly ();
    C.Setup (S.Service);
    const sim::Trace T = Apply (S);
    EXPECT_THAT (CallNames (T), ElementsAreArray (Conversation (11)));
    EXPECT_THAT (CommandValues (T), ElementsAreArray (SETTINGS));
    EXPECT_THAT (ItemsSubmitted (T), ElementsAreArray (ITEMS));
  }
}

TEST (ApplyTuningItemList, UnreadableBlockSendsNoCommandButEveryItem) {
  sim::Scenario S            = ServiceOnly ();
  S.Service.Fail["GetBlock"] = EFI_DEVICE_ERROR;
  const sim::Trace T         = Apply (S);
  // The settings are sent only from a block that was read, so no RunCommand may appear, while the
  // fourteen items still follow.
  EXPECT_THAT (CallNames (T), ElementsAreArray (Conversation (0)));
  EXPECT_THAT (ItemsSubmitted (T), ElementsAreArray (ITEMS));
}

// The items still go with the record's Buffer pointing at the block buffer that the failed read did
// not fill: what the service can read there must not depend on what the stack held before.
TEST (ApplyTuningItemList, AnUnfilledBlockBufferCarriesNoStackContents) {
  sim::Scenario S            = ServiceOnly ();
  S.Service.Fail["GetBlock"] = EFI_DEVICE_ERROR;
  std::vector<std::vector<UINT64>> Digests;
  for (UINT8 Paint : { 0x00, 0xFF }) {
    sim::SetModuleStackPaint (Paint);
    sim::Platform P (S);
    P.Step ("TUNING_SERVICE_PPI");
    sim::CallModule (ApplyTuningItemList, P.Services ());
    Digests.emplace_back ();
    for (const sim::ServiceEvent &E : P.Events ().Service ("ProcessItem"))
      Digests.back ().push_back (E.BufferDigest.value_or (0));
  }
  sim::SetModuleStackPaint (0xA5);
  ASSERT_EQ (14u, Digests[0].size ());
  EXPECT_NE (0u, Digests[0][0]) << "the service knows the buffer's size";
  EXPECT_EQ (Digests[0], Digests[1]);
}

TEST (ApplyTuningItemList, WithoutTheDataInterfaceNothingIsSent) {
  struct Case {
    const char *Why;
    void (*Setup) (sim::ServiceConfig &);
    std::vector<std::string> Calls;
  };
  const Case Cases[] = {
    { "no service", [] (sim::ServiceConfig &C) { C.Present = false; }, {} },
    { "data interface refused",
      [] (sim::ServiceConfig &C) { C.Refuse = { 6 }; },
      { "GetInterface 2", "GetInterface 6" } },
    { "data interface handed out with an error",
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[6] = EFI_DEVICE_ERROR; },
      { "GetInterface 2", "GetInterface 6" } },
    { "no interface handed out with a warning: nothing to call",
      [] (sim::ServiceConfig &C) { C.Fail["GetInterface"] = EFI_WARN_BUFFER_TOO_SMALL; },
      { "GetInterface 2", "GetInterface 6" } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ServiceOnly ();
    C.Setup (S.Service);
    const sim::Trace T = Apply (S);
    EXPECT_THAT (CallNames (T), ElementsAreArray (C.Calls));
    EXPECT_THAT (ItemsSubmitted (T), IsEmpty ());
  }
}

}  // namespace
