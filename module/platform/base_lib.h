// SPDX-License-Identifier: BSD-2-Clause-Patent
// Small freestanding helpers: memory fill and copy, GUID comparison, 64-bit shift and division.
#pragma once

#include "pi/base.h"

/// Fills Length bytes with zero.
void ZeroMem (VOID *Buffer, UINTN Length);
/// Copies Length bytes; the ranges must not overlap.
void CopyMem (VOID *Destination, const VOID *Source, UINTN Length);
/// TRUE when the two GUIDs are equal, compared as four 32-bit words in ascending order.
BOOLEAN GuidsEqual (const EFI_GUID *A, const EFI_GUID *B);
/// 2 shifted left by N (N taken modulo 64), truncated to 64 bits.
UINT64 ShiftTwoLeft64 (UINT32 N);
/// The low 32 bits of Dividend / Divisor, truncated; Divisor must not be 0. Needs no helper library.
UINT32 DivU64x32Low32 (UINT64 Dividend, UINT32 Divisor);
/// Reads the unaligned little-endian 32-bit word at Bytes.
UINT32 ReadUnaligned32 (const VOID *Bytes);
/// Reads the unaligned little-endian 16-bit word at Bytes.
UINT16 ReadUnaligned16 (const VOID *Bytes);
/// Writes Value as an unaligned little-endian 32-bit word at Bytes.
void WriteUnaligned32 (VOID *Bytes, UINT32 Value);
