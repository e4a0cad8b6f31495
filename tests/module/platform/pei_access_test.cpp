// PPI lookup: a PPI installed without an interface is not one to call through, and whole boots survive it.
#include "module/platform/pei_access.h"

#include "pi/guids.h"
#include "tests/support/platform_fixture.h"

namespace {

TEST (LocateFirstPpi, AnInstalledPpiWithoutAnInterfaceIsNotFound) {
  sim::Scenario S       = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  S.Boot.NullInterfaces = { "POLICY_TABLE_PPI" };
  sim::Platform P (S);
  P.Step ("POLICY_TABLE_PPI");
  P.Step ("GATE_SIGNAL_PPI");
  VOID *Ppi = &P;   // a value the helper must leave alone
  EXPECT_EQ (EFI_NOT_FOUND, LocateFirstPpi (P.Services (), &POLICY_TABLE_PPI_GUID, &Ppi));
  EXPECT_EQ (static_cast<VOID *> (&P), Ppi);
  // Waited for rather than called through, the same PPI and a signal count as installed.
  EXPECT_EQ (EFI_SUCCESS, LocateAwaitedPpi (P.Services (), &POLICY_TABLE_PPI_GUID));
  EXPECT_EQ (EFI_SUCCESS, LocateAwaitedPpi (P.Services (), &GATE_SIGNAL_PPI_GUID));
  EXPECT_EQ (EFI_NOT_FOUND, LocateAwaitedPpi (P.Services (), &EXTRA_TRIGGER_PPI_GUID));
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
    { "POLICY_TABLE_PPI", [] (const sim::RunResult &R) { return R.Boots[0].State.CoreThreadAfter == R.Boots[0].State.CoreThreadBefore; },
      "the policy is not touched" },
    { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", [] (const sim::RunResult &R) { return R.Boots[0].Events.All<sim::VariableEvent> ().empty (); },
      "no variable is read" },
    { "EFI_PEI_PCD_PPI", [] (const sim::RunResult &R) { return R.Boots[0].Events.All<sim::PcdEvent> ().empty (); },
      "no PCD is written" },
    // The strap reset goes through the core's ResetSystem2, which finds no usable reset PPI and returns.
    { "EFI_PEI_RESET2_PPI", [] (const sim::RunResult &R) { return R.Boots[0].State.PmcCommands.size () == 1 && R.Boots.size () == 1; },
      "the straps are sent, no reset happens, and the boot completes" },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Ppi);
    sim::Scenario S       = sim::DefaultScenario ();
    S.Boot.NullInterfaces = { C.Ppi };
    const sim::RunResult R = sim::Run (S, 4);
    ASSERT_FALSE (R.Boots.empty ());
    for (const sim::BootResult &B : R.Boots) EXPECT_NE (sim::BootEnd::Fault, B.End) << B.Fault;
    EXPECT_TRUE (R.Converged);
    EXPECT_TRUE (C.Holds (R)) << C.What;
  }
}

}  // namespace
