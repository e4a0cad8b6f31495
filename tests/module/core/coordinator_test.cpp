// SPDX-License-Identifier: BSD-2-Clause-Patent
// The policy-ready coordinator on whole boots: when it runs, how often, what it asks of the service,
// and the order of its steps.
#include "module/core/coordinator.h"

#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ptp_test::RequestField;

const std::vector<std::string> PLATFORM = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI",
                                            "TUNING_SERVICE_PPI" };

std::vector<std::string> Then (std::vector<std::string> Rest) {
  std::vector<std::string> D = PLATFORM;
  D.insert (D.end (), Rest.begin (), Rest.end ());
  return D;
}

/// Statuses of the coordinator's invocations, and how many of them ran the whole sequence.
struct Runs {
  std::vector<EFI_STATUS> Statuses;
  UINT32                  Full     = 0;  // installs of TUNING_READY_PPI
  UINT32                  BringUps = 0;  // runs of OnTuningReady
};

Runs CountRuns (const sim::Trace &T) {
  Runs              R;
  std::vector<bool> IsCoordinator;  // per open frame
  for (const sim::Event &E : T.Events ()) {
    if (const auto *N = std::get_if<sim::NotifyEvent> (&E.Data)) {
      IsCoordinator.push_back (N->Callback == "PolicyReadyCallback");
      R.BringUps += N->Callback == "OnTuningReady";
    } else if (std::holds_alternative<sim::EntryEvent> (E.Data)) {
      IsCoordinator.push_back (false);
    } else if (const auto *Ret = std::get_if<sim::ReturnEvent> (&E.Data)) {
      if (IsCoordinator.back ()) R.Statuses.push_back (Ret->Status);
      IsCoordinator.pop_back ();
    } else if (const auto *P = std::get_if<sim::PeiEvent> (&E.Data)) {
      R.Full += !P->ByPlatform && P->Call == "InstallPpi" && P->Ppis == std::vector<std::string> { "TUNING_READY_PPI" };
    }
  }
  return R;
}

sim::BootResult Boot (std::vector<std::string> Dispatch, void (*Setup) (sim::Scenario &) = nullptr) {
  sim::Scenario S = ptp_test::WithDispatch (ptp_test::Settled (), std::move (Dispatch));
  if (Setup) Setup (S);
  return sim::Platform (S).Boot ();
}

