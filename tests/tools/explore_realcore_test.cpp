// SPDX-License-Identifier: BSD-2-Clause-Patent
// explore --realcore without QEMU: the runner's replies read right, and the orders the real core cannot
// show as explored refused before anything boots. A stand-in runner answers as the real one does.
#include "tools/ptsim/explore_realcore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/boot/dispatch.h"
#include "tools/ptsim/commands.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

/// A scratch build tree and a stand-in runner that writes Reply (FILE replaced by the scenario file it
/// was given) and exits with Status, or kills itself when Status is negative. The environment points
/// ptsim at both while it lives.
class FakeRunner {
 public:
  FakeRunner (const std::string &Reply, int Status) {
    Build = fs::path (::testing::TempDir ()) /
            ("explore-realcore-" + std::to_string (getpid ()) + "-" + std::to_string (++Made));
    fs::create_directories (Build);
    const fs::path Runner = Build / "runner.py";
    std::ofstream (Runner)
        << "import os, signal, sys\n"
           "open(os.path.join(os.path.dirname(__file__), 'args'), 'a').write(' '.join(sys.argv[1:]) + '\\n')\n"
           "sys.stdout.write("
        << Quoted (Reply) << ".replace('FILE', sys.argv[-1]))\n"
        << (Status < 0 ? "os.kill(os.getpid(), signal.SIGKILL)\n" : "sys.exit(" + std::to_string (Status) + ")\n");
    setenv ("PTSIM_REALCORE_RUNNER", Runner.c_str (), 1);
    setenv ("PTSIM_BUILD", Build.c_str (), 1);
  }
  ~FakeRunner () {
    unsetenv ("PTSIM_REALCORE_RUNNER");
    unsetenv ("PTSIM_BUILD");
    fs::remove_all (Build);
  }
  /// The arguments of each call, one line per call.
  std::string Calls () const {
    std::ifstream     In (Build / "args");
    std::stringstream Text;
    Text << In.rdbuf ();
    return Text.str ();
  }
  fs::path Build;

 private:
  static std::string Quoted (const std::string &Text) {
    std::string Out = "'";
    for (char C : Text) Out += C == '\n' ? std::string ("\\n") : C == '\'' ? std::string ("\\'") : std::string (1, C);
    return Out + "'";
  }
  static inline int Made = 0;
};

/// The default scenario as explore reports it: one outcome, its first order the file's own.
sim::ExploreResult OneOutcome (const sim::Scenario &S) {
  sim::ExploreResult R;
  sim::Outcome       O;
  O.Key        = sim::OutcomeOf (S, sim::Run (S, 4));
  O.Orders     = 1;
  O.FirstOrder = sim::DispatchTexts (S.Boot.Dispatch);
  R.Outcomes   = { O };
  return R;
}

struct REPLY_CASE {
  const char                  *Name;
  std::string                  Reply;
  int                          Status;
  ptsim::RealCoreCheck::Result Expected;
  std::vector<std::string>     Detail;
};

TEST (ExploreRealCore, ReadsTheRunnersReplies) {
  const std::string             HEAD  = "after-memory, release, 2 boot(s) (2.0 s, 1.9 s)";
  const std::vector<REPLY_CASE> Cases = {
    { "agreement", "agree  FILE: " + HEAD + "\n", 0, ptsim::RealCoreCheck::AGREES, { HEAD } },
    { "differences, each kept",
      "DIFFER FILE: " + HEAD + "; records in /r\n  boots[1].pmc.straps: ptsim [1], real core [2]\n",
      1,
      ptsim::RealCoreCheck::DIFFERS,
      { HEAD + "; records in /r", "  boots[1].pmc.straps: ptsim [1], real core [2]" } },
    { "a refusal of the runner",
      "FILE: realcore_pack: cannot run on the real core: timer.stop_at\n",
      2,
      ptsim::RealCoreCheck::REFUSED,
      { "realcore_pack: cannot run on the real core: timer.stop_at" } },
    { "a harness failure is no difference",
      "FILE: realcore: qemu-system-i386 is not installed\n",
      1,
      ptsim::RealCoreCheck::FAILED,
      { "realcore: qemu-system-i386 is not installed" } },
    { "agreement said with a failing status",
      "agree  FILE: " + HEAD + "\n",
      1,
      ptsim::RealCoreCheck::FAILED,
      { "agree  " + HEAD } },
    { "a runner killed after saying it agrees",
      "agree  FILE: " + HEAD + "\n",
      -9,
      ptsim::RealCoreCheck::FAILED,
      { "agree  " + HEAD } },
    { "a success that says nothing",
      "",
      0,
      ptsim::RealCoreCheck::FAILED,
      { "the runner ended with status 0 and said nothing" } },
  };
  const sim::Scenario      S = sim::DefaultScenario ();
  const sim::ExploreResult R = OneOutcome (S);
  for (const REPLY_CASE &C : Cases) {
    SCOPED_TRACE (C.Name);
    FakeRunner                              Runner (C.Reply, C.Status);
    std::ostringstream                      Err;
    const std::vector<ptsim::RealCoreCheck> Checks = ptsim::CheckOnRealCore (S, R, 3, 1, Err);
    ASSERT_EQ (1u, Checks.size ());
    EXPECT_EQ (C.Expected, Checks[0].Status) << ptsim::RealCoreWord (Checks[0].Status);
    EXPECT_EQ (C.Detail, Checks[0].Detail);
    EXPECT_THAT (Runner.Calls (), StartsWith ("--compare --boots 3 --build " + Runner.Build.string () + " "));
  }
}

