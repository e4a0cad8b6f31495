// SPDX-License-Identifier: BSD-2-Clause-Patent
// Port I/O and PCI configuration through ports 0xCF8/0xCFC: how the harness reaches q35's registers itself.
#include "realcore/common/io.h"

namespace realcore {

namespace {
constexpr UINT16 CONFIG_ADDRESS  = 0xCF8;
constexpr UINT16 CONFIG_DATA     = 0xCFC;
constexpr UINT16 DEBUG_EXIT_PORT = 0xF4;
constexpr UINT32 CONFIG_ENABLE   = 0x80000000u;

/// Selects the dword of Register; the data port then reads it at CONFIG_DATA + (Register & 3).
UINT16 Select (PCI_FUNCTION F, UINT8 Register) {
  Out32 (CONFIG_ADDRESS, CONFIG_ENABLE | (UINT32 (F.Bus) << 16) | (UINT32 (F.Device) << 11) |
                             (UINT32 (F.Function) << 8) | (Register & 0xFCu));
  return UINT16 (CONFIG_DATA + (Register & 3u));
}
}  // namespace

UINT8 In8 (UINT16 Port) {
  UINT8 V;
  __asm__ __volatile__ ("inb %w1, %0" : "=a"(V) : "Nd"(Port) : "memory");
  return V;
}
UINT16 In16 (UINT16 Port) {
  UINT16 V;
  __asm__ __volatile__ ("inw %w1, %0" : "=a"(V) : "Nd"(Port) : "memory");
  return V;
}
UINT32 In32 (UINT16 Port) {
  UINT32 V;
  __asm__ __volatile__ ("inl %w1, %0" : "=a"(V) : "Nd"(Port) : "memory");
  return V;
}
// Every access is also a compiler barrier: what the harness stored in the shared memory must be there
// before a port write resets the platform or ends QEMU.
void Out8 (UINT16 Port, UINT8 Value) { __asm__ __volatile__ ("outb %0, %w1" : : "a"(Value), "Nd"(Port) : "memory"); }
void Out16 (UINT16 Port, UINT16 Value) { __asm__ __volatile__ ("outw %0, %w1" : : "a"(Value), "Nd"(Port) : "memory"); }
void Out32 (UINT16 Port, UINT32 Value) { __asm__ __volatile__ ("outl %0, %w1" : : "a"(Value), "Nd"(Port) : "memory"); }

UINT32 PciRead32 (PCI_FUNCTION F, UINT8 Register) { return In32 (Select (F, Register)); }
UINT16 PciRead16 (PCI_FUNCTION F, UINT8 Register) { return In16 (Select (F, Register)); }
UINT8  PciRead8 (PCI_FUNCTION F, UINT8 Register) { return In8 (Select (F, Register)); }
void   PciWrite32 (PCI_FUNCTION F, UINT8 Register, UINT32 Value) { Out32 (Select (F, Register), Value); }
void   PciWrite16 (PCI_FUNCTION F, UINT8 Register, UINT16 Value) { Out16 (Select (F, Register), Value); }
void   PciWrite8 (PCI_FUNCTION F, UINT8 Register, UINT8 Value) { Out8 (Select (F, Register), Value); }

void DebugExit (UINT8 Code) {
  Out8 (DEBUG_EXIT_PORT, Code);
  Halt ();
}

void Halt () {
  for (;;)
    __asm__ __volatile__ ("pause" ::: "memory");
}

}  // namespace realcore
