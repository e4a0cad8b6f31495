// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real-core view of a scenario: where each dispatch entry runs, what the real core presents
// differently, and what it cannot run at all.
#include "tools/realcore_pack/view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/scenario/scenario_file.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using Segments = std::vector<std::pair<std::string, UINT16>>;

Segments SegmentsOf (const realcore_pack::RealCoreView &V) {
  Segments Out;
  for (size_t I = 0; I < V.Steps.size (); ++I) Out.push_back ({ V.StepNames[I], V.Steps[I].Segment });
  return Out;
}

realcore_pack::RealCoreView ViewOfDispatch (const std::vector<std::string> &Dispatch) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch.assign (Dispatch.begin (), Dispatch.end ());
  return realcore_pack::ViewOf (S, 4);
}

struct CUT_CASE {
  const char              *Why;
  std::vector<std::string> Dispatch;
  realcore::PLACEMENT      Placement;
  Segments                 Expected;
};

TEST (RealCoreView, TheDispatchListIsCutAtTheModuleAndTheFirmwaresVariablePpi) {
  const CUT_CASE CASES[] = {
    { "variable PPI first: the module runs after memory, what comes before it in segment 2",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI",
        "call:TUNING_CONTROL_PPI.ApplyPreset", "pcd:0x32=false" },
      realcore::PLACEMENT_AFTER_MEMORY,
      { { "TUNING_SERVICE_PPI", 2 }, { "EFI_PEI_RESET2_PPI", 3 }, { "call:TUNING_CONTROL_PPI.ApplyPreset", 3 },
        { "pcd:0x32=false", 3 } } },
    { "an install before the variable PPI runs in APRIORI, before the firmware's variable PEIM",
      { "GATE_SIGNAL_PPI", "EFI_PEI_PCD_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module" },
      realcore::PLACEMENT_AFTER_MEMORY,
      { { "GATE_SIGNAL_PPI", 1 } } },
    { "variable PPI after the module: the module is an APRIORI file",
      { "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
        "POLICY_TABLE_PPI" },
      realcore::PLACEMENT_APRIORI,
      { { "TUNING_SERVICE_PPI", 1 }, { "EFI_PEI_RESET2_PPI", 2 }, { "POLICY_TABLE_PPI", 3 } } },
  };
  for (const CUT_CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    const realcore_pack::RealCoreView V = ViewOfDispatch (C.Dispatch);
    EXPECT_THAT (V.Problems, IsEmpty ());
    EXPECT_EQ (C.Placement, V.Placement);
    EXPECT_EQ (C.Expected, SegmentsOf (V));
  }
}

struct REFUSED_CASE {
  const char              *Why;
  std::vector<std::string> Dispatch;
  const char              *Says;
};

