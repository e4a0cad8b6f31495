// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's own PPIs: the control PPI published inside the tuning-ready install, its slots, and
// the reserved slots that do nothing.
#include "module/control/tuning_control.h"

#include "module/core/entry.h"
#include "module/platform/guids.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ptp_test::CallNames;
using ptp_test::RequestField;

// The reset PPI is already there when the module enters, but the policy table and the gate are
// not. The coordinator therefore cannot reach its own install of TUNING_READY_PPI, and the test
// can make that install by hand.
const std::vector<std::string> BEFORE_MODULE = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI",
                                                 "TUNING_SERVICE_PPI", "EFI_PEI_RESET2_PPI", "module" };

/// The calls that tell the three slots apart: block 5 (ApplyPreset), command 1 (RunCommandOne), the
/// status word (ActOnServiceStatus).
std::vector<std::string> SlotMarks (const sim::Trace &T) {
  // Marks keep the order of the trace and repeats are kept, so a slot that ran twice shows up
  // twice. Service calls other than the three telling ones are dropped.
  std::vector<std::string> Out;
  for (const sim::ServiceEvent &E : T.Service ()) {
    if (E.Call == "SetBlock" && RequestField (E, "Selector") == 5) Out.push_back ("ApplyPreset");
    if (E.Call == "SendCommand") Out.push_back ("RunCommandOne");
    if (E.Call == "GetStatus") Out.push_back ("ActOnServiceStatus");
  }
  return Out;
}

// The dispatch list is empty because the test steps the entries itself, which lets it act between
// two of them.
TEST (TuningReady, ControlPpiIsLocatableWhenTheInstallReturnsAndItsSlotsRanOnceInOrder) {
  sim::Scenario S       = ptp_test::WithDispatch (ptp_test::Settled (), {});
  S.Service.StatusWords = { 0x2 };  // a restart request the first call must not act on
  sim::Platform P (S);
  for (const std::string &Entry : BEFORE_MODULE) P.Step (Entry);
  // The module's entry already talked to the service, so the count taken here separates those
  // events from what the install causes.
  const size_t Before = P.Events ().Events ().size ();

  const PEI_SERVICES_POINTER Ps = P.Services ();
  // The core runs the matching notify callback before InstallPpi returns, so the control PPI can
  // be located on the next line without another dispatch step.
  EXPECT_EQ (EFI_SUCCESS, (*Ps)->InstallPpi (Ps, &TUNING_READY_PPI_DESCRIPTOR));
  VOID *Ppi = nullptr;
  ASSERT_EQ (EFI_SUCCESS, (*Ps)->LocatePpi (Ps, &TUNING_CONTROL_PPI_GUID, 0, nullptr, &Ppi));
  EXPECT_EQ (&TUNING_CONTROL_INTERFACE, Ppi);

  // The trace's queries work on a whole trace, so the events from Before on are copied into a
  // fresh one.
  sim::Trace After;
  for (size_t I = Before; I < P.Events ().Events ().size (); ++I) After.Record (P.Events ().Events ()[I].Data);
  EXPECT_THAT (SlotMarks (After), ElementsAre ("ApplyPreset", "RunCommandOne", "ActOnServiceStatus"));
  EXPECT_TRUE (After.Resets ().empty ()) << "the first call of slot 0 never restarts";
  EXPECT_TRUE (After.Service ("HandleStatus").empty ());
  // The signal comes first because the control PPI is installed from the callback that the
  // signal's own install started.
  EXPECT_EQ (std::vector<std::string> ({ "TUNING_READY_PPI", "TUNING_CONTROL_PPI" }), P.Snapshot ().Ppis);
}

TEST (TuningReady, ReservedSlotsAreOneEmptyOperation) {
  EXPECT_EQ (TUNING_CONTROL_INTERFACE.Reserved1, TUNING_CONTROL_INTERFACE.Reserved3);
  sim::Scenario S = ptp_test::Settled ();
  // The calls are appended after the Settled dispatch, when the control PPI has been published.
  S.Boot.Dispatch.push_back ("call:TUNING_CONTROL_PPI.Reserved1");
  S.Boot.Dispatch.push_back ("call:TUNING_CONTROL_PPI.Reserved3");
  const sim::BootResult B = sim::Platform (S).Boot ();
  ASSERT_EQ (sim::BootEnd::Completed, B.End);
  // From the first call on, nothing but the two calls and their returns.
  const auto &Events = B.Events.Events ();
  size_t      First  = 0;
  while (First < Events.size () && !std::holds_alternative<sim::DispatchEvent> (Events[First].Data)) ++First;
  // Two calls leave three events each: dispatch, entry and return. If no dispatch event was found,
  // First equals the size and this fails too.
  ASSERT_EQ (First + 6, Events.size ());
  for (size_t I = First; I < Events.size (); ++I)
    EXPECT_TRUE (std::holds_alternative<sim::DispatchEvent> (Events[I].Data) ||
                 std::holds_alternative<sim::EntryEvent> (Events[I].Data) ||
                 std::holds_alternative<sim::ReturnEvent> (Events[I].Data))
        << "event " << I;
}

// The slots have no service to talk to here, yet the boot completes with both PPIs installed and
// not one service event.
TEST (TuningReady, WithoutTheServiceTheControlPpiIsStillPublished) {
  sim::Scenario S         = sim::DefaultScenario ();
  S.Service.Present       = false;
  const sim::BootResult B = sim::Platform (S).Boot ();
  EXPECT_EQ (sim::BootEnd::Completed, B.End);
  EXPECT_EQ (std::vector<std::string> ({ "TUNING_READY_PPI", "TUNING_CONTROL_PPI" }), B.State.Ppis);
  EXPECT_TRUE (B.Events.Service ().empty ());
}

}  // namespace
