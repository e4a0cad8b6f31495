// SPDX-License-Identifier: BSD-2-Clause-Patent
// The JSON trace: the keys that scripts and other tools read are pinned here, so that renaming one
// breaks this test before it breaks them.
#include "sim/report/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "sim/boot/platform.h"

namespace {

/// Every key path of a value: objects by key, arrays as "[]".
void Paths (const sim::Json &J, const std::string &At, std::set<std::string> &Out) {
  if (const auto *O = J.AsObject ()) {
    for (const auto &[Key, Value] : *O) {
      Out.insert (At + "." + Key);
      Paths (Value, At + "." + Key, Out);
    }
  } else if (const auto *A = J.AsArray ()) {
    for (const sim::Json &Item : *A) Paths (Item, At + "[]", Out);
  }
}

TEST (RunJson, TheKeysToolsReadStayPut) {
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Variables["Setup"].Bytes[0xD1A] = 6;  // a strap reset, then a boot that completes
  std::set<std::string> Keys;
  Paths (sim::RunJson (sim::Run (S, 4)), "", Keys);
  const char *const PINNED[] = {
    ".scenario",
    ".converged",
    ".enforced",
    ".enforced_reason",
    ".warnings",
    ".boots[].index",
    ".boots[].boot_mode",
    ".boots[].end.kind",
    ".boots[].end.type",
    ".boots[].end.status",
    ".boots[].events[].seq",
    ".boots[].events[].depth",
    ".boots[].events[].kind",
    ".boots[].events[].call",
    ".boots[].events[].status",
    ".boots[].events[].request",
    ".boots[].events[].interface",
    ".boots[].events[].index",
    ".boots[].events[].ppi",
    ".boots[].events[].type",
    ".boots[].events[].via",
    ".boots[].state.pmc.commands[].word",
    ".boots[].state.pmc.commands[].data",
    ".boots[].state.pmc.straps",
    ".boots[].state.pmc.reg_1048",
    ".boots[].state.pmc.reg_1094",
    ".boots[].state.policy.core_thread_control.before",
    ".boots[].state.policy.core_thread_control.after",
    ".boots[].state.pcds",
    ".boots[].state.hobs[].type",
    ".boots[].state.hobs[].length",
    ".boots[].state.hobs[].name",
    ".boots[].state.ppis",
    ".boots[].state.service.blocks",
    ".boots[].state.service.clocks",
    ".boots[].state.service.domains",
    ".boots[].state.service.commands",
    ".boots[].state.stack_high_water",
    ".boots[].state.module_time_us",
    ".boots[].state.module_time_worst_us",
  };
  for (const char *Key : PINNED) EXPECT_EQ (1u, Keys.count (Key)) << Key << " is gone from the trace";
}

}  // namespace

namespace {

// The simulation judges every run it boots; a run it did not boot (the real-core harness's, unpacked)
// carries no verdict rather than a false one.
TEST (RunJson, AVerdictOnlyForARunTheSimulationJudged) {
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Variables["Setup"].Bytes[0xD1A] = 6;
  EXPECT_THAT (sim::RunJson (sim::Run (S)).Dump (),
               ::testing::HasSubstr ("\"enforced\": true, \"enforced_reason\": \"CoreThreadControl 0x"));
  sim::RunResult Unjudged;
  Unjudged.Boots.emplace_back ();
  EXPECT_THAT (sim::RunJson (Unjudged).Dump (), ::testing::HasSubstr ("\"enforced\": null, \"enforced_reason\": null"));
}

}  // namespace
