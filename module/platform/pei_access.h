// Access to the PEI core: the services pointer below the IDT, PPI lookup, boot mode, HOBs, PCDs.
#pragma once

#include "pi/hob.h"
#include "pi/pei_services.h"
#include "pi/ppis.h"

/// The PEI services pointer kept in the 32-bit word just below the IDT base.
PEI_SERVICES_POINTER GetPeiServicesPointer ();
/// LocatePpi through the given services pointer, instance 0, no descriptor output; Ppi is written only
/// on success. The service's status.
EFI_STATUS LocateFirstPpi (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, VOID **Ppi);
/// The same for code that is not handed the services pointer: it is read from the IDT slot.
EFI_STATUS LocatePpiFirstInstance (const EFI_GUID *Guid, VOID **Ppi);
/// GetBootMode into BootMode. The service's status.
EFI_STATUS ReadBootMode (EFI_BOOT_MODE *BootMode);
/// CreateHob of a GUID-extension HOB of Length bytes in total; Hob receives its header. The service's status.
EFI_STATUS CreateGuidExtensionHob (UINT16 Length, VOID **Hob);
/// The PCD PPI (instance 0), or NULL when it cannot be located.
const EFI_PEI_PCD_PPI *LocatePcdPpi ();
/// Token 0x32 of the platform token space: TRUE makes a multithreading strap change take a cold reset.
/// FALSE when the PCD PPI cannot be located.
BOOLEAN ReadSmtColdResetPcd ();

inline constexpr UINTN PCD_TOKEN_SMT_COLD_RESET = 0x32;
