// SPDX-License-Identifier: BSD-2-Clause-Patent
// Memory-mapped PCI Express configuration reads.
#pragma once

#include "pi/base.h"

inline constexpr UINT32 PCIE_CONFIG_BASE = 0xC0000000u;

/// Bits 0-11 register, 12-14 function, 15-19 device, 20-27 bus, 32 and up segment.
typedef UINT64 PCI_CFG_ADDRESS;

constexpr PCI_CFG_ADDRESS PciCfgAddress (UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Register,
                                         UINT32 Segment = 0) {
  return (UINT64 (Segment) << 32) | ((Bus & 0xFFu) << 20) | ((Device & 0x1Fu) << 15) | ((Function & 0x7u) << 12) |
         (Register & 0xFFFu);
}

/// Physical address of a configuration register: the low 32 bits with segment bit 0 moved to bit 28.
constexpr UINT32 PciCfgMemoryAddress (PCI_CFG_ADDRESS Address) {
  return PCIE_CONFIG_BASE + (UINT32 (Address) | (UINT32 ((Address >> 32) & 1u) << 28));
}
static_assert (PciCfgMemoryAddress (PciCfgAddress (0, 0, 0, 0x48)) == 0xC0000048u);
static_assert (PciCfgMemoryAddress (PciCfgAddress (0, 0, 0, 0x02, 1)) == 0xD0000002u);

/// Host bridge, device 0:0:0, and the registers of it the module reads.
inline constexpr PCI_CFG_ADDRESS HOST_BRIDGE_DEVICE_ID     = PciCfgAddress (0, 0, 0, 0x02);
inline constexpr PCI_CFG_ADDRESS HOST_BRIDGE_WINDOW_REG    = PciCfgAddress (0, 0, 0, 0x48);
inline constexpr PCI_CFG_ADDRESS HOST_BRIDGE_PLATFORM_KIND = PciCfgAddress (0, 0, 0, 0xFC);
/// Bit 0 of the window register enables the window; the other bits are its base address.
inline constexpr UINT32 HOST_BRIDGE_WINDOW_ENABLE = 1u << 0;

UINT8  PciCfgRead8 (PCI_CFG_ADDRESS Address);
UINT16 PciCfgRead16 (PCI_CFG_ADDRESS Address);
UINT32 PciCfgRead32 (PCI_CFG_ADDRESS Address);
