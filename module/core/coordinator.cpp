// SPDX-License-Identifier: BSD-2-Clause-Patent
// The policy-ready coordinator: the module's main sequence, run once the policy PPIs are present.
#include "module/core/coordinator.h"

#include "module/control/clock_policy.h"
#include "module/control/tuning_control.h"
#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"
#include "module/platform/debug_message.h"
#include "module/platform/guids.h"
#include "module/platform/pei_access.h"
#include "module/strap/core_thread_policy.h"
#include "module/tuning/preboot_clock.h"
#include "module/tuning/tuning_service.h"
#include "pi/guids.h"

namespace {

/// The sequence goes ahead only when all of these are installed, checked in this order.
constexpr const EFI_GUID *REQUIRED_PPIS[] = { &GATE_SIGNAL_PPI_GUID, &POLICY_TABLE_PPI_GUID, &EFI_PEI_RESET2_PPI_GUID };

/// The item the coordinator submits before its block-0 read.
constexpr UINT32 COORDINATOR_ITEM = 0xCB6;

BOOLEAN RequiredPpisPresent (PEI_SERVICES_POINTER PeiServices) {
  for (const EFI_GUID *Guid : REQUIRED_PPIS) {
    VOID *Ppi = nullptr;
    if (EFI_ERROR (LocateAwaitedPpi (PeiServices, Guid, &Ppi))) return FALSE;
    // The gate is a signal and has no interface. The policy table and the reset PPI are only there
    // with one: installed without, they hand the sequence nothing to patch, and no reset service
    // behind ResetSystem2, which the PEI core would then call through NULL after straps were sent.
    if (Ppi == nullptr && Guid != &GATE_SIGNAL_PPI_GUID) {
      if (Guid == &POLICY_TABLE_PPI_GUID)
        DebugMessage<DEBUG_WARN, "PTP: the policy table PPI has no interface; the sequence does not run\n"> ();
      else DebugMessage<DEBUG_WARN, "PTP: the reset PPI has no interface; the sequence does not run\n"> ();
      return FALSE;
    }
  }
  return TRUE;
}

/// Reads clock 0 and the preboot clock data; neither answer is used here.
NOINLINE void ReadClockZero (PEI_SERVICES_POINTER PeiServices) {
  TUNING_CLOCK_INTERFACE *Clock = TuningInterfaceUnlessError<TUNING_CLOCK_INTERFACE> (PeiServices);
  if (Clock == nullptr) return;
  TUNING_CLOCK_REQUEST Request;
  ReadTuningClock (Clock, &Request, TUNING_CLOCK_0);
  UINT32 PrebootValue = 0;
  ReadPrebootClockValue (PeiServices, &PrebootValue);
}

/// Submits the coordinator's item, then reads block 0 with the same record. The block lives only in
/// this frame, so that it is gone during the core and thread policy and the clock policy.
NOINLINE void RequestBlockZero (PEI_SERVICES_POINTER PeiServices) {
  const TUNING_SERVICE_PPI *Service = nullptr;
  if (LocateTuningService (PeiServices, &Service) != EFI_SUCCESS) return;
  // Whether the data interface was handed out is told by the pointer, not by the status.
  VOID *Interface = nullptr;
  Service->GetInterface (Service, &Interface, TUNING_DATA_INTERFACE::INDEX);
  if (Interface == nullptr) return;
  auto *Data = static_cast<TUNING_DATA_INTERFACE *> (Interface);

  // Zero-filled: the service receives the buffer, and no stack contents are to reach it.
  UINT8 Block[tuning_block0::SIZE];
  ZeroMem (Block, sizeof Block);
  TUNING_DATA_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  SubmitTuningItem (Data, &Request, COORDINATOR_ITEM);
  // Value keeps what the item left in it.
  Request.Selector = tuning_block0::NUMBER;
  Request.Buffer   = Block;
  Data->GetBlock (Data->Context, &Request);
}

/// Lets the published control PPI act on the service's status, a restart allowed with the hand-back.
void ActOnStatusWithRestart (PEI_SERVICES_POINTER PeiServices) {
  const TUNING_CONTROL_PPI *Control = nullptr;
  if (LocateFirstPpi (PeiServices, &TUNING_CONTROL_PPI_GUID, &Control) != EFI_SUCCESS) return;
  UINT8 RestartControl = 0;
  Control->ActOnServiceStatus (PeiServices, &RestartControl);
}

}  // namespace

EFI_STATUS EFIAPI PolicyReadyCallback (EFI_PEI_SERVICES **Services, const EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *) {
  const PEI_SERVICES_POINTER PeiServices = ServicesOf (Services);
  if (!RequiredPpisPresent (PeiServices)) return EFI_NOT_FOUND;

  // No record of an earlier run is kept: every invocation that gets here runs the whole sequence.
  ReadClockZero (PeiServices);
  // OnTuningReady runs inside this install when its notification is registered, and publishes the
  // control PPI before the install returns.
  const EFI_STATUS Installed = (*PeiServices)->InstallPpi (PeiServices, &TUNING_READY_PPI_DESCRIPTOR);
  if (EFI_ERROR (Installed))
    DebugMessage<DEBUG_ERROR, "PTP: TUNING_READY_PPI not installed (status 0x%08X)\n"> (Installed);
  // May reset the platform; nothing below then runs in this boot.
  ApplyCoreThreadPolicy (PeiServices);
  RequestBlockZero (PeiServices);
  ApplySetupClockPolicy (PeiServices);
  ActOnStatusWithRestart (PeiServices);
  return EFI_SUCCESS;
}
