// ptp_stackwater: the module's stack high water on built-in variants of the default platform.
//
// Each variant is the default scenario with one change that sends the module down another path: the
// policy PPIs already installed when the entry point registers for them (the coordinator then runs
// inside the entry point's NotifyPpi), a resume, a pending restart, a late extra trigger, another
// module calling the control PPI. Scenario files are booted by ptsim; this covers what the built-in
// scenario can express without one. Prints one line per variant: the deepest boot, then each boot.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/scenario/platform.h"

namespace {

struct VARIANT {
  const char                           *Name;
  std::function<void (sim::Scenario &)> Change;
};

const std::vector<VARIANT> VARIANTS = {
  { "default", [] (sim::Scenario &) {} },
  { "policy PPIs installed before the module",
    [] (sim::Scenario &S) {
      S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "EFI_PEI_RESET2_PPI",
                          "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "module" };
    } },
  { "S3 resume", [] (sim::Scenario &S) { S.Boot.Modes = { BOOT_ON_S3_RESUME }; } },
  { "service asks for a warm restart", [] (sim::Scenario &S) { S.Service.StatusWords = { 0x2, 0 }; } },
  { "extra trigger after everything", [] (sim::Scenario &S) { S.Boot.Dispatch.push_back ("EXTRA_TRIGGER_PPI"); } },
  { "another module calls every control slot",
    [] (sim::Scenario &S) {
      for (const char *Slot : { "ActOnServiceStatus(1)", "Reserved1", "ApplyPreset", "Reserved3", "RunCommandOne" })
        S.Boot.Dispatch.push_back (std::string ("call:TUNING_CONTROL_PPI.") + Slot);
    } },
  { "no tuning service", [] (sim::Scenario &S) { S.Service.Present = false; } },
  { "Setup asks for 6 performance cores",
    [] (sim::Scenario &S) {
      S.Variables["Setup"].Bytes[0xD1A] = 6;
      S.Variables["Setup"].Bytes[0xD1B] = 0xFF;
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
    const sim::RunResult R = sim::Run (S);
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
