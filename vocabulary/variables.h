// SPDX-License-Identifier: BSD-2-Clause-Patent
// The variables the module reads, which both platforms present: each one's name and vendor GUID.
#pragma once

#include "module/platform/guids.h"
#include "vocabulary/rows.h"

namespace vocabulary {

struct VARIABLE_ROW {
  const char     *Name;  // ASCII: the variable's CHAR16 name holds these characters
  const EFI_GUID *Vendor;
};

inline constexpr VARIABLE_ROW VARIABLES[] = {
  { "Setup", &SETUP_VARIABLE_GUID },
  { "CpuSetup", &CPU_SETUP_VARIABLE_GUID },
  { "PREBOOT CLOCK DATA", &PREBOOT_CLOCK_DATA_VARIABLE_GUID },
};
inline constexpr UINT32 VARIABLE_COUNT = sizeof VARIABLES / sizeof VARIABLES[0];
/// Room for the longest name as CHAR16, its NUL included.
inline constexpr UINT32 MAX_VARIABLE_NAME = 32;
/// Whether no name is there twice and each fits MAX_VARIABLE_NAME.
constexpr bool VariableRowsHold () {
  for (const VARIABLE_ROW &V : VARIABLES) {
    UINT32 Length = 0;
    while (V.Name[Length] != '\0') ++Length;
    if (Length >= MAX_VARIABLE_NAME) return false;
  }
  return NamesDistinct (VARIABLES);
}
static_assert (VariableRowsHold ());

}  // namespace vocabulary
