// SPDX-License-Identifier: BSD-2-Clause-Patent
// The outside tuning service as the module calls it: the PPI, its sub-interfaces, request records.
#include "module/tuning/tuning_service.h"

#include "module/platform/base_lib.h"
#include "module/platform/guids.h"
#include "module/platform/pei_access.h"

EFI_STATUS OpenTuningInterface (PEI_SERVICES_POINTER PeiServices, UINT32 Index, VOID **Interface) {
  // The control PPI's operations answer another module with the locate's own status, a warning
  // included: that module can then tell a service that is not there from one that is there but said
  // something. No caller takes a warning of the locate for an interface: none is written.
  const TUNING_SERVICE_PPI *Service = nullptr;
  const EFI_STATUS          Located = LocatePpiAsAnswered (PeiServices, &TUNING_SERVICE_PPI_GUID, &Service);
  if (Located != EFI_SUCCESS) return Located;
  VOID            *Handed   = nullptr;
  const EFI_STATUS Obtained = Service->GetInterface (Service, &Handed, Index);
  if (EFI_ERROR (Obtained)) return Obtained;
  // A warning is no refusal, but an interface the service did not hand out cannot be called.
  if (Handed == nullptr) return EFI_NOT_FOUND;
  *Interface = Handed;
  return Obtained;
}

VOID *TuningInterfaceOnSuccess (PEI_SERVICES_POINTER PeiServices, UINT32 Index) {
  VOID *Interface = nullptr;
  return OpenTuningInterface (PeiServices, Index, &Interface) == EFI_SUCCESS ? Interface : nullptr;
}

VOID *TuningInterfaceUnlessError (PEI_SERVICES_POINTER PeiServices, UINT32 Index) {
  VOID *Interface = nullptr;
  return EFI_ERROR (OpenTuningInterface (PeiServices, Index, &Interface)) ? nullptr : Interface;
}

EFI_STATUS ReadTuningBlock (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, UINT32 Block, VOID *Buffer,
                            UINT32 Size) {
  // The buffer reaches the service with the request, and stays with the record for the calls after
  // this one, also when the read fails: no stack contents may go with it.
  ZeroMem (Buffer, Size);
  ZeroMem (Request, sizeof *Request);
  Request->Selector = Block;
  Request->Buffer   = Buffer;
  return Data->GetBlock (Data->Context, Request);
}

EFI_STATUS WriteTuningBlock (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, UINT32 Block, VOID *Buffer) {
  Request->Selector = Block;
  Request->Buffer   = Buffer;
  return Data->SetBlock (Data->Context, Request);
}

EFI_STATUS SubmitTuningItem (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, UINT32 Item) {
  Request->Selector = TUNING_ITEM_SELECTOR;
  Request->Value    = Item;
  return Data->ProcessItem (Data->Context, Request);
}

EFI_STATUS RunSettingCommand (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, const UINT8 *Block,
                              UINT32 Offset) {
  Request->Selector = TUNING_SETTING_COMMAND;
  Request->Value    = ReadUnaligned32 (Block + Offset);
  return Data->RunCommand (Data->Context, Request);
}

EFI_STATUS FireTuningTriggers (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request) {
  Request->Selector = TUNING_TRIGGER_0;
  Data->Trigger (Data->Context, Request);
  Request->Selector = TUNING_TRIGGER_1;
  return Data->Trigger (Data->Context, Request);
}

EFI_STATUS ReadTuningClock (TUNING_CLOCK_INTERFACE *Clock, TUNING_CLOCK_REQUEST *Request, UINT32 Selector) {
  ZeroMem (Request, sizeof *Request);
  Request->Selector = Selector;
  return Clock->GetClock (Clock->Context, Request);
}
