// SPDX-License-Identifier: BSD-2-Clause-Patent
// Strap programming: the PMC's processor strap words made to agree with CoreThreadControl, and the reset.
#pragma once

#include "module/platform/pmc_regs.h"
#include "module/platform/reg.h"

/// The three strap words as the PMC holds them. Word1 and Word2 go back unchanged.
struct CPU_STRAP_WORDS {
  UINT32 Word0;
  UINT32 Word1;
  UINT32 Word2;
};

namespace strap {
inline constexpr BITS32 SMT_DISABLE = { 0, 1 };  // 1: multithreading off
inline constexpr BITS32 PERF_CORES  = { 1, 4 };  // both counts 0: the SKU's full configuration
inline constexpr BITS32 EFF_CORES   = { 17, 6 };
// Mailbox read commands of the three strap words, for when the PMC's copy is not valid.
inline constexpr UINT32 MAILBOX_READ_WORD[pmc::STRAP_WORDS] = { 0x0001011F, 0x0001021F, 0x0001031F };
}  // namespace strap

/// Whether the run that programs the straps knows the processor's core counts (tuning block 0 was
/// read). Passed apart from CoreThreadControl, whose every value other modules may read as meant.
enum CORE_COUNTS : UINT8 { CORE_COUNTS_KNOWN, CORE_COUNTS_UNKNOWN };

// Reset kinds combine by OR: cold (3) always wins over warm (1).
typedef UINT32              RESET_KIND;
inline constexpr RESET_KIND RESET_KIND_NONE = 0;
inline constexpr RESET_KIND RESET_KIND_WARM = 1;
inline constexpr RESET_KIND RESET_KIND_COLD = 3;
static_assert ((RESET_KIND_WARM | RESET_KIND_COLD) == RESET_KIND_COLD);

/// Compares the wanted configuration of the block's CoreThreadControl with the straps in force and,
/// when they differ, sends new straps and resets. With the core counts unknown only the
/// multithreading strap is compared; the core-count fields keep the values in force. On S3 resume it
/// only sends the fixed command. EFI_SUCCESS in every case that returns. Kept out of line so that its
/// strap records are not in the frame from which the core policy reads "Setup".
NOINLINE EFI_STATUS ProgramCpuStraps (const VOID *CoreThreadBlock, CORE_COUNTS Counts);
/// Reads the strap words from the PMC's copy, or through the mailbox when the copy is not valid.
/// EFI_SUCCESS when all three are known; else the first mailbox failure, or EFI_DEVICE_ERROR for an
/// answer with a nonzero completion code (a word not known reads 0).
EFI_STATUS ReadCurrentStraps (UINT32 *Word0, UINT32 *Word1, UINT32 *Word2);
/// Sends one PMC command and waits for it. EFI_SUCCESS, EFI_TIMEOUT or EFI_DEVICE_ERROR.
EFI_STATUS SendPmcCommand (UINT32 Base, UINT8 SubCommand, const UINT32 (&Data)[pmc::DATA_WORDS]);
/// Makes the multithreading strap agree with SmtEnabled. RESET_KIND_NONE, _WARM or _COLD.
RESET_KIND UpdateThreadStrap (UINT32 *Word0, UINT8 SmtEnabled);
/// Makes the core-count straps agree with the wanted counts. RESET_KIND_NONE or RESET_KIND_COLD.
RESET_KIND UpdateCoreCountStraps (UINT32 *Word0, UINT8 PerfCores, UINT8 EffCores);
/// Resets warm (kind 1) or cold (kind 3) through ResetSystem2. EFI_SUCCESS if the reset returns,
/// EFI_UNSUPPORTED without a reset for any other kind.
EFI_STATUS ResetPlatform (RESET_KIND Kind);
