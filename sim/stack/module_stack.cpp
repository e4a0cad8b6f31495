// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's own stack in the simulation: a painted region that the module runs on, and its high water.
#include "sim/stack/module_stack.h"

#include <cstdio>
#include <cstdlib>

#include "sim/record/trace.h"

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define PTP_HAVE_VALGRIND 1
#endif

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_UNPOISON_MEMORY_REGION
#define ASAN_UNPOISON_MEMORY_REGION(Address, Size) ((void) (Address), (void) (Size))
#endif

// Read by the stubs in stack_switch.S before they move to the host's stack, so thread-local: the
// stubs reach them %gs-relative, which needs neither a register nor a word of the module's stack.
extern "C" {
__thread void *PtpHostSp   = nullptr;  // where host code continues while the module runs; null: no switch
__thread void *PtpRegionLo = nullptr;  // the painted region; a stub switches only from inside it
__thread void *PtpRegionHi = nullptr;
UINT64         PtpHostDispatch (UINT32 Entry, UINT32 *ModuleSp);
UINT64         PtpSeamCall (UINT32 Entry, const UINT32 *Args);  // sim/machine/hw_sim.cpp
}

namespace {
// Every platform call the module makes records an event, so this is where a call that reached host
// code without leaving the module's stack shows: its frames would count as the module's.
void RequireHostStack () {
  if (!sim::OnModuleStack ()) return;
  std::fputs ("host code recorded an event on the module's stack: a call the module makes is not entered through a "
              "HostEntry stub\n",
              stderr);
  std::abort ();
}
[[maybe_unused]] const bool GUARD_SET = (sim::SetRecordGuard (&RequireHostStack), true);

// Written once at start-up: a statically linked program's thread-local block comes from memory that
// memcheck counts as never written, and the stubs test these before every call.
struct CLEAR_SWITCH_STATE {
  CLEAR_SWITCH_STATE () { PtpHostSp = PtpRegionLo = PtpRegionHi = nullptr; }
} ClearSwitchState;
}  // namespace

