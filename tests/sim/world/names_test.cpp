// SPDX-License-Identifier: BSD-2-Clause-Patent
// Names a scenario file writes, looked up in the vocabulary's rows: only the whole name is a row's.
#include "sim/world/names.h"

#include <gtest/gtest.h>

#include "module/platform/guids.h"
#include "sim/boot/scenario.h"

namespace {

// Name is a std::string, not a C string, so that a case can carry a NUL inside the name.
struct NAME_CASE {
  const char *Why;
  std::string Name;
  bool        Known;
};

TEST (VocabularyNames, OnlyTheWholeNameFindsItsRow) {
  using namespace std::string_literals;
  // The s suffix keeps the literal's full length: "TUNING_SERVICE_PPI\0X"s has 20 characters,
  // where a comparison that stops at the NUL would see the 18 of the known name and match.
  const NAME_CASE PPIS[] = {
    { "the name itself", "TUNING_SERVICE_PPI", true },
    { "a name cut short", "TUNING_SERVICE", false },
    { "a name run on", "TUNING_SERVICE_PPIX", false },
    { "a NUL of its own, then more", "TUNING_SERVICE_PPI\0X"s, false },
  };
  for (const NAME_CASE &C : PPIS) {
    SCOPED_TRACE (C.Why);
    // The lookup is compared by address: a match must return the GUID object itself, not an equal
    // copy.
    EXPECT_EQ (C.Known ? &TUNING_SERVICE_PPI_GUID : nullptr, sim::PpiGuid (C.Name));
  }
  const NAME_CASE VARIABLES[] = {
    { "the name itself", "PREBOOT CLOCK DATA", true },
    { "a NUL of its own at the end", "PREBOOT CLOCK DATA\0"s, false },
  };
  for (const NAME_CASE &C : VARIABLES) {
    SCOPED_TRACE (C.Why);
    EXPECT_EQ (C.Known, sim::VariableVendor (C.Name).has_value ());
  }
}

}  // namespace
