// SPDX-License-Identifier: BSD-2-Clause-Patent
// ptp_stackwater: the module's stack high water on built-in variants of the default platform.
//
// The scenario files (booted by ptsim for the report) cover the platform's situations; these variants
// add what none of them does: other modules calling the control PPI's slots, alone and after the
// deepest start, where the policy PPIs are installed before the module and the coordinator runs
// inside the entry point's NotifyPpi. Prints one line per variant: the deepest boot, then each boot.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/boot/platform.h"

namespace {

struct VARIANT {
  const char                           *Name;
  std::function<void (sim::Scenario &)> Change;
};

void CallEverySlot (sim::Scenario &S) {
  for (const std::string &Slot : sim::ControlSlotNames ())
    S.Boot.Dispatch.push_back ("call:TUNING_CONTROL_PPI." + Slot);
}

const std::vector<VARIANT> VARIANTS = {
  { "default", [] (sim::Scenario &) {} },
  { "another module calls every control slot", CallEverySlot },
  { "policy PPIs installed before the module, then every control slot called",
    [] (sim::Scenario &S) {
      S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "EFI_PEI_RESET2_PPI",
                          "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "module" };
      CallEverySlot (S);
    } },
};

}  // namespace

int main () {
  UINT32      Deepest = 0;
  std::string Where;
  for (const VARIANT &V : VARIANTS) {
    sim::Scenario S = sim::DefaultScenario ();
    S.Name          = V.Name;
    V.Change (S);
    const sim::RunResult R     = sim::Run (S);
    UINT32               Worst = 0;
    std::string          Boots;
    for (const sim::BootResult &B : R.Boots) {
      Worst = std::max (Worst, B.State.StackHighWater);
      Boots += (Boots.empty () ? "" : ", ") + std::to_string (B.State.StackHighWater);
    }
    std::printf ("%7u  %s (boots: %s)\n", Worst, V.Name, Boots.c_str ());
    if (Worst > Deepest) Deepest = Worst, Where = V.Name;
  }
  std::printf ("deepest: %u bytes (%s)\n", Deepest, Where.c_str ());
  return 0;
}
