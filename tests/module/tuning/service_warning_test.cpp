// SPDX-License-Identifier: BSD-2-Clause-Patent
// Warnings from the tuning service: a sub-interface handed out with one stops the operations that need
// exactly EFI_SUCCESS and lets those that need only the absence of an error go on; a block read or
// written with one is no failure.
#include "module/control/bring_up.h"
#include "module/control/clock_policy.h"
#include "module/control/preset.h"
#include "module/control/service_status.h"
#include "module/core/coordinator.h"
#include "module/strap/core_thread_policy.h"
#include "module/tuning/early_sequence.h"
#include "module/tuning/item_list.h"
#include "module/tuning/preboot_clock.h"

#include "tests/support/platform_fixture.h"

namespace {

const std::vector<std::string> SERVICE = { "TUNING_SERVICE_PPI" };
const std::vector<std::string> POLICY = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI", "POLICY_TABLE_PPI" };
const std::vector<std::string> ALL    = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
                                          "EFI_PEI_PCD_PPI",
                                          "TUNING_SERVICE_PPI",
                                          "EFI_PEI_RESET2_PPI",
                                          "POLICY_TABLE_PPI",
                                          "GATE_SIGNAL_PPI" };

/// The coordinator run as the PEI core runs it, for a table of operations.
UINT32 RunCoordinator (PEI_SERVICES_POINTER Ps) {
  return PolicyReadyCallback (const_cast<EFI_PEI_SERVICES **> (Ps), nullptr, nullptr);
}

TEST (ServiceWarning, EachOperationJudgesItWithItsOwnStrength) {
  struct Case {
    const char                                  *Why;
    UINT32                                       Index;  // the sub-interface handed out with a warning
    std::vector<std::string>                     Installed;
    std::function<UINT32 (PEI_SERVICES_POINTER)> Operation;
    const char                                  *Call;   // a call that only going on makes
    size_t                                       Calls;  // how many of them the operation makes
  };
  static UINT8 Restart = 0;
  const Case Cases[] = {
    { "the early sequence needs EFI_SUCCESS", 6, SERVICE, RunEarlyTuningSequence, "Prepare", 0 },
    { "so does the block-0 refresh", 6, SERVICE, RefreshBlockZero, "GetBlock", 0 },
    { "so does the core and thread policy's block-0 read", 6, POLICY,
      [] (PEI_SERVICES_POINTER Ps) { ApplyCoreThreadPolicy (Ps); return 0u; }, "GetBlock", 0 },
    { "so do the status actions", 6, SERVICE, [] (PEI_SERVICES_POINTER Ps) { return ActOnServiceStatus (Ps, &Restart); },
      "GetStatus", 0 },
    { "so does the bring-up", 6, SERVICE, [] (PEI_SERVICES_POINTER Ps) { TuningBringUp (Ps); return 0u; },
      "RefreshDomains", 0 },
    { "the bring-up's domain refresh needs no more than the absence of an error", 3, SERVICE,
      [] (PEI_SERVICES_POINTER Ps) { TuningBringUp (Ps); return 0u; }, "RefreshDomains", 1 },
    { "nor does command one", 0, SERVICE, RunCommandOne, "SendCommand", 1 },
    { "nor does the clock policy", 2, SERVICE, ApplySetupClockPolicy, "SetClock", 2 },
    // Clock 0 twice before the signal (the coordinator's read, then the preboot reader's), three times
    // in the clock policy.
    { "nor does the coordinator's clock read", 2, ALL, RunCoordinator, "GetClock", 5 },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    // The straps in force match the choices: no strap reset ends the coordinator's run.
    sim::Scenario S                    = ptp_test::Settled ();
    S.Service.InterfaceStatus[C.Index] = EFI_WARN_BUFFER_TOO_SMALL;
    const ptp_test::OperationRun R     = ptp_test::RunOperation (S, C.Installed, C.Operation);
    EXPECT_EQ (C.Calls, R.Trace.Service (C.Call).size ());
  }
}

// The coordinator asks for the data interface of its own two requests without judging the status: the
// interface handed out is what counts.
TEST (ServiceWarning, TheCoordinatorsRequestsGoOutWhenTheDataInterfaceIsHandedOut) {
  sim::Scenario S                = ptp_test::Settled ();
  S.Service.InterfaceStatus[6]   = EFI_WARN_BUFFER_TOO_SMALL;
  const ptp_test::OperationRun R = ptp_test::RunOperation (S, ALL, RunCoordinator);
  EXPECT_THAT (ptp_test::ItemsSubmitted (R.Trace), ::testing::ElementsAre (0xCB6u));
}

// The service answers every call of one operation with a warning; the block still comes, or is still
// taken, and what depends on it still happens.
TEST (ServiceWarning, BlocksReadOrWrittenWithAWarningAreNoFailure) {
  struct Case {
    const char                                  *Why;
    const char                                  *Warns;
    std::function<UINT32 (PEI_SERVICES_POINTER)> Operation;
    const char                                  *Call;
    size_t                                       Calls;
  };
  const Case Cases[] = {
    { "the block-0 refresh writes back what it read", "GetBlock", RefreshBlockZero, "SetBlock", 1 },
    { "and fires both triggers after its write", "SetBlock", RefreshBlockZero, "Trigger", 2 },
    { "the preboot reader runs the setting command", "GetBlock",
      [] (PEI_SERVICES_POINTER Ps) {
        PREBOOT_CLOCK_DATA Record = {};
        return ReadPrebootClockData (Ps, &Record);
      },
      "RunCommand", 1 },
    { "the item list runs all eleven setting commands", "GetBlock",
      [] (PEI_SERVICES_POINTER Ps) { ApplyTuningItemList (Ps); return 0u; }, "RunCommand", 11 },
    { "the bring-up writes block 4 back after the refresh's block 0", "GetBlock",
      [] (PEI_SERVICES_POINTER Ps) { TuningBringUp (Ps); return 0u; }, "SetBlock", 2 },
    { "the preset writes block 5 back", "GetBlock", ApplyPreset, "SetBlock", 1 },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                = sim::DefaultScenario ();
    S.Service.Fail[C.Warns]        = EFI_WARN_BUFFER_TOO_SMALL;
    const ptp_test::OperationRun R = ptp_test::RunOperation (S, SERVICE, C.Operation);
    EXPECT_EQ (C.Calls, R.Trace.Service (C.Call).size ());
  }
}

}  // namespace
