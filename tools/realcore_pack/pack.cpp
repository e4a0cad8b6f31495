// SPDX-License-Identifier: BSD-2-Clause-Patent
// The shared memory packed from a view, and the harness's files and memory layout the host builds and
// watches the boots by.
#include "tools/realcore_pack/pack.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "realcore/harness.h"
#include "realcore/layout/hardware.h"
#include "sim/machine/devices.h"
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
  for (const auto &[Op, Words] : C.Scribble)
    for (const auto &[Word, Value] : Words)
      if (Word < MAX_SCRIBBLE_WORDS) {
        Out.Scribbles[OpNamed (Op) % OP_COUNT] |= UINT8 (1u << Word);
        Out.ScribbleValues[OpNamed (Op) % OP_COUNT][Word] = Value;
      }
  for (const auto &[Clock, Values] : C.ClockValues) {
    if (Out.ClockValueListCount == MAX_CLOCK_VALUE_LISTS) break;
    CLOCK_VALUES &List = Out.ClockValues[Out.ClockValueListCount++];
    List.Selector      = Clock;
    List.Count         = UINT32 (std::min<size_t> (Values.size (), MAX_CLOCK_VALUES));
    std::copy_n (Values.begin (), List.Count, List.Values);
  }
  for (const auto &[Item, Status] : C.FailItems) Out.FailItems[Out.FailItemCount++] = { Item, Status };
  for (const auto &[Index, Status] : C.InterfaceStatus)
    Out.InterfaceStatus[Out.InterfaceStatusCount++] = { Index, Status };
  for (const auto &[Clock, State] : C.Clocks)
    Out.Clocks[Out.ClockCount++] = { Clock, State.Value, State.Divisor, State.DefaultValue, 0 };
  for (const auto &[Domain, Value] : C.Domains) Out.Domains[Out.DomainCount++] = { Domain, Value };
  for (UINT32 Boot = 0; Boot < Boots && Boot < MAX_BOOTS; ++Boot) Out.StatusWords[Boot] = Nth (C.StatusWords, Boot, 0u);
  Out.RunCommandWritesResult  = C.RunCommandWritesResult ? 1 : 0;
  Out.RunCommandResult        = C.RunCommandResult;
  Out.ProbeStatus             = C.ProbeStatus;
  Out.HandleStatusResultGiven = C.HandleStatusResult ? 1 : 0;
  Out.HandleStatusResult      = C.HandleStatusResult.value_or (0);
  for (UINT32 B = 0; B < BLOCKS; ++B) {
    const std::vector<UINT8> Initial = sim::InitialBlock (C, BLOCK_IDS[B]);
    std::copy (Initial.begin (), Initial.end (), Out.Blocks[B]);
  }
}

void PackHardware (const sim::Scenario &S, HARDWARE_SCENARIO &Out) {
  const sim::MachineConfig &M = S.Machine;
  Out.Magic                   = HARDWARE_MAGIC;
  Out.Window                  = M.HostBridge.Window;
  Out.BusyPollsBefore         = M.Mailbox.BusyPollsBefore;
  Out.BusyPollsAfter          = M.Mailbox.BusyPollsAfter;
  switch (M.Mailbox.Unstable) {
    case sim::Instability::None: Out.Unstable = UNSTABLE_NONE; break;
    case sim::Instability::Interface: Out.Unstable = UNSTABLE_INTERFACE; break;
    case sim::Instability::Data: Out.Unstable = UNSTABLE_DATA; break;
    case sim::Instability::Both: Out.Unstable = UNSTABLE_BOTH; break;
  }
  Out.Completion = M.Mailbox.Completion;
  for (const auto &[Command, Data] : M.Mailbox.Answers)
    if (Out.AnswerCount < MAX_MAILBOX_ANSWERS) Out.Answers[Out.AnswerCount++] = { Command, Data };
  Out.BusyTicks      = UINT32 (sim::TimerModel::MicrosecondsToTicks (M.Pmc.BusyUs));
  Out.StuckCommands  = M.Pmc.StuckCommands;
  Out.Error          = M.Pmc.Error ? 1 : 0;
  Out.ErrorWhileBusy = M.Pmc.ErrorWhileBusy ? 1 : 0;
  Out.TimerPresented = M.TimerStart != 0 || M.TimerStopAt ? 1 : 0;
  Out.TimerStops     = M.TimerStopAt ? 1 : 0;
  Out.TimerStart     = M.TimerStart & 0xFFFFFFu;
  Out.TimerStopAt    = M.TimerStopAt.value_or (0) & 0xFFFFFFu;
  if (const std::optional<size_t> At = PolicyOf (S).CoreThreadControlOffset ()) {
    Out.CoreThreadOffsetGiven = 1;
    Out.CoreThreadOffset      = UINT32 (*At);
  }
}

}  // namespace

std::vector<UINT8> PackSharedMemory (const RealCoreView &V) {
  std::vector<UINT8>   Shared (SHARED_SIZE, 0);
  const sim::Scenario &S   = V.Adapted;
  SCENARIO            &Out = *reinterpret_cast<SCENARIO *> (&Shared[SCENARIO_OFFSET]);
  Out.Magic                = MAGIC;
  Out.Version              = VERSION;
  Out.Placement            = V.Placement;
  Out.Boots                = std::min (V.Boots, MAX_BOOTS);
  Out.StepCount            = UINT32 (std::min<size_t> (V.Steps.size (), MAX_STEPS));
  std::copy_n (V.Steps.begin (), Out.StepCount, Out.Steps);
  for (UINT32 Boot = 0; Boot < Out.Boots; ++Boot)
    Out.BootModes[Boot] = Nth (S.Boot.Modes, Boot, BOOT_WITH_FULL_CONFIGURATION);
  Out.ResetReturns            = S.Boot.ResetReturns ? 1 : 0;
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
  PackHardware (S, *reinterpret_cast<HARDWARE_SCENARIO *> (&Shared[HARDWARE_OFFSET]));

  RUN &Run  = *reinterpret_cast<RUN *> (&Shared[RUN_OFFSET]);
  Run.Magic = MAGIC;
  return Shared;
}

std::vector<UINT8> PackConfigSpace (const RealCoreView &V) {
  // Bus 0 as the simulated machine answers it: the host bridge, and all ones where no device is.
  std::vector<UINT8>        Space (CONFIG_SPACE_SIZE, 0xFF);
  const sim::PciConfigModel Config (V.Adapted.Machine.HostBridge);
  for (UINT32 Register = 0; Register < 0x1000; Register += 4) {
    const UINT32 Word = Config.Read (0, 0, 0, 0, Register, 32);
    std::memcpy (&Space[Register], &Word, sizeof Word);
  }
  return Space;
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
      .Set ("config_space_size", sim::Json (CONFIG_SPACE_SIZE))
      .Set ("mailbox_page_size", sim::Json (MAILBOX_PAGE_SIZE))
      .Set ("hardware_offset", sim::Json (HARDWARE_OFFSET))
      .Set ("boot_offset", sim::Json (BOOT_OFFSET))
      .Set ("boot_size", sim::Json (BOOT_SIZE))
      .Set ("boot_end_offset", sim::Json (UINT32 (offsetof (BOOT, End))))
      .Set ("boot_log_used_offset", sim::Json (UINT32 (offsetof (BOOT, LogUsed))))
      .Set ("boot_log_offset", sim::Json (UINT32 (offsetof (BOOT, Log))))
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
