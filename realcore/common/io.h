// SPDX-License-Identifier: BSD-2-Clause-Patent
// Port I/O and PCI configuration through ports 0xCF8/0xCFC: how the harness reaches q35's registers itself.
#pragma once

#include "pi/base.h"

namespace realcore {

UINT8  In8 (UINT16 Port);
UINT16 In16 (UINT16 Port);
UINT32 In32 (UINT16 Port);
void   Out8 (UINT16 Port, UINT8 Value);
void   Out16 (UINT16 Port, UINT16 Value);
void   Out32 (UINT16 Port, UINT32 Value);

struct PCI_FUNCTION {
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
};

// The functions the harness programs, where the QEMU command line puts them.
inline constexpr PCI_FUNCTION HOST_BRIDGE          = { 0, 0, 0 };     // q35's memory controller hub
inline constexpr PCI_FUNCTION LPC_BRIDGE           = { 0, 0x1F, 0 };  // q35's LPC bridge, with the ACPI registers
inline constexpr PCI_FUNCTION SHARED_MEMORY_DEVICE = { 0, 3, 0 };     // ivshmem-plain, addr=03.0: the record, the PMC
inline constexpr PCI_FUNCTION CONFIG_SPACE_DEVICE  = { 0, 4, 0 };     // addr=04.0: the host bridge's configuration
inline constexpr PCI_FUNCTION MAILBOX_DEVICE       = { 0, 5, 0 };     // addr=05.0: the mailbox's page

/// Configuration reads and writes of any width; Register is the byte offset (aligned to the width).
UINT32 PciRead32 (PCI_FUNCTION F, UINT8 Register);
UINT16 PciRead16 (PCI_FUNCTION F, UINT8 Register);
UINT8  PciRead8 (PCI_FUNCTION F, UINT8 Register);
void   PciWrite32 (PCI_FUNCTION F, UINT8 Register, UINT32 Value);
void   PciWrite16 (PCI_FUNCTION F, UINT8 Register, UINT16 Value);
void   PciWrite8 (PCI_FUNCTION F, UINT8 Register, UINT8 Value);

/// Writes Code to QEMU's isa-debug-exit port: QEMU ends with status (Code << 1) | 1.
[[noreturn]] void DebugExit (UINT8 Code);
/// Waits for the platform to act on a request that ends the boot.
[[noreturn]] void Halt ();

}  // namespace realcore
