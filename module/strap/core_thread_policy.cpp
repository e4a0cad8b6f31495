// SPDX-License-Identifier: BSD-2-Clause-Patent
// The user's core and thread choices from "Setup" written into the silicon policy's CoreThreadControl.
#include "module/strap/core_thread_policy.h"

#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"
#include "module/platform/debug_message.h"
#include "module/platform/guids.h"
#include "module/platform/pei_access.h"
#include "module/platform/setup_variable.h"
#include "module/strap/policy_table.h"
#include "module/strap/strap_program.h"
#include "module/tuning/tuning_service.h"

namespace {

struct CORE_LIMITS {
  UINT8 MaxPerfCores;
  UINT8 MaxEffCores;
};

/// Reads the core counts the processor offers from tuning block 0. FALSE when the service, its data
/// interface or the block is not there: an unfilled buffer is never read.
NOINLINE BOOLEAN ReadCoreLimits (PEI_SERVICES_POINTER PeiServices, CORE_LIMITS *Limits) {
  TUNING_DATA_INTERFACE *Data = TuningInterfaceOnSuccess<TUNING_DATA_INTERFACE> (PeiServices);
  if (Data == nullptr) {
    DebugMessage<DEBUG_WARN, "PTP: processor core counts unknown: no tuning data; counts kept\n"> ();
    return FALSE;
  }

  UINT8               Block[tuning_block0::SIZE];
  TUNING_DATA_REQUEST Request;
  const EFI_STATUS    Status = ReadTuningBlock (Data, &Request, tuning_block0::NUMBER, Block);
  if (EFI_ERROR (Status)) {
    DebugMessage<DEBUG_ERROR, "PTP: tuning block 0 read failed (status 0x%08X); core counts kept\n"> (Status);
    return FALSE;
  }
  Limits->MaxPerfCores = Block[tuning_block0::MAX_PERF_CORES];
  Limits->MaxEffCores  = Block[tuning_block0::MAX_EFF_CORES];
  DebugMessage<DEBUG_INFO, "PTP: processor offers %u performance cores, %u efficient cores\n"> (Limits->MaxPerfCores,
                                                                                                Limits->MaxEffCores);
  return TRUE;
}

/// CoreThreadControl with the core counts of the choices, bounded by what the processor offers.
UINT32 ApplyCoreCounts (UINT32 Control, const SETUP_CHOICES &Choices, const CORE_LIMITS &Limits) {
  // Performance cores: 0 asks for all, and no more than the processor has can be kept.
  UINT8 Perf = Choices.ActivePerfCores;
  if (Perf == 0 || Perf > Limits.MaxPerfCores) Perf = Limits.MaxPerfCores;
  Control = SetBits (Control, core_thread_block::PERF_CORES, Perf);

  // Efficient cores: 0xFF asks for all; any other count is taken as it stands.
  const UINT8 Eff = Choices.ActiveEffCores == setup::ALL_EFF_CORES ? Limits.MaxEffCores : Choices.ActiveEffCores;
  Control         = SetBits (Control, core_thread_block::EFF_CORES, Eff);

  // Every efficient core switched off one by one (or none there) turns them all off.
  const bool AllOff = Limits.MaxEffCores == 0 || Choices.FirstNotOff >= Limits.MaxEffCores;
  // A mode that shuts the efficient cores off, unless the user chose a count or switched one on.
  const bool ShutOffMode =
      Choices.ModeSelectorB == setup::EFF_SHUT_OFF_MODE_B || Choices.ModeSelectorA == setup::EFF_SHUT_OFF_MODE_A;
  const bool NoCount = Choices.ActiveEffCores == 0 || Choices.ActiveEffCores == setup::ALL_EFF_CORES;
  const bool NoneOn  = Choices.FirstOn >= Limits.MaxEffCores;
  if (AllOff || (ShutOffMode && NoCount && NoneOn)) Control = SetBits (Control, core_thread_block::EFF_CORES, 0);
  return Control;
}

}  // namespace

void ApplyCoreThreadPolicy (PEI_SERVICES_POINTER PeiServices) {
  VOID *Table = nullptr;
  if (LocateFirstPpi (PeiServices, &POLICY_TABLE_PPI_GUID, &Table) != EFI_SUCCESS) {
    DebugMessage<DEBUG_WARN, "PTP: no silicon policy table; cores and threads not enforced\n"> ();
    return;
  }
  VOID *Block = nullptr;
  if (FindPolicyBlock (Table, &CORE_THREAD_BLOCK_GUID, &Block) != EFI_SUCCESS) {
    DebugMessage<DEBUG_WARN, "PTP: no core and thread policy block; cores and threads not enforced\n"> ();
    return;
  }
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables = nullptr;
  if (LocateVariablePpi (PeiServices, &Variables) != EFI_SUCCESS) {
    DebugMessage<DEBUG_WARN, "PTP: no variable PPI: Setup unread; cores and threads not enforced\n"> ();
    return;
  }
  SETUP_CHOICES    Choices;
  const EFI_STATUS Read = ReadSetupChoices (Variables, SETUP_THEN_CPU_SETUP, &Choices);
  if (EFI_ERROR (Read)) {
    DebugMessage<DEBUG_WARN, "PTP: Setup or CpuSetup unreadable (status 0x%08X); not enforced\n"> (Read);
    return;
  }
  if (Choices.ThreadingSelect == setup::THREADING_OFF)
    DebugMessage<DEBUG_INFO, "PTP: Setup: P-cores %u (0 all), E-cores %u (255 all), threading off\n"> (
        Choices.ActivePerfCores, Choices.ActiveEffCores);
  else
    DebugMessage<DEBUG_INFO, "PTP: Setup: P-cores %u (0 all), E-cores %u (255 all), threading on\n"> (
        Choices.ActivePerfCores, Choices.ActiveEffCores);
  CORE_LIMITS       Limits;
  const CORE_COUNTS Counts = ReadCoreLimits (PeiServices, &Limits) ? CORE_COUNTS_KNOWN : CORE_COUNTS_UNKNOWN;

  UINT8 *const ControlWord = static_cast<UINT8 *> (Block) + core_thread_block::CORE_THREAD_CONTROL;
  const UINT32 Before      = ReadUnaligned32 (ControlWord);
  UINT32       Control     = Before;
  // Multithreading is only ever switched off here, never on.
  if (Choices.ThreadingSelect == setup::THREADING_OFF) Control = SetBits (Control, core_thread_block::SMT_ENABLE, 0);
  // Without the processor's core counts the counts stay as the policy holds them.
  if (Counts == CORE_COUNTS_KNOWN) Control = ApplyCoreCounts (Control, Choices, Limits);
  WriteUnaligned32 (ControlWord, Control);
  DebugMessage<DEBUG_INFO, "PTP: CoreThreadControl 0x%08X -> 0x%08X\n"> (Before, Control);

  // The straps are programmed in every run: the S3 resume command and the multithreading strap need
  // nothing from the service. Without the core counts the core-count straps are left as they are in
  // force; programmed from the counts the policy holds, they would be undone by a later run in the
  // same boot that knows the processor's counts, boot after boot.
  ProgramCpuStraps (Block, Counts);
}
