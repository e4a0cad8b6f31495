// SPDX-License-Identifier: BSD-2-Clause-Patent
// Debug messages as the platform's status-code handlers decode them: the level, the arguments and the
// format of a debug code's data, printed to the line a serial log shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "pi/base.h"
#include "pi/status_code.h"

namespace sim {

/// A decoded message: its error level and its text, the final newline taken off.
struct DebugMessageText {
  UINT32      Level = 0;
  std::string Text;
  bool        operator== (const DebugMessageText &) const = default;
};

/// The level's name as a log shows it: ERROR, WARN, INFO, or the level in hex.
std::string DebugLevelName (UINT32 Level);

/// The message a status code carries, when it is a debug code whose data is a debug message: the
/// code type's low byte EFI_DEBUG_CODE, data of type EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID long enough
/// to hold the level and the argument area, and a format that ends (NUL) within the data. Otherwise
/// nothing. Data points at the data's header; Available is how many bytes may be read from there (the
/// header's own Size is held to it).
std::optional<DebugMessageText> DecodeDebugMessage (UINT32 CodeType, const VOID *Data, size_t Available);

/// The format printed with its arguments, as the handlers print it: conversions %d %i %u %x %X %c
/// with the flags - 0 + space, a width, and l or L for 64-bit values (two slots); %% a percent sign.
/// Arguments are read from Slots (ArgumentBytes long), each in 4-byte slots; a conversion past the
/// area, or one the handlers would take a pointer for (%a %s %g %t %r %p ...), prints as written.
std::string PrintDebugFormat (const char *Format, const UINT8 *Slots, size_t ArgumentBytes);

}  // namespace sim