struct REFUSAL_CASE {
  const char                                           *Name;
  std::function<void (sim::Scenario &, sim::Outcome &)> Change;
  std::vector<std::string>                              Detail;  // the first lines, each as far as given
};

TEST (ExploreRealCore, RefusesWithoutBootingWhatTheRealCoreCannotShow) {
  const std::vector<REFUSAL_CASE> Cases = {
    { "an order the harness cannot present",
      [] (sim::Scenario &, sim::Outcome &O) { std::swap (O.FirstOrder.front (), O.FirstOrder[3]); },
      // The reason is the harness's own (realcore_pack's view), passed on as it gives it.
      { "cannot run on the real core: boot.dispatch: " } },
    // The outcome explored is not the one ptsim reaches with the hardware QEMU has.
    { "an outcome that the hardware presented differently changes",
      [] (sim::Scenario &, sim::Outcome &O) { O.Key.Word0 = 0x12345678; },
      { "what the real core presents differently brings this order to another outcome",
        "Word0: 0x12345678 explored, 0x00000010 as the real core presents it" } },
  };
  const FakeRunner Runner ("agree  FILE: booted\n", 0);
  for (const REFUSAL_CASE &C : Cases) {
    SCOPED_TRACE (C.Name);
    sim::Scenario      S = sim::DefaultScenario ();
    sim::ExploreResult R = OneOutcome (S);
    C.Change (S, R.Outcomes[0]);
    std::ostringstream                      Err;
    const std::vector<ptsim::RealCoreCheck> Checks = ptsim::CheckOnRealCore (S, R, 4, 1, Err);
    ASSERT_EQ (1u, Checks.size ());
    EXPECT_EQ (ptsim::RealCoreCheck::REFUSED, Checks[0].Status) << ptsim::RealCoreWord (Checks[0].Status);
    ASSERT_LE (C.Detail.size (), Checks[0].Detail.size ());
    for (size_t I = 0; I < C.Detail.size (); ++I) EXPECT_THAT (Checks[0].Detail[I], StartsWith (C.Detail[I]));
  }
  EXPECT_EQ ("", Runner.Calls ()) << "nothing boots";
}

// The command: a difference on the real core fails explore, says so on stderr, and shows in both formats.
TEST (ExploreRealCore, ADifferenceFailsTheExplore) {
  const fs::path File = fs::path (::testing::TempDir ()) / ("explore-realcore-" + std::to_string (getpid ()) + ".toml");
  std::ofstream (File)
      << "[boot]\ndispatch = [\"EFI_PEI_PCD_PPI\", \"EFI_PEI_READ_ONLY_VARIABLE2_PPI\", \"module\", "
         "\"TUNING_SERVICE_PPI\", \"EFI_PEI_RESET2_PPI\", \"POLICY_TABLE_PPI\", \"GATE_SIGNAL_PPI\"]\n";
  const FakeRunner Runner ("DIFFER FILE: booted\n  boots[1].end.kind: ptsim \"reset\", real core \"completed\"\n", 1);
  for (const std::string Format : { "text", "json" }) {
    SCOPED_TRACE (Format);
    ptsim::ExploreArgs A;
    A.File     = File.string ();
    A.Format   = Format;
    A.RealCore = true;
    A.Jobs     = 3;
    std::ostringstream Out, Err;
    EXPECT_EQ (ptsim::EXIT_MISMATCH, ptsim::Explore (A, Out, Err));
    EXPECT_THAT (Err.str (), HasSubstr ("ptsim: explore: the real core: 0 of 6 outcomes agree, 6 differ\n"));
    EXPECT_THAT (Err.str (),
                 HasSubstr ("the orders' scenario files are kept in " + Runner.Build.string () + "/realcore/explore-"));
    if (Format == "text") {
      EXPECT_THAT (Out.str (),
                   HasSubstr ("           real core: DIFFERS: booted\n"
                              "               boots[1].end.kind: ptsim \"reset\", real core \"completed\"\n"));
      EXPECT_THAT (Out.str (),
                   HasSubstr ("\nreal core: 0 of 6 outcomes agree, 6 differ (the first order of each, booted by "));
    } else {
      EXPECT_THAT (Out.str (),
                   HasSubstr ("\"realcore\": {\"status\": \"differs\", \"detail\": [\"booted\", "
                              "\"  boots[1].end.kind: ptsim \\\"reset\\\", real core \\\"completed\\\"\"]}"));
    }
  }
  fs::remove (File);
}

}  // namespace
