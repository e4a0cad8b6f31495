// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's entry point and the registrations through which all later work runs.
#include "module/core/entry.h"

#include "module/control/tuning_control.h"
#include "module/core/coordinator.h"
#include "module/platform/base_lib.h"
#include "module/platform/debug_message.h"
#include "module/platform/guids.h"
#include "module/platform/pei_access.h"
#include "module/tuning/early_sequence.h"
#include "pi/guids.h"

namespace {
constexpr UINTN CALLBACK      = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK;
constexpr UINTN CALLBACK_LAST = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
}  // namespace

// The coordinator goes ahead only once the gate, the policy table and the reset PPI are all there;
// the extra trigger only starts it.
constexpr EFI_PEI_NOTIFY_DESCRIPTOR POLICY_NOTIFY_LIST[4] = {
  { CALLBACK, &EFI_PEI_RESET2_PPI_GUID, PolicyReadyCallback },
  { CALLBACK, &EXTRA_TRIGGER_PPI_GUID, PolicyReadyCallback },
  { CALLBACK, &POLICY_TABLE_PPI_GUID, PolicyReadyCallback },
  { CALLBACK_LAST, &GATE_SIGNAL_PPI_GUID, PolicyReadyCallback },
};

constexpr EFI_PEI_NOTIFY_DESCRIPTOR WATCHED_NOTIFY = { CALLBACK_LAST, &WATCHED_PPI_GUID, WatchedPpiCallback };

EFI_STATUS EFIAPI WatchedPpiCallback (EFI_PEI_SERVICES **, const EFI_PEI_NOTIFY_DESCRIPTOR *, VOID *) {
  return EFI_SUCCESS;
}

EFI_STATUS RunEarlyStage (PEI_SERVICES_POINTER PeiServices) {
  RunEarlyTuningSequence (PeiServices);

  // The PEI core writes the HOB's header; the module writes only the name. The eight data bytes
  // behind it are left as the core hands them over: nothing in this boot reads them.
  VOID            *Hob     = nullptr;
  const EFI_STATUS Created = CreateGuidExtensionHob (ENTRY_MARKER_HOB_LENGTH, &Hob);
  if (!EFI_ERROR (Created)) {
    CopyMem (&static_cast<EFI_HOB_GUID_TYPE *> (Hob)->Name, &ENTRY_MARKER_HOB_GUID, sizeof (EFI_GUID));
  } else {
    DebugMessage<DEBUG_ERROR, "PTP: the entry marker HOB was not created (status 0x%08X)\n"> (Created);
  }

  (*PeiServices)->NotifyPpi (PeiServices, &TUNING_READY_NOTIFY);
  return EFI_SUCCESS;
}

extern "C" EFI_STATUS EFIAPI PlatformTuningPeiEntryPoint (EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES **PeiServices) {
  // The policy list is registered first, before the early sequence and before the tuning-ready
  // notification exists; the PCDs are written after both registrations.
  (*PeiServices)->NotifyPpi (PeiServices, POLICY_NOTIFY_LIST);
  RunEarlyStage (PeiServices);
  for (const PCD_SETTING &Setting : ENTRY_PCD_SETTINGS) {
    // Located afresh for every write; without the PCD PPI the write is skipped.
    const EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
    if (Pcd == nullptr) continue;
    const EFI_STATUS Written = Pcd->SetBool (&PLATFORM_PCD_TOKEN_SPACE_GUID, Setting.Token, Setting.Value);
    if (EFI_ERROR (Written))
      DebugMessage<DEBUG_ERROR, "PTP: PCD 0x%X not written (status 0x%08X)\n"> (Setting.Token, Written);
  }
  (*PeiServices)->NotifyPpi (PeiServices, &WATCHED_NOTIFY);
  return EFI_SUCCESS;
}
