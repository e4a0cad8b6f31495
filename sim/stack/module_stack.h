// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's own stack in the simulation: a painted region that the module runs on, and its high water.
//
// Every call the simulated platform makes into the module (the entry point, a notification, a slot of
// the module's PPI) goes through CallModule, which runs it on a 64 KiB region filled with a pattern.
// Every call the module makes back into the platform (PEI services, PPIs, the tuning service, the
// hardware seam) enters through an assembly stub that moves to the host's stack before any host code
// runs, so the region holds the module's frames only: the high water read from it is what the module
// would take of temporary RAM. Calls nest either way (a service runs a notification, which calls a
// service again); a platform reset thrown as an exception unwinds across the switches, because the
// stubs describe their frames to the unwinder.
//
// The figure is that of the code as this build compiled it: the simulation's compiler, flags and
// sanitizers, not the image's. Under AddressSanitizer the frames carry redzones and are larger.
// Under Valgrind the module stays on the host's stack and nothing is measured: memcheck tracks one
// stack pointer through stack memory and reports the switches as writes below it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "pi/base.h"

extern "C" {
/// Calls Fn with Count argument words on the stack at NewSp, or on the current stack when NewSp is null.
UINT64 PtpCallOnStack (void *NewSp, const void *Fn, const UINT32 *Args, UINT32 Count);
/// The first of the pool's stubs; stub k starts PTP_HOST_STUB_SIZE * k bytes further on.
extern const char PtpHostStubPool[];
}

namespace sim {

inline constexpr UINT32 PTP_HOST_STUB_SIZE  = 16;
inline constexpr UINT32 PTP_HOST_STUB_COUNT = 192;
/// Entry numbers below this are the hardware seam's, fixed in sim/machine/hw_sim.cpp.
inline constexpr UINT32 PTP_HOST_POOL_BASE = 16;

/// Repaints the region and forgets the high water; the platform does this as each boot starts.
void ResetModuleStack ();
/// The deepest the module has gone since the last reset: bytes from the stack pointer at the outermost
/// call into the module (its return address included) to the lowest word written.
UINT32 ModuleStackHighWater ();
/// True while the stack pointer is inside the painted region.
bool OnModuleStack ();
/// With switching off the module runs on the host's stack, as a plain call would, and nothing is
/// measured (the high water stays 0). It is off under Valgrind, whatever this says.
void SetModuleStackSwitching (bool On);

/// Paints the region with Byte from now on (0xA5 unless set), repainting it at once. A byte the module
/// uses without having written or received it then holds the paint, unless the module's own earlier
/// frames left something there: two runs painted differently differ where the module used such a byte.
void SetModuleStackPaint (UINT8 Byte);

/// Calls a module function on the module's stack. Arguments are words, as cdecl passes them.
UINT64 CallModuleWords (const void *Fn, const UINT32 *Args, UINT32 Count);

template <typename T> UINT32 ToWord (T Value) {
  static_assert (sizeof (T) <= 4 && std::is_trivially_copyable_v<T>, "module entries take word-sized arguments");
  UINT32 Word = 0;
  std::memcpy (&Word, &Value, sizeof (T));
  return Word;
}

template <typename R> R FromResult (UINT64 Result) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R> (static_cast<uintptr_t> (Result));
  } else {
    return static_cast<R> (Result);
  }
}

/// Calls a module entry (a function the platform reaches through a pointer) on the module's stack.
template <typename R, typename... A, typename... B> R CallModule (R (EFIAPI *Fn) (A...), B &&...Args) {
  static_assert (sizeof...(A) == sizeof...(B));
  const UINT32 Words[sizeof...(A) + 1] = { ToWord<A> (A (std::forward<B> (Args)))..., 0 };
  return FromResult<R> (CallModuleWords (reinterpret_cast<const void *> (Fn), Words, sizeof...(A)));
}

// ---- Host entries: what the module calls ------------------------------------------------------------

using HOST_UNPACKER = UINT64 (*) (const void *Fn, const UINT32 *Args);

/// The stub through which the module reaches Fn; the same Fn always gets the same stub.
const void *RegisterHostEntry (const void *Fn, HOST_UNPACKER Unpack);

template <typename T> T LoadArgument (const UINT32 *Word) {
  T Value;
  std::memcpy (&Value, Word, sizeof (T));
  return Value;
}

/// Calls Fn with its arguments read from cdecl argument words: whole words each, a 64-bit one two,
/// low half first. The result comes back as EDX:EAX would hold it.
template <typename R, typename... A> UINT64 CallWithWords (R (EFIAPI *Fn) (A...), const UINT32 *Args) {
  constexpr UINT32 WORDS[]                   = { ((sizeof (A) + 3) / 4)..., 0 };
  UINT32           Offsets[sizeof...(A) + 1] = {};
  for (size_t I = 1; I <= sizeof...(A); ++I) Offsets[I] = Offsets[I - 1] + WORDS[I - 1];
  return [&]<size_t... I> (std::index_sequence<I...>)->UINT64 {
    if constexpr (std::is_void_v<R>) {
      Fn (LoadArgument<A> (Args + Offsets[I])...);
      return 0;
    } else if constexpr (std::is_pointer_v<R>) {
      return reinterpret_cast<uintptr_t> (Fn (LoadArgument<A> (Args + Offsets[I])...));
    } else {
      return static_cast<UINT64> (Fn (LoadArgument<A> (Args + Offsets[I])...));
    }
  }
  (std::index_sequence_for<A...> {});
}

template <typename R, typename... A> UINT64 UnpackAndCall (const void *Fn, const UINT32 *Args) {
  return CallWithWords (reinterpret_cast<R (EFIAPI *) (A...)> (const_cast<void *> (Fn)), Args);
}

/// A pointer to hand to the module in place of Fn: the call moves to the host's stack, then runs Fn.
template <typename R, typename... A> auto HostEntry (R (EFIAPI *Fn) (A...)) -> R (EFIAPI *) (A...) {
  return reinterpret_cast<R (EFIAPI *) (A...)> (
      const_cast<void *> (RegisterHostEntry (reinterpret_cast<const void *> (Fn), &UnpackAndCall<R, A...>)));
}

}  // namespace sim
