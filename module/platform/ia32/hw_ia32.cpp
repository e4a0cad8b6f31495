// SPDX-License-Identifier: BSD-2-Clause-Patent
// The hardware seam on the real processor: plain MMIO, port input, CPUID, RDMSR, SIDT, PAUSE.
#include "module/platform/hw.h"

namespace {
template <typename T> inline T    Load (UINT32 Address) { return *reinterpret_cast<volatile const T *> (Address); }
template <typename T> inline void Store (UINT32 Address, T Value) { *reinterpret_cast<volatile T *> (Address) = Value; }

// SIDT stores a 16-bit limit followed by the 32-bit base.
struct __attribute__ ((packed)) IDT_REGISTER {
  UINT16 Limit;
  UINT32 Base;
};
static_assert (sizeof (IDT_REGISTER) == 6);
}  // namespace

extern "C" {
UINT8  MmioRead8 (UINT32 Address) { return Load<UINT8> (Address); }
UINT16 MmioRead16 (UINT32 Address) { return Load<UINT16> (Address); }
UINT32 MmioRead32 (UINT32 Address) { return Load<UINT32> (Address); }
void   MmioWrite8 (UINT32 Address, UINT8 Value) { Store<UINT8> (Address, Value); }
void   MmioWrite16 (UINT32 Address, UINT16 Value) { Store<UINT16> (Address, Value); }
void   MmioWrite32 (UINT32 Address, UINT32 Value) { Store<UINT32> (Address, Value); }

UINT32 IoRead32 (UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__ ("inl %w1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

void CpuidEx (UINT32 Leaf, UINT32 SubLeaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  UINT32 A, B, C, D;
  __asm__ __volatile__ ("cpuid" : "=a"(A), "=b"(B), "=c"(C), "=d"(D) : "a"(Leaf), "c"(SubLeaf));
  *Eax = A;
  *Ebx = B;
  *Ecx = C;
  *Edx = D;
}

UINT64 ReadMsr64 (UINT32 Index) {
  UINT32 Low, High;
  __asm__ __volatile__ ("rdmsr" : "=a"(Low), "=d"(High) : "c"(Index));
  return (UINT64 (High) << 32) | Low;
}

UINT32 ReadIdtBase (void) {
  IDT_REGISTER Idtr;
  __asm__ __volatile__ ("sidt %0" : "=m"(Idtr));
  return Idtr.Base;
}

void CpuPause (void) { __asm__ __volatile__ ("pause" ::: "memory"); }

// The compiler may turn structure copies and zero-fills into calls to these two; string
// instructions keep them from being turned into calls to themselves.
void *memset (void *Buffer, int Value, unsigned int Length) {
  void *Start = Buffer;
  __asm__ __volatile__ ("rep stosb" : "+D"(Buffer), "+c"(Length) : "a"(Value) : "memory");
  return Start;
}

void *memcpy (void *Destination, const void *Source, unsigned int Length) {
  void *Start = Destination;
  __asm__ __volatile__ ("rep movsb" : "+D"(Destination), "+S"(Source), "+c"(Length) : : "memory");
  return Start;
}
}
