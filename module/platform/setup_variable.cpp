// SPDX-License-Identifier: BSD-2-Clause-Patent
// The "Setup" variable: its fields, and the one reader the core and thread policy and the clock policy share.
#include "module/platform/setup_variable.h"

#include "module/platform/base_lib.h"
#include "module/platform/guids.h"

namespace {

UINT16 FirstIndexWhere (const UINT8 *States, bool WantEqual, UINT8 Value) {
  UINT16 I = 0;
  while (I < setup::EFF_CORE_STATES && ((States[I] == Value) != WantEqual)) ++I;
  return I;
}

}  // namespace

EFI_STATUS ReadSetupChoices (const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables, SETUP_READ Read,
                             SETUP_CHOICES *Choices) {
  // Zero-filled first: a shorter "Setup" leaves its tail unwritten, and those fields then read as 0.
  UINT8 Buffer[setup::SIZE];
  ZeroMem (Buffer, sizeof Buffer);
  UINTN      Size   = setup::SIZE;
  EFI_STATUS Status = Variables->GetVariable (Variables, SETUP_NAME, &SETUP_VARIABLE_GUID, nullptr, &Size, Buffer);
  if (EFI_ERROR (Status)) return Status;
  Choices->ModeSelectorA   = Buffer[setup::MODE_SELECTOR_A];
  Choices->ModeSelectorB   = Buffer[setup::MODE_SELECTOR_B];
  Choices->ActivePerfCores = Buffer[setup::ACTIVE_PERF_CORES];
  Choices->ActiveEffCores  = Buffer[setup::ACTIVE_EFF_CORES];
  Choices->ThreadingSelect = Buffer[setup::THREADING_SELECT];
  Choices->FirstNotOff     = FirstIndexWhere (&Buffer[setup::EFF_CORE_STATE], false, setup::EFF_CORE_OFF);
  Choices->FirstOn         = FirstIndexWhere (&Buffer[setup::EFF_CORE_STATE], true, setup::EFF_CORE_ON);
  if (Read == SETUP_ONLY) return Status;

  // Neither variable is needed whole once read, so "CpuSetup" takes the same storage.
  Size = CPU_SETUP_SIZE;
  return Variables->GetVariable (Variables, CPU_SETUP_NAME, &CPU_SETUP_VARIABLE_GUID, nullptr, &Size, Buffer);
}