TEST (RealCoreView, DispatchListsTheRealCoreCannotRunAreRefused) {
  const REFUSED_CASE CASES[] = {
    { "the firmware's PCD PPI would answer the module", { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module", "EFI_PEI_PCD_PPI" },
      "EFI_PEI_PCD_PPI" },
    { "no PCD PPI at all", { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module" }, "EFI_PEI_PCD_PPI" },
    { "the firmware always installs the variable PPI", { "EFI_PEI_PCD_PPI", "module" }, "EFI_PEI_READ_ONLY_VARIABLE2_PPI" },
    { "the module is dispatched once", { "EFI_PEI_PCD_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module", "module" },
      "module exactly once" },
  };
  for (const REFUSED_CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    const realcore_pack::RealCoreView V = ViewOfDispatch (C.Dispatch);
    ASSERT_THAT (V.Problems, Not (IsEmpty ()));
    EXPECT_THAT (V.Problems[0], HasSubstr (C.Says));
  }
}

struct KNOB_CASE {
  const char *Why;
  void (*Set) (sim::Scenario &);
  const char *Says;
};

TEST (RealCoreView, KnobsTheRealCoreCannotPresentAreRefused) {
  const KNOB_CASE CASES[] = {
    { "the firmware's variable PEIM cannot be made to fail",
      [] (sim::Scenario &S) { S.Variables["Setup"].Fail = EFI_DEVICE_ERROR; }, "variables.Setup.fail" },
    { "the firmware's variable PPI has its interface",
      [] (sim::Scenario &S) { S.Boot.NullInterfaces = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI" }; }, "boot.null_interfaces" },
    { "the harness's PCD PPI ahead of the firmware's has its interface",
      [] (sim::Scenario &S) { S.Boot.NullInterfaces = { "EFI_PEI_PCD_PPI" }; }, "boot.null_interfaces" },
    { "a free HOB memory the real core does not let be chosen", [] (sim::Scenario &S) { S.Boot.HobMemory = 0x40; }, "boot.hob_memory" },
    { "QEMU's ACPI timer cannot be stopped", [] (sim::Scenario &S) { S.Machine.TimerStopAt = 0xFFFFFF; }, "timer.stop_at" },
    { "the harness's RunCommand always answers in Result",
      [] (sim::Scenario &S) { S.Service.RunCommandWritesResult = false; }, "service.run_command_writes_result" },
  };
  for (const KNOB_CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = sim::DefaultScenario ();
    C.Set (S);
    EXPECT_THAT (realcore_pack::ViewOf (S, 4).Problems, ElementsAre (HasSubstr (C.Says)));
  }
  // The harness's own PPIs can go in without an interface: their installs say so.
  sim::Scenario S        = sim::DefaultScenario ();
  S.Boot.NullInterfaces = { "TUNING_SERVICE_PPI" };
  const realcore_pack::RealCoreView V = realcore_pack::ViewOf (S, 4);
  EXPECT_THAT (V.Problems, IsEmpty ());
  ASSERT_EQ ("TUNING_SERVICE_PPI", V.StepNames[0]);
  EXPECT_EQ (1u, V.Steps[0].Arg1);
  EXPECT_EQ (0u, V.Steps[1].Arg1);
}

TEST (RealCoreView, HardwareQemuFixesIsGivenToBothPlatformsAndNoted) {
  const realcore_pack::RealCoreView V = realcore_pack::ViewOf (sim::DefaultScenario (), 4);
  EXPECT_EQ (realcore_pack::QEMU_HOST_BRIDGE_DEVICE_ID, V.Adapted.Machine.HostBridge.DeviceId);
  EXPECT_EQ (0u, V.Adapted.Machine.Cpu.PowerUnit);
  EXPECT_EQ (0u, V.Adapted.Machine.Cpu.PackagePower);
  EXPECT_EQ (realcore::HOST_BRIDGE_WINDOW, V.Adapted.Machine.HostBridge.Window);
  // What the harness can present stays as the scenario has it.
  EXPECT_EQ (sim::DefaultScenario ().Machine.Cpu.Signature, V.Adapted.Machine.Cpu.Signature);
  EXPECT_EQ (sim::DefaultScenario ().Machine.HostBridge.PlatformKind, V.Adapted.Machine.HostBridge.PlatformKind);
  EXPECT_THAT (V.Notes, Not (IsEmpty ()));
  EXPECT_THAT (V.Problems, IsEmpty ());
}

TEST (RealCoreView, StrapsReadThroughAMailboxThatAnswersAreRefused) {
  // The shared-memory mailbox never completes a command: only a scenario whose mailbox cannot be read
  // either gives both platforms the same straps.
  sim::Scenario Answers = sim::DefaultScenario ();
  Answers.Machine.Pmc.StrapsValid = false;
  EXPECT_THAT (realcore_pack::ViewOf (Answers, 4).Problems, ElementsAre (HasSubstr ("pmc.straps_valid")));
  sim::Scenario Unreadable = Answers;
  Unreadable.Machine.Mailbox.Unstable = sim::Instability::Both;
  EXPECT_THAT (realcore_pack::ViewOf (Unreadable, 4).Problems, IsEmpty ());
}

TEST (RealCoreView, ASignatureQemuCannotEncodeIsRefused) {
  sim::Scenario S        = sim::DefaultScenario ();
  S.Machine.Cpu.Signature = 0x00093672;   // processor type bits set: QEMU has no such field
  EXPECT_THAT (realcore_pack::ViewOf (S, 4).Problems, ElementsAre (HasSubstr ("cpu.signature")));
}

}  // namespace
