// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario: the simulated platform the module boots on, boot after boot, and what is expected of it.
#include "sim/boot/scenario.h"

#include "module/platform/guids.h"

namespace sim {

namespace {
struct NAMED_VARIABLE {
  const char *Name;
  EFI_GUID    Vendor;
};
constexpr NAMED_VARIABLE VARIABLES[] = {
  { "Setup", SETUP_VARIABLE_GUID },
  { "CpuSetup", CPU_SETUP_VARIABLE_GUID },
  { "PREBOOT CLOCK DATA", PREBOOT_CLOCK_DATA_VARIABLE_GUID },
};
}  // namespace

Scenario DefaultScenario () { return Scenario {}; }

const std::vector<std::string> &VariableNames () {
  static const std::vector<std::string> NAMES = [] {
    std::vector<std::string> Out;
    for (const NAMED_VARIABLE &V : VARIABLES) Out.push_back (V.Name);
    return Out;
  }();
  return NAMES;
}

std::optional<EFI_GUID> VariableVendor (const std::string &Name) {
  for (const NAMED_VARIABLE &V : VARIABLES)
    if (Name == V.Name) return V.Vendor;
  return std::nullopt;
}

}  // namespace sim
