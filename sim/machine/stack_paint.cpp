// Stack painting for the fuzzers: the stack the module's frames land on holds a chosen byte.
#include "sim/machine/stack_paint.h"

#include <cstring>

namespace sim {

namespace {
std::optional<UINT8> Paint;
// Deeper than the module's deepest nesting of frames below any call into the platform.
constexpr UINT32 PAINTED_BYTES = 16 * 1024;
}  // namespace

void SetStackPaint (std::optional<UINT8> Byte) { Paint = Byte; }

[[gnu::noinline]] void PaintStackBelow () {
  if (!Paint) return;
  UINT8 Area[PAINTED_BYTES];
  std::memset (Area, *Paint, sizeof Area);
  asm volatile ("" : : "r"(Area) : "memory");
}

}  // namespace sim
