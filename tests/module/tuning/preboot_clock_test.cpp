// SPDX-License-Identifier: BSD-2-Clause-Patent
// The preboot clock data reader: when the stored clock-0 value may be used, and what reaches the record.
#include "module/tuning/preboot_clock.h"

#include <array>
#include <cstring>

#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ptp_test::CallNames;
using ptp_test::RequestField;

using RECORD_BYTES = std::array<UINT8, 24>;

/// What the caller's record holds before the call, so that every byte the reader writes shows.
RECORD_BYTES CallersRecord () {
  // The bytes run from 0xE0 to 0xF7, so they are all different and a shifted copy shows as well as
  // an overwritten one.
  RECORD_BYTES B;
  for (UINT32 I = 0; I < 24; ++I) B[I] = UINT8 (0xE0 + I);
  return B;
}

/// The caller's record with ClockValue replaced and bytes 4 to 23 as the caller had them.
RECORD_BYTES WithClockValue (UINT32 ClockValue) {
  RECORD_BYTES B = CallersRecord ();
  // Low byte first, as the record lies in memory: 0x00BC614E becomes 4E 61 BC 00.
  for (UINT32 I = 0; I < 4; ++I) B[I] = UINT8 (ClockValue >> (8 * I));
  return B;
}

/// The service's default for clock 0: its high bytes are non-zero, so a partial overwrite shows.
constexpr UINT32 DEFAULT_CLOCK = 0x00BC614E;

/// The tuning service with no clock-0 value of its own and a command-8 flag of 1; no variable stored.
sim::Scenario ServiceOnly () {
  sim::Scenario S     = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  S.Service.Clocks[0] = { 0, 100, DEFAULT_CLOCK };
  return S;
}

/// A stored variable of Size bytes, byte I being 0x40 + I.
sim::VariableConfig StoredVariable (UINT32 Size) {
  sim::VariableConfig V { true, Size, {} };
  // The pattern starts at 0x40, away from the caller's 0xE0 and up, so the source of each record
  // byte can be told: 24 bytes end at 0x57, 25 at 0x58.
  for (UINT32 I = 0; I < Size; ++I) V.Bytes[I] = UINT8 (0x40 + I);
  return V;
}

// The record is kept as raw bytes, so one comparison covers all 24 of them, whichever fields they
// belong to.
struct Outcome {
  EFI_STATUS   Status;
  RECORD_BYTES Record;
  sim::Trace   Trace;
};

// Without the variable PPI the reader still finds the tuning service, which separates a missing
// variable from a missing service.
Outcome ReadPreboot (const sim::Scenario &S, bool VariablePpiInstalled = true) {
  sim::Platform P (S);
  if (VariablePpiInstalled) P.Step ("EFI_PEI_READ_ONLY_VARIABLE2_PPI");
  P.Step ("TUNING_SERVICE_PPI");
  Outcome            Out { EFI_SUCCESS, CallersRecord (), {} };
  PREBOOT_CLOCK_DATA Record;
  // Both copies use sizeof Record, so PREBOOT_CLOCK_DATA must not grow beyond the 24 bytes of the
  // array.
  std::memcpy (&Record, Out.Record.data (), sizeof Record);
  Out.Status = ReadPrebootClockData (P.Services (), &Record);
  std::memcpy (Out.Record.data (), &Record, sizeof Record);
  // The trace is taken after the call and before the platform goes out of scope.
  Out.Trace = P.Events ();
  return Out;
}

TEST (ReadPrebootClockData, ServiceSeesTheFixedOrderAndCommandEightGetsTheWordAt0x43C) {
  sim::Scenario S = ServiceOnly ();
  // Neighbours of the setting differ from it, so reading the wrong word of block 1 shows.
  S.Service.BlockWords[1] = { { 0x438, 0x11111111 }, { 0x43C, 0x00C0FFEE }, { 0x440, 0x22222222 } };
  const Outcome O         = ReadPreboot (S);
  EXPECT_EQ (EFI_SUCCESS, O.Status);
  EXPECT_THAT (CallNames (O.Trace),
               ElementsAre ("GetInterface 2", "GetInterface 6", "GetBlock", "RunCommand", "GetClock"));

  const sim::ServiceEvent Get = O.Trace.Service ("GetBlock").at (0);
  EXPECT_EQ ((std::vector<sim::Field> { { "Selector", 1 }, { "Value", 0 }, { "Result", 0 } }), Get.Request);
  EXPECT_EQ ("block", Get.Buffer.value_or (""));
  // Result is zero before the command, so a command that writes no answer counts as a flag of 0.
  const sim::ServiceEvent Run = O.Trace.Service ("RunCommand").at (0);
  EXPECT_EQ ((std::vector<sim::Field> { { "Selector", 8 }, { "Value", 0x00C0FFEE }, { "Result", 0 } }), Run.Request);
  EXPECT_EQ ("block", Run.Buffer.value_or (""));
  const sim::ServiceEvent Clock = O.Trace.Service ("GetClock").at (0);
  for (const char *Name : { "Selector", "Value", "Divisor", "DefaultValue", "Reserved4", "Reserved5" })
    EXPECT_EQ (0u, RequestField (Clock, Name)) << Name;

  const auto Reads = O.Trace.All<sim::VariableEvent> ();
  ASSERT_EQ (1u, Reads.size ());
  EXPECT_EQ ("PREBOOT CLOCK DATA", Reads[0].Name);
  EXPECT_EQ (24u, Reads[0].Size);
}

