// SPDX-License-Identifier: BSD-2-Clause-Patent
// The hardware seam, one row per primitive: its name, its entry number in the simulation, what it
// returns and its parameters. hw.h declares the primitives from it; the simulation's stubs
// (sim/stack/stack_switch.S) and their forwarding table (sim/machine/hw_sim.cpp), and the image's
// symbol check (scripts/check_symbols.py) read the same rows. Plain macros only: assembly includes it.
#pragma once

#define PTP_HW_SEAM(X)                                                                                        \
  X (MmioRead8, 0, UINT8, (UINT32 Address))                                                                   \
  X (MmioRead16, 1, UINT16, (UINT32 Address))                                                                 \
  X (MmioRead32, 2, UINT32, (UINT32 Address))                                                                 \
  X (MmioWrite8, 3, void, (UINT32 Address, UINT8 Value))                                                      \
  X (MmioWrite16, 4, void, (UINT32 Address, UINT16 Value))                                                    \
  X (MmioWrite32, 5, void, (UINT32 Address, UINT32 Value))                                                    \
  X (IoRead32, 6, UINT32, (UINT16 Port))                                                                      \
  X (CpuidEx, 7, void, (UINT32 Leaf, UINT32 SubLeaf, UINT32 * Eax, UINT32 * Ebx, UINT32 * Ecx, UINT32 * Edx)) \
  X (ReadMsr64, 8, UINT64, (UINT32 Index))                                                                    \
  X (ReadIdtBase, 9, UINT32, (void) )                                                                         \
  X (CpuPause, 10, void, (void) )
