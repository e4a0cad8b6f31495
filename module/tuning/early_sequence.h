// SPDX-License-Identifier: BSD-2-Clause-Patent
// The early conversation with the tuning service at module entry, and the block-0 refresh.
#pragma once

#include "module/tuning/tuning_service.h"

/// Prepare, the block-0 refresh, the early item list, then the command interface request.
/// EFI_UNSUPPORTED without the service or its data interface, else the status of the last item.
EFI_STATUS RunEarlyTuningSequence (PEI_SERVICES_POINTER PeiServices);
/// Reads block 0, writes it back unchanged, fires triggers 0 and 1. EFI_UNSUPPORTED without the
/// service or its data interface; the GetBlock or SetBlock error when either fails; else the status of trigger 1.
EFI_STATUS RefreshBlockZero (PEI_SERVICES_POINTER PeiServices);
/// Requests the command interface. The locate's status when it is not EFI_SUCCESS, a warning included
/// (EFI_NOT_FOUND for a service without an interface), else that of GetInterface.
EFI_STATUS AcquireCommandInterface (PEI_SERVICES_POINTER PeiServices);

/// The items the early sequence submits after 0xFFFFFFFF, in order. Each is below 0x10000, held in 16
/// bits to keep the image small, and goes out as a 32-bit Value.
inline constexpr UINT16 EARLY_ITEM_LIST[] = { 0xD48, 0xCF6, 0xD4F, 0xD19, 0xC94, 0xCF1, 0xCF5, 0xCEB };
inline constexpr UINT32 EARLY_ITEM_ALL    = 0xFFFFFFFFu;
static_assert (sizeof (EARLY_ITEM_LIST) / sizeof (EARLY_ITEM_LIST[0]) == 8);
