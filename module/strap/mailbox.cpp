// SPDX-License-Identifier: BSD-2-Clause-Patent
// The processor-code mailbox in the host bridge's register window: one read command at a time.
#include "module/strap/mailbox.h"

#include "module/platform/delay.h"
#include "module/platform/pci.h"

UINT32 HostBridgeWindow () { return PciCfgRead32 (HOST_BRIDGE_WINDOW_REG) & ~HOST_BRIDGE_WINDOW_ENABLE; }

EFI_STATUS WaitProcessorMailboxReady () {
  for (UINT32 Poll = 0; Poll < mailbox::READY_POLLS; ++Poll) {
    const bool Busy = (Read (HostBridgeWindow (), mailbox::INTERFACE) & mailbox::RUN_BUSY) != 0;
    // The wait follows every read, also the one that finds the mailbox free.
    DelayMicroseconds (mailbox::READY_POLL_US);
    if (!Busy) return EFI_SUCCESS;
  }
  return EFI_TIMEOUT;
}

EFI_STATUS ReadProcessorMailbox (UINT32 Command, UINT32 *Data, UINT32 *Completion) {
  // Until the host bridge's window is programmed, register 0x48 reads 0 and the mailbox is nowhere:
  // its offsets from a base of 0 are ordinary memory, where a command word would overwrite whatever
  // lies at 0x5DA4 and the "answer" read back would be that memory. No window, no mailbox access.
  if (HostBridgeWindow () == 0) return EFI_DEVICE_ERROR;
  const EFI_STATUS Ready = WaitProcessorMailboxReady ();
  if (Ready != EFI_SUCCESS) return Ready;
  Write (HostBridgeWindow (), mailbox::INTERFACE, mailbox::RUN_BUSY | Command);
  // Whether the processor finished in time is told by the run/busy bit of the answer read below.
  WaitProcessorMailboxReady ();

  const UINT32 Window     = HostBridgeWindow ();
  const UINT32 Interface1 = Read (Window, mailbox::INTERFACE);
  const UINT32 Data1      = Read (Window, mailbox::DATA);
  DelayMicroseconds (mailbox::SETTLE_US);
  const UINT32 Interface2 = Read (Window, mailbox::INTERFACE);
  const UINT32 Data2      = Read (Window, mailbox::DATA);
  // A command still running has no answer yet: the data register still holds the previous one, and a
  // busy interface reads the same twice, which would pass for a stable answer.
  if ((Interface1 & mailbox::RUN_BUSY) != 0) return EFI_TIMEOUT;
  // The answer counts as stable when either pair agrees.
  if (Interface1 != Interface2 && Data1 != Data2) return EFI_INVALID_PARAMETER;

  *Completion = GetBits (Interface1, mailbox::COMPLETION_CODE);
  *Data       = Data1;
  return EFI_SUCCESS;
}
