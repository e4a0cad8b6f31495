// SPDX-License-Identifier: BSD-2-Clause-Patent
// The clock-0 value the module should use: the service's default, or the one kept in "PREBOOT CLOCK DATA".
#include "module/tuning/preboot_clock.h"

#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"
#include "module/platform/guids.h"
#include "module/platform/pei_access.h"

namespace {

constexpr CHAR16 PREBOOT_CLOCK_DATA_NAME[] = u"PREBOOT CLOCK DATA";

/// Reads block 1 and runs the setting command on its clock setting. The status of GetBlock; Flag is
/// written only when that is not an error.
NOINLINE EFI_STATUS CheckClockSetting (TUNING_DATA_INTERFACE *Data, UINT8 *Flag) {
  // The block lives in this frame only, so that it is gone before the clock and the variable are read.
  UINT8               Block[tuning_block1::SIZE];
  TUNING_DATA_REQUEST Request;
  const EFI_STATUS    Read = ReadTuningBlock (Data, &Request, tuning_block1::NUMBER, Block);
  // The setting command must never judge a value from a buffer the service did not fill.
  if (EFI_ERROR (Read)) return Read;

  // A command that writes no answer must count as a flag of 0. Zeroing the record before the block read
  // is not enough: whatever GetBlock left in Result would pass for the command's flag.
  Request.Result = 0;
  RunSettingCommand (Data, &Request, Block, tuning_block1::CLOCK_SETTING);
  *Flag = UINT8 (Request.Result & TUNING_SETTING_FLAG_MASK);
  return Read;
}

}  // namespace

EFI_STATUS ReadPrebootClockData (PEI_SERVICES_POINTER PeiServices, PREBOOT_CLOCK_DATA *Data) {
  TUNING_CLOCK_INTERFACE *Clock = TuningInterfaceUnlessError<TUNING_CLOCK_INTERFACE> (PeiServices);
  if (Clock == nullptr) return EFI_UNSUPPORTED;
  TUNING_DATA_INTERFACE *Blocks = TuningInterfaceUnlessError<TUNING_DATA_INTERFACE> (PeiServices);
  if (Blocks == nullptr) return EFI_UNSUPPORTED;

  UINT8 Flag = 0;
  if (EFI_ERROR (CheckClockSetting (Blocks, &Flag))) return EFI_UNSUPPORTED;

  // Clock 0 is read whatever the flag says: the service sees the same conversation either way.
  TUNING_CLOCK_REQUEST Request;
  ReadTuningClock (Clock, &Request, TUNING_CLOCK_0);

  // A value the service holds of its own wins over anything stored before the boot.
  if (Flag == 0) return EFI_UNSUPPORTED;
  if (Request.Value != 0) return EFI_UNSUPPORTED;
  Data->ClockValue = Request.DefaultValue;

  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables = nullptr;
  // Only EFI_SUCCESS hands out a PPI to call through: a warning leaves none, as an error does.
  if (LocateVariablePpi (PeiServices, &Variables) != EFI_SUCCESS) return EFI_SUCCESS;
  // GetVariable writes the record only when the variable exists and fits: an absent or larger variable
  // leaves the default in place, a shorter one replaces only its leading bytes.
  UINTN Size = sizeof (PREBOOT_CLOCK_DATA);
  Variables->GetVariable (Variables, PREBOOT_CLOCK_DATA_NAME, &PREBOOT_CLOCK_DATA_VARIABLE_GUID, nullptr, &Size, Data);
  return EFI_SUCCESS;
}

EFI_STATUS ReadPrebootClockValue (PEI_SERVICES_POINTER PeiServices, UINT32 *Value) {
  // Zero-filled: the variable may be shorter than the record, and no stack contents are to reach it.
  PREBOOT_CLOCK_DATA Record;
  ZeroMem (&Record, sizeof Record);
  const EFI_STATUS Status = ReadPrebootClockData (PeiServices, &Record);
  if (Status == EFI_SUCCESS) *Value = Record.ClockValue;
  return Status;
}
