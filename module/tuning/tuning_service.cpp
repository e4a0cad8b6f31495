// The outside tuning service as the module calls it: the PPI, its sub-interfaces, request records.
#include "module/tuning/tuning_service.h"

#include "module/platform/pei_access.h"
#include "pi/guids.h"

EFI_STATUS LocateTuningService (PEI_SERVICES_POINTER PeiServices, const TUNING_SERVICE_PPI **Service) {
  VOID            *Ppi    = nullptr;
  const EFI_STATUS Status = LocateFirstPpi (PeiServices, &TUNING_SERVICE_PPI_GUID, &Ppi);
  if (Status == EFI_SUCCESS) *Service = static_cast<const TUNING_SERVICE_PPI *> (Ppi);
  return Status;
}
