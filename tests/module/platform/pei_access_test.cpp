// SPDX-License-Identifier: BSD-2-Clause-Patent
// PPI lookup: a PPI installed without an interface, or located with a warning, is not one to call through;
// instance 0 is the one the module takes; and whole boots survive each.
#include "module/platform/pei_access.h"

#include "module/platform/guids.h"
#include "tests/support/platform_fixture.h"

namespace {

TEST (LocateFirstPpi, AnInstalledPpiWithoutAnInterfaceIsNotFound) {
  sim::Scenario S       = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  S.Boot.NullInterfaces = { "POLICY_TABLE_PPI" };
  sim::Platform P (S);
  P.Step ("POLICY_TABLE_PPI");
  P.Step ("GATE_SIGNAL_PPI");
  VOID *Ppi = &P;  // a value the helper must leave alone
  EXPECT_EQ (EFI_NOT_FOUND, LocateFirstPpi (P.Services (), &POLICY_TABLE_PPI_GUID, &Ppi));
  EXPECT_EQ (static_cast<VOID *> (&P), Ppi);
  // Waited for rather than called through, the same PPI and a signal are found, and their NULL interface
  // is handed to the caller to judge.
  Ppi = &P;
  EXPECT_EQ (EFI_SUCCESS, LocateAwaitedPpi (P.Services (), &POLICY_TABLE_PPI_GUID, &Ppi));
  EXPECT_EQ (nullptr, Ppi);
  Ppi = &P;
  EXPECT_EQ (EFI_SUCCESS, LocateAwaitedPpi (P.Services (), &GATE_SIGNAL_PPI_GUID, &Ppi));
  EXPECT_EQ (nullptr, Ppi);
  EXPECT_EQ (EFI_NOT_FOUND, LocateAwaitedPpi (P.Services (), &EXTRA_TRIGGER_PPI_GUID, &Ppi));
}

// A warning from LocatePpi hands out no PPI: were it passed on, a caller that judges the status by
// EFI_ERROR (the preboot clock reader does) would call through a pointer that was never written.
EFI_STATUS EFIAPI LocateAnswersAWarning (PEI_SERVICES_POINTER, const EFI_GUID *, UINTN, const EFI_PEI_PPI_DESCRIPTOR **,
                                         VOID **) {
  return EFI_WARN_BUFFER_TOO_SMALL;
}

TEST (LocateFirstPpi, AWarningIsNoPpi) {
  EFI_PEI_SERVICES Table {};
  Table.LocatePpi                                  = LocateAnswersAWarning;
  const EFI_PEI_SERVICES                *Services  = &Table;
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables = nullptr;
  const EFI_STATUS                       Status    = LocateVariablePpi (&Services, &Variables);
  EXPECT_TRUE (EFI_ERROR (Status)) << std::hex << Status;
  EXPECT_EQ (nullptr, Variables);
}

// Each PPI the module calls through or reads, installed by another module with a NULL interface: the
// module treats it as absent, and the boot runs to its end without a jump through address 0 or a read
// of the policy header at 0x1E.
TEST (LocateFirstPpi, EveryPpiCalledThroughMayComeWithoutAnInterface) {
  struct Case {
    const char *Ppi;
    bool (*Holds) (const sim::RunResult &);
    const char *What;
  };
  const Case Cases[] = {
    { "TUNING_SERVICE_PPI", [] (const sim::RunResult &R) { return R.Boots[0].Events.Service ().empty (); },
      "nothing is called on the service" },
    { "POLICY_TABLE_PPI",
      [] (const sim::RunResult &R) { return R.Boots[0].State.CoreThreadAfter == R.Boots[0].State.CoreThreadBefore; },
      "the policy is not touched" },
    { "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
      [] (const sim::RunResult &R) { return R.Boots[0].Events.All<sim::VariableEvent> ().empty (); },
      "no variable is read" },
    { "EFI_PEI_PCD_PPI", [] (const sim::RunResult &R) { return R.Boots[0].Events.All<sim::PcdEvent> ().empty (); },
      "no PCD is written" },
    // Straps sent would need a reset through the core's ResetSystem2, which has no reset PPI behind it:
    // the main sequence does not start without one.
    { "EFI_PEI_RESET2_PPI",
      [] (const sim::RunResult &R) { return R.Boots[0].State.PmcCommands.empty () && R.Boots.size () == 1; },
      "no straps are sent, no reset happens, and the boot completes" },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Ppi);
    sim::Scenario S        = sim::DefaultScenario ();
    S.Boot.NullInterfaces  = { C.Ppi };
    const sim::RunResult R = sim::Run (S, 4);
    ASSERT_FALSE (R.Boots.empty ());
    for (const sim::BootResult &B : R.Boots) EXPECT_NE (sim::BootEnd::Fault, B.End) << B.Fault;
    EXPECT_TRUE (R.Converged);
    EXPECT_TRUE (C.Holds (R)) << C.What;
  }
}

