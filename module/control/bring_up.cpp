// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning bring-up: refresh the service, store the clock ratios in data block 4, apply the item list.
#include "module/control/bring_up.h"

#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"
#include "module/platform/debug_message.h"
#include "module/tuning/domains.h"
#include "module/tuning/early_sequence.h"
#include "module/tuning/item_list.h"
#include "module/tuning/preboot_clock.h"

namespace {

/// The clock-0 value the ratios are derived from: the preboot record's when it was read, else the
/// service's own, and the service's default when that choice is 0.
UINT32 ChooseClockValue (EFI_STATUS Preboot, UINT32 PrebootValue, const TUNING_CLOCK_REQUEST &ClockRequest) {
  const UINT32 Value = !EFI_ERROR (Preboot) ? PrebootValue : ClockRequest.Value;
  return Value != 0 ? Value : ClockRequest.DefaultValue;
}

/// Writes the ratios of clock value F over Divisor into Block; Divisor is not 0.
void WriteRatios (UINT8 *Block, UINT32 F, UINT32 Divisor) {
  const UINT32 Ratio = F / Divisor;
  WriteUnaligned32 (Block + tuning_block4::RATIO, Ratio);
  WriteUnaligned32 (Block + tuning_block4::SCALED_RATIO, Ratio);
  WriteUnaligned32 (Block + tuning_block4::SCALE, tuning_block4::RATIO_SCALE);
  WriteUnaligned32 (Block + tuning_block4::RATIO_X100, F * tuning_block4::RATIO_SCALE / Divisor);
}

/// Replaces the scaled ratio by the one derived from the service's reference words, from the block's
/// current words. A denominator that is 0 in 32 bits keeps the ratio as it is.
void DeriveScaledRatio (UINT8 *Block) {
  const UINT32 Denominator = ReadUnaligned32 (Block + tuning_block4::REFERENCE_DENOMINATOR) *
                             ReadUnaligned32 (Block + tuning_block4::SCALE) * tuning_block4::RATIO_SCALE;
  if (Denominator == 0) return;
  const UINT32 Numerator = ReadUnaligned32 (Block + tuning_block4::REFERENCE_NUMERATOR) *
                           ReadUnaligned32 (Block + tuning_block4::RATIO_X100);
  WriteUnaligned32 (Block + tuning_block4::SCALED_RATIO, Numerator / Denominator);
}

/// Reads block 4, stores the ratios of the chosen clock value and hands the block back. The block and
/// the clock record live only in this frame. Nothing is written back when the block cannot be read or
/// the service gives a divisor of 0: there would be no ratio to store.
NOINLINE void StoreClockRatios (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request,
                                TUNING_CLOCK_INTERFACE *Clock, EFI_STATUS Preboot, UINT32 PrebootValue) {
  // Zero-filled: the service receives the buffer, and no stack contents are to reach it.
  UINT8 Block[tuning_block4::SIZE];
  ZeroMem (Block, sizeof Block);
  Request->Selector     = tuning_block4::NUMBER;
  Request->Buffer       = Block;
  const EFI_STATUS Read = Data->GetBlock (Data->Context, Request);
  if (EFI_ERROR (Read)) {
    DebugMessage<DEBUG_ERROR, "PTP: bring-up: tuning block 4 read failed (0x%08X); no ratios\n"> (Read);
    return;
  }

  TUNING_CLOCK_REQUEST ClockRequest;
  ReadTuningClock (Clock, &ClockRequest, TUNING_CLOCK_0);
  ClockRequest.Value = ChooseClockValue (Preboot, PrebootValue, ClockRequest);
  if (ClockRequest.Divisor == 0) {
    DebugMessage<DEBUG_WARN, "PTP: bring-up: clock 0 divisor is 0; no ratios stored\n"> ();
    return;
  }
  WriteRatios (Block, ClockRequest.Value, ClockRequest.Divisor);
  DebugMessage<DEBUG_INFO, "PTP: bring-up: ratios of clock 0 value %u over divisor %u\n"> (ClockRequest.Value,
                                                                                           ClockRequest.Divisor);

  // Clock 3 is asked with the record as clock 0 left it, Value holding the chosen value.
  ClockRequest.Selector = TUNING_CLOCK_3;
  Clock->GetClock (Clock->Context, &ClockRequest);
  if (ClockRequest.Value == 0) DeriveScaledRatio (Block);

  WriteTuningBlock (Data, Request, tuning_block4::NUMBER, Block);
}

}  // namespace

void TuningBringUp (PEI_SERVICES_POINTER PeiServices) {
  TUNING_DATA_INTERFACE *Data = TuningInterfaceOnSuccess<TUNING_DATA_INTERFACE> (PeiServices);
  if (Data == nullptr) return;

  RefreshTuningDomains (PeiServices);
  RefreshBlockZero (PeiServices);

  TUNING_DATA_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  FireTuningTriggers (Data, &Request);

  // The value is left alone, and not used, when the reader has none to give.
  UINT32           PrebootValue  = 0;
  const EFI_STATUS PrebootStatus = ReadPrebootClockValue (PeiServices, &PrebootValue);

  TUNING_CLOCK_INTERFACE *Clock = TuningInterfaceUnlessError<TUNING_CLOCK_INTERFACE> (PeiServices);
  if (Clock != nullptr) StoreClockRatios (Data, &Request, Clock, PrebootStatus, PrebootValue);
  else DebugMessage<DEBUG_WARN, "PTP: bring-up: no clock interface; no ratios stored\n"> ();

  ApplyTuningItemList (PeiServices);
}
