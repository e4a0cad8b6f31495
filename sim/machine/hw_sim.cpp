// SPDX-License-Identifier: BSD-2-Clause-Patent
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
// The table is in the rows' order, so the entry numbers must count the rows.
#define PTP_NUMBER(Name, Number, Returns, Parameters) Number,
constexpr UINT32 ENTRY_NUMBERS[] = { PTP_HW_SEAM (PTP_NUMBER) };
#undef PTP_NUMBER
constexpr bool Counted () {
  for (UINT32 I = 0; I < sizeof ENTRY_NUMBERS / sizeof ENTRY_NUMBERS[0]; ++I)
    if (ENTRY_NUMBERS[I] != I) return false;
  return true;
}
static_assert (Counted (), "the seam's entry numbers count its rows from 0");
}  // namespace

// Forwards by the entry numbers of the seam's rows (module/platform/hw_seam.h), as the stubs in
// sim/stack/stack_switch.S give them.
extern "C" UINT64 PtpSeamCall (UINT32 Entry, const UINT32 *Args) {
#define PTP_FORWARD(Name, Number, Returns, Parameters) Row<Sim##Name, Name> (),
  static constexpr sim::HOST_UNPACKER SEAM[] = { PTP_HW_SEAM (PTP_FORWARD) };
#undef PTP_FORWARD
  if (Entry >= sizeof SEAM / sizeof SEAM[0]) std::abort ();
  return SEAM[Entry](nullptr, Args);
}
