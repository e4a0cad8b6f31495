// SPDX-License-Identifier: BSD-2-Clause-Patent
// Strap programming: the PMC's processor strap words made to agree with CoreThreadControl, and the reset.
#include "module/strap/strap_program.h"

#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"
#include "module/platform/cpu.h"
#include "module/platform/debug_message.h"
#include "module/platform/delay.h"
#include "module/platform/pei_access.h"
#include "module/platform/pmc_regs.h"
#include "module/sku/core_count_table.h"
#include "module/strap/mailbox.h"

EFI_STATUS SendPmcCommand (UINT32 Base, UINT8 SubCommand, const UINT32 (&Data)[pmc::DATA_WORDS]) {
  for (UINT32 I = 0; I < pmc::DATA_WORDS; ++I) Write (Base, pmc::WRITE_DATA[I], Data[I]);
  Write (Base, pmc::COMMAND, pmc::PmcCommandWord (SubCommand));
  EFI_STATUS Result = EFI_SUCCESS;
  UINT32     Status = Read (Base, pmc::STATUS);
  for (UINT32 Waits = 0; (Status & pmc::STATUS_BUSY) != 0; ++Waits) {
    if (Waits > pmc::COMMAND_MAX_WAITS) {
      Result = EFI_TIMEOUT;
      break;
    }
    DelayMicroseconds (pmc::COMMAND_POLL_US);
    Status = Read (Base, pmc::STATUS);
  }
  // The error bit is judged from the last status read, and it outranks a timeout.
  return (Status & pmc::STATUS_ERROR) != 0 ? EFI_DEVICE_ERROR : Result;
}

EFI_STATUS ReadCurrentStraps (UINT32 *Word0, UINT32 *Word1, UINT32 *Word2) {
  UINT32 *const Words[pmc::STRAP_WORDS] = { Word0, Word1, Word2 };
  if ((Read (pmc::PMC_BASE, pmc::STRAP_VALID) & pmc::STRAP_COPY_VALID) != 0) {
    for (UINT32 I = 0; I < pmc::STRAP_WORDS; ++I) *Words[I] = Read (pmc::PMC_BASE, pmc::STRAP_WORD[I]);
    DebugMessage<DEBUG_INFO, "PTP: straps in force 0x%08X 0x%08X 0x%08X (PMC copy)\n"> (*Word0, *Word1, *Word2);
    return EFI_SUCCESS;
  }
  EFI_STATUS Known = EFI_SUCCESS;
  for (UINT32 I = 0; I < pmc::STRAP_WORDS; ++I) {
    UINT32           Data = 0, Completion = 0;
    const EFI_STATUS Status = ReadProcessorMailbox (strap::MAILBOX_READ_WORD[I], &Data, &Completion);
    // An answer with a nonzero completion code carries no strap word, whatever its data says: taken
    // for one, a processor that fails the reads would have zeros programmed and reset on every boot.
    // A word not known stays 0 and makes the set unknown.
    const bool Answered = Status == EFI_SUCCESS && Completion == mailbox::COMPLETION_SUCCESS;
    *Words[I]           = Answered ? Data : 0;
    if (!Answered && Known == EFI_SUCCESS) {
      Known = Status != EFI_SUCCESS ? Status : EFI_DEVICE_ERROR;
      // Only the first word that fails is told: the set is unknown from there on, and the caller
      // programs nothing.
      if (Status == EFI_TIMEOUT)
        DebugMessage<DEBUG_WARN, "PTP: straps not programmed: PMC copy invalid, mailbox word %u timed out\n"> (I);
      else if (Status != EFI_SUCCESS)
        DebugMessage<DEBUG_WARN, "PTP: straps not programmed: PMC copy invalid, mailbox word %u failed 0x%08X\n"> (
            I, Status);
      else
        DebugMessage<DEBUG_WARN, "PTP: straps not programmed: PMC copy invalid, mailbox word %u completion 0x%X\n"> (
            I, Completion);
    }
  }
  if (Known == EFI_SUCCESS)
    DebugMessage<DEBUG_INFO, "PTP: straps in force 0x%08X 0x%08X 0x%08X (mailbox)\n"> (*Word0, *Word1, *Word2);
  return Known;
}

RESET_KIND UpdateThreadStrap (UINT32 *Word0, UINT8 SmtEnabled) {
  UINT32 Ebx = 0;
  ReadCpuidEx (CPUID_EXTENDED_TOPOLOGY, CPUID_TOPOLOGY_THREAD_LEVEL, nullptr, &Ebx, nullptr, nullptr);
  const UINT32 ThreadsPerCore = GetBits (Ebx, CPUID_TOPOLOGY_LOGICAL_PROCESSORS);
  const UINT32 Disabled       = GetBits (*Word0, strap::SMT_DISABLE);
  // A processor reports one thread per core also while the strap in force disables multithreading.
  // Only with the disable bit clear does that report prove a processor without a second thread;
  // otherwise the wish is compared as for any processor, so multithreading can be turned back on.
  // For that proof to hold at the next boot too, the bit of such a processor is left clear: set, it
  // would travel with the next strap change and read as a disabled thread the boot after, which then
  // clears it again with a second reset.
  if (ThreadsPerCore <= 1 && Disabled == 0) return RESET_KIND_NONE;
  // The strap is a disable bit: it matches the wish when it differs from SmtEnabled.
  if (Disabled != SmtEnabled) return RESET_KIND_NONE;
  *Word0 = SetBits (*Word0, strap::SMT_DISABLE, SmtEnabled == 0 ? 1 : 0);
  return ReadSmtColdResetPcd () ? RESET_KIND_COLD : RESET_KIND_WARM;
}

