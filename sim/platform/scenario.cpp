// A scenario: the simulated platform the module boots on, boot after boot, and what is expected of it.
#include "sim/platform/scenario.h"

#include "pi/guids.h"

namespace sim {

Scenario DefaultScenario () { return Scenario {}; }

std::optional<EFI_GUID> VariableVendor (const std::string &Name) {
  if (Name == "Setup") return SETUP_VARIABLE_GUID;
  if (Name == "CpuSetup") return CPU_SETUP_VARIABLE_GUID;
  if (Name == "PREBOOT CLOCK DATA") return PREBOOT_CLOCK_DATA_VARIABLE_GUID;
  return std::nullopt;
}

}  // namespace sim
