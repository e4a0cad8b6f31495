// SPDX-License-Identifier: BSD-2-Clause-Patent
// What every row table of the vocabulary shares: finding a row by the name scenarios and traces write.
#pragma once

#include "pi/base.h"

namespace vocabulary {

/// Whether a row's NUL-terminated name is the Length bytes at Name, all of them: a name read from a file
/// may hold a NUL of its own, and then it is no row's.
constexpr bool SameName (const char *RowName, const char *Name, UINTN Length) {
  for (UINTN I = 0; I < Length; ++I)
    if (RowName[I] == '\0' || RowName[I] != Name[I]) return false;
  return RowName[Length] == '\0';
}

/// The row of Table whose Name is the Length bytes at Name; nullptr for none.
template <typename ROW, UINT32 N>
constexpr const ROW *RowNamed (const ROW (&Table)[N], const char *Name, UINTN Length) {
  for (const ROW &R : Table)
    if (SameName (R.Name, Name, Length)) return &R;
  return nullptr;
}

/// Whether no two rows of Table share a name.
template <typename ROW, UINT32 N> constexpr bool NamesDistinct (const ROW (&Table)[N]) {
  for (UINT32 I = 0; I < N; ++I) {
    UINTN Length = 0;
    while (Table[I].Name[Length] != '\0') ++Length;
    if (RowNamed (Table, Table[I].Name, Length) != &Table[I]) return false;
  }
  return true;
}

}  // namespace vocabulary
