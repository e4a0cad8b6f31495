// SPDX-License-Identifier: BSD-2-Clause-Patent
// The clock policy driven by "Setup": clock 0 from the user's mode selectors or the preboot record,
// clock 11 never left at 0.
#include "module/control/clock_policy.h"

#include "module/platform/base_lib.h"
#include "module/platform/debug_message.h"
#include "module/platform/pei_access.h"
#include "module/platform/setup_variable.h"
#include "module/tuning/domains.h"
#include "module/tuning/preboot_clock.h"
#include "module/tuning/tuning_service.h"

namespace {

/// Whether the user's mode selectors force the clock-0 value. FALSE when "Setup" cannot be read whole
/// into its buffer: there are then no selectors to go by.
BOOLEAN ReadClockForced (PEI_SERVICES_POINTER PeiServices) {
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables = nullptr;
  if (LocateVariablePpi (PeiServices, &Variables) != EFI_SUCCESS) return FALSE;
  SETUP_CHOICES Choices;
  if (ReadSetupChoices (Variables, SETUP_ONLY, &Choices) != EFI_SUCCESS) return FALSE;
  return Choices.ModeSelectorB == setup::CLOCK_FORCED_MODE_B || Choices.ModeSelectorA == setup::CLOCK_FORCED_MODE_A;
}

}  // namespace

EFI_STATUS ApplySetupClockPolicy (PEI_SERVICES_POINTER PeiServices) {
  const BOOLEAN Forced = ReadClockForced (PeiServices);

  TUNING_CLOCK_INTERFACE *Clock = TuningInterfaceUnlessError<TUNING_CLOCK_INTERFACE> (PeiServices);
  if (Clock == nullptr) {
    DebugMessage<DEBUG_WARN, "PTP: clock policy: no clock interface; clocks left as they are\n"> ();
    return EFI_SUCCESS;
  }

  TUNING_CLOCK_REQUEST Request;
  ReadTuningClock (Clock, &Request, TUNING_CLOCK_0);
  // A value the service holds of its own stands, unless a preboot record replaces it below.
  if (Request.Value == 0) Request.Value = Forced ? FORCED_CLOCK_VALUE : Request.DefaultValue;

  UINT32 PrebootValue = 0;
  if (!EFI_ERROR (ReadPrebootClockValue (PeiServices, &PrebootValue)))
    Request.Value = Forced ? FORCED_CLOCK_VALUE : PrebootValue;

  SetTuningDomains (PeiServices, CLOCK_POLICY_DOMAIN_UNITS);
  Request.Selector    = TUNING_CLOCK_0;
  const UINT32 Clock0 = Request.Value;
  Clock->SetClock (Clock->Context, &Request);

  Request.Selector = TUNING_CLOCK_11;
  Clock->GetClock (Clock->Context, &Request);
  if (Request.Value == 0) Request.Value = Request.DefaultValue;
  Request.Selector = TUNING_CLOCK_11;
  Clock->SetClock (Clock->Context, &Request);
  if (Forced)
    DebugMessage<DEBUG_INFO, "PTP: clock policy: clock 0 %u (forced by Setup), clock 11 %u\n"> (Clock0, Request.Value);
  else DebugMessage<DEBUG_INFO, "PTP: clock policy: clock 0 %u, clock 11 %u\n"> (Clock0, Request.Value);

  ReadTuningDomains (PeiServices);
  return EFI_SUCCESS;
}
