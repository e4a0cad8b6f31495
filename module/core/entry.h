// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's entry point and the registrations through which all later work runs.
#pragma once

#include "module/platform/pei_access.h"
#include "pi/pei_services.h"

extern "C" EFI_STATUS EFIAPI PlatformTuningPeiEntryPoint (EFI_PEI_FILE_HANDLE      FileHandle,
                                                          const EFI_PEI_SERVICES **PeiServices);

/// The early tuning sequence, the marker HOB and the tuning-ready registration. Always EFI_SUCCESS.
/// Kept out of line so that its records are not in the entry point's frame, below which the
/// coordinator runs when the policy PPIs are already there.
NOINLINE EFI_STATUS RunEarlyStage (PEI_SERVICES_POINTER PeiServices);

/// The callback on WATCHED_PPI: it does nothing. Always EFI_SUCCESS.
EFI_STATUS EFIAPI WatchedPpiCallback (EFI_PEI_SERVICES **PeiServices, const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                      VOID *Ppi);

/// The coordinator's four registrations, one list for one NotifyPpi call.
extern const EFI_PEI_NOTIFY_DESCRIPTOR POLICY_NOTIFY_LIST[4];
/// The registration on WATCHED_PPI.
extern const EFI_PEI_NOTIFY_DESCRIPTOR WATCHED_NOTIFY;

/// Total length of the marker HOB left for later boot phases.
inline constexpr UINT16 ENTRY_MARKER_HOB_LENGTH = 0x20;

/// A Boolean PCD of PLATFORM_PCD_TOKEN_SPACE that the entry point writes. Tokens are below 0x100: a
/// byte each keeps the table small in flash.
struct PCD_SETTING {
  UINT8   Token;
  BOOLEAN Value;
};
/// Written at entry in this order (the package's DEC declares the same tokens). With
/// PCD_TOKEN_SMT_COLD_RESET set, a multithreading strap change takes a cold reset.
inline constexpr PCD_SETTING ENTRY_PCD_SETTINGS[] = {
  { 0x31, FALSE },
  { PCD_TOKEN_SMT_COLD_RESET, TRUE },
  { 0x33, TRUE },
  { 0x34, FALSE },
};
