// Stack painting for the fuzzers: the stack the module's frames land on holds a chosen byte.
#pragma once

#include <optional>

#include "pi/base.h"

namespace sim {

/// While a byte is set, the platform paints the stack below itself with it whenever it hands control
/// to the module: before calling the entry point or a callback, and on returning from a service the
/// module called. A byte the module uses without having written or received it then holds the paint,
/// unless the module's own earlier frames left something there, so two runs painted differently differ
/// where the module used such a byte (what the module leaves to itself is memcheck's to find).
void SetStackPaint (std::optional<UINT8> Byte);

/// Paints the stack below the caller, when a byte is set.
void PaintStackBelow ();

/// Paints the stack below its owner's frame when the owner returns (or unwinds) to the module.
struct PaintOnReturn {
  PaintOnReturn ()                       = default;
  PaintOnReturn (const PaintOnReturn &) = delete;
  PaintOnReturn &operator= (const PaintOnReturn &) = delete;
  ~PaintOnReturn () { PaintStackBelow (); }
};

}  // namespace sim
