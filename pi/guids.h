// SPDX-License-Identifier: BSD-2-Clause-Patent
// Every GUID the module and its platform use, written as registry text and converted at compile time.
#pragma once

#include "pi/base.h"

namespace guid_text {
// Not constexpr: reaching it during constant evaluation is a compile-time error, so bad text never builds.
UINT32 MalformedGuidText ();
constexpr UINT32 HexDigit (char C) {
  return (C >= '0' && C <= '9') ? UINT32 (C - '0')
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

// PPIs of the tuning service, of the module, and of the other platform modules.
inline constexpr EFI_GUID TUNING_SERVICE_PPI_GUID       = GuidFromText ("8D5339E3-05C5-4B2A-B930-184853DE6057");
inline constexpr EFI_GUID TUNING_CONTROL_PPI_GUID       = GuidFromText ("A19538E1-CD19-4D9D-2982-8AE092FD3B19");
inline constexpr EFI_GUID TUNING_READY_PPI_GUID         = GuidFromText ("F0A45ACD-51D9-4191-0981-3288EDFE18ED");
inline constexpr EFI_GUID POLICY_TABLE_PPI_GUID         = GuidFromText ("C133FE57-17C7-4B09-8B3C-97C189D0AB8D");
inline constexpr EFI_GUID CORE_THREAD_BLOCK_GUID        = GuidFromText ("FC1C0EC2-C6B4-4F05-BB85-C8008D5B4AB7");
inline constexpr EFI_GUID GATE_SIGNAL_PPI_GUID          = GuidFromText ("D14319E2-407A-9580-8DE5-51A8FFC6D7D7");
inline constexpr EFI_GUID EXTRA_TRIGGER_PPI_GUID        = GuidFromText ("AEBFFA01-7EDC-49FF-8D88-CB848C5E8670");
inline constexpr EFI_GUID WATCHED_PPI_GUID              = GuidFromText ("85270BEF-6984-4375-A6EA-B5AA906EDD4A");

// Standard PPIs.
inline constexpr EFI_GUID EFI_PEI_RESET2_PPI_GUID              = GuidFromText ("6CC45765-CCE4-42FD-BC56-011AAAC6C9A8");
inline constexpr EFI_GUID EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID = GuidFromText ("2AB86EF5-ECB5-4134-B556-3854CA1FE1B4");
inline constexpr EFI_GUID EFI_PEI_PCD_PPI_GUID                 = GuidFromText ("01F34D25-4DE2-23AD-3FF3-36353FF323F1");
/// Installed by the PEI core once permanent memory is there.
inline constexpr EFI_GUID EFI_PEI_MEMORY_DISCOVERED_PPI_GUID   = GuidFromText ("F894643D-C449-42D1-8EA8-85BDD8C65BDE");

// Token space, variable vendors, HOB name.
inline constexpr EFI_GUID PLATFORM_PCD_TOKEN_SPACE_GUID    = GuidFromText ("914AEBE7-4635-459B-AA1C-11E219B03A10");
inline constexpr EFI_GUID SETUP_VARIABLE_GUID              = GuidFromText ("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9");
inline constexpr EFI_GUID CPU_SETUP_VARIABLE_GUID          = GuidFromText ("B08F97FF-E6E8-4193-A997-5E9E9B0ADB32");
inline constexpr EFI_GUID PREBOOT_CLOCK_DATA_VARIABLE_GUID = GuidFromText ("35C6CCB8-E380-41EF-5BA7-92850D9A5A0A");
inline constexpr EFI_GUID ENTRY_MARKER_HOB_GUID            = GuidFromText ("4C8716A6-71F3-4135-882D-F9A7E403308B");

static_assert (EFI_PEI_PCD_PPI_GUID.Data1 == 0x01F34D25u && EFI_PEI_PCD_PPI_GUID.Data3 == 0x23AD &&
               EFI_PEI_PCD_PPI_GUID.Data4[0] == 0x3F && EFI_PEI_PCD_PPI_GUID.Data4[7] == 0xF1);
