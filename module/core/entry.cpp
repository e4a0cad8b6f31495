// The module's entry point.
#include "module/core/entry.h"

extern "C" EFI_STATUS EFIAPI PlatformTuningPeiEntryPoint (EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES **) {
  return EFI_SUCCESS;
}
