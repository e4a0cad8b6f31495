// Number formats shared by the trace writers, the expectations and the tool.
#pragma once

#include <cstdio>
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

}  // namespace sim