/// One boot of a settled platform that asks for a restart, which the coordinator reaches through the
/// control PPI and the reset PPI, with LocatePpi of Ppi answering a warning and the outputs written.
sim::BootResult BootWithLocateWarning (const char *Ppi) {
  sim::Scenario S       = ptp_test::Settled ();
  S.Service.StatusWords = { 0x100000 };
  S.Pei.Locate[Ppi]     = { EFI_WARN_BUFFER_TOO_SMALL, true };
  return sim::Platform (S).Boot ();
}

// Located with a warning, a PPI is not one to call through either, whatever the core wrote: only
// EFI_SUCCESS hands out an interface. Waited for, the same answer counts as installed.
TEST (LocateFirstPpi, APpiLocatedWithAWarningIsNotCalledThrough) {
  struct Case {
    const char *Ppi;
    bool (*Holds) (const sim::BootResult &);
    const char *What;
  };
  const Case Cases[] = {
    { "TUNING_SERVICE_PPI", [] (const sim::BootResult &B) { return B.Events.Service ().empty (); },
      "nothing is called on the service" },
    { "POLICY_TABLE_PPI", [] (const sim::BootResult &B) { return B.State.CoreThreadAfter == B.State.CoreThreadBefore; },
      "the policy is not touched" },
    { "EFI_PEI_PCD_PPI", [] (const sim::BootResult &B) { return B.Events.All<sim::PcdEvent> ().empty (); },
      "no PCD is written" },
    { "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
      [] (const sim::BootResult &B) { return B.Events.All<sim::VariableEvent> ().empty (); }, "no variable is read" },
    { "EFI_PEI_RESET2_PPI", [] (const sim::BootResult &B) { return B.Events.Resets ().empty (); },
      "the restart is not asked of the PPI" },
    { "TUNING_CONTROL_PPI", [] (const sim::BootResult &B) { return B.Events.Service ("HandleStatus").empty (); },
      "the coordinator does not call the control PPI's slot" },
    { "GATE_SIGNAL_PPI", [] (const sim::BootResult &B) { return !B.Events.Service ("HandleStatus").empty (); },
      "waited for, it counts as installed: the coordinator runs to its restart" },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Ppi);
    const sim::BootResult B = BootWithLocateWarning (C.Ppi);
    EXPECT_NE (sim::BootEnd::Fault, B.End) << B.Fault;
    EXPECT_TRUE (C.Holds (B)) << C.What;
  }
}

// Another module installs each PPI a second time, behind an interface that faults when called: the module
// takes instance 0 of every PPI, and the second install at most runs its notifications once more.
TEST (LocateFirstPpi, APpiInstalledTwiceIsTakenAtInstanceZero) {
  const auto Outcome = [] (const sim::RunResult &R) {
    std::vector<std::string> Out;
    for (const sim::BootResult &B : R.Boots) {
      Out.push_back (B.End == sim::BootEnd::Fault   ? "fault: " + B.Fault
                     : B.End == sim::BootEnd::Reset ? "reset"
                                                    : "completed");
      for (const sim::PmcCommandRecord &C : B.State.PmcCommands) Out.push_back ("PMC " + std::to_string (C.Data[0]));
      Out.push_back ("control " + std::to_string (B.State.CoreThreadAfter.value_or (0)));
    }
    return Out;
  };
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch.push_back ("EXTRA_TRIGGER_PPI");
  S.Boot.Dispatch.push_back ("WATCHED_PPI");
  const std::vector<std::string> Plain = Outcome (sim::Run (S));
  for (const std::string &Ppi : sim::PlatformPpiNames ()) {
    SCOPED_TRACE (Ppi);
    S.Pei.SecondInstances = { Ppi };
    EXPECT_EQ (Plain, Outcome (sim::Run (S)));
  }
}

}  // namespace
