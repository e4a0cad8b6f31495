// SPDX-License-Identifier: BSD-2-Clause-Patent
// The "Setup" variable: its fields, and the one reader the core and thread policy and the clock policy share.
#pragma once

#include "pi/ppis.h"

inline constexpr CHAR16 SETUP_NAME[]     = u"Setup";
inline constexpr CHAR16 CPU_SETUP_NAME[] = u"CpuSetup";
inline constexpr UINT32 CPU_SETUP_SIZE   = 0x3C1;

// Fields of "Setup" this module reads, single bytes.
namespace setup {
inline constexpr UINT32 SIZE              = 0x11BE;
inline constexpr UINT32 MODE_SELECTOR_A   = 0xCA8;
inline constexpr UINT32 MODE_SELECTOR_B   = 0xCA9;
inline constexpr UINT32 ACTIVE_PERF_CORES = 0xD1A;  // 0: all
inline constexpr UINT32 ACTIVE_EFF_CORES  = 0xD1B;  // 0xFF: all, 0: none
inline constexpr UINT32 EFF_CORE_STATE    = 0xD25;  // one byte per efficient core: 1 off, 2 on
inline constexpr UINT32 THREADING_SELECT  = 0xD36;  // 1: multithreading off
inline constexpr UINT32 EFF_CORE_STATES   = 255;    // as many as a byte-wide core count can name
inline constexpr UINT8  EFF_CORE_OFF      = 1;
inline constexpr UINT8  EFF_CORE_ON       = 2;
inline constexpr UINT8  ALL_EFF_CORES     = 0xFF;
inline constexpr UINT8  THREADING_OFF     = 1;
// Mode selector values the module acts on: the clock policy forces clock 0 under one pair, the core
// policy shuts the efficient cores off under the other.
inline constexpr UINT8 CLOCK_FORCED_MODE_A = 1;
inline constexpr UINT8 CLOCK_FORCED_MODE_B = 3;
inline constexpr UINT8 EFF_SHUT_OFF_MODE_A = 3;
inline constexpr UINT8 EFF_SHUT_OFF_MODE_B = 1;
static_assert (EFF_CORE_STATE + EFF_CORE_STATES <= SIZE);
}  // namespace setup

/// The few bytes of "Setup" the policies need, kept after the variable's buffer is gone. For the
/// efficient-core states only where the first entry that is not "off" and the first entry that is
/// "on" stand matters: the rules look at entries below a count known only later.
struct SETUP_CHOICES {
  UINT8  ModeSelectorA;
  UINT8  ModeSelectorB;
  UINT8  ActivePerfCores;
  UINT8  ActiveEffCores;
  UINT8  ThreadingSelect;
  UINT16 FirstNotOff;  // index of the first EffCoreState entry other than 1, or 255
  UINT16 FirstOn;      // index of the first EffCoreState entry equal to 2, or 255
};

/// What is read after "Setup", into the same buffer.
enum SETUP_READ : UINT8 {
  SETUP_ONLY,
  SETUP_THEN_CPU_SETUP,  // "CpuSetup" holds nothing the module uses, but the core policy needs it readable
};

/// Reads "Setup" whole into a zero-filled buffer that lives only in this call's frame and keeps the
/// choices; with SETUP_THEN_CPU_SETUP then reads "CpuSetup" into the same buffer. The status of the
/// "Setup" read when it is an error or nothing follows it (Choices written unless it is an error);
/// else the status of the "CpuSetup" read. The callers locate the variable PPI: a call made from this
/// frame would sit below the whole buffer.
NOINLINE EFI_STATUS ReadSetupChoices (const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables, SETUP_READ Read,
                                      SETUP_CHOICES *Choices);
