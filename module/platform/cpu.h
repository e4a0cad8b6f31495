// CPUID access.
#pragma once

#include "pi/base.h"

/// CPUID of Leaf (no sub-leaf); stores EAX and ECX where the pointers are not NULL. Returns Leaf.
UINT32 ReadCpuid (UINT32 Leaf, UINT32 *Eax, UINT32 *Ecx);
/// CPUID of Leaf and SubLeaf; stores the four registers where the pointers are not NULL. Returns Leaf.
UINT32 ReadCpuidEx (UINT32 Leaf, UINT32 SubLeaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx);
