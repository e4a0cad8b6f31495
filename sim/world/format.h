// SPDX-License-Identifier: BSD-2-Clause-Patent
// Number and byte formats shared by every layer of the simulation: hex text, decimal-or-hex parsing,
// little-endian words in byte buffers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pi/base.h"

namespace sim {

/// V in hexadecimal with a 0x prefix, zero-padded to Digits digits (0: as few as it takes).
inline std::string HexText (UINT64 V, int Digits = 0) {
  char B[24];
  std::snprintf (B, sizeof B, "0x%0*llX", Digits, static_cast<unsigned long long> (V));
  return B;
}

/// Bytes as two hex digits each, no separators ("" for none).
inline std::string BytesText (const std::vector<UINT8> &Bytes) {
  std::string Out;
  for (UINT8 B : Bytes) Out += HexText (B, 2).substr (2);
  return Out;
}

/// A number written in decimal or as 0x-hex, as scenario files and dispatch entries write them.
std::optional<UINT64> ParseNumber (const std::string &Text);

/// The word of Known closest to Word when a typo explains the difference (an edit distance of at most
/// one in three letters, at least one), for a "did you mean" hint; empty when none is that close.
std::string Closest (const std::string &Word, const std::vector<std::string> &Known);

/// The little-endian value of Size bytes (at most 8) at P.
inline UINT64 LoadLe (const UINT8 *P, size_t Size) {
  UINT64 V = 0;
  for (size_t I = Size; I > 0; --I) V = (V << 8) | P[I - 1];
  return V;
}
/// Writes the low Size bytes of V at P, little-endian.
inline void StoreLe (UINT8 *P, UINT64 V, size_t Size) {
  for (size_t I = 0; I < Size; ++I) P[I] = UINT8 (V >> (8 * I));
}
inline UINT32 Le16 (const std::vector<UINT8> &B, size_t At) { return UINT32 (LoadLe (&B[At], 2)); }
inline UINT32 Le32 (const std::vector<UINT8> &B, size_t At) { return UINT32 (LoadLe (&B[At], 4)); }
/// The same for bytes that may be cut short: 0 where the value does not fit inside B.
inline UINT64 LeOrZero (const std::vector<UINT8> &B, size_t At, size_t Size) {
  return At + Size <= B.size () ? LoadLe (&B[At], Size) : 0;
}

}  // namespace sim
