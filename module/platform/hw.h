// The only hardware the module knows. Declared once, defined twice:
//   module/platform/ia32/  inline assembly, linked into PlatformTuningPei.efi
//   sim/machine/           forwards to the simulated machine, linked into tests and ptsim
#pragma once

#include "pi/base.h"

extern "C" {
UINT8  MmioRead8 (UINT32 Address);
UINT16 MmioRead16 (UINT32 Address);
UINT32 MmioRead32 (UINT32 Address);
void   MmioWrite8 (UINT32 Address, UINT8 Value);
void   MmioWrite16 (UINT32 Address, UINT16 Value);
void   MmioWrite32 (UINT32 Address, UINT32 Value);
UINT32 IoRead32 (UINT16 Port);
void   CpuidEx (UINT32 Leaf, UINT32 SubLeaf, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx);
UINT64 ReadMsr64 (UINT32 Index);
UINT32 ReadIdtBase (void);
void   CpuPause (void);
}
