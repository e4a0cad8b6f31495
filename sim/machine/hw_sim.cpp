// The hardware seam in the simulation: every primitive forwards to the active simulated machine.
//
// The seam's names themselves are assembly stubs (sim/stack/stack_switch.S) that leave the module's
// stack before any of this runs; they enter here by number through PtpSeamCall.
#include <cstdio>
#include <cstdlib>

#include "module/platform/hw.h"
#include "sim/machine/machine.h"
#include "sim/stack/module_stack.h"

namespace {
sim::Machine &M () {
  sim::Machine *Active = sim::Machine::Active ();
  if (Active == nullptr) {
    std::fputs ("module touched hardware with no simulated machine active\n", stderr);
    std::abort ();
  }
  return *Active;
}

UINT8  SimMmioRead8 (UINT32 Address) { return UINT8 (M ().MmioRead (Address, 8)); }
UINT16 SimMmioRead16 (UINT32 Address) { return UINT16 (M ().MmioRead (Address, 16)); }
UINT32 SimMmioRead32 (UINT32 Address) { return M ().MmioRead (Address, 32); }
void   SimMmioWrite8 (UINT32 Address, UINT8 Value) { M ().MmioWrite (Address, 8, Value); }
void   SimMmioWrite16 (UINT32 Address, UINT16 Value) { M ().MmioWrite (Address, 16, Value); }
void   SimMmioWrite32 (UINT32 Address, UINT32 Value) { M ().MmioWrite (Address, 32, Value); }
UINT32 SimIoRead32 (UINT16 Port) { return M ().IoRead32 (Port); }

void SimCpuidEx (UINT32 Leaf, UINT32 SubLeaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  UINT32 Regs[4];
  M ().Cpuid (Leaf, SubLeaf, Regs);
  *Eax = Regs[0];
  *Ebx = Regs[1];
  *Ecx = Regs[2];
  *Edx = Regs[3];
}

UINT64 SimReadMsr64 (UINT32 Index) { return M ().ReadMsr (Index); }
UINT32 SimReadIdtBase (void) { return M ().IdtBase (); }
void   SimCpuPause (void) { M ().Pause (); }

// Each row's signature is the seam's own: a mismatch with hw.h does not compile.
template <auto Sim, auto Seam> constexpr sim::HOST_UNPACKER Row () {
  static_assert (std::is_same_v<decltype (Sim), decltype (Seam)>);
  return [] (const void *, const UINT32 *Args) { return sim::CallWithWords (Sim, Args); };
}
}  // namespace

// Entry numbers as the stubs in sim/stack/stack_switch.S give them.
extern "C" UINT64 PtpSeamCall (UINT32 Entry, const UINT32 *Args) {
  static constexpr sim::HOST_UNPACKER SEAM[] = {
    Row<SimMmioRead8, MmioRead8> (),   Row<SimMmioRead16, MmioRead16> (),   Row<SimMmioRead32, MmioRead32> (),
    Row<SimMmioWrite8, MmioWrite8> (), Row<SimMmioWrite16, MmioWrite16> (), Row<SimMmioWrite32, MmioWrite32> (),
    Row<SimIoRead32, IoRead32> (),     Row<SimCpuidEx, CpuidEx> (),         Row<SimReadMsr64, ReadMsr64> (),
    Row<SimReadIdtBase, ReadIdtBase> (), Row<SimCpuPause, CpuPause> (),
  };
  static_assert (sizeof SEAM / sizeof SEAM[0] == 11);
  if (Entry >= sizeof SEAM / sizeof SEAM[0]) std::abort ();
  return SEAM[Entry] (nullptr, Args);
}
