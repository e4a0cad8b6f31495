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
  // Restoring binary division: 64 steps of shift and subtract, so that no compiler helper is needed.
  UINT64 Quotient  = 0;
  UINT64 Remainder = 0;
  for (INT32 Bit = 63; Bit >= 0; --Bit) {
    Remainder = (Remainder << 1) | ((Dividend >> Bit) & 1u);
    if (Remainder >= Divisor) {
      Remainder -= Divisor;
      Quotient |= UINT64 (1) << Bit;
    }
  }
  return Quotient;
}
