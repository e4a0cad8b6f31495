// SPDX-License-Identifier: BSD-2-Clause-Patent
// The Setup-driven core and thread policy: CoreThreadControl from "Setup", bounded by the processor.
#include "module/strap/core_thread_policy.h"

#include "tests/support/platform_fixture.h"

namespace {

// Every test here sets up a simulated platform, runs ApplyCoreThreadPolicy on it once per
// scenario, and compares what comes out with literal expectations. With turns Setup bytes, the
// processor's maximum counts and a starting control word into a scenario; ApplyOn installs the
// PPIs, runs the policy and snapshots the outcome; Apply joins the two and keeps only the control
// word. Tests of absent or failing inputs alter the scenario between With and ApplyOn. No platform
// is shared between runs, so the cases do not depend on their order.
constexpr UINT32 PERF_MASK = 0x000F0000u, EFF_MASK = 0x0FC00000u;
// Neither argument is masked, so expected counts must be given already truncated. Cores (8, 12) is
// 0x00080000 | 0x03000000 = 0x03080000, but a performance count of 16 would set bit 20, outside
// both masks.
constexpr UINT32 Cores (UINT32 Perf, UINT32 Eff) { return (Perf << 16) | (Eff << 22); }

struct Policy {
  std::map<UINT32, UINT8> Setup;  // bytes of "Setup"
  UINT8                   MaxPerf = 8, MaxEff = 8;
};

/// Runs the policy on a platform without a reset PPI (a strap reset then simply returns) and gives
/// CoreThreadControl afterwards.
struct PolicyRun {
  // Empty when the policy table has no core/thread block to read the word from.
  std::optional<UINT32>              After;
  sim::Trace                         Events;
  size_t                             PmcCommands;
  // Held by value because the platform that recorded the commands is destroyed when ApplyOn
  // returns.
  std::vector<sim::PmcCommandRecord> Commands;
};
PolicyRun ApplyOn (sim::Scenario S, const std::vector<std::string> &Installed = {
                                        "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI", "POLICY_TABLE_PPI" }) {
  S.Boot.Dispatch = {};
  sim::Platform P (S);
  for (const std::string &Ppi : Installed) P.Step (Ppi);
  ApplyCoreThreadPolicy (P.Services ());
  const auto &Commands = P.Hardware ().Pmc ().Commands ();
  return { P.Policy ().CoreThreadControl (), P.Events (), Commands.size (), Commands };
}

// Replaces the whole byte map of Setup rather than merging into it, so a case sees no Setup bytes
// beyond those it lists.
sim::Scenario With (const Policy &P, UINT32 Control) {
  sim::Scenario S            = sim::DefaultScenario ();
  S.Policy.CoreThreadControl = Control;
  S.Variables["Setup"].Bytes = P.Setup;
  S.Service.BlockBytes[0]    = { { 0x9D5, P.MaxPerf }, { 0x9D6, P.MaxEff } };
  return S;
}

// The default word has multithreading on and both counts zero, so nonzero counts afterwards come
// from the policy. If the block is missing, value () throws and the test fails instead of
// comparing a made-up number.
UINT32 Apply (const Policy &P, UINT32 Control = 0x00000001) { return ApplyOn (With (P, Control)).After.value (); }

TEST (ApplyCoreThreadPolicy, CoreCountsFromSetupBoundedByTheProcessor) {
  struct Case {
    const char *Why;
    Policy      In;
    UINT32      Counts;  // bits 16-19 and 22-27 afterwards
  };
  std::map<UINT32, UINT8> AllOff, SevenOff, OneOnLast, OneOnBeyond;
  for (UINT32 I = 0; I < 8; ++I) AllOff[0xD25 + I] = 1;
  SevenOff = AllOff;
  SevenOff.erase (0xD25 + 7);
  OneOnLast                               = { { 0xCA9, 1 }, { 0xD1B, 0xFF }, { 0xD25 + 7, 2 } };
  OneOnBeyond                             = { { 0xCA9, 1 }, { 0xD1B, 0xFF }, { 0xD25 + 8, 2 } };
  std::map<UINT32, UINT8> AllOffWithCount = AllOff;
  AllOffWithCount[0xD1B]                  = 4;

  const Case Cases[] = {
    { "performance cores 0 means all", { { { 0xD1A, 0 } } }, Cores (8, 0) },
    { "performance cores above the processor's are bounded", { { { 0xD1A, 10 } } }, Cores (8, 0) },
    { "performance cores within bounds", { { { 0xD1A, 6 } } }, Cores (6, 0) },
    { "efficient cores 0xFF means all", { { { 0xD1B, 0xFF } } }, Cores (8, 8) },
    { "efficient cores are not bounded", { { { 0xD1B, 12 } } }, Cores (8, 12) },
    { "efficient cores 0 means none", { { { 0xD1B, 0 } } }, Cores (8, 0) },
    { "only 0xFF means all: 0xFE is a count, of which the low 6 bits stay", { { { 0xD1B, 0xFE } } }, Cores (8, 0x3E) },
    { "16 performance cores keep only their low 4 bits", { { { 0xD1A, 16 } }, 16, 8 }, Cores (0, 0) },
    { "64 efficient cores keep only their low 6 bits", { { { 0xD1B, 64 } } }, Cores (8, 0) },
    { "no efficient cores offered: always cleared", { { { 0xD1B, 5 } }, 8, 0 }, Cores (8, 0) },
    { "every examined core switched off clears them despite a count", { AllOffWithCount }, Cores (8, 0) },
    { "seven of eight switched off: the count stands",
      { [&] {
        auto M   = SevenOff;
        M[0xD1B] = 4;
        return M;
      }() },
      Cores (8, 4) },
    { "shut-off mode B with all cores asked: cleared", { { { 0xCA9, 1 }, { 0xD1B, 0xFF } } }, Cores (8, 0) },
    { "shut-off mode B, a count chosen: the count wins", { { { 0xCA9, 1 }, { 0xD1B, 4 } } }, Cores (8, 4) },
    { "shut-off mode B, 0xFE chosen: a count too", { { { 0xCA9, 1 }, { 0xD1B, 0xFE } } }, Cores (8, 0x3E) },
    { "shut-off mode B, one core switched on: all stay", { OneOnLast }, Cores (8, 8) },
    { "a core switched on beyond the offered ones does not count", { OneOnBeyond }, Cores (8, 0) },
    { "shut-off mode A 3 acts like mode B 1", { { { 0xCA8, 3 }, { 0xD1B, 0xFF } } }, Cores (8, 0) },
    { "mode A 1 and mode B 3 belong to the clock policy: no effect",
      { { { 0xCA8, 1 }, { 0xCA9, 3 }, { 0xD1B, 0xFF } } },
      Cores (8, 8) },
    { "mode A 7 holds the bits of 3, yet is no shut-off mode", { { { 0xCA8, 7 }, { 0xD1B, 0xFF } } }, Cores (8, 8) },
    { "mode B 3 holds the bit of 1, yet is no shut-off mode", { { { 0xCA9, 3 }, { 0xD1B, 0xFF } } }, Cores (8, 8) },
    { "a core state of 3 is neither off nor on: seven off and one 3 keep the count",
      { [&] {
        auto M       = SevenOff;
        M[0xD25 + 7] = 3;
        M[0xD1B]     = 4;
        return M;
      }() },
      Cores (8, 4) },
    { "nor does a state of 3 count as switched on in shut-off mode",
      { { { 0xCA9, 1 }, { 0xD1B, 0xFF }, { 0xD25 + 7, 3 } } },
      Cores (8, 0) },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    EXPECT_EQ (C.Counts, Apply (C.In) & (PERF_MASK | EFF_MASK));
  }
}

TEST (ApplyCoreThreadPolicy, MultithreadingIsClearedNeverSet) {
  struct {
    UINT8  ThreadingSelect;
    UINT32 Before, After;
  } const Cases[] = {
    { 1, 0x00000001, 0x00000000 },
    { 1, 0x00000000, 0x00000000 },
    { 0, 0x00000001, 0x00000001 },
    { 0, 0x00000000, 0x00000000 },
    { 2, 0x00000000, 0x00000000 },
    // Only 1 switches multithreading off: other values, odd or even, leave it on.
    { 2, 0x00000001, 0x00000001 },
    { 3, 0x00000001, 0x00000001 },
    { 0xFF, 0x00000001, 0x00000001 },
  };
  for (const auto &C : Cases) {
    const Policy P { { { 0xD36, C.ThreadingSelect } } };
    EXPECT_EQ (C.After, Apply (P, C.Before) & 1u) << int (C.ThreadingSelect) << " over " << C.Before;
  }
}

TEST (ApplyCoreThreadPolicy, OtherBitsComeOutUnchangedOnBothBackgrounds) {
  const Policy P { { { 0xD1A, 6 }, { 0xD1B, 3 }, { 0xD36, 1 } } };
  EXPECT_EQ (0x00000000u | Cores (6, 3), Apply (P, 0x00000000));
  // An all-ones start exposes bits wrongly cleared, as the all-zero start exposes bits wrongly
  // set. The expected word is 0xF030FFFE | 0x00C60000 = 0xF0F6FFFE.
  EXPECT_EQ ((0xFFFFFFFFu & ~(PERF_MASK | EFF_MASK | 1u)) | Cores (6, 3), Apply (P, 0xFFFFFFFF));
}

// Without block 0 the processor's core counts are unknown: the policy's counts stay, and the count
// straps stay as they are in force, while multithreading reaches the policy and the straps, and an S3
// resume still sends its fixed command.
TEST (ApplyCoreThreadPolicy, WithoutTheProcessorsCountsOnlyTheThreadStrapIsProgrammed) {
  const UINT32 Before = 0x0A5F0001u;  // counts the policy holds, multithreading on
  const Policy P { { { 0xD1A, 6 }, { 0xD1B, 2 }, { 0xD36, 1 } } };
  const UINT32 InForce = 0x00100018u;  // Word0: 12 performance and 8 efficient cores strapped, multithreading on
  struct {
    const char *Why;
    void (*Change) (sim::ServiceConfig &);
  } const Cases[] = {
    { "no tuning service", [] (sim::ServiceConfig &C) { C.Present           = false; } },
    { "data interface refused", [] (sim::ServiceConfig &C) { C.Refuse = { 6 }; } },
    { "block 0 unreadable", [] (sim::ServiceConfig &C) { C.Fail["GetBlock"] = EFI_DEVICE_ERROR; } },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S      = With (P, Before);
    S.Machine.Pmc.Straps = { InForce, 0x11, 0x22 };
    C.Change (S.Service);
    const PolicyRun R = ApplyOn (S);
    EXPECT_EQ (Before & ~1u, R.After.value ()) << "multithreading still follows Setup";
    EXPECT_THAT (R.Commands,
                 ::testing::ElementsAre (sim::PmcCommandRecord { 0x000410B1, { InForce | 1u, 0x11, 0x22, 0 } }))
        << "the disable bit alone changes";
    S.Boot.Modes = { BOOT_ON_S3_RESUME };
    EXPECT_THAT (ApplyOn (S).Commands, ::testing::ElementsAre (sim::PmcCommandRecord { 0x000400B1, { 0, 0, 0, 0 } }));
  }
}

TEST (ApplyCoreThreadPolicy, MissingInputsEndItWithoutChange) {
  static constexpr UINT32 Before = 0x02060001u;
  const Policy            P { { { 0xD1A, 4 }, { 0xD36, 1 } } };
  // CoreThreadControl afterwards is the one before in every case; a table without the block has none.
  struct {
    const char              *Why;
    std::vector<std::string> Installed;
    void (*Change) (sim::Scenario &);
    std::optional<UINT32> After = Before;
  } const Cases[] = {
    { "no policy table", { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI" }, [] (sim::Scenario &) {} },
    { "no variable PPI", { "TUNING_SERVICE_PPI", "POLICY_TABLE_PPI" }, [] (sim::Scenario &) {} },
    { "no Setup",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "POLICY_TABLE_PPI" },
      [] (sim::Scenario &S) { S.Variables["Setup"].Present    = false; } },
    { "Setup larger than its buffer",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "POLICY_TABLE_PPI" },
      [] (sim::Scenario &S) { S.Variables["Setup"].Size = 0x11BF; } },
    { "CpuSetup larger than its buffer",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "POLICY_TABLE_PPI" },
      [] (sim::Scenario &S) { S.Variables["CpuSetup"].Size = 0x3C2; } },
    { "no CpuSetup",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "POLICY_TABLE_PPI" },
      [] (sim::Scenario &S) { S.Variables["CpuSetup"].Present = false; } },
    { "no core/thread block",
      { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "POLICY_TABLE_PPI" },
      [] (sim::Scenario &S) { S.Policy.Raw = std::vector<UINT8> (0x24, 0); },
      std::nullopt },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = With (P, Before);
    C.Change (S);
    const PolicyRun R = ApplyOn (S, C.Installed);
    EXPECT_EQ (C.After, R.After);
    EXPECT_EQ (0u, R.PmcCommands);
    EXPECT_TRUE (R.Events.All<sim::MmioEvent> ().empty ()) << "no strap work expected";
  }
}

