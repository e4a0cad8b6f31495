// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real core's record read back: what the harness wrote by number comes back by the names both
// platforms give it.
#include "tools/realcore_pack/unpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "realcore/layout/boot_record.h"
#include "tools/realcore_pack/pack.h"
#include "vocabulary/harness_problems.h"
#include "vocabulary/ppis.h"

namespace {

using ::testing::ElementsAre;

/// The member Key of an object; a null value when there is none.
const sim::Json &Member (const sim::Json &Object, const std::string &Key) {
  static const sim::Json NONE;
  for (const auto &[K, V] : *Object.AsObject ())
    if (K == Key) return V;
  return NONE;
}

/// The shared memory of the default scenario after one completed boot, its record as the harness left
/// it: the machine seen as the view presents it, nothing else recorded.
struct OneBoot {
  realcore_pack::RealCoreView V      = realcore_pack::ViewOf (sim::DefaultScenario (), 1);
  std::vector<UINT8>          Shared = realcore_pack::PackSharedMemory (V);
  realcore::BOOT             &Boot   = *reinterpret_cast<realcore::BOOT *> (&Shared[realcore::BOOT_OFFSET]);

  OneBoot () {
    reinterpret_cast<realcore::RUN *> (&Shared[realcore::RUN_OFFSET])->BootsStarted = 1;
    const sim::MachineConfig &M                                                     = V.Adapted.Machine;
    Boot.Started                                                                    = 1;
    Boot.End                                                                        = realcore::END_COMPLETED;
    Boot.StrapsInForce[0]                                                           = M.Pmc.Straps[0];
    Boot.SeenDeviceId                                                               = M.HostBridge.DeviceId;
    Boot.SeenSignature                                                              = M.Cpu.Signature;
    Boot.SeenThreadsPerCore = realcore_pack::ThreadsFor (M.Cpu, M.Pmc.Straps[0]);
  }
};

TEST (RealCoreUnpack, NumbersTheHarnessWroteReadBackAsTheirNames) {
  OneBoot R;
  R.Boot.ModulePpis[R.Boot.ModulePpiCount++] = vocabulary::PPI_TUNING_READY;
  R.Boot.ModulePpis[R.Boot.ModulePpiCount++] = vocabulary::PPI_TUNING_CONTROL;
  R.Boot.HarnessProblems                     = vocabulary::ProblemBit (vocabulary::PROBLEM_VARIABLE_PPI_EARLY) |
                           vocabulary::ProblemBit (vocabulary::PROBLEM_STATUS_HANDLER);
  R.Boot.VariablesProbed   = 1;
  R.Boot.VariableStatus[0] = UINT32 (EFI_BUFFER_TOO_SMALL);
  R.Boot.VariableStatus[1] = UINT32 (EFI_NOT_FOUND);
  R.Boot.VariableStatus[2] = UINT32 (EFI_NOT_FOUND);

  const sim::RunResult Run = realcore_pack::Unpack (R.V, R.Shared, {});
  ASSERT_EQ (1u, Run.Boots.size ());
  EXPECT_THAT (Run.Boots[0].State.Ppis, ElementsAre ("TUNING_READY_PPI", "TUNING_CONTROL_PPI"));

  const sim::Json  Diagnostics = realcore_pack::Diagnostics (R.V, R.Shared);
  const sim::Json &Boot        = (*Member (Diagnostics, "boots").AsArray ())[0];
  EXPECT_EQ (R"(["the firmware's variable PPI was there before its place in the dispatch list", )"
             R"("the status-code router refused the harness's handler"])",
             Member (Boot, "problems").Dump ());
  std::vector<std::string> Variables;
  for (const auto &[Name, Answer] : *Member (Boot, "variables").AsObject ())
    Variables.push_back (Name + " " + Member (Answer, "status").Dump ());
  EXPECT_THAT (Variables, ElementsAre (R"(Setup "EFI_BUFFER_TOO_SMALL")", R"(CpuSetup "EFI_NOT_FOUND")",
                                       R"(PREBOOT CLOCK DATA "EFI_NOT_FOUND")"));
}

}  // namespace
