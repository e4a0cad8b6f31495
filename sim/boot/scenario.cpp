// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario: the simulated platform the module boots on, boot after boot, and what is expected of it.
#include "sim/boot/scenario.h"

#include "vocabulary/variables.h"

namespace sim {

Scenario DefaultScenario () { return Scenario {}; }

const std::vector<std::string> &VariableNames () {
  static const std::vector<std::string> NAMES = [] {
    std::vector<std::string> Out;
    for (const vocabulary::VARIABLE_ROW &V : vocabulary::VARIABLES) Out.push_back (V.Name);
    return Out;
  }();
  return NAMES;
}

std::optional<EFI_GUID> VariableVendor (const std::string &Name) {
  const vocabulary::VARIABLE_ROW *Row = vocabulary::RowNamed (vocabulary::VARIABLES, Name.data (), Name.size ());
  if (Row == nullptr) return std::nullopt;
  return *Row->Vendor;
}

}  // namespace sim
