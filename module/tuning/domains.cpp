// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's operations on the tuning service's domain interface: refresh, probe, read and set.
#include "module/tuning/domains.h"

#include "module/platform/base_lib.h"

namespace {

// The four domains the module works with, in the orders the service expects; domain 1 is never addressed.
// A byte each keeps the tables small in flash.
constexpr UINT8 DOMAIN_READ_ORDER[] = { 4, 3, 0, 2 };
constexpr UINT8 DOMAIN_SET_ORDER[]  = { 2, 3, 4, 0 };
/// Callers count in whole units; the service takes thousandths.
constexpr UINT32 DOMAIN_UNIT_SCALE = 1000;

static_assert (sizeof (DOMAIN_READ_ORDER) / sizeof (DOMAIN_READ_ORDER[0]) == 4 &&
               sizeof (DOMAIN_SET_ORDER) / sizeof (DOMAIN_SET_ORDER[0]) == 4);
static_assert (UINT32 (0xFF) * DOMAIN_UNIT_SCALE == 255000u, "the largest value fits in 32 bits");

}  // namespace

EFI_STATUS RefreshTuningDomains (PEI_SERVICES_POINTER PeiServices) {
  TUNING_DOMAIN_INTERFACE *Domains = TuningInterfaceUnlessError<TUNING_DOMAIN_INTERFACE> (PeiServices);
  if (Domains == nullptr) return EFI_SUCCESS;
  TUNING_DOMAIN_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  Domains->RefreshDomains (Domains->Context, &Request);
  return EFI_SUCCESS;
}

EFI_STATUS ProbeTuningDomains (PEI_SERVICES_POINTER PeiServices) {
  TUNING_DOMAIN_INTERFACE *Domains = nullptr;
  const EFI_STATUS         Opened  = OpenTuningInterface (PeiServices, &Domains);
  if (Domains == nullptr) return Opened;
  TUNING_DOMAIN_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  return Domains->ProbeDomains (Domains->Context, &Request);
}

EFI_STATUS ReadTuningDomains (PEI_SERVICES_POINTER PeiServices) {
  TUNING_DOMAIN_INTERFACE *Domains = TuningInterfaceUnlessError<TUNING_DOMAIN_INTERFACE> (PeiServices);
  if (Domains == nullptr) return EFI_SUCCESS;
  TUNING_DOMAIN_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  Domains->RefreshDomains (Domains->Context, &Request);
  // Only Domain is set: Value keeps whatever the service left in it, and nothing read back is used.
  for (UINT32 Domain : DOMAIN_READ_ORDER) {
    Request.Domain = Domain;
    Domains->GetDomainValue (Domains->Context, &Request);
  }
  return EFI_SUCCESS;
}

EFI_STATUS SetTuningDomains (PEI_SERVICES_POINTER PeiServices, UINT8 Units) {
  TUNING_DOMAIN_INTERFACE *Domains = TuningInterfaceUnlessError<TUNING_DOMAIN_INTERFACE> (PeiServices);
  if (Domains == nullptr) return EFI_SUCCESS;
  // A timeout means the domains must be left as they are; any other answer, error or not, lets the setting go on.
  if (ProbeTuningDomains (PeiServices) == EFI_TIMEOUT) return EFI_SUCCESS;
  ReadTuningDomains (PeiServices);

  TUNING_DOMAIN_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  const UINT32 Value = UINT32 (Units) * DOMAIN_UNIT_SCALE;
  // Every domain is set even when an earlier one fails.
  for (UINT32 Domain : DOMAIN_SET_ORDER) {
    Request.Domain = Domain;
    Request.Value  = Value;
    Domains->SetDomainValue (Domains->Context, &Request);
  }
  return EFI_SUCCESS;
}
