// SPDX-License-Identifier: BSD-2-Clause-Patent
// The DEBUG build's messages: one line each, reported through the PEI core's ReportStatusCode as a
// debug code, for the platform's status-code handlers to print. The RELEASE build holds none of them.
#pragma once

#include "pi/base.h"
#include "pi/status_code.h"

// The one switch between the two builds of the same sources: the DEBUG image and the simulation's
// DEBUG module are compiled with PTP_DEBUG_MESSAGES=1. Everything else reads MESSAGES_BUILT.
#ifndef PTP_DEBUG_MESSAGES
#define PTP_DEBUG_MESSAGES 0
#endif
inline constexpr bool MESSAGES_BUILT = PTP_DEBUG_MESSAGES != 0;

/// The longest format a message may have: with the data's header, level and argument area, a
/// message's data is at most 200 bytes, a size status-code handlers that keep or copy the data take.
inline constexpr UINT32 DEBUG_MESSAGE_FORMAT_MAX = 79;
inline constexpr UINT32 DEBUG_MESSAGE_DATA_MAX   = DEBUG_MESSAGE_FORMAT_OFFSET + DEBUG_MESSAGE_FORMAT_MAX + 1;
static_assert (DEBUG_MESSAGE_DATA_MAX == 200);

/// A message's format, checked as it compiles: one line ending in a newline, at most
/// DEBUG_MESSAGE_FORMAT_MAX characters, conversions only of 32-bit integers (%u, %d, %x, %X, with an
/// optional 0 flag and width) or %%. Arguments counts the conversions.
template <UINTN N> struct DEBUG_FORMAT {
  CHAR8  Text[N];
  UINT32 Arguments = 0;
  consteval DEBUG_FORMAT (const CHAR8 (&Format)[N]) {
    static_assert (N >= 2 && N - 1 <= DEBUG_MESSAGE_FORMAT_MAX,
                   "a message's format is one line of at most 79 characters");
    for (UINTN I = 0; I < N; ++I) Text[I] = Format[I];
    if (Text[N - 1] != '\0' || Text[N - 2] != '\n') BadDebugFormat ();
    for (UINTN I = 0; I + 2 < N; ++I) {
      if (Text[I] == '\n') BadDebugFormat ();
      if (Text[I] != '%') continue;
      ++I;
      if (Text[I] == '%') continue;
      if (Text[I] == '0') ++I;
      while (Text[I] >= '0' && Text[I] <= '9') ++I;
      if (Text[I] != 'u' && Text[I] != 'd' && Text[I] != 'x' && Text[I] != 'X') BadDebugFormat ();
      ++Arguments;
    }
  }
  // Not constexpr: reaching it while a format is checked makes the message fail to compile.
  static void BadDebugFormat ();
};

/// Builds the debug-message data of Format and its Count 32-bit Arguments at Level and reports it
/// through ReportStatusCode: EFI_DEBUG_CODE, a PEI module's software code, instance 0, the module's
/// file name as the caller. Nothing is built when there is no services table or it has no
/// ReportStatusCode. The service's status is not examined: a message that does not go out changes
/// nothing else the module does. Returns nothing.
void ReportDebugMessage (UINT32 Level, const CHAR8 *Format, const UINT32 *Arguments, UINT32 Count);

/// One line of the DEBUG build at Level (DEBUG_ERROR, DEBUG_WARN or DEBUG_INFO). In the RELEASE build
/// it compiles to nothing, the format's text included; its arguments must then be values the code
/// has anyway, so that neither build computes anything for a message.
template <UINT32 Level, DEBUG_FORMAT Format, typename... ARGUMENTS>
[[gnu::always_inline]] inline void DebugMessage (ARGUMENTS... Arguments) {
  static_assert (Level == DEBUG_ERROR || Level == DEBUG_WARN || Level == DEBUG_INFO);
  static_assert (Format.Arguments == sizeof...(ARGUMENTS),
                 "the format's conversions and the arguments differ in number");
  if constexpr (MESSAGES_BUILT) {
    const UINT32 Values[sizeof...(ARGUMENTS) + 1] = { static_cast<UINT32> (Arguments)..., 0 };
    ReportDebugMessage (Level, Format.Text, Values, sizeof...(ARGUMENTS));
  }
}
