// The hardware seam in the simulation: every primitive forwards to the active simulated machine.
#include <cstdio>
#include <cstdlib>

#include "module/platform/hw.h"
#include "sim/machine/machine.h"

namespace {
sim::Machine &M () {
  sim::Machine *Active = sim::Machine::Active ();
  if (Active == nullptr) {
    std::fputs ("module touched hardware with no simulated machine active\n", stderr);
    std::abort ();
  }
  return *Active;
}
}  // namespace

extern "C" {
UINT8  MmioRead8 (UINT32 Address) { return UINT8 (M ().MmioRead (Address, 8)); }
UINT16 MmioRead16 (UINT32 Address) { return UINT16 (M ().MmioRead (Address, 16)); }
UINT32 MmioRead32 (UINT32 Address) { return M ().MmioRead (Address, 32); }
void   MmioWrite8 (UINT32 Address, UINT8 Value) { M ().MmioWrite (Address, 8, Value); }
void   MmioWrite16 (UINT32 Address, UINT16 Value) { M ().MmioWrite (Address, 16, Value); }
void   MmioWrite32 (UINT32 Address, UINT32 Value) { M ().MmioWrite (Address, 32, Value); }
UINT32 IoRead32 (UINT16 Port) { return M ().IoRead32 (Port); }

void CpuidEx (UINT32 Leaf, UINT32 SubLeaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  UINT32 Regs[4];
  M ().Cpuid (Leaf, SubLeaf, Regs);
  *Eax = Regs[0];
  *Ebx = Regs[1];
  *Ecx = Regs[2];
  *Edx = Regs[3];
}

UINT64 ReadMsr64 (UINT32 Index) { return M ().ReadMsr (Index); }
UINT32 ReadIdtBase (void) { return M ().IdtBase (); }
void   CpuPause (void) { M ().Pause (); }
}
