// SPDX-License-Identifier: BSD-2-Clause-Patent
// The standard GUIDs the module and its platform use, written as registry text and converted at compile time.
#pragma once

#include "pi/base.h"

namespace guid_text {
// Not constexpr: reaching it during constant evaluation is a compile-time error, so bad text never builds.
UINT32           MalformedGuidText ();
constexpr UINT32 HexDigit (char C) {
  return (C >= '0' && C <= '9')   ? UINT32 (C - '0')
         : (C >= 'A' && C <= 'F') ? UINT32 (C - 'A' + 10)
         : (C >= 'a' && C <= 'f') ? UINT32 (C - 'a' + 10)
                                  : MalformedGuidText ();
}
constexpr UINT32 Hex (const char *Text, UINT32 Digits) {
  UINT32 Value = 0;
  for (UINT32 I = 0; I < Digits; ++I) Value = (Value << 4) | HexDigit (Text[I]);
  return Value;
}
}  // namespace guid_text

/// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" to an EFI_GUID, at compile time only.
consteval EFI_GUID GuidFromText (const char (&Text)[37]) {
  using namespace guid_text;
  if (Text[8] != '-' || Text[13] != '-' || Text[18] != '-' || Text[23] != '-') MalformedGuidText ();
  EFI_GUID G = { Hex (Text, 8), UINT16 (Hex (Text + 9, 4)), UINT16 (Hex (Text + 14, 4)), {} };
  G.Data4[0] = UINT8 (Hex (Text + 19, 2));
  G.Data4[1] = UINT8 (Hex (Text + 21, 2));
  for (UINT32 I = 0; I < 6; ++I) G.Data4[2 + I] = UINT8 (Hex (Text + 24 + 2 * I, 2));
  return G;
}

// Standard PPIs.
inline constexpr EFI_GUID EFI_PEI_RESET2_PPI_GUID              = GuidFromText ("6CC45765-CCE4-42FD-BC56-011AAAC6C9A8");
inline constexpr EFI_GUID EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID = GuidFromText ("2AB86EF5-ECB5-4134-B556-3854CA1FE1B4");
inline constexpr EFI_GUID EFI_PEI_PCD_PPI_GUID                 = GuidFromText ("01F34D25-4DE2-23AD-3FF3-36353FF323F1");
/// Installed by the PEI core once permanent memory is there.
inline constexpr EFI_GUID EFI_PEI_MEMORY_DISCOVERED_PPI_GUID = GuidFromText ("F894643D-C449-42D1-8EA8-85BDD8C65BDE");

static_assert (EFI_PEI_PCD_PPI_GUID.Data1 == 0x01F34D25u && EFI_PEI_PCD_PPI_GUID.Data3 == 0x23AD &&
               EFI_PEI_PCD_PPI_GUID.Data4[0] == 0x3F && EFI_PEI_PCD_PPI_GUID.Data4[7] == 0xF1);
