// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real core's trace read back from the harness's record: it claims nothing the harness did not see.
#include "tools/realcore_pack/unpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "realcore/layout/boot_record.h"
#include "realcore/layout/hardware.h"
#include "sim/boot/platform.h"
#include "sim/boot/scenario.h"
#include "sim/report/json.h"
#include "tools/realcore_pack/pack.h"

namespace {

using namespace realcore;
using Paths = std::set<std::string>;

/// Every key path of a trace whose value is null, boots written as boots[N].
void NullPaths (const sim::Json &J, const std::string &Path, Paths &Out) {
  if (const sim::Json::Object *O = J.AsObject ()) {
    for (const auto &[Key, Value] : *O) NullPaths (Value, Path.empty () ? Key : Path + "." + Key, Out);
  } else if (const sim::Json::Array *A = J.AsArray ()) {
    for (size_t I = 0; I < A->size (); ++I) NullPaths ((*A)[I], Path + "[" + std::to_string (I) + "]", Out);
  } else if (J.Dump () == "null") {
    Out.insert (Path);
  }
}

/// Every key path of a trace, array elements left out but their objects' keys kept as [*].
void KeyPaths (const sim::Json &J, const std::string &Path, Paths &Out) {
  if (const sim::Json::Object *O = J.AsObject ()) {
    for (const auto &[Key, Value] : *O) {
      const std::string Here = Path.empty () ? Key : Path + "." + Key;
      Out.insert (Here);
      // Keys that name a PCD, block or clock are data, not fields; how a boot ended has the keys of its kind.
      if (Key != "pcds" && Key != "service" && Key != "events" && Key != "end") KeyPaths (Value, Here, Out);
    }
  } else if (const sim::Json::Array *A = J.AsArray ()) {
    if (Path == "boots")
      for (const sim::Json &E : *A) KeyPaths (E, Path + "[*]", Out);
  }
}

BOOT &BootOf (std::vector<UINT8> &Shared, UINT32 Index) {
  return *reinterpret_cast<BOOT *> (&Shared[BOOT_OFFSET + Index * BOOT_SIZE]);
}

HARDWARE_RECORD &HardwareOf (std::vector<UINT8> &Shared, UINT32 Index) {
  return *reinterpret_cast<HARDWARE_RECORD *> (&Shared[HardwareRecordOffset (Index)]);
}

/// The shared memory after one boot of the default scenario in which the harness saw everything it can.
std::vector<UINT8> OneBootSeenWhole (const realcore_pack::RealCoreView &V) {
  std::vector<UINT8> Shared = realcore_pack::PackSharedMemory (V);
  const UINT32       One    = 1;
  std::memcpy (&Shared[RUN_OFFSET + offsetof (RUN, BootsStarted)], &One, sizeof One);
  BOOT &B                = BootOf (Shared, 0);
  B.Started              = 1;
  B.End                  = END_COMPLETED;
  B.BootModeRead         = 1;
  B.StatusHandler        = 1;
  B.MemoryBeforeModule   = 1;
  HARDWARE_RECORD &H     = HardwareOf (Shared, 0);
  H.Armed                = 1;
  H.CommandCount         = 1;
  H.Commands[0]          = 0x0001011F;
  H.CoreThreadBeforeSeen = 1;
  H.CoreThreadBefore     = 0x00000001;
  return Shared;
}

/// What the trace of a run leaves null whatever it saw: the simulation's judgement and its instruments.
const Paths NEVER_SEEN = { "enforced",
                           "enforced_reason",
                           "warnings",
                           "boots[0].state.stack_high_water",
                           "boots[0].state.module_time_us",
                           "boots[0].state.module_time_worst_us" };

struct UNSEEN_CASE {
  const char                                     *Name;
  std::function<void (BOOT &, HARDWARE_RECORD &)> Lose;  // takes away one mark the harness leaves
  const char                                     *Null;  // the one more key that is null
};

const UNSEEN_CASE UNSEEN_CASES[] = {
  { "the boot mode never read back", [] (BOOT &B, HARDWARE_RECORD &) { B.BootModeRead = 0; }, "boots[0].boot_mode" },
  { "the mailbox's breakpoints never set", [] (BOOT &, HARDWARE_RECORD &H) { H.Armed = 0; },
    "boots[0].state.pmc.mailbox_commands" },
  { "the mailbox's command list full", [] (BOOT &, HARDWARE_RECORD &H) { H.CommandCount = MAX_MAILBOX_WRITES; },
    "boots[0].state.pmc.mailbox_commands" },
  { "the boot ended outside the harness", [] (BOOT &B, HARDWARE_RECORD &) { B.End = END_OPEN; },
    "boots[0].state.hobs" },
  { "no status-code handler", [] (BOOT &B, HARDWARE_RECORD &) { B.StatusHandler = 0; }, "boots[0].messages" },
  { "the module before the router (APRIORI)", [] (BOOT &B, HARDWARE_RECORD &) { B.MemoryBeforeModule = 0; },
    "boots[0].messages" },
  { "CoreThreadControl never read before the module", [] (BOOT &, HARDWARE_RECORD &H) { H.CoreThreadBeforeSeen = 0; },
    "boots[0].state.policy.core_thread_control.before" },
};

TEST (RealCoreTrace, AFieldWhoseRecordIsMissingIsNullNeverAValue) {
  const realcore_pack::RealCoreView V = realcore_pack::ViewOf (sim::DefaultScenario (), 1);
  {
    std::vector<UINT8> Shared = OneBootSeenWhole (V);
    Paths              Null;
    NullPaths (realcore_pack::TraceJson (realcore_pack::Unpack (V, Shared, {}), realcore_pack::SeenIn (Shared)), "",
               Null);
    EXPECT_EQ (NEVER_SEEN, Null) << "a boot the harness saw whole";
  }
  for (const UNSEEN_CASE &C : UNSEEN_CASES) {
    std::vector<UINT8> Shared = OneBootSeenWhole (V);
    C.Lose (BootOf (Shared, 0), HardwareOf (Shared, 0));
    Paths Null, Expected = NEVER_SEEN;
    NullPaths (realcore_pack::TraceJson (realcore_pack::Unpack (V, Shared, {}), realcore_pack::SeenIn (Shared)), "",
               Null);
    Expected.insert (C.Null);
    EXPECT_EQ (Expected, Null) << C.Name;
  }
}

TEST (RealCoreTrace, TheRealCoresTraceHasEveryKeyOfPtsimsSoThatEachIsComparedOrSaidUnseen) {
  // A key the real core's trace lacks altogether would be neither compared nor listed as unseen.
  const realcore_pack::RealCoreView V      = realcore_pack::ViewOf (sim::DefaultScenario (), 1);
  std::vector<UINT8>                Shared = OneBootSeenWhole (V);
  Paths                             Real, Simulated;
  KeyPaths (realcore_pack::TraceJson (realcore_pack::Unpack (V, Shared, {}), realcore_pack::SeenIn (Shared)), "", Real);
  KeyPaths (sim::RunJson (sim::Run (V.Adapted, 1)), "", Simulated);
  EXPECT_EQ (Simulated, Real);
}

}  // namespace
