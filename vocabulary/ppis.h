// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PPIs both platforms know: the number the harness's records give each, the name scenarios and the
// trace write, and the GUID it is installed and located by.
#pragma once

#include "module/platform/guids.h"
#include "vocabulary/rows.h"

namespace vocabulary {

/// A PPI's number in the harness's records: its row's place in PPIS, from 1.
enum PPI_ID : UINT32 {
  PPI_VARIABLE       = 1,
  PPI_PCD            = 2,
  PPI_RESET2         = 3,
  PPI_POLICY_TABLE   = 4,
  PPI_TUNING_SERVICE = 5,
  PPI_GATE_SIGNAL    = 6,
  PPI_EXTRA_TRIGGER  = 7,
  PPI_WATCHED        = 8,
  PPI_TUNING_READY   = 9,
  PPI_TUNING_CONTROL = 10,
};

/// Who installs a PPI: the platform (the firmware or another module, where a dispatch list puts it), or
/// the module itself.
enum PPI_OWNER : UINT8 { PPI_OF_PLATFORM, PPI_OF_MODULE };

struct PPI_ROW {
  PPI_ID          Id;
  const char     *Name;
  const EFI_GUID *Guid;
  PPI_OWNER       Owner;
};

/// The platform's PPIs in the order dispatch lists and fuzz inputs know them, then the module's own.
inline constexpr PPI_ROW PPIS[] = {
  { PPI_VARIABLE, "EFI_PEI_READ_ONLY_VARIABLE2_PPI", &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_PCD, "EFI_PEI_PCD_PPI", &EFI_PEI_PCD_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_RESET2, "EFI_PEI_RESET2_PPI", &EFI_PEI_RESET2_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_POLICY_TABLE, "POLICY_TABLE_PPI", &POLICY_TABLE_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_TUNING_SERVICE, "TUNING_SERVICE_PPI", &TUNING_SERVICE_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_GATE_SIGNAL, "GATE_SIGNAL_PPI", &GATE_SIGNAL_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_EXTRA_TRIGGER, "EXTRA_TRIGGER_PPI", &EXTRA_TRIGGER_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_WATCHED, "WATCHED_PPI", &WATCHED_PPI_GUID, PPI_OF_PLATFORM },
  { PPI_TUNING_READY, "TUNING_READY_PPI", &TUNING_READY_PPI_GUID, PPI_OF_MODULE },
  { PPI_TUNING_CONTROL, "TUNING_CONTROL_PPI", &TUNING_CONTROL_PPI_GUID, PPI_OF_MODULE },
};
inline constexpr UINT32 PPI_COUNT = sizeof PPIS / sizeof PPIS[0];

/// The row of a PPI's number, which must be one of PPI_ID's.
constexpr const PPI_ROW &PpiRow (PPI_ID Id) { return PPIS[Id - 1]; }
/// The row of a PPI number read from a record; nullptr for a number no PPI has.
constexpr const PPI_ROW *PpiNumbered (UINT32 Id) { return Id >= 1 && Id <= PPI_COUNT ? &PPIS[Id - 1] : nullptr; }

/// Whether two GUIDs are the same.
constexpr bool GuidsMatch (const EFI_GUID &A, const EFI_GUID &B) {
  for (UINT32 I = 0; I < 8; ++I)
    if (A.Data4[I] != B.Data4[I]) return false;
  return A.Data1 == B.Data1 && A.Data2 == B.Data2 && A.Data3 == B.Data3;
}

/// Whether each PPI's number is its row's place from 1, the platform's rows come first, and no name or
/// GUID is there twice.
constexpr bool PpiRowsHold () {
  for (UINT32 I = 0; I < PPI_COUNT; ++I) {
    if (PPIS[I].Id != I + 1 || (I > 0 && PPIS[I].Owner < PPIS[I - 1].Owner)) return false;
    for (UINT32 J = 0; J < I; ++J)
      if (GuidsMatch (*PPIS[I].Guid, *PPIS[J].Guid)) return false;
  }
  return NamesDistinct (PPIS);
}
static_assert (PpiRowsHold ());

}  // namespace vocabulary
