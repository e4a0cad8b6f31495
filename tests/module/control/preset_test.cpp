// SPDX-License-Identifier: BSD-2-Clause-Patent
// The block-5 preset and command 1 between the domain setting and the read-back.
#include "module/control/preset.h"
#include "module/tuning/early_sequence.h"

#include <cstring>

#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ptp_test::CallNames;
using ptp_test::DomainsSet;
using ptp_test::RequestField;

// No variable PPI is listed: the preset and command 1 are expected to work with the service alone.
const std::vector<std::string> SERVICE = { "TUNING_SERVICE_PPI" };

// The filler values are nonzero so that a stray write of 0 would be seen. The word at 0x20 is one
// the preset does set, to 0, and starting it at 0x22222222 makes that write visible as a change.
sim::Scenario ServiceOnly () {
  sim::Scenario S = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  // Words the preset must leave alone, next to and between the ones it sets.
  S.Service.BlockWords[5] = { { 0x18, 0x11111111 }, { 0x20, 0x22222222 }, { 0x28, 0x33333333 }, { 0x34, 0x44444444 } };
  return S;
}

TEST (ApplyPreset, ChangesExactlyTheFiveWordsAndReturnsSetBlocksStatus) {
  for (const EFI_STATUS SetBlock : { EFI_SUCCESS, EFI_DEVICE_ERROR }) {
    SCOPED_TRACE (SetBlock);
    sim::Scenario S = ServiceOnly ();
    if (SetBlock != EFI_SUCCESS) S.Service.Fail["SetBlock"] = SetBlock;
    sim::Platform P (S);
    P.Step ("TUNING_SERVICE_PPI");
    const std::vector<UINT8> Before = P.Service ()->Blocks ().at (5);
    EXPECT_EQ (SetBlock, ApplyPreset (P.Services ()));
    EXPECT_THAT (CallNames (P.Events ()), ElementsAre ("GetInterface 6", "GetBlock", "SetBlock"));
    for (const sim::ServiceEvent &E : P.Events ().Service ()) {
      if (E.Call == "GetInterface") continue;
      EXPECT_EQ (5u, RequestField (E, "Selector"));
      EXPECT_EQ ("block", E.Buffer.value_or (""));
    }
    // What the service took back differs from what it held only in the preset words, whatever
    // SetBlock answers.
    std::map<UINT32, UINT32> Changed;
    const std::vector<UINT8> After = P.Service ()->Blocks ().at (5);
    ASSERT_EQ (Before.size (), After.size ());
    for (UINT32 Offset = 0; Offset + 4 <= After.size (); Offset += 4) {
      UINT32 Was, Is;
      std::memcpy (&Was, &Before[Offset], 4);
      std::memcpy (&Is, &After[Offset], 4);
      if (Was != Is) Changed[Offset] = Is;
    }
    EXPECT_EQ (
        (std::map<UINT32, UINT32> { { 0x1C, 0xA4 }, { 0x20, 0 }, { 0x24, 666666666 }, { 0x2C, 1 }, { 0x30, 1333 } }),
        Changed);
  }
}

TEST (ApplyPreset, FailuresBeforeTheWrite) {
  struct Case {
    const char              *Why;
    std::vector<std::string> Installed;
    void (*Setup) (sim::ServiceConfig &);
    EFI_STATUS               Result;
    std::vector<std::string> Calls;
  };
  const Case Cases[] = {
    { "no service", {}, [] (sim::ServiceConfig &) {}, EFI_NOT_FOUND, {} },
    { "data interface refused",
      SERVICE,
      [] (sim::ServiceConfig &C) { C.Refuse = { 6 }; },
      EFI_NOT_FOUND,
      { "GetInterface 6" } },
    { "a warning with the interface is passed back",
      SERVICE,
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[6] = EFI_WARN_BUFFER_TOO_SMALL; },
      EFI_WARN_BUFFER_TOO_SMALL,
      { "GetInterface 6" } },
    { "an unreadable block is never written back",
      SERVICE,
      [] (sim::ServiceConfig &C) { C.Fail["GetBlock"] = EFI_DEVICE_ERROR; },
      EFI_DEVICE_ERROR,
      { "GetInterface 6", "GetBlock" } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ServiceOnly ();
    C.Setup (S.Service);
    const ptp_test::OperationRun R = ptp_test::RunOperation (S, C.Installed, ApplyPreset);
    EXPECT_EQ (C.Result, R.Result);
    EXPECT_THAT (CallNames (R.Trace), ElementsAreArray (C.Calls));
    EXPECT_FALSE (R.State.BlockChanges.contains (5));
  }
}

