// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real-core view of a scenario: where each dispatch entry runs, what the real core presents
// differently, and what it cannot run at all.
#include "tools/realcore_pack/view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/platform/pci.h"
#include "realcore/layout/hardware.h"
#include "sim/scenario/scenario_file.h"
#include "tools/realcore_pack/pack.h"
#include "vocabulary/ppis.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using Segments = std::vector<std::pair<std::string, UINT16>>;

// Pairs the two parallel lists by index, so the view must hold a name for each step. The order is
// kept, which lets a comparison catch a step that is misplaced, missing or left over as well as
// one in the wrong segment.
Segments SegmentsOf (const realcore_pack::RealCoreView &V) {
  Segments Out;
  for (size_t I = 0; I < V.Steps.size (); ++I) Out.push_back ({ V.StepNames[I], V.Steps[I].Segment });
  return Out;
}

// Replaces the default dispatch list as a whole and leaves the rest of the default scenario alone,
// so whatever a case sees differently comes from its list.
realcore_pack::RealCoreView ViewOfDispatch (const std::vector<std::string> &Dispatch) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Boot.Dispatch.assign (Dispatch.begin (), Dispatch.end ());
  return realcore_pack::ViewOf (S, 4);
}

// Expected is the complete list of steps in order. An entry of Dispatch that it leaves out, such
// as the module itself, must therefore produce no step.
struct CUT_CASE {
  const char              *Why;
  std::vector<std::string> Dispatch;
  realcore::PLACEMENT      Placement;
  Segments                 Expected;
};