RESET_KIND UpdateCoreCountStraps (UINT32 *Word0, UINT8 PerfCores, UINT8 EffCores) {
  UINT8 SkuPerfCores = 0, SkuEffCores = 0;
  GetSkuCoreCounts (&SkuPerfCores, &SkuEffCores);
  // A wish for every core of the SKU is strapped as the full configuration. Where the SKU has no row on
  // a platform of kind 4, its counts read 1 and 1, and a wish of one and one is taken for every core.
  if (PerfCores == SkuPerfCores && EffCores == SkuEffCores) PerfCores = EffCores = 0;
  RESET_KIND Kind = RESET_KIND_NONE;
  if (GetBits (*Word0, strap::PERF_CORES) != PerfCores) {
    *Word0 = SetBits (*Word0, strap::PERF_CORES, PerfCores);
    Kind |= RESET_KIND_COLD;
  }
  if (GetBits (*Word0, strap::EFF_CORES) != EffCores) {
    *Word0 = SetBits (*Word0, strap::EFF_CORES, EffCores);
    Kind |= RESET_KIND_COLD;
  }
  return Kind;
}

EFI_STATUS ResetPlatform (RESET_KIND Kind) {
  EFI_RESET_TYPE Type;
  if (Kind == RESET_KIND_WARM) {
    Type = EfiResetWarm;
  } else if (Kind == RESET_KIND_COLD) {
    Type = EfiResetCold;
  } else {
    return EFI_UNSUPPORTED;
  }
  const PEI_SERVICES_POINTER PeiServices = GetPeiServicesPointer ();
  (*PeiServices)->ResetSystem2 (Type, EFI_SUCCESS, 0, nullptr);
  DebugMessage<DEBUG_ERROR, "PTP: the strap reset returned; the boot goes on with the old straps\n"> ();
  return EFI_SUCCESS;
}

EFI_STATUS ProgramCpuStraps (const VOID *CoreThreadBlock, CORE_COUNTS Counts) {
  EFI_BOOT_MODE    Mode       = BOOT_WITH_FULL_CONFIGURATION;
  const EFI_STATUS ModeStatus = ReadBootMode (&Mode);
  if (ModeStatus != EFI_SUCCESS)
    DebugMessage<DEBUG_ERROR, "PTP: GetBootMode failed (status 0x%08X); not taken as S3 resume\n"> (ModeStatus);
  if (ModeStatus == EFI_SUCCESS && Mode == BOOT_ON_S3_RESUME) {
    // On S3 resume the straps in force stay as they are; the PMC gets only the fixed command.
    const UINT32     Zero[pmc::DATA_WORDS] = {};
    const EFI_STATUS Answer                = SendPmcCommand (pmc::PMC_BASE, pmc::SUB_COMMAND_S3_RESUME, Zero);
    DebugMessage<DEBUG_INFO, "PTP: S3 resume: straps kept, S3 command sent, PMC status 0x%08X\n"> (Answer);
    return EFI_SUCCESS;
  }

  CPU_STRAP_WORDS Straps = { 0, 0, 0 };
  // Straps that cannot be read are not programmed: Word1 and Word2 would go back as zeros, and the
  // platform would reset again on every boot.
  if (ReadCurrentStraps (&Straps.Word0, &Straps.Word1, &Straps.Word2) != EFI_SUCCESS) return EFI_SUCCESS;

  const UINT8 *Block   = static_cast<const UINT8 *> (CoreThreadBlock);
  const UINT32 Control = ReadUnaligned32 (Block + core_thread_block::CORE_THREAD_CONTROL);
  RESET_KIND   Kind    = UpdateThreadStrap (&Straps.Word0, UINT8 (GetBits (Control, core_thread_block::SMT_ENABLE)));
  // Without the processor's core counts the wish for the counts cannot be told from the full
  // configuration of the SKU: the count fields keep the values in force.
  if (Counts == CORE_COUNTS_KNOWN)
    Kind |= UpdateCoreCountStraps (&Straps.Word0, UINT8 (GetBits (Control, core_thread_block::PERF_CORES)),
                                   UINT8 (GetBits (Control, core_thread_block::EFF_CORES)));
  if (Kind != RESET_KIND_NONE) {
    const UINT32     Data[pmc::DATA_WORDS] = { Straps.Word0, Straps.Word1, Straps.Word2, 0 };
    const EFI_STATUS Answer                = SendPmcCommand (pmc::PMC_BASE, pmc::SUB_COMMAND_STRAPS, Data);
    if (Kind == RESET_KIND_COLD)
      DebugMessage<DEBUG_INFO, "PTP: straps sent 0x%08X 0x%08X 0x%08X, PMC status 0x%08X; cold reset\n"> (
          Straps.Word0, Straps.Word1, Straps.Word2, Answer);
    else
      DebugMessage<DEBUG_INFO, "PTP: straps sent 0x%08X 0x%08X 0x%08X, PMC status 0x%08X; warm reset\n"> (
          Straps.Word0, Straps.Word1, Straps.Word2, Answer);
    if ((Read (pmc::PMC_BASE, pmc::REG_1024) & pmc::REG_1024_SET_1048) != 0) {
      Write (pmc::PMC_BASE, pmc::REG_1048, Read (pmc::PMC_BASE, pmc::REG_1048) | pmc::REG_1048_BIT_20);
    }
    ResetPlatform (Kind);
  } else {
    DebugMessage<DEBUG_INFO, "PTP: straps in force match CoreThreadControl; no reset\n"> ();
  }
  return EFI_SUCCESS;
}