namespace sim {

namespace {

constexpr UINT32 REGION_SIZE = 64 * 1024;
// The fuzzers paint with another byte in a second run of the same scenario (SetModuleStackPaint).
UINT8 PaintByte    = 0xA5;
UINT8 PaintWord[4] = { 0xA5, 0xA5, 0xA5, 0xA5 };
// Writes into the lowest bytes mean the module ran off the region: what lies below is not its own.
constexpr UINT32 GUARD = 256;

alignas (64) UINT8 Region[REGION_SIZE];

struct HOST_ENTRY {
  const void   *Fn;
  HOST_UNPACKER Unpack;
};
HOST_ENTRY Entries[PTP_HOST_STUB_COUNT];
UINT32     EntryCount = 0;

// The module's stack pointer at its innermost call into the host (the address of its return address),
// where a nested call into the module continues. Null while no module frame is suspended on the region.
UINT32 *ModuleSp = nullptr;
// The stack pointer at the outermost call into the module, and the deepest the module went below it.
UINT8 *Base      = nullptr;
UINT32 HighWater = 0;
bool   Painted   = false;

UINT8 *Top () { return Region + REGION_SIZE; }

bool SwitchingWanted = true;

// Memcheck follows one stack pointer through stack memory and takes the switches for corruption
// (writes below the stack pointer), so under Valgrind the module stays on the host's stack.
bool Switching () {
#ifdef PTP_HAVE_VALGRIND
  if (RUNNING_ON_VALGRIND) return false;
#endif
  return SwitchingWanted;
}

void *CurrentSp () {
  void *Sp;
  asm volatile("movl %%esp, %0" : "=r"(Sp));
  return Sp;
}

bool InRegion (const void *P) { return P >= Region && P < Top (); }

// The region's memory is ours to read and write between activations, whatever the tools thought of it
// while it was a stack.
void Release (UINT8 *From) {
  // A reset unwinds module frames without running their epilogues, so AddressSanitizer's poison on
  // their locals stays behind until it is lifted here.
  ASAN_UNPOISON_MEMORY_REGION (From, Top () - From);
#ifdef PTP_HAVE_VALGRIND
  // Memcheck marks stack memory that a frame gave back as inaccessible; this memory is ours to read.
  VALGRIND_MAKE_MEM_DEFINED (From, Top () - From);
#endif
}

void Paint (UINT8 *From) {
  Release (From);
  std::memset (From, PaintByte, Top () - From);
}

/// Reads the high water of the activation that just ended and repaints what it wrote.
void Measure () {
  Release (Region);
  // Word by word: the stack is written in words, and a single byte that happens to equal the paint
  // would otherwise make the figure depend on the values stored (addresses differ from run to run).
  UINT8 *Lowest = Region;
  while (Lowest < Base && std::memcmp (Lowest, PaintWord, 4) == 0) Lowest += 4;
  if (Lowest < Region + GUARD) {
    std::fputs ("the module's stack ran into the guard at the bottom of its 64 KiB region\n", stderr);
    std::abort ();
  }
  if (Lowest < Base && UINT32 (Base - Lowest) > HighWater) HighWater = UINT32 (Base - Lowest);
  Paint (Lowest);
}

void Prepare () {
  if (Painted) return;
  Painted     = true;
  PtpRegionLo = Region;
  PtpRegionHi = Top ();
  Paint (Region);
}

}  // namespace

void ResetModuleStack () {
  Prepare ();
  HighWater = 0;
}

UINT32 ModuleStackHighWater () { return HighWater; }

bool OnModuleStack () { return InRegion (CurrentSp ()); }

void SetModuleStackSwitching (bool On) { SwitchingWanted = On; }

void SetModuleStackPaint (UINT8 Byte) {
  PaintByte = Byte;
  std::memset (PaintWord, Byte, sizeof PaintWord);
  if (Painted) Paint (Region);
}

UINT64 CallModuleWords (const void *Fn, const UINT32 *Args, UINT32 Count) {
  // Host code that already runs on the region (a host callback the platform runs like a module's)
  // stays there; so does everything when switching is off.
  if (!Switching () || OnModuleStack ()) return PtpCallOnStack (nullptr, Fn, Args, Count);
  Prepare ();
  // Restored however the call ends: a reset unwinds through here as an exception.
  struct RESTORE {
    void   *HostSp;
    UINT32 *ModuleSp;
    bool    Outermost;
    ~RESTORE () {
      PtpHostSp     = HostSp;
      sim::ModuleSp = ModuleSp;
      if (Outermost) Measure ();
    }
  } Restore { PtpHostSp, ModuleSp, ModuleSp == nullptr };

  // A nested call continues right below the module frames that called into the host; the first one
  // starts at the top. The stub below aligns as the caller would before pushing the arguments.
  UINT8 *Start = ModuleSp != nullptr ? reinterpret_cast<UINT8 *> (ModuleSp) : Top ();
  if (Restore.Outermost) {
    Base = reinterpret_cast<UINT8 *> ((reinterpret_cast<uintptr_t> (Start) - 4 * Count) & ~uintptr_t (15));
  }
  return PtpCallOnStack (Start, Fn, Args, Count);
}

const void *RegisterHostEntry (const void *Fn, HOST_UNPACKER Unpack) {
  const char *Pool = PtpHostStubPool;
  // A stub handed in again (a table built from another one) is already an entry.
  if (Fn >= Pool && Fn < Pool + PTP_HOST_STUB_SIZE * PTP_HOST_STUB_COUNT) return Fn;
  for (UINT32 I = 0; I < EntryCount; ++I)
    if (Entries[I].Fn == Fn && Entries[I].Unpack == Unpack) return Pool + PTP_HOST_STUB_SIZE * I;
  if (EntryCount == PTP_HOST_STUB_COUNT) {
    std::fputs ("no host entry stub left: raise PTP_HOST_STUB_COUNT\n", stderr);
    std::abort ();
  }
  Entries[EntryCount] = { Fn, Unpack };
  return Pool + PTP_HOST_STUB_SIZE * EntryCount++;
}

}  // namespace sim

extern "C" UINT64 PtpHostDispatch (UINT32 Entry, UINT32 *ModuleSp) {
  // While the module's frames wait on the region, a nested call into the module goes below them.
  struct KEEP {
    UINT32 *Saved;
    ~KEEP () { sim::ModuleSp = Saved; }
  } Keep { sim::ModuleSp };
  if (sim::InRegion (ModuleSp)) sim::ModuleSp = ModuleSp;
  const UINT32 *Args = ModuleSp + 1;
  if (Entry < sim::PTP_HOST_POOL_BASE) return PtpSeamCall (Entry, Args);
  const sim::HOST_ENTRY &E = sim::Entries[Entry - sim::PTP_HOST_POOL_BASE];
  return E.Unpack (E.Fn, Args);
}
