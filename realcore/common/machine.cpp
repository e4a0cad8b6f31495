// SPDX-License-Identifier: BSD-2-Clause-Patent
// The machine as the harness arranges it: the shared memories mapped, the PMC and mailbox prepared, q35's
// ACPI timer moved where the module expects it while its code may run, and given back to the firmware.
#include "module/platform/delay.h"
#include "module/platform/pci.h"
#include "module/platform/pmc_regs.h"
#include "module/sku/sku_key.h"
#include "realcore/common/io.h"
#include "realcore/harness.h"

namespace realcore {

static_assert (pmc::PMC_BASE == SHARED_BASE, "the shared memory is the PMC's window");

namespace {

// q35's LPC bridge.
constexpr UINT8  LPC_PM_BASE      = 0x40;  // bits 15:7 the ACPI I/O base; bit 0 reads 1 (I/O space)
constexpr UINT8  LPC_ACPI_CONTROL = 0x44;  // bit 7 decodes the ACPI I/O range
constexpr UINT8  ACPI_DECODE      = 0x80;
constexpr UINT32 PM_TIMER_OFFSET  = 8;  // the ACPI timer's offset in the ACPI I/O range
// ivshmem-plain.
constexpr UINT8  PCI_VENDOR           = 0x00;
constexpr UINT8  PCI_COMMAND          = 0x04;
constexpr UINT16 COMMAND_MEMORY_SPACE = 0x0002;
constexpr UINT8  SHARED_BAR_LOW       = 0x18;  // BAR 2, 64-bit
constexpr UINT8  SHARED_BAR_HIGH      = 0x1C;
constexpr UINT16 SHARED_MEMORY_VENDOR = 0x1AF4;

template <typename T> volatile T &Register (UINT32 Address) {
  return *reinterpret_cast<volatile T *> (UINTN (Address));
}

struct IDT_REGISTER {
  UINT16 Limit;
  UINT32 Base;
} __attribute__ ((packed));

}  // namespace

BOOLEAN MapSharedDevice (const PCI_FUNCTION &F, UINT32 Base) {
  if (PciRead16 (F, PCI_VENDOR) != SHARED_MEMORY_VENDOR) return FALSE;
  PciWrite32 (F, SHARED_BAR_LOW, Base);
  PciWrite32 (F, SHARED_BAR_HIGH, 0);
  PciWrite16 (F, PCI_COMMAND, UINT16 (PciRead16 (F, PCI_COMMAND) | COMMAND_MEMORY_SPACE));
  return TRUE;
}

// q35's own ECAM stays where the firmware put it; the module's ECAM is memory the host filled from the
// scenario.
BOOLEAN MapSharedMemory () {
  return MapSharedDevice (SHARED_MEMORY_DEVICE, SHARED_BASE) && MapSharedDevice (CONFIG_SPACE_DEVICE, PCIE_CONFIG_BASE);
}

void PrepareDevices (const BOOT &Boot) {
  const SCENARIO &S = Scenario ();
  ZeroBytes (At<UINT8> (pmc::PMC_BASE), PMC_WINDOW_SIZE);
  Register<UINT16> (pmc::PMC_BASE + pmc::REG_1024.Offset)    = UINT16 (S.Reg1024);
  Register<UINT32> (pmc::PMC_BASE + pmc::REG_1048.Offset)    = S.Reg1048;
  Register<UINT8> (pmc::PMC_BASE + pmc::REG_1094.Offset)     = UINT8 (S.Reg1094);
  Register<UINT32> (pmc::PMC_BASE + pmc::STRAP_VALID.Offset) = S.StrapsValid ? pmc::STRAP_COPY_VALID : 0;
  for (UINT32 I = 0; I < 3; ++I)
    Register<UINT32> (pmc::PMC_BASE + pmc::STRAP_WORD[I].Offset) = S.StrapsValid ? Boot.StrapsInForce[I] : 0;
  // The status register and the mailbox answer through the harness's device models.
  PrepareHardware ();
}

void EnterModuleWorld (PEI_SERVICES_POINTER PeiServices) {
  BOOT &B = CurrentBoot ();
  if (!B.WorldEntered) {
    B.SavedPmBase      = PciRead32 (LPC_BRIDGE, LPC_PM_BASE);
    B.SavedAcpiControl = PciRead8 (LPC_BRIDGE, LPC_ACPI_CONTROL);
    EFI_BOOT_MODE Mode = BOOT_WITH_FULL_CONFIGURATION;
    if (EFI_ERROR ((*PeiServices)->GetBootMode (PeiServices, &Mode))) NoteProblem (PROBLEM_BOOT_MODE);
    B.SavedBootMode = Mode;
    B.WorldEntered  = 1;
  }
  B.SeenPlatformKind = Register<UINT8> (PciCfgMemoryAddress (HOST_BRIDGE_PLATFORM_KIND));
  PciWrite32 (LPC_BRIDGE, LPC_PM_BASE, ACPI_PM_TIMER_PORT - PM_TIMER_OFFSET);
  PciWrite8 (LPC_BRIDGE, LPC_ACPI_CONTROL, UINT8 (B.SavedAcpiControl | ACPI_DECODE));
  EFI_BOOT_MODE Mode = BOOT_WITH_FULL_CONFIGURATION;
  if (EFI_ERROR ((*PeiServices)->GetBootMode (PeiServices, &Mode)) ||
      (Mode != B.BootMode && EFI_ERROR ((*PeiServices)->SetBootMode (PeiServices, B.BootMode))))
    NoteProblem (PROBLEM_BOOT_MODE);
  // The record keeps what the PEI core answers now, the mode the module is shown; an answer that is
  // not the scenario's mode stays, whatever a later entry reads.
  EFI_BOOT_MODE Shown = BOOT_WITH_FULL_CONFIGURATION;
  if (EFI_ERROR ((*PeiServices)->GetBootMode (PeiServices, &Shown))) {
    NoteProblem (PROBLEM_BOOT_MODE);
    return;
  }
  if (!B.BootModeRead || B.ShownBootMode == B.BootMode) B.ShownBootMode = Shown;
  B.BootModeRead = 1;
  ArmHardware ();
}

void ObserveMachine (BOOT &B) {
  // The host bridge as the module's configuration reads find it.
  B.SeenDeviceId = Register<UINT16> (PciCfgMemoryAddress (HOST_BRIDGE_DEVICE_ID));
  UINT32 Eax, Ebx, Ecx, Edx;
  __asm__ __volatile__ ("cpuid" : "=a"(Eax), "=b"(Ebx), "=c"(Ecx), "=d"(Edx) : "a"(1u), "c"(0u));
  B.SeenSignature = Eax;
  __asm__ __volatile__ ("cpuid" : "=a"(Eax), "=b"(Ebx), "=c"(Ecx), "=d"(Edx) : "a"(0x0Bu), "c"(0u));
  B.SeenThreadsPerCore = Ebx & 0xFFFF;
  __asm__ __volatile__ ("rdmsr" : "=a"(B.SeenPowerUnit[0]), "=d"(B.SeenPowerUnit[1]) : "c"(MSR_POWER_UNIT));
  __asm__ __volatile__ ("rdmsr"
                        : "=a"(B.SeenPackagePower[0]), "=d"(B.SeenPackagePower[1])
                        : "c"(MSR_PACKAGE_POWER_SKU));
}

void LeaveModuleWorld (PEI_SERVICES_POINTER PeiServices) {
  BOOT &B = CurrentBoot ();
  if (!B.WorldEntered) return;
  DisarmHardware ();
  PciWrite8 (LPC_BRIDGE, LPC_ACPI_CONTROL, UINT8 (B.SavedAcpiControl));
  PciWrite32 (LPC_BRIDGE, LPC_PM_BASE, B.SavedPmBase);
  if (EFI_ERROR ((*PeiServices)->SetBootMode (PeiServices, B.SavedBootMode))) NoteProblem (PROBLEM_BOOT_MODE);
  B.WorldEntered = 0;
}

UINT16 AcpiIoBase () { return UINT16 (PciRead32 (LPC_BRIDGE, LPC_PM_BASE) & 0xFF80u); }

void EnableAcpiDecode () {
  PciWrite8 (LPC_BRIDGE, LPC_ACPI_CONTROL, UINT8 (PciRead8 (LPC_BRIDGE, LPC_ACPI_CONTROL) | ACPI_DECODE));
}

PEI_SERVICES_POINTER CurrentServices () {
  IDT_REGISTER Idtr;
  __asm__ __volatile__ ("sidt %0" : "=m"(Idtr));
  return *reinterpret_cast<PEI_SERVICES_POINTER const *> (UINTN (Idtr.Base - sizeof (UINT32)));
}

}  // namespace realcore

// The linker's symbol at the start of the image's headers.
extern "C" const UINT8 __ImageBase;

UINT32 realcore::ImageBase () { return Address (&__ImageBase); }
