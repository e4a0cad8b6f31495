// The "Setup" variable: the user's choices, read by the core and thread policy and by the clock policy.
#pragma once

#include "pi/base.h"

inline constexpr CHAR16 SETUP_NAME[] = u"Setup";

// Fields of "Setup" this module reads, single bytes.
namespace setup {
inline constexpr UINT32 SIZE               = 0x11BE;
inline constexpr UINT32 MODE_SELECTOR_A    = 0xCA8;
inline constexpr UINT32 MODE_SELECTOR_B    = 0xCA9;
inline constexpr UINT32 ACTIVE_PERF_CORES  = 0xD1A;   // 0: all
inline constexpr UINT32 ACTIVE_EFF_CORES   = 0xD1B;   // 0xFF: all, 0: none
inline constexpr UINT32 EFF_CORE_STATE     = 0xD25;   // one byte per efficient core: 1 off, 2 on
inline constexpr UINT32 THREADING_SELECT   = 0xD36;   // 1: multithreading off
inline constexpr UINT32 EFF_CORE_STATES    = 255;     // as many as a byte-wide core count can name
inline constexpr UINT8  EFF_CORE_OFF       = 1;
inline constexpr UINT8  EFF_CORE_ON        = 2;
inline constexpr UINT8  ALL_EFF_CORES      = 0xFF;
inline constexpr UINT8  THREADING_OFF      = 1;
static_assert (EFF_CORE_STATE + EFF_CORE_STATES <= SIZE);
}  // namespace setup
