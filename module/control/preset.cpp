// SPDX-License-Identifier: BSD-2-Clause-Patent
// The fixed preset of data block 5, and command 1 between domain settings.
#include "module/control/preset.h"

#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"
#include "module/tuning/domains.h"

namespace {

static_assert (BLOCK5_PRESET[4].Offset + sizeof (UINT32) <= tuning_block5::SIZE);

/// Reads block 5, sets the preset words and hands the block back. The block lives only in this frame.
NOINLINE EFI_STATUS WritePreset (TUNING_DATA_INTERFACE *Data) {
  UINT8               Block[tuning_block5::SIZE];
  TUNING_DATA_REQUEST Request;
  // A buffer the service did not fill must never go back to it as block 5.
  const EFI_STATUS Read = ReadTuningBlock (Data, &Request, tuning_block5::NUMBER, Block);
  if (EFI_ERROR (Read)) return Read;
  for (const PRESET_WORD &Word : BLOCK5_PRESET) WriteUnaligned32 (Block + Word.Offset, Word.Value);
  return WriteTuningBlock (Data, &Request, tuning_block5::NUMBER, Block);
}

}  // namespace

EFI_STATUS EFIAPI ApplyPreset (PEI_SERVICES_POINTER PeiServices) {
  TUNING_DATA_INTERFACE *Data   = nullptr;
  const EFI_STATUS       Opened = OpenTuningInterface (PeiServices, &Data);
  if (Opened != EFI_SUCCESS) return Opened;
  return WritePreset (Data);
}

EFI_STATUS EFIAPI RunCommandOne (PEI_SERVICES_POINTER PeiServices) {
  TUNING_COMMAND_INTERFACE *Command = nullptr;
  const EFI_STATUS          Opened  = OpenTuningInterface (PeiServices, &Command);
  // No interface: the locate failed (a warning too) or GetInterface answered an error or handed out
  // none. A warning of GetInterface with the interface lets the command go on.
  if (Command == nullptr) return Opened;

  SetTuningDomains (PeiServices, COMMAND_ONE_DOMAIN_UNITS);
  TUNING_COMMAND_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  Request.Command = TuningCommandWord (TUNING_COMMAND_ONE);
  Command->SendCommand (Command->Context, &Request);
  ReadTuningDomains (PeiServices);
  return EFI_SUCCESS;
}
