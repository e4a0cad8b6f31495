// SPDX-License-Identifier: BSD-2-Clause-Patent
// Access to the PEI core: the services pointer below the IDT, PPI lookup, boot mode, HOBs, PCDs.
#include "module/platform/pei_access.h"

#include "module/platform/guids.h"
#include "module/platform/hw.h"
#include "pi/guids.h"

PEI_SERVICES_POINTER GetPeiServicesPointer () {
  // The PEI core stores the address of its own variable that holds the table pointer in the word
  // in front of the IDT; that slot is ordinary memory and moves with the IDT.
  const UINT32 IdtBase = ReadIdtBase ();
  return *reinterpret_cast<PEI_SERVICES_POINTER const *> (IdtBase - sizeof (UINT32));
}

// One copy for every locate: LocateFirstPpi is built on it.
NOINLINE EFI_STATUS LocatePpiAsAnswered (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, VOID **Ppi) {
  // The PEI core lets a module install a PPI whose interface pointer is NULL, as signals are, and then
  // answers EFI_SUCCESS with that NULL. A PPI to call through or read needs an interface.
  VOID            *Located = nullptr;
  const EFI_STATUS Status  = (*PeiServices)->LocatePpi (PeiServices, Guid, 0, nullptr, &Located);
  if (Status != EFI_SUCCESS) return Status;
  if (Located == nullptr) return EFI_NOT_FOUND;
  *Ppi = Located;
  return EFI_SUCCESS;
}

EFI_STATUS LocateFirstPpi (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, VOID **Ppi) {
  // A warning hands out no PPI either; passed on, it would pass a caller's EFI_ERROR test.
  const EFI_STATUS Status = LocatePpiAsAnswered (PeiServices, Guid, Ppi);
  return EFI_ERROR (Status) || Status == EFI_SUCCESS ? Status : EFI_NOT_FOUND;
}

EFI_STATUS LocateAwaitedPpi (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, VOID **Ppi) {
  *Ppi = nullptr;
  return (*PeiServices)->LocatePpi (PeiServices, Guid, 0, nullptr, Ppi);
}

EFI_STATUS ReadBootMode (EFI_BOOT_MODE *BootMode) {
  const PEI_SERVICES_POINTER PeiServices = GetPeiServicesPointer ();
  return (*PeiServices)->GetBootMode (PeiServices, BootMode);
}

EFI_STATUS CreateGuidExtensionHob (UINT16 Length, VOID **Hob) {
  const PEI_SERVICES_POINTER PeiServices = GetPeiServicesPointer ();
  return (*PeiServices)->CreateHob (PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, Length, Hob);
}

const EFI_PEI_PCD_PPI *LocatePcdPpi () {
  VOID *Ppi = nullptr;
  if (LocatePpiFirstInstance (&EFI_PEI_PCD_PPI_GUID, &Ppi) != EFI_SUCCESS) return nullptr;
  return static_cast<const EFI_PEI_PCD_PPI *> (Ppi);
}

BOOLEAN ReadSmtColdResetPcd () {
  const EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  if (Pcd == nullptr) return FALSE;
  return Pcd->GetBool (&PLATFORM_PCD_TOKEN_SPACE_GUID, PCD_TOKEN_SMT_COLD_RESET);
}
