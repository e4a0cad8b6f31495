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

UINT32 ReadUnaligned32 (const VOID *Bytes) {
  const UINT8 *B = static_cast<const UINT8 *> (Bytes);
  return UINT32 (B[0]) | (UINT32 (B[1]) << 8) | (UINT32 (B[2]) << 16) | (UINT32 (B[3]) << 24);
}

UINT16 ReadUnaligned16 (const VOID *Bytes) {
  const UINT8 *B = static_cast<const UINT8 *> (Bytes);
  return UINT16 (B[0] | (B[1] << 8));
}

void WriteUnaligned32 (VOID *Bytes, UINT32 Value) {
  UINT8 *B = static_cast<UINT8 *> (Bytes);
  for (UINT32 I = 0; I < 4; ++I) B[I] = UINT8 (Value >> (8 * I));
}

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

UINT64 DivU64x32 (UINT64 Dividend, UINT32 Divisor) {
  // Restoring binary division, one bit per step, so that no compiler helper is needed. The dividend
  // shifts out at the top while the quotient shifts in at the bottom of the same word. The remainder
  // stays below the divisor and so fits 32 bits; the bit it shifts out marks a value past the divisor.
  UINT32 Remainder = 0;
  for (UINT32 Step = 0; Step < 64; ++Step) {
    const UINT32 Carry = Remainder >> 31;
    Remainder          = (Remainder << 1) | UINT32 (Dividend >> 63);
    Dividend <<= 1;
    if (Carry != 0 || Remainder >= Divisor) {
      Remainder -= Divisor;
      Dividend |= 1u;
    }
  }
  return Dividend;
}
