// SPDX-License-Identifier: BSD-2-Clause-Patent
// The search for a block of the silicon policy's shared table by GUID (its layout: module/platform/blocks.h).
#pragma once

#include "pi/base.h"

/// Finds the block with BlockGuid whose header and first data word lie within the table and within the
/// block's own length. EFI_SUCCESS (Block written) or EFI_NOT_FOUND.
EFI_STATUS FindPolicyBlock (const VOID *Table, const EFI_GUID *BlockGuid, VOID **Block);
