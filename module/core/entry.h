// The module's entry point.
#pragma once

#include "pi/pei_services.h"

extern "C" EFI_STATUS EFIAPI PlatformTuningPeiEntryPoint (EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES **PeiServices);
