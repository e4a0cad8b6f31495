// SPDX-License-Identifier: BSD-2-Clause-Patent
// CPUID access.
#pragma once

#include "module/platform/reg.h"

// The leaves the module reads, and the fields of them it uses.
inline constexpr UINT32 CPUID_VERSION_INFO                = 0x01;       // EAX: the processor signature
inline constexpr UINT32 CPUID_EXTENDED_TOPOLOGY           = 0x0B;       // one sub-leaf per topology level
inline constexpr UINT32 CPUID_TOPOLOGY_THREAD_LEVEL       = 0;          // the sub-leaf of the thread level
inline constexpr BITS32 CPUID_TOPOLOGY_LOGICAL_PROCESSORS = { 0, 16 };  // EBX: logical processors at the level

/// CPUID of Leaf (no sub-leaf); stores EAX and ECX where the pointers are not NULL. Returns Leaf.
UINT32 ReadCpuid (UINT32 Leaf, UINT32 *Eax, UINT32 *Ecx);
/// CPUID of Leaf and SubLeaf; stores the four registers where the pointers are not NULL. Returns Leaf.
UINT32 ReadCpuidEx (UINT32 Leaf, UINT32 SubLeaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx);
