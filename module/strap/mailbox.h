// SPDX-License-Identifier: BSD-2-Clause-Patent
// The processor-code mailbox in the host bridge's register window: one read command at a time.
#pragma once

#include "module/platform/reg.h"

namespace mailbox {
inline constexpr REG32_RW DATA { 0x5DA0 };       // the command's data word; the answer of a read command
inline constexpr REG32_RW INTERFACE { 0x5DA4 };  // bit 31 run/busy, the command below it; bits 0-7 completion code
inline constexpr UINT32   RUN_BUSY           = 1u << 31;
inline constexpr BITS32   COMPLETION_CODE    = { 0, 8 };
inline constexpr UINT32   COMPLETION_SUCCESS = 0;     // any other code: the command failed, its data is no answer
inline constexpr UINT32   READY_POLLS        = 1000;  // polls of READY_POLL_US each
inline constexpr UINT32   READY_POLL_US      = 1;
inline constexpr UINT32   SETTLE_US          = 10;  // between the two reads of an answer
}  // namespace mailbox

/// The host bridge's register window: register 0x48 of device 0:0:0 with its enable bit cleared.
UINT32 HostBridgeWindow ();
/// Waits for the run/busy bit to read 0. EFI_SUCCESS, or EFI_TIMEOUT after 1000 polls.
EFI_STATUS WaitProcessorMailboxReady ();
/// Sends one read command and returns its answer. EFI_SUCCESS, EFI_DEVICE_ERROR (the host bridge's
/// window is not programmed: nothing is accessed), EFI_TIMEOUT (busy before the command, or the command
/// still running when its answer is read) or EFI_INVALID_PARAMETER (the answer was not stable); Data
/// and Completion are written only on success.
EFI_STATUS ReadProcessorMailbox (UINT32 Command, UINT32 *Data, UINT32 *Completion);
