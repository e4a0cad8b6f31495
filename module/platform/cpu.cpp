// SPDX-License-Identifier: BSD-2-Clause-Patent
// CPUID access.
#include "module/platform/cpu.h"

#include "module/platform/hw.h"

UINT32 ReadCpuid (UINT32 Leaf, UINT32 *Eax, UINT32 *Ecx) {
  // Serves only leaves without sub-leaves: ECX is passed as 0 because the seam always takes one.
  UINT32 A, B, C, D;
  CpuidEx (Leaf, 0, &A, &B, &C, &D);
  if (Eax != nullptr) *Eax = A;
  if (Ecx != nullptr) *Ecx = C;
  return Leaf;
}

UINT32 ReadCpuidEx (UINT32 Leaf, UINT32 SubLeaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  UINT32 A, B, C, D;
  CpuidEx (Leaf, SubLeaf, &A, &B, &C, &D);
  if (Eax != nullptr) *Eax = A;
  if (Ebx != nullptr) *Ebx = B;
  if (Ecx != nullptr) *Ecx = C;
  if (Edx != nullptr) *Edx = D;
  return Leaf;
}
