// SPDX-License-Identifier: BSD-2-Clause-Patent
// Debug messages as the platform's status-code handlers decode them.
#include "sim/world/debug_message.h"

#include <cstdio>
#include <cstring>

#include "sim/world/format.h"

namespace sim {

// Turns the data of a debug status code into the text a log shows. DecodeDebugMessage checks the
// code type, the header, the type GUID and the lengths against the bytes available, then hands the
// format and the argument area to PrintDebugFormat, which copies plain text and takes argument
// slots in order. A level matches by its exact value, so a combination of level bits comes out in
// hex. No state is kept between calls.
std::string DebugLevelName (UINT32 Level) {
  if (Level == DEBUG_ERROR) return "ERROR";
  if (Level == DEBUG_WARN) return "WARN";
  if (Level == DEBUG_INFO) return "INFO";
  return HexText (Level, 8);
}

std::string PrintDebugFormat (const char *Format, const UINT8 *Slots, size_t ArgumentBytes) {
  std::string Out;
  size_t      Used = 0;
  for (const char *P = Format; *P != '\0'; ++P) {
    if (*P != '%') {
      Out.push_back (*P);
      continue;
    }
    // Start stays on the percent sign so that a conversion that cannot be printed can be copied as
    // written.
    const char *Start = P++;
    bool        Left = false, Zero = false, Plus = false, Space = false, Long = false;
    for (;; ++P) {
      if (*P == '-') Left = true;
      else if (*P == '0') Zero = true;
      else if (*P == '+') Plus = true;
      else if (*P == ' ') Space = true;
      else break;
    }
    int Width = 0;
    while (*P >= '0' && *P <= '9') Width = Width * 10 + (*P++ - '0');
    if (*P == 'l' || *P == 'L') {
      Long = true;
      ++P;
    }
    const char Type = *P;
    if (Type == '%') {
      Out.push_back ('%');
      continue;
    }
    const size_t Size    = Long ? 8 : 4;
    const bool   Integer = Type == 'd' || Type == 'i' || Type == 'u' || Type == 'x' || Type == 'X' || Type == 'c';
    // A conversion that is refused leaves Used where it was: with 4 bytes left, %ld prints as
    // written and a %d after it still reads those 4 bytes.
    if (!Integer || Used + Size > ArgumentBytes) {
      // Nothing this decoder can print: the conversion as written, and the rest of the format after it.
      if (Type == '\0') {
        // The format ended inside a conversion. P stands on the NUL, so leaving the loop here
        // keeps its ++P from stepping past the end.
        Out.append (Start);
        break;
      }
      Out.append (Start, size_t (P - Start) + 1);
      continue;
    }
    const UINT64 Raw = LoadLe (Slots + Used, Size);
    Used += Size;
    std::string Digits;
    char        B[32];
    if (Type == 'c') {
      Digits.push_back (char (Raw & 0xFF));
    } else if (Type == 'x' || Type == 'X') {
      std::snprintf (B, sizeof B, Type == 'x' ? "%llx" : "%llX", static_cast<unsigned long long> (Raw));
      Digits = B;
    } else if (Type == 'u') {
      std::snprintf (B, sizeof B, "%llu", static_cast<unsigned long long> (Raw));
      Digits = B;
    } else {
      // Without l the slot is sign-extended from 32 bits: 0xFFFFFFFF prints as -1.
      const INT64 Signed = Long ? INT64 (Raw) : INT64 (INT32 (UINT32 (Raw)));
      // The magnitude is taken in unsigned arithmetic because negating the lowest INT64 would
      // overflow.
      std::snprintf (B, sizeof B, "%llu",
                     static_cast<unsigned long long> (Signed < 0 ? 0 - UINT64 (Signed) : UINT64 (Signed)));
      Digits = std::string (Signed < 0 ? "-" : Plus ? "+" : Space ? " " : "") + B;
    }
    if (int (Digits.size ()) < Width) {
      const size_t Pad = size_t (Width) - Digits.size ();
      if (Left) Digits.append (Pad, ' ');
      else if (Zero && Type != 'c') {
        // Zeros go between the sign and the digits: -42 under %05d becomes -0042. The - flag wins
        // over 0, and %c pads with spaces.
        const size_t Sign = (!Digits.empty () && (Digits[0] == '-' || Digits[0] == '+' || Digits[0] == ' ')) ? 1 : 0;
        Digits.insert (Sign, Pad, '0');
      } else Digits.insert (0, Pad, ' ');
    }
    Out += Digits;
  }
  return Out;
}

std::optional<DebugMessageText> DecodeDebugMessage (UINT32 CodeType, const VOID *Data, size_t Available) {
  if ((CodeType & EFI_STATUS_CODE_TYPE_MASK) != EFI_DEBUG_CODE || Data == nullptr) return std::nullopt;
  if (Available < sizeof (EFI_STATUS_CODE_DATA)) return std::nullopt;
  EFI_STATUS_CODE_DATA Header;
  // Copied out, so Data need not be aligned for the structure.
  std::memcpy (&Header, Data, sizeof Header);
  if (std::memcmp (&Header.Type, &EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID, sizeof (EFI_GUID)) != 0) return std::nullopt;
  const size_t End = size_t (Header.HeaderSize) + Header.Size;
  if (Header.HeaderSize < sizeof (EFI_STATUS_CODE_DATA) || End > Available) return std::nullopt;
  const UINT8 *Bytes  = static_cast<const UINT8 *> (Data) + Header.HeaderSize;
  const size_t Format = sizeof (EFI_DEBUG_INFO) + DEBUG_MESSAGE_ARGUMENT_BYTES;
  // Equality fails too: the format needs at least one byte, its NUL.
  if (Header.Size <= Format) return std::nullopt;
  const char *Text = reinterpret_cast<const char *> (Bytes + Format);
  // PrintDebugFormat walks to the NUL without knowing a length, so the NUL has to lie inside the
  // data.
  if (std::memchr (Text, '\0', Header.Size - Format) == nullptr) return std::nullopt;
  DebugMessageText M;
  M.Level = UINT32 (LoadLe (Bytes, 4));
  M.Text  = PrintDebugFormat (Text, Bytes + sizeof (EFI_DEBUG_INFO), DEBUG_MESSAGE_ARGUMENT_BYTES);
  if (!M.Text.empty () && M.Text.back () == '\n') M.Text.pop_back ();
  return M;
}

}  // namespace sim