TEST (RunCommandOne, DomainsToSixUnitsThenCommandOneThenTheReadBack) {
  for (const EFI_STATUS Command : { EFI_SUCCESS, EFI_DEVICE_ERROR }) {
    SCOPED_TRACE (Command);
    sim::Scenario S = ServiceOnly ();
    if (Command != EFI_SUCCESS) S.Service.Fail["SendCommand"] = Command;
    const ptp_test::OperationRun R = ptp_test::RunOperation (S, SERVICE, RunCommandOne);
    EXPECT_EQ (EFI_SUCCESS, R.Result);
    const std::vector<std::string> Calls    = CallNames (R.Trace);
    const auto                     Command1 = std::find (Calls.begin (), Calls.end (), "SendCommand");
    ASSERT_NE (Calls.end (), Command1);
    EXPECT_EQ ("SetDomainValue", *(Command1 - 1)) << "the domains are set right before the command";
    EXPECT_THAT (std::vector<std::string> (Command1 + 1, Calls.end ()),
                 ElementsAre ("GetInterface 3", "RefreshDomains", "GetDomainValue", "GetDomainValue", "GetDomainValue",
                              "GetDomainValue"));
    EXPECT_THAT (DomainsSet (R.Trace), ElementsAre (std::pair { 2u, 6000u }, std::pair { 3u, 6000u },
                                                    std::pair { 4u, 6000u }, std::pair { 0u, 6000u }));
    const sim::ServiceEvent Sent = R.Trace.Service ("SendCommand").at (0);
    EXPECT_EQ ((std::vector<sim::Field> { { "Reserved", 0 }, { "Command", 0x50540001 } }), Sent.Request);
  }
}

TEST (RunCommandOne, WithoutTheCommandInterfaceNothingIsIssued) {
  struct Case {
    const char              *Why;
    std::vector<std::string> Installed;
    void (*Setup) (sim::ServiceConfig &);
    EFI_STATUS Result;
  };
  const Case Cases[] = {
    { "no service", {}, [] (sim::ServiceConfig &) {}, EFI_NOT_FOUND },
    { "command interface refused", SERVICE, [] (sim::ServiceConfig &C) { C.Refuse = { 0 }; }, EFI_NOT_FOUND },
    { "command interface handed out with an error", SERVICE,
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[0] = EFI_DEVICE_ERROR; }, EFI_DEVICE_ERROR },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ServiceOnly ();
    C.Setup (S.Service);
    const ptp_test::OperationRun R = ptp_test::RunOperation (S, C.Installed, RunCommandOne);
    EXPECT_EQ (C.Result, R.Result);
    EXPECT_THAT (R.Trace.Service ("SetDomainValue"), IsEmpty ());
    EXPECT_THAT (R.Trace.Service ("SendCommand"), IsEmpty ());
    EXPECT_THAT (R.Trace.Service ("GetDomainValue"), IsEmpty ());
  }
}

// The two slots, and the command-interface request of the early sequence, answer with the locate's own
// status, a warning included, and with EFI_NOT_FOUND for a service installed without an interface;
// nothing is asked of the service.
TEST (ControlSlots, AnswerWithTheLocatesOwnStatus) {
  struct Operation {
    const char *Name;
    UINT32 (*Run) (PEI_SERVICES_POINTER);
  };
  const Operation Operations[] = {
    { "ApplyPreset", [] (PEI_SERVICES_POINTER P) -> UINT32 { return ApplyPreset (P); } },
    { "RunCommandOne", [] (PEI_SERVICES_POINTER P) -> UINT32 { return RunCommandOne (P); } },
    { "AcquireCommandInterface", [] (PEI_SERVICES_POINTER P) -> UINT32 { return AcquireCommandInterface (P); } },
  };
  struct Case {
    const char *Why;
    void (*Setup) (sim::Scenario &);
    EFI_STATUS Result;
  };
  const Case Cases[] = {
    { "a warning, the service written all the same",
      [] (sim::Scenario &S) { S.Pei.Locate["TUNING_SERVICE_PPI"] = { EFI_WARN_BUFFER_TOO_SMALL, true }; },
      EFI_WARN_BUFFER_TOO_SMALL },
    { "an error other than EFI_NOT_FOUND",
      [] (sim::Scenario &S) { S.Pei.Locate["TUNING_SERVICE_PPI"] = { EFI_DEVICE_ERROR, false }; }, EFI_DEVICE_ERROR },
    { "installed without an interface", [] (sim::Scenario &S) { S.Boot.NullInterfaces = { "TUNING_SERVICE_PPI" }; },
      EFI_NOT_FOUND },
  };
  for (const Operation &O : Operations) {
    for (const Case &C : Cases) {
      SCOPED_TRACE (std::string (O.Name) + ": " + C.Why);
      sim::Scenario S = ServiceOnly ();
      C.Setup (S);
      const ptp_test::OperationRun R = ptp_test::RunOperation (S, SERVICE, O.Run);
      EXPECT_EQ (C.Result, R.Result);
      EXPECT_THAT (R.Trace.Service (), IsEmpty ());
    }
  }
}

}  // namespace
