// The policy-ready coordinator: the module's main sequence, run once the policy PPIs are present.
#include "module/core/coordinator.h"

EFI_STATUS EFIAPI PolicyReadyCallback (EFI_PEI_SERVICES **, const EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *) {
  return EFI_SUCCESS;
}
