// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's painted stack: module frames on it, host frames off it, nesting and resets across the switch.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "sim/boot/platform.h"
#include "sim/stack/module_stack.h"
#include "sim/record/trace.h"

namespace {

// Stand-ins for module code and for the platform's services, compiled as the simulation compiles the
// module. Each records where its frame was.
struct Where {
  const volatile UINT8 *ModuleLocal       = nullptr;
  const volatile UINT8 *NestedLocal       = nullptr;
  const volatile UINT8 *HostLocal         = nullptr;
  bool                  HostOnModuleStack = true;
};
Where Seen;

struct HostThrew : std::runtime_error {
  using std::runtime_error::runtime_error;
};

EFI_STATUS EFIAPI NestedModule (UINT32) {
  volatile UINT8 Local = 0;
  Seen.NestedLocal     = &Local;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostService (UINT32 What) {
  volatile UINT8 Local   = 0;
  Seen.HostLocal         = &Local;
  Seen.HostOnModuleStack = sim::OnModuleStack ();
  if (What == 1) return sim::CallModule (NestedModule, 0u);  // a service that runs a notification
  if (What == 2) throw HostThrew ("reset");                  // a reset that does not return
  return EFI_SUCCESS;
}

using SERVICE = EFI_STATUS (EFIAPI *) (UINT32);
SERVICE Service;  // what the stand-in module calls, as it would call a table member

bool ModuleRanOnModuleStack = false;

EFI_STATUS EFIAPI Module (UINT32 What) {
  volatile UINT8 Local   = 0;
  Seen.ModuleLocal       = &Local;
  ModuleRanOnModuleStack = sim::OnModuleStack ();
  return Service (What);
}

sim::Trace        Unwrapped;
EFI_STATUS EFIAPI UnwrappedService (UINT32) {
  Unwrapped.Record (sim::DispatchEvent { "reached without a stub" });
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ModuleCallingUnwrapped (UINT32) { return UnwrappedService (0); }

EFI_STATUS EFIAPI ModuleWithBuffer (UINT32 Size) {
  volatile UINT8 Buffer[2048];
  for (UINT32 I = 0; I < Size && I < sizeof Buffer; ++I) Buffer[I] = 0;
  return Buffer[0];
}

bool NearEachOther (const volatile UINT8 *P, const volatile UINT8 *Reference) {
  // Frames of one activation lie within a few hundred bytes of each other on the region.
  return P != nullptr && Reference != nullptr && P <= Reference + 1024 && P + 1024 >= Reference;
}

class ModuleStack : public ::testing::Test {
 protected:
  void SetUp () override {
    Seen    = {};
    Service = sim::HostEntry (HostService);
    sim::ResetModuleStack ();
  }
  void TearDown () override { sim::SetModuleStackSwitching (true); }
};

TEST_F (ModuleStack, HostCodeTheModuleCallsRunsOffTheModuleStack) {
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (Module, 0u));
  EXPECT_TRUE (ModuleRanOnModuleStack);
  EXPECT_FALSE (Seen.HostOnModuleStack);
  EXPECT_FALSE (NearEachOther (Seen.HostLocal, Seen.ModuleLocal));
  EXPECT_FALSE (sim::OnModuleStack ());
}

TEST_F (ModuleStack, NestedCallGoesBelowTheSuspendedModuleFrames) {
  // Neither back at the top (it would overwrite the caller) nor on the host's stack.
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (Module, 1u));
  ASSERT_NE (nullptr, Seen.NestedLocal);
  EXPECT_LT (Seen.NestedLocal, Seen.ModuleLocal);
  EXPECT_TRUE (NearEachOther (Seen.NestedLocal, Seen.ModuleLocal));
}

TEST_F (ModuleStack, ExceptionFromHostCodeUnwindsAcrossBothSwitches) {
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (Module, 0u));
  const volatile UINT8 *Clean = Seen.ModuleLocal;
  EXPECT_THROW (sim::CallModule (Module, 2u), HostThrew);
  EXPECT_FALSE (sim::OnModuleStack ());
  // The switch state came back with the unwinding: the next call starts where a first one does, and
  // its host code again runs off the module's stack.
  Seen = {};
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (Module, 0u));
  EXPECT_EQ (Clean, Seen.ModuleLocal);
  EXPECT_FALSE (Seen.HostOnModuleStack);
}

TEST_F (ModuleStack, HostCodeReachedWithoutAStubStopsTheRun) {
  // Its frames would be counted as the module's; the platform refuses to go on.
  EXPECT_DEATH (sim::CallModule (ModuleCallingUnwrapped, 0u), "not entered through a HostEntry stub");
}

TEST_F (ModuleStack, HighWaterCoversWhatTheModuleWrote) {
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (ModuleWithBuffer, 16u));
  const UINT32 Small = sim::ModuleStackHighWater ();
  EXPECT_GT (Small, 0u);
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (ModuleWithBuffer, 2048u));
  EXPECT_GE (sim::ModuleStackHighWater (), 2048u);
  // A shallower call afterwards does not lower the high water; a reset forgets it.
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (ModuleWithBuffer, 16u));
  EXPECT_GE (sim::ModuleStackHighWater (), 2048u);
  sim::ResetModuleStack ();
  EXPECT_EQ (0u, sim::ModuleStackHighWater ());
}

TEST_F (ModuleStack, SwitchingOffRunsEverythingOnTheHostStackAndMeasuresNothing) {
  sim::SetModuleStackSwitching (false);
  ASSERT_EQ (EFI_SUCCESS, sim::CallModule (Module, 1u));
  EXPECT_FALSE (ModuleRanOnModuleStack);
  EXPECT_FALSE (Seen.HostOnModuleStack);
  EXPECT_EQ (0u, sim::ModuleStackHighWater ());
  EXPECT_THROW (sim::CallModule (Module, 2u), HostThrew);
}

TEST (ModuleStackBoot, ResetBootEndsAndTheNextBootRunsBothMeasured) {
  // The default platform's straps differ from the zero-filled Setup's wish, so boot 1 programs them
  // and resets: the reset unwinds out of the module's frames on the painted stack.
  const sim::RunResult R = sim::Run (sim::DefaultScenario ());
  ASSERT_EQ (2u, R.Boots.size ());
  EXPECT_EQ (sim::BootEnd::Reset, R.Boots[0].End);
  EXPECT_EQ (sim::BootEnd::Completed, R.Boots[1].End);
  for (const sim::BootResult &B : R.Boots) {
    SCOPED_TRACE (B.Index);
    // The "Setup" read fills a buffer of the variable's whole size on the module's stack.
    EXPECT_GE (B.State.StackHighWater, 0x11BEu);
  }
}

}  // namespace
