// Number formats shared by the trace writers, the expectations and the tool.
#pragma once

#include <cstdio>
#include <string>

#include "pi/base.h"

namespace sim {

/// V in hexadecimal with a 0x prefix, zero-padded to Digits digits (0: as few as it takes).
inline std::string HexText (UINT64 V, int Digits = 0) {
  char B[24];
  std::snprintf (B, sizeof B, "0x%0*llX", Digits, static_cast<unsigned long long> (V));
  return B;
}

}  // namespace sim
