// SPDX-License-Identifier: BSD-2-Clause-Patent
// What every row table of the vocabulary shares: finding a row by the name scenarios and traces write.
#pragma once

#include "pi/base.h"

namespace vocabulary {

/// Whether two NUL-terminated names are the same, byte for byte.
constexpr bool SameName (const char *A, const char *B) {
  while (*A != '\0' && *A == *B) ++A, ++B;
  return *A == *B;
}

/// The row of Table whose Name is Name; nullptr for none.
template <typename ROW, UINT32 N> constexpr const ROW *RowNamed (const ROW (&Table)[N], const char *Name) {
  for (const ROW &R : Table)
    if (SameName (R.Name, Name)) return &R;
  return nullptr;
}

/// Whether no two rows of Table share a name.
template <typename ROW, UINT32 N> constexpr bool NamesDistinct (const ROW (&Table)[N]) {
  for (UINT32 I = 0; I < N; ++I)
    if (RowNamed (Table, Table[I].Name) != &Table[I]) return false;
  return true;
}

}  // namespace vocabulary
