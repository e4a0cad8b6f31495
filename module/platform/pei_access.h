// SPDX-License-Identifier: BSD-2-Clause-Patent
// Access to the PEI core: the services pointer below the IDT, PPI lookup, boot mode, HOBs, PCDs.
#pragma once

#include "pi/guids.h"
#include "pi/hob.h"
#include "pi/pei_services.h"
#include "pi/ppis.h"

/// The PEI services pointer kept in the 32-bit word just below the IDT base.
PEI_SERVICES_POINTER GetPeiServicesPointer ();
/// LocatePpi through the given services pointer, instance 0, no descriptor output. A PPI installed
/// without an interface, and a warning, count as EFI_NOT_FOUND: there is nothing to call or read
/// through either. Every PPI the module calls through is located here. EFI_SUCCESS, EFI_NOT_FOUND or
/// the service's error; Ppi is written, never NULL, only on EFI_SUCCESS.
EFI_STATUS LocateFirstPpi (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, VOID **Ppi);
/// LocatePpi through the given services pointer, instance 0, no descriptor output, for operations that
/// answer with the locate's own status: a status other than EFI_SUCCESS as it stands, a warning
/// included; EFI_NOT_FOUND for a PPI installed without an interface. Ppi is written, never NULL, only
/// on EFI_SUCCESS.
EFI_STATUS LocatePpiAsAnswered (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, VOID **Ppi);
/// One of the locates above for a typed interface: Ppi is written, as by the locate, only on EFI_SUCCESS.
template <EFI_STATUS (*LOCATE) (PEI_SERVICES_POINTER, const EFI_GUID *, VOID **), typename PPI>
EFI_STATUS LocateTyped (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, PPI **Ppi) {
  VOID            *Located = nullptr;
  const EFI_STATUS Status  = LOCATE (PeiServices, Guid, &Located);
  if (Status == EFI_SUCCESS) *Ppi = static_cast<PPI *> (Located);
  return Status;
}
/// LocateFirstPpi, typed.
template <typename PPI> EFI_STATUS LocateFirstPpi (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, PPI **Ppi) {
  return LocateTyped<LocateFirstPpi> (PeiServices, Guid, Ppi);
}
/// LocatePpiAsAnswered, typed.
template <typename PPI>
EFI_STATUS LocatePpiAsAnswered (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, PPI **Ppi) {
  return LocateTyped<LocatePpiAsAnswered> (PeiServices, Guid, Ppi);
}
/// LocateFirstPpi for code that is not handed the services pointer: it is read from the IDT slot.
inline EFI_STATUS LocatePpiFirstInstance (const EFI_GUID *Guid, VOID **Ppi) {
  return LocateFirstPpi (GetPeiServicesPointer (), Guid, Ppi);
}
/// LocatePpi instance 0 of a PPI the module waits for rather than calls through, Ppi receiving the
/// interface (NULL when none is handed out; signals have none). The service's status.
EFI_STATUS LocateAwaitedPpi (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, VOID **Ppi);
/// The variable PPI (instance 0). The status of LocateFirstPpi.
inline EFI_STATUS LocateVariablePpi (PEI_SERVICES_POINTER                    PeiServices,
                                     const EFI_PEI_READ_ONLY_VARIABLE2_PPI **Variables) {
  return LocateFirstPpi (PeiServices, &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, Variables);
}
/// GetBootMode into BootMode. The service's status.
EFI_STATUS ReadBootMode (EFI_BOOT_MODE *BootMode);
/// CreateHob of a GUID-extension HOB of Length bytes in total; Hob receives its header. The service's status.
EFI_STATUS CreateGuidExtensionHob (UINT16 Length, VOID **Hob);
/// The PCD PPI (instance 0), or NULL when it cannot be located.
const EFI_PEI_PCD_PPI *LocatePcdPpi ();
/// The platform token space's token whose TRUE makes a multithreading strap change take a cold reset.
inline constexpr UINTN PCD_TOKEN_SMT_COLD_RESET = 0x32;
/// The PCD_TOKEN_SMT_COLD_RESET value. FALSE when the PCD PPI cannot be located.
BOOLEAN ReadSmtColdResetPcd ();
