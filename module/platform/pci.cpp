// SPDX-License-Identifier: BSD-2-Clause-Patent
// Memory-mapped PCI Express configuration reads.
#include "module/platform/pci.h"

#include "module/platform/hw.h"

// Each read converts the packed bus, device, function and register address to a physical one, then
// does one MMIO load of its own width.
UINT8  PciCfgRead8 (PCI_CFG_ADDRESS Address) { return MmioRead8 (PciCfgMemoryAddress (Address)); }
UINT16 PciCfgRead16 (PCI_CFG_ADDRESS Address) { return MmioRead16 (PciCfgMemoryAddress (Address)); }
UINT32 PciCfgRead32 (PCI_CFG_ADDRESS Address) { return MmioRead32 (PciCfgMemoryAddress (Address)); }
