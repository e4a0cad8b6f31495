// SPDX-License-Identifier: BSD-2-Clause-Patent
// Debug messages as the platform's handlers print them: the conversions, and the data that is not a
// message or not a whole one.
#include "sim/world/debug_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

/// A debug message's data as the module lays it out: header, level, argument slots, format.
std::vector<UINT8> MessageData (UINT32 Level, const std::vector<UINT32> &Slots, const char *Format) {
  const size_t         Length = std::strlen (Format);
  // The buffer starts as zeros, so slots the caller leaves out read as 0 and the one byte past the
  // format is its NUL. That NUL is the last byte, which a spoiling case below relies on.
  std::vector<UINT8>   D (DEBUG_MESSAGE_FORMAT_OFFSET + Length + 1, 0);
  // Size counts only what follows the 20-byte header, so the header's length and Size together
  // come to exactly D.size ().
  EFI_STATUS_CODE_DATA H { sizeof (EFI_STATUS_CODE_DATA), UINT16 (D.size () - sizeof (EFI_STATUS_CODE_DATA)),
                           EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID };
  std::memcpy (D.data (), &H, sizeof H);
  std::memcpy (&D[20], &Level, 4);
  // Slots are packed 4 bytes apart, right after the level at byte 20. They must end before
  // DEBUG_MESSAGE_FORMAT_OFFSET, or the format copied next overwrites them.
  for (size_t I = 0; I < Slots.size (); ++I) std::memcpy (&D[24 + 4 * I], &Slots[I], 4);
  std::memcpy (&D[DEBUG_MESSAGE_FORMAT_OFFSET], Format, Length);
  return D;
}

TEST (PrintDebugFormat, ConversionsAsTheHandlersPrintThem) {
  struct Case {
    const char         *Name;
    const char         *Format;
    std::vector<UINT32> Slots;
    const char         *Printed;
  };
  // Slots hold raw 32-bit patterns and the conversion decides the sign: 0xFFFFFFFE prints as -2
  // under %d. A 64-bit value has its low half first, so 0x89ABCDEF, 0x01234567 is
  // 0x0123456789ABCDEF and the %u after it reads the third slot. An unsupported %a takes no slot,
  // so the %u behind it still gets the first one.
  const Case Cases[] = {
    { "plain text", "no conversion", {}, "no conversion" },
    { "unsigned and signed", "%u %d %i", { 7, 0xFFFFFFFE, 3 }, "7 -2 3" },
    { "hex, both cases", "%x %X", { 0xBEEF, 0xBEEF }, "beef BEEF" },
    { "zero padded to a width", "0x%08X", { 0x1F }, "0x0000001F" },
    { "space padded, right and left", "[%5u][%-5u]", { 42, 42 }, "[   42][42   ]" },
    { "zero padding after the sign", "%05d", { 0xFFFFFFF9 }, "-0007" },
    { "a sign always", "%+d %+d", { 5, 0xFFFFFFFB }, "+5 -5" },
    { "64 bits take two slots", "%lx then %u", { 0x89ABCDEF, 0x01234567, 9 }, "123456789abcdef then 9" },
    { "a percent sign", "100%% sure", {}, "100% sure" },
    { "a character", "[%c]", { 'Q' }, "[Q]" },
    { "a pointer conversion is not followed", "%a and %u", { 1 }, "%a and 1" },
    { "a lone percent at the end", "ends in %", {}, "ends in %" },
  };
  for (const Case &C : Cases) {
    // The area has its full size even for a case without slots, so a conversion that takes too
    // many slots reads zeros and shows up as wrong text.
    std::vector<UINT8> Area (DEBUG_MESSAGE_ARGUMENT_BYTES, 0);
    for (size_t I = 0; I < C.Slots.size (); ++I) std::memcpy (&Area[4 * I], &C.Slots[I], 4);
    EXPECT_EQ (C.Printed, sim::PrintDebugFormat (C.Format, Area.data (), Area.size ())) << C.Name;
  }
}

// A format that names more arguments than the area holds prints the rest as written, never reading past it.
TEST (PrintDebugFormat, AConversionPastTheAreaPrintsAsWritten) {
  // Eight bytes are two slots, 1 and 2 in little-endian order. The third %u and the two-slot %lx
  // find nothing left.
  const UINT8 Area[8] = { 1, 0, 0, 0, 2, 0, 0, 0 };
  EXPECT_EQ ("1 2 %u %lx", sim::PrintDebugFormat ("%u %u %u %lx", Area, sizeof Area));
}

TEST (DecodeDebugMessage, OnlyAWholeDebugMessageIsALine) {
  const std::vector<UINT8>                   Good = MessageData (DEBUG_WARN, { 3 }, "PTP: %u cores\n");
  const std::optional<sim::DebugMessageText> M = sim::DecodeDebugMessage (EFI_DEBUG_CODE, Good.data (), Good.size ());
  ASSERT_TRUE (M);
  EXPECT_EQ (DEBUG_WARN, M->Level);
  EXPECT_EQ ("PTP: 3 cores", M->Text) << "the final newline is not part of the line";
  EXPECT_TRUE (sim::DecodeDebugMessage (0x80000000u | EFI_DEBUG_CODE, Good.data (), Good.size ()))
      << "the code type's severity bits do not change its kind";

  struct Case {
    const char *Name;
    UINT32      Type;
    void (*Spoil) (std::vector<UINT8> &);
    size_t Cut = 0;  // bytes the caller says it has fewer of
  };
  // Each row breaks one thing in a valid message. Byte 0 is the low byte of the header size, bytes
  // 2 and 3 are Size, and byte 4 starts the type GUID. Setting Size to 100 ends the message at
  // byte 20 + 100 = 120, whatever the buffer holds beyond it. The last row leaves the bytes intact
  // and understates their count by one, so Size no longer fits.
  const Case Cases[] = {
    { "a progress code", EFI_PROGRESS_CODE, [] (std::vector<UINT8> &) {} },
    { "an error code", EFI_ERROR_CODE, [] (std::vector<UINT8> &) {} },
    { "data of another type", EFI_DEBUG_CODE, [] (std::vector<UINT8> &D) { D[4] ^= 1; } },
    { "a header shorter than a header", EFI_DEBUG_CODE, [] (std::vector<UINT8> &D) { D[0] = 8; } },
    { "a size past the data", EFI_DEBUG_CODE, [] (std::vector<UINT8> &D) { D[2] += 1; } },
    { "a size that stops before the format", EFI_DEBUG_CODE, [] (std::vector<UINT8> &D) { D[2] = 100; D[3] = 0; } },
    { "a format without its NUL", EFI_DEBUG_CODE, [] (std::vector<UINT8> &D) { D.back () = '!'; } },
    { "data cut short", EFI_DEBUG_CODE, [] (std::vector<UINT8> &) {}, 1 },
  };
  for (const Case &C : Cases) {
    // A fresh copy for each row keeps one row's damage out of the next.
    std::vector<UINT8> D = Good;
    C.Spoil (D);
    EXPECT_FALSE (sim::DecodeDebugMessage (C.Type, D.data (), D.size () - C.Cut)) << C.Name;
  }
  EXPECT_FALSE (sim::DecodeDebugMessage (EFI_DEBUG_CODE, nullptr, 0)) << "no data";
}

}  // namespace
