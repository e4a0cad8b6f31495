// SPDX-License-Identifier: BSD-2-Clause-Patent
// The early conversation with the tuning service at module entry, and the block-0 refresh.
#include "module/tuning/early_sequence.h"

#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"
#include "module/platform/guids.h"

EFI_STATUS RunEarlyTuningSequence (PEI_SERVICES_POINTER PeiServices) {
  TUNING_DATA_INTERFACE *Data = TuningInterfaceOnSuccess<TUNING_DATA_INTERFACE> (PeiServices);
  if (Data == nullptr) return EFI_UNSUPPORTED;

  // Prepare sees a record of zeros.
  TUNING_DATA_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  Data->Prepare (Data->Context, &Request);

  RefreshBlockZero (PeiServices);

  SubmitTuningItem (Data, &Request, EARLY_ITEM_ALL);
  // Only the last item's status is kept: once the data interface is there, the list always runs to its end.
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINT32 Item : EARLY_ITEM_LIST) Status = SubmitTuningItem (Data, &Request, Item);

  AcquireCommandInterface (PeiServices);
  return Status;
}

EFI_STATUS RefreshBlockZero (PEI_SERVICES_POINTER PeiServices) {
  TUNING_DATA_INTERFACE *Data = TuningInterfaceOnSuccess<TUNING_DATA_INTERFACE> (PeiServices);
  if (Data == nullptr) return EFI_UNSUPPORTED;

  UINT8               Block[tuning_block0::SIZE];
  TUNING_DATA_REQUEST Request;
  // A buffer the service did not fill must never go back to it: when the read fails, nothing is
  // written back and no trigger fires.
  const EFI_STATUS Read = ReadTuningBlock (Data, &Request, tuning_block0::NUMBER, Block);
  if (EFI_ERROR (Read)) return Read;

  const EFI_STATUS Write = WriteTuningBlock (Data, &Request, tuning_block0::NUMBER, Block);
  if (EFI_ERROR (Write)) return Write;
  return FireTuningTriggers (Data, &Request);
}

EFI_STATUS AcquireCommandInterface (PEI_SERVICES_POINTER PeiServices) {
  const TUNING_SERVICE_PPI *Service = nullptr;
  // The locate's own status, a warning included, as the control PPI's slots answer it.
  const EFI_STATUS Located = LocatePpiAsAnswered (PeiServices, &TUNING_SERVICE_PPI_GUID, &Service);
  if (Located != EFI_SUCCESS) return Located;
  VOID *Interface = nullptr;
  return Service->GetInterface (Service, &Interface, TUNING_COMMAND_INTERFACE::INDEX);
}
