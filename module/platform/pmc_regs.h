// SPDX-License-Identifier: BSD-2-Clause-Patent
// The power-management controller's register window: command interface, strap copy, registers around them.
#pragma once

#include "module/platform/reg.h"

namespace pmc {
inline constexpr UINT32   PMC_BASE = 0xFE000000u;
inline constexpr REG32_WO COMMAND { 0x0000 };  // receives the command word
inline constexpr REG32_RO STATUS { 0x0004 };   // bit 0 busy, bit 1 error
inline constexpr UINT32   DATA_WORDS = 4;      // every command carries this many data words
inline constexpr REG32_WO WRITE_DATA[DATA_WORDS] { { 0x0080 }, { 0x0084 }, { 0x0088 }, { 0x008C } };
inline constexpr REG16_RO REG_1024 { 0x1024 };  // bit 2: set bit 20 of 0x1048 before a strap reset
inline constexpr REG32_RW REG_1048 { 0x1048 };
inline constexpr REG32_RO STRAP_VALID { 0x1050 };  // bit 0: the strap copy below is valid
inline constexpr UINT32   STRAP_WORDS = 3;
inline constexpr REG32_RO STRAP_WORD[STRAP_WORDS] { { 0x1054 }, { 0x1058 }, { 0x105C } };
inline constexpr REG8_RW  REG_1094 { 0x1094 };  // bit 1: the S3 marker

inline constexpr UINT32 STATUS_BUSY       = 1u << 0;
inline constexpr UINT32 STATUS_ERROR      = 1u << 1;
inline constexpr UINT16 REG_1024_SET_1048 = 1u << 2;
inline constexpr UINT32 REG_1048_BIT_20   = 1u << 20;
inline constexpr UINT32 STRAP_COPY_VALID  = 1u << 0;
inline constexpr UINT8  S3_MARKER         = 1u << 1;

// Command 0xB1: sub-command 0 on S3 resume, sub-command 1 to carry new strap words.
inline constexpr UINT8 SUB_COMMAND_S3_RESUME = 0;
inline constexpr UINT8 SUB_COMMAND_STRAPS    = 1;
constexpr UINT32       PmcCommandWord (UINT8 SubCommand) { return 0x000400B1u | (UINT32 (SubCommand) << 12); }
static_assert (PmcCommandWord (0) == 0x000400B1u && PmcCommandWord (1) == 0x000410B1u);

// Polling: at most 100,001 waits of 10 microseconds, about one second.
inline constexpr UINT32 COMMAND_MAX_WAITS = 100000;
inline constexpr UINT32 COMMAND_POLL_US   = 10;
}  // namespace pmc