// A read answered with a warning is no failure: the policy goes on with what it read. The warning that
// "Setup" answers here writes nothing, so its choices read as 0: all performance cores, no efficient
// ones.
TEST (ApplyCoreThreadPolicy, ReadsAnsweredWithAWarningLetItGoOn) {
  const Policy P { { { 0xD1A, 4 }, { 0xD1B, 2 }, { 0xD36, 1 } } };
  struct {
    const char *Why;
    void (*Change) (sim::Scenario &);
    UINT32 After;
  } const Cases[] = {
    { "Setup", [] (sim::Scenario &S) { S.Variables["Setup"].Fail = EFI_WARN_BUFFER_TOO_SMALL; },
      0x00000001u | Cores (8, 0) },
    { "CpuSetup", [] (sim::Scenario &S) { S.Variables["CpuSetup"].Fail = EFI_WARN_BUFFER_TOO_SMALL; }, Cores (4, 2) },
    { "block 0", [] (sim::Scenario &S) { S.Service.Fail["GetBlock"] = EFI_WARN_BUFFER_TOO_SMALL; }, Cores (4, 2) },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = With (P, 0x00000001);
    C.Change (S);
    const PolicyRun R = ApplyOn (S);
    EXPECT_EQ (C.After, R.After.value ());
    EXPECT_EQ (2u, R.Events.All<sim::VariableEvent> ().size ()) << "Setup, then CpuSetup";
    EXPECT_FALSE (R.Events.All<sim::MmioEvent> ().empty ()) << "the straps are programmed";
  }
}

TEST (ApplyCoreThreadPolicy, ShortSetupReadsItsMissingFieldsAsZero) {
  sim::Scenario S           = With (Policy { { { 0xD1A, 6 } } }, 0x00000001);
  S.Variables["Setup"].Size = 0xD1B;  // ends right after ActivePerfCores: the efficient-core count is missing
  EXPECT_EQ (Cores (6, 0) | 1u, ApplyOn (S).After.value ());
}

TEST (ApplyCoreThreadPolicy, ReadsSetupThenCpuSetupThenBlockZero) {
  const PolicyRun R     = ApplyOn (With (Policy {}, 1));
  const auto      Reads = R.Events.All<sim::VariableEvent> ();
  ASSERT_EQ (2u, Reads.size ());
  EXPECT_EQ ("Setup", Reads[0].Name);
  EXPECT_EQ (0x11BEu, Reads[0].Size);
  EXPECT_EQ ("CpuSetup", Reads[1].Name);
  EXPECT_EQ (0x3C1u, Reads[1].Size);
  const auto Get = R.Events.Service ("GetBlock");
  ASSERT_EQ (1u, Get.size ());
  EXPECT_EQ (0u, ptp_test::RequestField (Get[0], "Selector"));
}

}  // namespace