TEST (ReadPrebootClockData, StoredBytesReachTheRecordOnlyWhenTheyFit) {
  struct Case {
    const char *Why;
    void (*Setup) (sim::Scenario &);
    bool         VariablePpi;
    RECORD_BYTES Record;
  };
  RECORD_BYTES AllStored;
  for (UINT32 I = 0; I < 24; ++I) AllStored[I] = UINT8 (0x40 + I);
  const Case Cases[] = {
    { "24 bytes stored: the record is the variable",
      [] (sim::Scenario &S) { S.Variables["PREBOOT CLOCK DATA"] = StoredVariable (24); }, true, AllStored },
    { "nothing stored: the default, the rest as the caller had it", [] (sim::Scenario &) {}, true,
      WithClockValue (DEFAULT_CLOCK) },
    { "25 bytes stored: too large, ignored",
      [] (sim::Scenario &S) { S.Variables["PREBOOT CLOCK DATA"] = StoredVariable (25); }, true,
      WithClockValue (DEFAULT_CLOCK) },
    { "2 bytes stored: only the two low bytes of the default are replaced",
      [] (sim::Scenario &S) { S.Variables["PREBOOT CLOCK DATA"] = StoredVariable (2); }, true,
      WithClockValue (0x00BC4140) },
    { "no variable PPI: the default",
      [] (sim::Scenario &S) { S.Variables["PREBOOT CLOCK DATA"] = StoredVariable (24); }, false,
      WithClockValue (DEFAULT_CLOCK) },
    { "flag byte 1 under upper bits: the flag is set",
      [] (sim::Scenario &S) { S.Service.RunCommandResult = 0xFFFFFF01; }, true, WithClockValue (DEFAULT_CLOCK) },
    { "RunCommand's status is not judged, its flag is",
      [] (sim::Scenario &S) { S.Service.Fail["RunCommand"] = EFI_DEVICE_ERROR; }, true,
      WithClockValue (DEFAULT_CLOCK) },
    { "clock 0 unknown to the service: nothing written, a default of 0",
      [] (sim::Scenario &S) { S.Service.Clocks.erase (0); }, true, WithClockValue (0) },
    { "a warning with the clock interface is no refusal",
      [] (sim::Scenario &S) { S.Service.InterfaceStatus[2] = EFI_WARN_BUFFER_TOO_SMALL; }, true,
      WithClockValue (DEFAULT_CLOCK) },
    { "a warning with the data interface is no refusal",
      [] (sim::Scenario &S) { S.Service.InterfaceStatus[6] = EFI_WARN_BUFFER_TOO_SMALL; }, true,
      WithClockValue (DEFAULT_CLOCK) },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = ServiceOnly ();
    C.Setup (S);
    const Outcome O = ReadPreboot (S, C.VariablePpi);
    EXPECT_EQ (EFI_SUCCESS, O.Status);
    EXPECT_EQ (C.Record, O.Record);
    EXPECT_EQ (C.VariablePpi ? 1u : 0u, O.Trace.All<sim::VariableEvent> ().size ());
  }
}

TEST (ReadPrebootClockData, UnsupportedLeavesTheRecordUntouchedAndReadsNoVariable) {
  struct Case {
    const char *Why;
    void (*Setup) (sim::ServiceConfig &);
    std::vector<std::string> Calls;
  };
  const std::vector<std::string> Full = { "GetInterface 2", "GetInterface 6", "GetBlock", "RunCommand", "GetClock" };
  const Case Cases[] = {
    { "no service", [] (sim::ServiceConfig &C) { C.Present = false; }, {} },
    { "clock interface refused", [] (sim::ServiceConfig &C) { C.Refuse = { 2 }; }, { "GetInterface 2" } },
    { "clock interface handed out with an error",
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[2] = EFI_DEVICE_ERROR; }, { "GetInterface 2" } },
    { "data interface refused", [] (sim::ServiceConfig &C) { C.Refuse = { 6 }; }, { "GetInterface 2", "GetInterface 6" } },
    { "data interface handed out with an error",
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[6] = EFI_DEVICE_ERROR; }, { "GetInterface 2", "GetInterface 6" } },
    { "no interface handed out with a warning: nothing to call",
      [] (sim::ServiceConfig &C) { C.Fail["GetInterface"] = EFI_WARN_BUFFER_TOO_SMALL; }, { "GetInterface 2" } },
    { "block 1 unreadable: no command on an unfilled buffer, no clock read",
      [] (sim::ServiceConfig &C) { C.Fail["GetBlock"] = EFI_DEVICE_ERROR; },
      { "GetInterface 2", "GetInterface 6", "GetBlock" } },
    { "flag byte 0 under upper bits", [] (sim::ServiceConfig &C) { C.RunCommandResult = 0x00000100; }, Full },
    { "GetBlock leaves 1 in Result, RunCommand writes none: no flag",
      [] (sim::ServiceConfig &C) {
        C.Scribble["GetBlock"][2]  = 1;
        C.RunCommandWritesResult = false;
      },
      Full },
    { "the service holds a clock-0 value of its own", [] (sim::ServiceConfig &C) { C.Clocks[0].Value = 9000; }, Full },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                   = ServiceOnly ();
    S.Variables["PREBOOT CLOCK DATA"] = StoredVariable (24);
    C.Setup (S.Service);
    const Outcome O = ReadPreboot (S);
    EXPECT_EQ (EFI_UNSUPPORTED, O.Status);
    EXPECT_EQ (CallersRecord (), O.Record);
    EXPECT_THAT (CallNames (O.Trace), ElementsAreArray (C.Calls));
    EXPECT_TRUE (O.Trace.All<sim::VariableEvent> ().empty ());
  }
}

}  // namespace
