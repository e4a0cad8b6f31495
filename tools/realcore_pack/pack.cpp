// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shared memory packed from a view, and the harness's files and memory layout the host builds and
// watches the boots by.
#include "tools/realcore_pack/pack.h"

#include <algorithm>
#include <cstddef>

#include "realcore/harness.h"
#include "sim/world/format.h"

namespace realcore_pack {

using namespace realcore;

namespace {

template <typename T> T Nth (const std::vector<T> &List, UINT32 I, T Otherwise) {
  return List.empty () ? Otherwise : List[std::min<size_t> (I, List.size () - 1)];
}

void PackService (const sim::ServiceConfig &C, UINT32 Boots, SERVICE_SCENARIO &Out) {
  Out.Present = C.Present ? 1 : 0;
  for (UINT32 Index : C.Refuse)
    if (Index < 32) Out.RefusedIndices |= 1u << Index;
  for (const auto &[Op, Status] : C.Fail) {
    Out.Fails[OpNamed (Op) % OP_COUNT]      = 1;
    Out.FailStatus[OpNamed (Op) % OP_COUNT] = Status;
  }
  for (const auto &[Op, Calls] : C.FailCalls)
    for (const auto &[Number, Status] : Calls)
      if (Out.FailCallCount < MAX_FAIL_CALLS) Out.FailCalls[Out.FailCallCount++] = { OpNamed (Op), Number, Status };
  for (const auto &[Op, To] : C.RewriteBuffer)
    Out.RewriteBuffer[OpNamed (Op) % OP_COUNT] = To == sim::BufferRewrite::Null ? REWRITE_NULL : REWRITE_SERVICE_OWN;
  for (const auto &[Clock, Values] : C.ClockValues) {
    if (Out.ClockValueListCount == MAX_CLOCK_VALUE_LISTS) break;
    CLOCK_VALUES &List = Out.ClockValues[Out.ClockValueListCount++];
    List.Selector      = Clock;
    List.Count         = UINT32 (std::min<size_t> (Values.size (), MAX_CLOCK_VALUES));
    std::copy_n (Values.begin (), List.Count, List.Values);
  }
  for (const auto &[Item, Status] : C.FailItems) Out.FailItems[Out.FailItemCount++] = { Item, Status };
  for (const auto &[Index, Status] : C.InterfaceStatus) Out.InterfaceStatus[Out.InterfaceStatusCount++] = { Index, Status };
  for (const auto &[Clock, State] : C.Clocks) Out.Clocks[Out.ClockCount++] = { Clock, State.Value, State.Divisor, State.DefaultValue, 0 };
  for (const auto &[Domain, Value] : C.Domains) Out.Domains[Out.DomainCount++] = { Domain, Value };
  for (UINT32 Boot = 0; Boot < Boots && Boot < MAX_BOOTS; ++Boot) Out.StatusWords[Boot] = Nth (C.StatusWords, Boot, 0u);
  Out.RunCommandResult        = C.RunCommandResult;
  Out.ProbeStatus             = C.ProbeStatus;
  Out.HandleStatusResultGiven = C.HandleStatusResult ? 1 : 0;
  Out.HandleStatusResult      = C.HandleStatusResult.value_or (0);
  for (UINT32 B = 0; B < BLOCKS; ++B) {
    const std::vector<UINT8> Initial = sim::InitialBlock (C, BLOCK_IDS[B]);
    std::copy (Initial.begin (), Initial.end (), Out.Blocks[B]);
  }
}

}  // namespace

std::vector<UINT8> PackSharedMemory (const RealCoreView &V) {
  std::vector<UINT8> Shared (SHARED_SIZE, 0);
  const sim::Scenario &S   = V.Adapted;
  SCENARIO            &Out = *reinterpret_cast<SCENARIO *> (&Shared[SCENARIO_OFFSET]);
  Out.Magic                = MAGIC;
  Out.Version              = VERSION;
  Out.Placement            = V.Placement;
  Out.Boots                = std::min (V.Boots, MAX_BOOTS);
  Out.StepCount            = UINT32 (std::min<size_t> (V.Steps.size (), MAX_STEPS));
  std::copy_n (V.Steps.begin (), Out.StepCount, Out.Steps);
  for (UINT32 Boot = 0; Boot < Out.Boots; ++Boot) Out.BootModes[Boot] = Nth (S.Boot.Modes, Boot, BOOT_WITH_FULL_CONFIGURATION);
  Out.ResetReturns = S.Boot.ResetReturns ? 1 : 0;
  const sim::MachineConfig &M = S.Machine;
  Out.PlatformKind            = M.HostBridge.PlatformKind;
  Out.Window                  = M.HostBridge.Window;
  Out.StrapsValid             = M.Pmc.StrapsValid ? 1 : 0;
  std::copy (M.Pmc.Straps.begin (), M.Pmc.Straps.end (), Out.Straps);
  Out.HonourStraps = M.Pmc.HonourStraps ? 1 : 0;
  Out.PmcError     = M.Pmc.Error ? 1 : 0;
  Out.Reg1024      = M.Pmc.Reg1024;
  Out.Reg1048      = M.Pmc.Reg1048;
  Out.Reg1094      = M.Pmc.Reg1094;
  for (const auto &[Token, Value] : S.Pcds)
    if (Out.PcdCount < MAX_PCDS) Out.Pcds[Out.PcdCount++] = { Token, Value ? 1u : 0u };
  const sim::PolicyTable   Table = PolicyOf (S);
  const std::vector<UINT8> Bytes = Table.Bytes ();
  Out.PolicySize                 = UINT32 (std::min<size_t> (Bytes.size (), MAX_POLICY_SIZE));
  std::copy_n (Bytes.begin (), Out.PolicySize, Out.Policy);
  PackService (S.Service, Out.Boots, Out.Service);

  RUN &Run  = *reinterpret_cast<RUN *> (&Shared[RUN_OFFSET]);
  Run.Magic = MAGIC;
  return Shared;
}

sim::Json Layout () {
  auto File = [] (const EFI_GUID &Guid, const char *Name, const char *Image) {
    return sim::Json (sim::Json::Object {}).Set ("guid", sim::GuidText (Guid)).Set ("name", Name).Set ("image", Image);
  };
  const char *DISPATCH = "realcore/RealcoreDispatchPei.efi";
  sim::Json   Files    = sim::Json::Array {};
  // In volume order. The files not in APRIORI are dispatched in this order after memory; the order
  // puts segment 2 before the module and segment 3, the end of the boot, after everything.
  Files.Push (File (PLATFORM_FILE_GUID, "RealcorePlatformPei", "realcore/RealcorePlatformPei.efi"));
  Files.Push (File (SEGMENT_FILE_GUIDS[0], "RealcoreSegment1Pei", DISPATCH));
  Files.Push (File (SEGMENT_FILE_GUIDS[1], "RealcoreSegment2Pei", DISPATCH));
  Files.Push (File (MODULE_FILE_GUID, "PlatformTuningPei", "PlatformTuningPei.efi"));
  Files.Push (File (SEGMENT_FILE_GUIDS[2], "RealcoreSegment3Pei", DISPATCH));
  sim::Json AfterMemory = sim::Json::Array {}, Apriori = sim::Json::Array {};
  for (const EFI_GUID *G : { &PLATFORM_FILE_GUID, &SEGMENT_FILE_GUIDS[0] }) AfterMemory.Push (sim::GuidText (*G));
  for (const EFI_GUID *G : { &PLATFORM_FILE_GUID, &SEGMENT_FILE_GUIDS[0], &MODULE_FILE_GUID, &SEGMENT_FILE_GUIDS[1] })
    Apriori.Push (sim::GuidText (*G));
  const sim::Json ExitCodes = sim::Json (sim::Json::Object {})
                                  .Set ("completed", sim::Json (UINT32 (EXIT_BOOT_COMPLETED)))
                                  .Set ("service fault", sim::Json (UINT32 (EXIT_SERVICE_FAULT)))
                                  .Set ("no shared memory", sim::Json (UINT32 (EXIT_NO_SHARED_MEMORY)))
                                  .Set ("no scenario", sim::Json (UINT32 (EXIT_NO_SCENARIO)))
                                  .Set ("too many boots", sim::Json (UINT32 (EXIT_TOO_MANY_BOOTS)))
                                  .Set ("power off", sim::Json (UINT32 (EXIT_POWER_OFF)));
  return sim::Json (sim::Json::Object {})
      .Set ("next_straps_offset", sim::Json (UINT32 (RUN_OFFSET + offsetof (RUN, NextStraps))))
      .Set ("boot_offset", sim::Json (BOOT_OFFSET))
      .Set ("boot_size", sim::Json (BOOT_SIZE))
      .Set ("boot_end_offset", sim::Json (UINT32 (offsetof (BOOT, End))))
      .Set ("boot_reset_type_offset", sim::Json (UINT32 (offsetof (BOOT, ResetType))))
      .Set ("boot_ends", sim::Json (sim::Json::Object {})
                             .Set ("open", sim::Json (UINT32 (END_OPEN)))
                             .Set ("completed", sim::Json (UINT32 (END_COMPLETED)))
                             .Set ("reset", sim::Json (UINT32 (END_RESET)))
                             .Set ("fault", sim::Json (UINT32 (END_FAULT))))
      .Set ("files", Files)
      .Set ("apriori", sim::Json (sim::Json::Object {}).Set ("after-memory", AfterMemory).Set ("apriori", Apriori))
      .Set ("exit_codes", ExitCodes);
}

}  // namespace realcore_pack