TEST (PolicyReadyCallback, WhenAndHowOftenItRuns) {
  // CoreThreadControl after the boot: the policy table holds 1; a full run writes the Settled
  // platform's choices into it, eight and eight cores, multithreading on. No run sends straps: they
  // match what Settled asks for.
  constexpr UINT32 UNTOUCHED = 0x00000001u, CHOICES_WRITTEN = 0x02080001u;
  struct Case {
    const char              *Why;
    std::vector<std::string> Dispatch;
    std::vector<EFI_STATUS>  Statuses;  // of its invocations, in order
    UINT32                   Full, BringUps;
    UINT32                   Control;
  };
  const Case Cases[] = {
    { "the last of the three starts the only full run",
      Then ({ "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" }),
      { EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_SUCCESS },
      1,
      1,
      CHOICES_WRITTEN },
    { "another order: the reset PPI comes last",
      Then ({ "GATE_SIGNAL_PPI", "module", "POLICY_TABLE_PPI", "EFI_PEI_RESET2_PPI" }),
      { EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_SUCCESS },
      1,
      1,
      CHOICES_WRITTEN },
    { "only the extra trigger: nothing happens",
      Then ({ "module", "EXTRA_TRIGGER_PPI" }),
      { EFI_NOT_FOUND },
      0,
      0,
      UNTOUCHED },
    { "the gate missing: nothing happens",
      Then ({ "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "EXTRA_TRIGGER_PPI" }),
      { EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_NOT_FOUND },
      0,
      0,
      UNTOUCHED },
    { "the extra trigger afterwards runs the whole sequence again",
      Then ({ "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "EXTRA_TRIGGER_PPI" }),
      { EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_SUCCESS, EFI_SUCCESS },
      2,
      2,
      CHOICES_WRITTEN },
    { "another module reinstalls the policy table: the whole sequence again",
      Then ({ "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "reinstall:POLICY_TABLE_PPI" }),
      { EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_SUCCESS, EFI_SUCCESS },
      2,
      2,
      CHOICES_WRITTEN },
    { "a reinstall before the gate is one more invocation, not a run",
      Then ({ "module", "EFI_PEI_RESET2_PPI", "reinstall:EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" }),
      { EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_SUCCESS },
      1,
      1,
      CHOICES_WRITTEN },
    { "a reinstall of the service wakes nothing",
      Then ({ "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "reinstall:TUNING_SERVICE_PPI" }),
      { EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_SUCCESS },
      1,
      1,
      CHOICES_WRITTEN },
    { "already installed: three full runs inside the registration, bring-ups at its own registration",
      Then ({ "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "module" }),
      { EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS },
      3,
      3,
      CHOICES_WRITTEN },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    const sim::BootResult B = Boot (C.Dispatch);
    ASSERT_EQ (sim::BootEnd::Completed, B.End);
    const Runs R = CountRuns (B.Events);
    EXPECT_THAT (R.Statuses, ::testing::ElementsAreArray (C.Statuses));
    EXPECT_EQ (C.Full, R.Full);
    EXPECT_EQ (C.BringUps, R.BringUps);
    EXPECT_THAT (B.State.PmcCommands, IsEmpty ());
    EXPECT_EQ (UNTOUCHED, B.State.CoreThreadBefore);
    EXPECT_EQ (C.Control, B.State.CoreThreadAfter);
  }
}

// The policy table and the reset PPI count as installed only with an interface; the gate is a signal
// and has none. The default platform wants six performance cores, so a run would send straps and reset.
TEST (PolicyReadyCallback, APolicyTableOrResetPpiWithoutAnInterfaceIsMissing) {
  for (const char *Ppi : { "POLICY_TABLE_PPI", "EFI_PEI_RESET2_PPI" }) {
    SCOPED_TRACE (Ppi);
    sim::Scenario S         = sim::DefaultScenario ();
    S.Boot.NullInterfaces   = { Ppi };
    const sim::BootResult B = sim::Platform (S).Boot ();
    ASSERT_EQ (sim::BootEnd::Completed, B.End);
    const Runs R = CountRuns (B.Events);
    EXPECT_THAT (R.Statuses, ::testing::Each (EFI_NOT_FOUND));
    EXPECT_EQ (0u, R.Full);
    EXPECT_EQ (0u, R.BringUps);
    EXPECT_THAT (B.State.PmcCommands, IsEmpty ());
    EXPECT_THAT (B.State.Ppis, IsEmpty ());
  }
}

// The core out of room for one of the module's registrations or installs: what of the sequence still
// runs. The boot asks for a restart, which only the coordinator's call through the control PPI answers.
TEST (PolicyReadyCallback, RegistrationsAndInstallsTheCoreCouldNotMake) {
  struct Case {
    const char              *Why;
    const char              *Service;
    UINT32                   Call, Kept;
    std::vector<std::string> Dispatch;
    UINT32                   Full, BringUps, HandBacks;
  };
  const std::vector<std::string> Usual =
      Then ({ "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" });
  const Case Cases[] = {
    { "the policy list cut after two entries: the kept extra trigger starts the run", "NotifyPpi", 1, 2,
      Then ({ "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "EXTRA_TRIGGER_PPI" }), 1, 1, 1 },
    { "the tuning-ready registration lost: the run goes on without the bring-up", "NotifyPpi", 2, 0, Usual, 1, 0, 0 },
    { "the tuning-ready signal not installed: the same", "InstallPpi", 1, 0, Usual, 1, 0, 0 },
    { "the control PPI not installed: its operations still run, the restart goes unanswered", "InstallPpi", 2, 0, Usual,
      1, 1, 0 },
    { "the control PPI kept but unmatched: it is there to call", "InstallPpi", 2, 1, Usual, 1, 1, 1 },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                    = ptp_test::WithDispatch (ptp_test::Settled (), C.Dispatch);
    S.Service.StatusWords              = { 0x2 };
    S.Pei.FailCalls[C.Service][C.Call] = { EFI_OUT_OF_RESOURCES, C.Kept };
    const sim::BootResult B            = sim::Platform (S).Boot ();
    const Runs            R            = CountRuns (B.Events);
    EXPECT_EQ (C.Full, R.Full);
    EXPECT_EQ (C.BringUps, R.BringUps);
    EXPECT_EQ (C.HandBacks, B.Events.Service ("HandleStatus").size ());
    EXPECT_THAT (ptp_test::ItemsSubmitted (B.Events), ::testing::Contains (0xCB6u))
        << "the coordinator's own item still goes out";
  }
}

TEST (PolicyReadyCallback, AlreadyInstalledSkipsTheRestartCallForWantOfTheControlPpi) {
  // A restart request that only the coordinator's own call of slot 0 may act on.
  const sim::BootResult B = Boot (Then ({ "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "module" }),
                                  [] (sim::Scenario &S) { S.Service.StatusWords = { 0x2 }; });
  EXPECT_EQ (sim::BootEnd::Completed, B.End);
  EXPECT_THAT (B.Events.Service ("HandleStatus"), IsEmpty ());
}

TEST (PolicyReadyCallback, StepsInOrder) {
  const sim::BootResult B = Boot (sim::DispatchTexts (ptp_test::Settled ().Boot.Dispatch));
  ASSERT_EQ (sim::BootEnd::Completed, B.End);
  // The first service call after the presence check is clock 0; the coordinator's own requests follow
  // the core and thread policy's block-0 read and come before the clock policy's clock writes.
  std::vector<std::string> Marks;
  for (const sim::ServiceEvent &E : B.Events.Service ()) {
    if (E.Call == "ProcessItem" && RequestField (E, "Value") == 0xCB6) Marks.push_back ("item 0xCB6");
    if (E.Call == "GetBlock" && RequestField (E, "Selector") == 0 && RequestField (E, "Value") == 0xCB6)
      Marks.push_back ("block 0 after the item");
    if (E.Call == "SetClock") Marks.push_back ("SetClock " + std::to_string (RequestField (E, "Selector")));
    if (E.Call == "GetStatus") Marks.push_back ("GetStatus");
    if (E.Call == "SendCommand") Marks.push_back ("command 1");
  }
  EXPECT_THAT (Marks, ElementsAre ("command 1", "GetStatus", "item 0xCB6", "block 0 after the item", "SetClock 0",
                                   "SetClock 11", "GetStatus"));
  // Step 2, before the signal: clock 0, then the preboot clock data reader.
  const auto &E   = B.Events.Events ();
  size_t      Run = E.size (), Ready = E.size ();
  for (size_t I = 0; I < E.size (); ++I) {
    if (const auto *N = std::get_if<sim::NotifyEvent> (&E[I].Data); N && N->Callback == "PolicyReadyCallback") Run = I;
    if (const auto *P = std::get_if<sim::PeiEvent> (&E[I].Data);
        P && !P->ByPlatform && P->Call == "InstallPpi" && P->Ppis == std::vector<std::string> { "TUNING_READY_PPI" }) {
      Ready = I;
      break;
    }
  }
  ASSERT_LT (Run, Ready);
  std::vector<std::string> Step2;
  for (size_t I = Run; I < Ready; ++I)
    if (const auto *Sv = std::get_if<sim::ServiceEvent> (&E[I].Data))
      Step2.push_back (Sv->Index >= 0 ? Sv->Call + " " + std::to_string (Sv->Index) : Sv->Call);
  EXPECT_THAT (Step2, ElementsAre ("GetInterface 2", "GetClock", "GetInterface 2", "GetInterface 6", "GetBlock",
                                   "RunCommand", "GetClock"));
  const sim::ServiceEvent Item = B.Events.Service ("ProcessItem").back ();
  EXPECT_EQ (0u, RequestField (Item, "Selector"));
  EXPECT_EQ (0u, RequestField (Item, "Result"));
  EXPECT_FALSE (Item.Buffer.has_value ());
}

TEST (PolicyReadyCallback, TheSecondStatusCallMayRestart) {
  // Boot 1 asks for a restart: slot 0 from the tuning-ready callback only sets the domains, the
  // coordinator's call hands the word back and resets warm. Boot 2 has nothing pending.
  sim::Scenario S        = ptp_test::Settled ();
  S.Service.StatusWords  = { 0x2, 0 };
  const sim::RunResult R = sim::Run (S);
  ASSERT_EQ (2u, R.Boots.size ());
  EXPECT_TRUE (R.Converged);
  const sim::BootResult &First = R.Boots[0];
  EXPECT_EQ (sim::BootEnd::Reset, First.End);
  EXPECT_EQ (EfiResetWarm, First.ResetType);
  EXPECT_EQ (2u, First.Events.Service ("GetStatus").size ());
  EXPECT_EQ (1u, First.Events.Service ("HandleStatus").size ());
  EXPECT_EQ (0u, RequestField (First.Events.Service ("HandleStatus").at (0), "Value"));
}

TEST (PolicyReadyCallback, WithoutTheServiceEverythingElseStillRuns) {
  sim::Scenario S            = sim::DefaultScenario ();
  S.Service.Present          = false;
  S.Variables["Setup"].Bytes = { { 0xD1A, 6 } };
  const sim::BootResult B    = sim::Platform (S).Boot ();
  EXPECT_EQ (sim::BootEnd::Completed, B.End)
      << "without the block-0 core counts there is nothing to bound the choice by";
  EXPECT_EQ (EFI_SUCCESS, CountRuns (B.Events).Statuses.back ());
  EXPECT_EQ (std::vector<std::string> ({ "TUNING_READY_PPI", "TUNING_CONTROL_PPI" }), B.State.Ppis);
  // The final status call located the control PPI.
  bool Located = false;
  for (const sim::PeiEvent &E : B.Events.Pei ("LocatePpi"))
    Located |= E.Ppis == std::vector<std::string> { "TUNING_CONTROL_PPI" } && E.Status == EFI_SUCCESS;
  EXPECT_TRUE (Located);
  EXPECT_TRUE (B.State.CoreThreadAfter.has_value ()) << "the core and thread policy ran";
}

}  // namespace