// In the first case seven entries go in and four steps come out: the variable PPI, the PCD PPI and
// the module leave no step, the service before the module lands in segment 2 and the three entries
// after it in segment 3. In the third case the variable PPI follows the module, so the placement
// turns to APRIORI and the segments become 1 before the module, 2 up to the variable PPI and 3
// after it.
TEST (RealCoreView, TheDispatchListIsCutAtTheModuleAndTheFirmwaresVariablePpi) {
  const CUT_CASE CASES[] = {
    { "variable PPI first: the module runs after memory, what comes before it in segment 2",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI",
        "call:TUNING_CONTROL_PPI.ApplyPreset", "pcd:0x32=false" },
      realcore::PLACEMENT_AFTER_MEMORY,
      { { "TUNING_SERVICE_PPI", 2 },
        { "EFI_PEI_RESET2_PPI", 3 },
        { "call:TUNING_CONTROL_PPI.ApplyPreset", 3 },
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
    { "the PCD PPI after the module: every PCD PPI held back before the module, the harness's installed in its place",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module", "GATE_SIGNAL_PPI", "EFI_PEI_PCD_PPI" },
      realcore::PLACEMENT_AFTER_MEMORY,
      { { "EFI_PEI_PCD_PPI held back", 2 }, { "GATE_SIGNAL_PPI", 3 }, { "EFI_PEI_PCD_PPI", 3 } } },
    { "no PCD PPI at all",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module" },
      realcore::PLACEMENT_AFTER_MEMORY,
      { { "EFI_PEI_PCD_PPI held back", 2 } } },
    { "no variable PPI: the module after memory, the firmware's variable PPI hidden before it",
      { "GATE_SIGNAL_PPI", "EFI_PEI_PCD_PPI", "module" },
      realcore::PLACEMENT_AFTER_MEMORY,
      { { "EFI_PEI_READ_ONLY_VARIABLE2_PPI left out", 2 }, { "GATE_SIGNAL_PPI", 2 } } },
  };
  for (const CUT_CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    const realcore_pack::RealCoreView V = ViewOfDispatch (C.Dispatch);
    // A list that can be run must raise no problem; the refused ones have their own test below.
    EXPECT_THAT (V.Problems, IsEmpty ());
    EXPECT_EQ (C.Placement, V.Placement);
    EXPECT_EQ (C.Expected, SegmentsOf (V));
  }
}

// Says is matched as a part of the first problem's text, so the wording around it may change
// freely.
struct REFUSED_CASE {
  const char              *Why;
  std::vector<std::string> Dispatch;
  const char              *Says;
};

// Each list breaks one rule about how often, or on which side of the module, an entry may stand.
// Its counterpart with the PCD PPI after the module is accepted in the test above, because there
// the variable PPI comes first and the module runs after memory.
TEST (RealCoreView, DispatchListsTheRealCoreCannotRunAreRefused) {
  const REFUSED_CASE CASES[] = {
    { "from APRIORI the firmware's PCD PEIM would install its PCD PPI after the module",
      { "module", "EFI_PEI_PCD_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI" },
      "EFI_PEI_PCD_PPI after the module" },
    { "the harness's PCD PPI goes in once",
      { "EFI_PEI_PCD_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module", "EFI_PEI_PCD_PPI" },
      "EFI_PEI_PCD_PPI once" },
    { "the firmware's variable PEIM installs its PPI once",
      { "EFI_PEI_PCD_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module" },
      "EFI_PEI_READ_ONLY_VARIABLE2_PPI once" },
    { "the module is dispatched once",
      { "EFI_PEI_PCD_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "module", "module" },
      "module exactly once" },
  };
  for (const REFUSED_CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    const realcore_pack::RealCoreView V = ViewOfDispatch (C.Dispatch);
    // An assertion rather than an expectation, because the next line indexes the first problem and
    // an empty list has none. A failure here ends the test, so later cases are not tried.
    ASSERT_THAT (V.Problems, Not (IsEmpty ()));
    EXPECT_THAT (V.Problems[0], HasSubstr (C.Says));
  }
}

// Set is a plain function pointer, so the lambdas in the table cannot capture; all they can change
// is the scenario handed to them.
struct KNOB_CASE {
  const char *Why;
  void (*Set) (sim::Scenario &);
  const char *Says;
};

TEST (RealCoreView, KnobsTheRealCoreCannotPresentAreRefused) {
  const KNOB_CASE CASES[] = {
    { "the firmware's variable PEIM cannot be made to fail",
      [] (sim::Scenario &S) { S.Variables["Setup"].Fail = EFI_DEVICE_ERROR; }, "variables.Setup.fail" },
    { "from APRIORI the firmware's PEIMs after the module would find the variable PPI without its interface",
      [] (sim::Scenario &S) {
        // The variable PPI after the module is what forces the APRIORI placement. The same null
        // interface is accepted further down with the default dispatch list, so the refusal
        // depends on both settings together.
        S.Boot.Dispatch       = { "EFI_PEI_PCD_PPI", "module", "EFI_PEI_READ_ONLY_VARIABLE2_PPI" };
        S.Boot.NullInterfaces = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI" };
      },
      "boot.null_interfaces" },
    { "and the PCD PPI",
      [] (sim::Scenario &S) {
        S.Boot.Dispatch       = { "EFI_PEI_PCD_PPI", "module", "EFI_PEI_READ_ONLY_VARIABLE2_PPI" };
        S.Boot.NullInterfaces = { "EFI_PEI_PCD_PPI" };
      },
      "boot.null_interfaces" },
    { "a free HOB memory the real core does not let be chosen", [] (sim::Scenario &S) { S.Boot.HobMemory = 0x40; }, "boot.hob_memory" },
  };
  for (const KNOB_CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    // A fresh scenario for each case keeps one knob from leaking into the next. The single matcher
    // below then demands exactly one problem, naming the scenario key at fault.
    sim::Scenario S = sim::DefaultScenario ();
    C.Set (S);
    EXPECT_THAT (realcore_pack::ViewOf (S, 4).Problems, ElementsAre (HasSubstr (C.Says)));
  }
  // The harness's own PPIs can go in without an interface: their installs say so.
  sim::Scenario S                     = sim::DefaultScenario ();
  S.Boot.NullInterfaces               = { "TUNING_SERVICE_PPI" };
  const realcore_pack::RealCoreView V = realcore_pack::ViewOf (S, 4);
  EXPECT_THAT (V.Problems, IsEmpty ());
  // Makes sure that step 0 is the service's install before its argument is read; otherwise the
  // next two checks would look at the wrong steps.
  ASSERT_EQ ("TUNING_SERVICE_PPI", V.StepNames[0]);
  // Arg1 is 1 for an install without an interface and 0 for an ordinary one. The step after it
  // serves as the control: a PPI that was not named keeps its interface.
  EXPECT_EQ (1u, V.Steps[0].Arg1);
  EXPECT_EQ (0u, V.Steps[1].Arg1);
  // So can the firmware's variable PPI and the harness's PCD PPI, with the module after memory: each is
  // re-installed without its interface in the segment just before the module.
  S.Boot.NullInterfaces                  = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI" };
  const realcore_pack::RealCoreView Both = realcore_pack::ViewOf (S, 4);
  EXPECT_THAT (Both.Problems, IsEmpty ());
  std::vector<std::tuple<UINT32, UINT16, UINT32>> Reinstalls;
  // Picks out the steps that concern the firmware's two PPIs by the number in Arg0. The matcher is
  // exact, so one step for each, the variable PPI's first, is all that may turn up.
  for (const realcore::STEP &Step : Both.Steps)
    if (Step.Arg0 == vocabulary::PPI_VARIABLE || Step.Arg0 == vocabulary::PPI_PCD)
      Reinstalls.push_back ({ Step.Arg0, Step.Segment, Step.Arg1 });
  EXPECT_THAT (Reinstalls, ElementsAre (std::tuple { UINT32 (vocabulary::PPI_VARIABLE), UINT16 (2), 1u },
                                        std::tuple { UINT32 (vocabulary::PPI_PCD), UINT16 (2), 1u }));
}

TEST (RealCoreView, OnlyTheMsrsQemuFixesAreGivenToBothPlatformsAndNoted) {
  // The host bridge, the mailbox and the PMC's timing are presented as the scenario has them, also
  // straps that only the mailbox can tell.
  sim::Scenario S                     = sim::DefaultScenario ();
  // These three settings are ones the view must pass through unchanged. Were one of them adapted,
  // the comparison of the whole scenarios below would show it.
  S.Machine.Pmc.StrapsValid           = false;
  S.Machine.Mailbox.BusyPollsAfter    = 3;
  S.Machine.Pmc.BusyUs                = 500;
  const realcore_pack::RealCoreView V = realcore_pack::ViewOf (S, 4);
  EXPECT_EQ (0u, V.Adapted.Machine.Cpu.PowerUnit);
  EXPECT_EQ (0u, V.Adapted.Machine.Cpu.PackagePower);
  // Puts the two zeroed MSR values back into a copy of the adapted scenario. If the view changed
  // nothing else, its JSON then equals that of the original.
  sim::Scenario Back            = V.Adapted;
  Back.Machine.Cpu.PowerUnit    = S.Machine.Cpu.PowerUnit;
  Back.Machine.Cpu.PackagePower = S.Machine.Cpu.PackagePower;
  EXPECT_EQ (sim::ScenarioJson (S), sim::ScenarioJson (Back));
  EXPECT_THAT (V.Notes, ElementsAre (HasSubstr ("cpu.power_unit"), HasSubstr ("cpu.package_power")));
  EXPECT_THAT (V.Problems, IsEmpty ());
}

// Window is the raw register value with the enable in bit 0: 0xFEDC0001 is the base 0xFEDC0000,
// enabled.
struct WINDOW_CASE {
  const char *Why;
  UINT32      Window;
  const char *Says;  // nullptr: the mailbox's page can be mapped there
};

// The flash case has bit 0 clear and is still refused, so the address is judged whether or not the
// window is enabled; only a zero address counts as no window. The local APIC case starts 0x5DA0
// bytes below the usual APIC base 0xFEE00000, so it takes the mailbox's offset within the window
// to reach that page.
TEST (RealCoreView, TheMailboxMustLieWhereItsPageCanBeMapped) {
  const WINDOW_CASE CASES[] = {
    { "the scenario's default window", 0xFEDC0001u, nullptr },
    { "no window: the module touches no mailbox", 0, nullptr },
    { "an enable bit alone is no window either", 1, nullptr },
    { "the machine's memory", 0x00100001u, "the machine's memory" },
    { "the module's configuration space", PCIE_CONFIG_BASE, "configuration space" },
    { "the harness's record", realcore::SHARED_BASE + 0x10000u, "the harness's record" },
    { "the page of the local APIC", 0xFEDFA260u, "the local APIC" },
    { "the flash", 0xFFF00000u, "the flash" },
    { "registers off their 4-byte alignment", 0xFEDC0002u, "4-byte aligned" },
  };
  for (const WINDOW_CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                         = sim::DefaultScenario ();
    S.Machine.HostBridge.Window             = C.Window;
    const std::vector<std::string> Problems = realcore_pack::ViewOf (S, 4).Problems;
    if (C.Says == nullptr) EXPECT_THAT (Problems, IsEmpty ());
    else EXPECT_THAT (Problems, ElementsAre (HasSubstr (C.Says)));
  }
}

TEST (RealCoreView, TheConfigurationSpaceIsTheSimulatedHostBridgesAndNothingElse) {
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Machine.HostBridge.DeviceId     = 0x4641;
  S.Machine.HostBridge.PlatformKind = 4;
  S.Machine.HostBridge.Window       = 0xFED80001u;
  const std::vector<UINT8> Space    = realcore_pack::PackConfigSpace (realcore_pack::ViewOf (S, 4));
  // Word reads four bytes without a bounds check, so the size has to be right before anything is
  // indexed.
  ASSERT_EQ (realcore::CONFIG_SPACE_SIZE, Space.size ());
  // Puts four bytes together with the lowest address as the lowest byte, as PCI configuration
  // space is laid out.
  auto Word = [&] (UINT32 At) {
    return UINT32 (Space[At]) | UINT32 (Space[At + 1]) << 8 | UINT32 (Space[At + 2]) << 16 |
           UINT32 (Space[At + 3]) << 24;
  };
  // The device ID fills the upper half of the first word: 0x4641 is stored as 0x41 at offset 2 and
  // 0x46 at offset 3. The mask leaves the lower half out of the comparison.
  EXPECT_EQ (0x46410000u, Word (0x00) & 0xFFFF0000u);
  EXPECT_EQ (0xFED80001u, Word (0x48));
  EXPECT_EQ (4u, Space[0xFC]);
  // Another function of bus 0 is absent: all ones, as on the simulated machine.
  EXPECT_EQ (0xFFFFFFFFu, Word (0x8000));
}

// Bits 12 and 13 of a CPUID signature hold the processor type. In 0x00093672 they are 3;
// 0x00090672 would be the same family, model and stepping with type 0.
TEST (RealCoreView, ASignatureQemuCannotEncodeIsRefused) {
  sim::Scenario S         = sim::DefaultScenario ();
  S.Machine.Cpu.Signature = 0x00093672;  // processor type bits set: QEMU has no such field
  EXPECT_THAT (realcore_pack::ViewOf (S, 4).Problems, ElementsAre (HasSubstr ("cpu.signature")));
}

}  // namespace
