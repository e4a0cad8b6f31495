// SPDX-License-Identifier: BSD-2-Clause-Patent
// Small freestanding helpers: memory fill and copy, GUID comparison, 64-bit shift and division.
#include "module/platform/base_lib.h"

void ZeroMem (VOID *Buffer, UINTN Length) {
  UINT8 *Bytes = static_cast<UINT8 *> (Buffer);
  for (UINTN I = 0; I < Length; ++I) Bytes[I] = 0;
}

void CopyMem (VOID *Destination, const VOID *Source, UINTN Length) {
  UINT8       *To   = static_cast<UINT8 *> (Destination);
  const UINT8 *From = static_cast<const UINT8 *> (Source);
  for (UINTN I = 0; I < Length; ++I) To[I] = From[I];
}

// IA32 is little-endian and takes unaligned loads and stores: each of these is one access, which the
// compiler emits for a fixed-size copy of the word.
static_assert (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

UINT32 ReadUnaligned32 (const VOID *Bytes) {
  UINT32 Value;
  __builtin_memcpy (&Value, Bytes, sizeof Value);
  return Value;
}

UINT16 ReadUnaligned16 (const VOID *Bytes) {
  UINT16 Value;
  __builtin_memcpy (&Value, Bytes, sizeof Value);
  return Value;
}

void WriteUnaligned32 (VOID *Bytes, UINT32 Value) { __builtin_memcpy (Bytes, &Value, sizeof Value); }

BOOLEAN GuidsEqual (const EFI_GUID *A, const EFI_GUID *B) {
  // Word by word in ascending order, as the PEI core compares GUIDs. The words are read bytewise
  // because a GUID inside another module's table need not be 4-byte aligned.
  for (UINT32 Word = 0; Word < 4; ++Word) {
    const UINT32 Offset = 4 * Word;
    if (ReadUnaligned32 (reinterpret_cast<const UINT8 *> (A) + Offset) !=
        ReadUnaligned32 (reinterpret_cast<const UINT8 *> (B) + Offset)) {
      return FALSE;
    }
  }
  return TRUE;
}

UINT64 ShiftTwoLeft64 (UINT32 N) { return UINT64 (2) << (N & 63u); }

UINT32 DivU64x32Low32 (UINT64 Dividend, UINT32 Divisor) {
  // A 64-bit division in C would call a compiler helper the target has not got. The high word's
  // quotient only feeds the bits above 32, which are not wanted; its remainder is below the divisor,
  // so the processor's 64-by-32 divide of that remainder and the low word cannot overflow.
  const UINT32 High = UINT32 (Dividend >> 32) % Divisor;
  UINT32       Quotient, Remainder;
  __asm__ ("divl %4" : "=a"(Quotient), "=d"(Remainder) : "a"(UINT32 (Dividend)), "d"(High), "rm"(Divisor));
  return Quotient;
}
