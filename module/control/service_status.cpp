// SPDX-License-Identifier: BSD-2-Clause-Patent
// Acting on the tuning service's pending status word: domains, command 5, resets and shutdown.
#include "module/control/service_status.h"

#include "module/platform/base_lib.h"
#include "module/platform/debug_message.h"
#include "module/platform/pei_access.h"
#include "module/platform/pmc_regs.h"
#include "module/platform/reg.h"
#include "module/tuning/domains.h"
#include "module/tuning/tuning_service.h"
#include "pi/guids.h"

namespace {

/// Sends command 5 when the command interface is there and Status, the outcome so far, is no error.
/// The status the following reset reports: that of SendCommand, or Status when nothing was sent.
EFI_STATUS SendFinalCommand (TUNING_COMMAND_INTERFACE *Command, TUNING_COMMAND_REQUEST *Request, EFI_STATUS Status) {
  if (Command == nullptr || EFI_ERROR (Status)) return Status;
  Request->Command = TuningCommandWord (TUNING_COMMAND_FIVE);
  return Command->SendCommand (Command->Context, Request);
}

/// Hands the status word, still in Request->Result, back to the service, and has it process the word
/// when it asks to. The buffer lives only for these two calls.
NOINLINE void HandBackStatus (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request) {
  // Zero-filled: the service may read it, and no stack contents are to reach it.
  UINT8 Buffer[service_status::HAND_BACK_BUFFER_SIZE];
  ZeroMem (Buffer, sizeof Buffer);
  Request->Selector = service_status::HAND_BACK_SELECTOR;
  Request->Buffer   = Buffer;
  Data->HandleStatus (Data->Context, Request);
  if ((Request->Result & service_status::PROCESS) != 0) {
    Request->Selector = service_status::HAND_BACK_SELECTOR;
    Data->ProcessItem (Data->Context, Request);
  }
}

/// Marks the coming warm reset as part of an S3 resume; the register's other bits keep their value.
void SetS3Marker () {
  const UINT8 Marker = Read (pmc::PMC_BASE, pmc::REG_1094);
  Write (pmc::PMC_BASE, pmc::REG_1094, UINT8 (Marker | pmc::S3_MARKER));
}

}  // namespace

UINT32 EFIAPI ActOnServiceStatus (PEI_SERVICES_POINTER PeiServices, UINT8 *RestartControl) {
  TUNING_DATA_INTERFACE *Data = TuningInterfaceOnSuccess<TUNING_DATA_INTERFACE> (PeiServices);
  if (Data == nullptr) return 0;

  TUNING_DATA_REQUEST Request;
  ZeroMem (&Request, sizeof Request);
  Data->GetStatus (Data->Context, &Request);
  const UINT32 Word = Request.Result;

  const EFI_PEI_RESET2_PPI *Reset = nullptr;
  if (LocateFirstPpi (PeiServices, &EFI_PEI_RESET2_PPI_GUID, &Reset) != EFI_SUCCESS) {
    DebugMessage<DEBUG_WARN, "PTP: service status 0x%08X not acted on: no reset PPI\n"> (Word);
    return Word;
  }
  if ((Word & (service_status::SET_DOMAINS | service_status::COLD_RESET | service_status::SHUTDOWN |
               service_status::RESTART)) == 0)
    DebugMessage<DEBUG_INFO, "PTP: service status 0x%08X: nothing to do\n"> (Word);

  // The domains are set before any command or reset.
  if ((Word & service_status::SET_DOMAINS) != 0) {
    DebugMessage<DEBUG_INFO, "PTP: service status 0x%08X: tuning domains set to %u\n"> (Word,
                                                                                        service_status::DOMAIN_UNITS);
    SetTuningDomains (PeiServices, service_status::DOMAIN_UNITS);
  }

  TUNING_COMMAND_INTERFACE *Command = nullptr;
  EFI_STATUS                Status  = OpenTuningInterface (PeiServices, &Command);
  TUNING_COMMAND_REQUEST    CommandRequest;
  ZeroMem (&CommandRequest, sizeof CommandRequest);

  // A reset does not return; should the reset service return all the same, the next test follows.
  // Hence the order decides: cold reset, then shutdown, then the warm reset of the restart branch.
  if ((Word & service_status::COLD_RESET) != 0) {
    Status = SendFinalCommand (Command, &CommandRequest, Status);
    DebugMessage<DEBUG_INFO, "PTP: service status 0x%08X: cold reset, status 0x%08X\n"> (Word, Status);
    Reset->ResetSystem (EfiResetCold, Status, 0, nullptr);
  }
  if ((Word & service_status::SHUTDOWN) != 0) {
    Status = SendFinalCommand (Command, &CommandRequest, Status);
    DebugMessage<DEBUG_INFO, "PTP: service status 0x%08X: shutdown, status 0x%08X\n"> (Word, Status);
    Reset->ResetSystem (EfiResetShutdown, Status, 0, nullptr);
  }
  if ((Word & service_status::RESTART) != 0 && RestartControl == nullptr)
    DebugMessage<DEBUG_INFO, "PTP: service status 0x%08X: restart asked, not allowed in this call\n"> (Word);
  if ((Word & service_status::RESTART) != 0 && RestartControl != nullptr) {
    if (*RestartControl == 0) HandBackStatus (Data, &Request);
    EFI_BOOT_MODE    Mode       = BOOT_WITH_FULL_CONFIGURATION;
    const EFI_STATUS ModeStatus = (*PeiServices)->GetBootMode (PeiServices, &Mode);
    if (ModeStatus == EFI_SUCCESS && Mode == BOOT_ON_S3_RESUME) {
      SetS3Marker ();
      DebugMessage<DEBUG_INFO, "PTP: service status 0x%08X: warm restart, S3 marker set\n"> (Word);
    } else {
      DebugMessage<DEBUG_INFO, "PTP: service status 0x%08X: warm restart, status 0x%08X\n"> (Word, ModeStatus);
    }
    Reset->ResetSystem (EfiResetWarm, ModeStatus, 0, nullptr);
  }
  return Word;
}
