// SPDX-License-Identifier: BSD-2-Clause-Patent
// explore --realcore: the first order of each outcome booted under the real PEI core by the real-core
// runner (scripts/realcore.py), and whether the real core comes to the same outcome.
#include "tools/ptsim/explore_realcore.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "sim/scenario/schema.h"
#include "tools/realcore_pack/view.h"

// Takes the first dispatch order of each explored outcome, runs it through the external Python
// runner, and turns the runner's exit status and text into one check per outcome. An order is
// first replayed by ptsim itself in the form the real core would present it, and only one that
// still reaches its explored outcome is written to a scratch scenario file and booted. Worker
// threads share a counter to pick files, and each fills its own slot of the result, so the checks
// stay in the order of the outcomes. The scratch folder must outlive all the workers, and it is
// deleted at the end unless a check differs or failed.
extern char **environ;

namespace ptsim {

namespace {

/// A command's exit status and everything it wrote, its standard output and error together.
struct FINISHED {
  int         Status = -1;  // -1: it could not be started or did not exit
  std::string Output;
};

// Starts Argv[0], looked up on PATH, without a shell, so spaces in an argument need no quoting.
// Blocks until the child has closed its output and exited.
FINISHED RunCommand (const std::vector<std::string> &Argv) {
  FINISHED Out;
  int      Pipe[2];
  if (pipe (Pipe) != 0) {
    Out.Output = std::string ("no pipe: ") + std::strerror (errno);
    return Out;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init (&Actions);
  posix_spawn_file_actions_addclose (&Actions, Pipe[0]);
  // Both streams go to the same pipe, so error text lands in Output along with the rest.
  posix_spawn_file_actions_adddup2 (&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2 (&Actions, Pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose (&Actions, Pipe[1]);
  std::vector<char *> Args;
  for (const std::string &A : Argv) Args.push_back (const_cast<char *> (A.c_str ()));
  // The argument array must end in a null pointer.
  Args.push_back (nullptr);
  pid_t     Pid;
  const int Spawned = posix_spawnp (&Pid, Args[0], &Actions, nullptr, Args.data (), environ);
  posix_spawn_file_actions_destroy (&Actions);
  // The parent has to drop its write end: while it stays open, read below never returns 0 and the
  // loop never ends.
  close (Pipe[1]);
  if (Spawned != 0) {
    close (Pipe[0]);
    // posix_spawnp returns the error number rather than setting errno.
    Out.Output = Argv[0] + ": " + std::strerror (Spawned);
    return Out;
  }
  char Buffer[4096];
  // Reads to the end before waiting for the child, since a child blocked on a full pipe would
  // never exit.
  for (ssize_t N; (N = read (Pipe[0], Buffer, sizeof Buffer)) != 0;) {
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) break;
    Out.Output.append (Buffer, size_t (N));
  }
  close (Pipe[0]);
  int Status = 0;
  while (waitpid (Pid, &Status, 0) < 0 && errno == EINTR) {}
  // A child ended by a signal has no exit status and stays -1, which Judged turns into FAILED.
  Out.Status = WIFEXITED (Status) ? WEXITSTATUS (Status) : -1;
  return Out;
}

std::vector<std::string> Lines (const std::string &Text) {
  std::vector<std::string> Out;
  std::istringstream       In (Text);
  // Empty lines are dropped, so the first element is the first line with text, where Judged looks
  // for the verdict word.
  for (std::string Line; std::getline (In, Line);)
    if (!Line.empty ()) Out.push_back (Line);
  return Out;
}

/// The runner's line about File, without the file's name (which is the scratch copy's).
std::string WithoutFile (std::string Line, const std::string &File) {
  // The 2 covers the colon and space: with File "w/outcome-1.toml", "agree  w/outcome-1.toml:
  // release" becomes "agree  release". Only the first mention goes.
  const size_t At = Line.find (File + ": ");
  if (At != std::string::npos) Line.erase (At, File.size () + 2);
  return Line;
}

std::string Numbers (const std::vector<UINT32> &V) {
  std::string Out;
  for (UINT32 X : V) Out += (Out.empty () ? "" : ",") + std::to_string (X);
  return Out;
}

std::string Words (const std::vector<std::string> &V) {
  std::string Out;
  for (const std::string &X : V) Out += (Out.empty () ? "" : ", ") + X;
  return Out;
}

/// Where two outcomes differ, field by field: "coordinator runs 1,1 here, 1,3 there".
std::vector<std::string> KeyDifferences (const sim::OutcomeKey &Was, const sim::OutcomeKey &Now) {
  std::vector<std::string> Out;
  const auto               Differ = [&] (const char *What, const std::string &A, const std::string &B) {
    if (A != B) Out.push_back (std::string (What) + ": " + A + " explored, " + B + " as the real core presents it");
  };
  const auto Hex = [] (UINT32 X) {
    char Text[16];
    std::snprintf (Text, sizeof Text, "0x%08X", X);
    return std::string (Text);
  };
  Differ ("coordinator runs", Numbers (Was.CoordinatorRuns), Numbers (Now.CoordinatorRuns));
  Differ ("bring-ups", Numbers (Was.BringUps), Numbers (Now.BringUps));
  Differ ("boots", Words (Was.Ends), Words (Now.Ends));
  Differ ("converged", Was.Converged ? "yes" : "no", Now.Converged ? "yes" : "no");
  Differ ("Word0", Hex (Was.Word0), Hex (Now.Word0));
  Differ ("enforced", Was.Enforced ? "yes" : "no", Now.Enforced ? "yes" : "no");
  // The verdict is compared only when no other field differs, so it is not repeated beside the
  // field that explains it.
  if (Out.empty ()) Differ ("verdict", Was.Verdict, Now.Verdict);
  return Out;
}

/// Before booting: refused when the harness cannot present the order, or when ptsim's run of the order
/// as the real core presents it comes to another outcome than the one explored.
bool RefusedBeforeBooting (const sim::Scenario &Variant, const sim::Outcome &O, UINT32 Boots, RealCoreCheck &Check) {
  const realcore_pack::RealCoreView V = realcore_pack::ViewOf (Variant, Boots);
  // Set before the outcome is known. When this returns false the value is only provisional, and
  // the result of Judged replaces the whole check.
  Check.Status                        = RealCoreCheck::REFUSED;
  if (!V.Problems.empty ()) {
    for (const std::string &P : V.Problems) Check.Detail.push_back ("cannot run on the real core: " + P);
    return true;
  }
  // Runs the adapted scenario in ptsim, not on the real core. If it already ends elsewhere, a boot
  // could not be compared with the explored outcome.
  const sim::OutcomeKey Presented = sim::OutcomeOf (V.Adapted, sim::Run (V.Adapted, Boots));
  if (Presented == O.Key) return false;
  Check.Detail.push_back ("what the real core presents differently brings this order to another outcome");
  for (const std::string &D : KeyDifferences (O.Key, Presented)) Check.Detail.push_back (D);
  for (const std::string &N : V.Notes) Check.Detail.push_back ("presented: " + N);
  return true;
}

/// The runner's verdict on one scenario file, from its exit status and what it wrote.
RealCoreCheck Judged (const FINISHED &F, const std::string &File) {
  RealCoreCheck                  Check;
  const std::vector<std::string> Said = Lines (F.Output);
  for (const std::string &L : Said) Check.Detail.push_back (WithoutFile (L, File));
  const bool Differ = !Said.empty () && Said.front ().rfind ("DIFFER", 0) == 0;
  // Status and first word must both fit: status 0 without "agree" falls through to FAILED.
  if (F.Status == 0 && !Said.empty () && Said.front ().rfind ("agree", 0) == 0) {
    Check.Status = RealCoreCheck::AGREES;
    // "agree  after-memory, release, 2 boot(s) (2.1 s, 2.0 s)": how it booted.
    Check.Detail.front () = Check.Detail.front ().substr (Check.Detail.front ().find_first_not_of (' ', 5));
  } else if (F.Status == 1 && Differ) {
    // Status 1 alone is not enough, because Python also exits with 1 on an uncaught exception;
    // without the word DIFFER it counts as FAILED.
    Check.Status          = RealCoreCheck::DIFFERS;
    Check.Detail.front () = Check.Detail.front ().substr (Check.Detail.front ().find_first_not_of (' ', 6));
  } else if (F.Status == 2) {
    Check.Status = RealCoreCheck::REFUSED;
  } else {
    Check.Status = RealCoreCheck::FAILED;
    if (Check.Detail.empty ())
      Check.Detail.push_back ("the runner ended with status " + std::to_string (F.Status) + " and said nothing");
  }
  return Check;
}

std::string FromEnvironment (const char *Name, const char *Otherwise) {
  const char *Value = std::getenv (Name);
  // A variable set to the empty string counts as unset.
  return Value != nullptr && *Value != '\0' ? Value : Otherwise;
}

}  // namespace

std::string RealCoreRunner () { return FromEnvironment ("PTSIM_REALCORE_RUNNER", PTP_REALCORE_RUNNER); }
std::string RealCoreBuild () { return FromEnvironment ("PTSIM_BUILD", PTP_BUILD_ROOT); }

const char *RealCoreWord (RealCoreCheck::Result Result) {
  switch (Result) {
    case RealCoreCheck::AGREES: return "agrees";
    case RealCoreCheck::REFUSED: return "refused";
    case RealCoreCheck::DIFFERS: return "DIFFERS";
    case RealCoreCheck::FAILED: break;
  }
  // Reached for FAILED and for a value outside the enumeration. Without a default label, a
  // compiler can warn when a new enumerator is not handled.
  return "failed";
}

// Works on a copy, so S stays usable for the next outcome. The whole dispatch list is replaced,
// each entry being built from its string in Order alone.
sim::Scenario WithOrder (const sim::Scenario &S, const std::vector<std::string> &Order) {
  sim::Scenario Variant = S;
  Variant.Boot.Dispatch.clear ();
  for (const std::string &Entry : Order) Variant.Boot.Dispatch.push_back (sim::DispatchEntry (Entry));
  return Variant;
}

std::vector<RealCoreCheck> CheckOnRealCore (const sim::Scenario &S, const sim::ExploreResult &R, UINT32 Boots,
                                            UINT32 Jobs, std::ostream &Err) {
  namespace fs = std::filesystem;
  // Checks[I] belongs to R.Outcomes[I] throughout. The size is fixed here, which lets the threads
  // write to elements without the vector moving.
  std::vector<RealCoreCheck> Checks (R.Outcomes.size ());
  const std::string          Runner = RealCoreRunner (), Build = RealCoreBuild ();
  if (!fs::exists (Runner)) {
    for (RealCoreCheck &C : Checks)
      C.Detail = { "the real-core runner " + Runner +
                   " is missing: --realcore runs with the source tree and the build "
                   "ptsim was built in (or PTSIM_REALCORE_RUNNER and PTSIM_BUILD)" };
    return Checks;
  }
  // Each outcome's first order, as a scenario file the runner loads, in a scratch folder of the build.
  std::error_code Failed;
  fs::create_directories (fs::path (Build) / "realcore", Failed);
  std::string Template = (fs::path (Build) / "realcore" / "explore-XXXXXX").string ();
  // mkdtemp replaces the X's in place, so Template holds the real folder name only after this
  // call.
  if (Failed || mkdtemp (Template.data ()) == nullptr) {
    for (RealCoreCheck &C : Checks)
      C.Detail = { "no scratch folder under " + Build + "/realcore for the orders' scenario files" };
    return Checks;
  }
  const fs::path           Work = Template;
  std::vector<std::string> Files (R.Outcomes.size ());
  std::vector<size_t>      ToBoot;
  for (size_t I = 0; I < R.Outcomes.size (); ++I) {
    const sim::Scenario Variant = WithOrder (S, R.Outcomes[I].FirstOrder);
    // A refused order gets no file and is not queued; its check is already complete.
    if (RefusedBeforeBooting (Variant, R.Outcomes[I], Boots, Checks[I])) continue;
    Files[I] = (Work / ("outcome-" + std::to_string (I + 1) + ".toml")).string ();
    // The temporary stream closes at the end of this statement, so the file is written out before
    // a runner opens it.
    std::ofstream (Files[I]) << "# The first order of outcome " << I + 1 << " of " << S.File << ", for the real core.\n"
                             << sim::ScenarioToml (Variant);
    ToBoot.push_back (I);
  }
  // The runner boots one scenario per call; Jobs calls run side by side.
  std::atomic<size_t>      Next { 0 };
  std::vector<std::thread> Workers;
  // Jobs 0 still gives one worker, Jobs 8 with 3 files gives three, and with nothing to boot no
  // thread starts.
  for (UINT32 J = 0; J < std::max<UINT32> (Jobs, 1) && J < ToBoot.size (); ++J)
    Workers.emplace_back ([&] {
      // The atomic increment hands each K to one worker only. As the indices in ToBoot are
      // distinct, no two threads write the same check and no lock is needed.
      for (size_t K; (K = Next++) < ToBoot.size ();) {
        const size_t I = ToBoot[K];
        Checks[I] = Judged (RunCommand ({ "python3", Runner, "--compare", "--boots", std::to_string (Boots), "--build",
                                          Build, Files[I] }),
                            Files[I]);
      }
    });
  // Every worker must finish before Checks is read and the folder removed.
  for (std::thread &W : Workers) W.join ();
  // Only these two results keep the files, for running the order again by hand; refused and
  // agreeing orders do not.
  const bool Keep = std::any_of (Checks.begin (), Checks.end (), [] (const RealCoreCheck &C) {
    return C.Status == RealCoreCheck::DIFFERS || C.Status == RealCoreCheck::FAILED;
  });
  if (Keep) Err << "ptsim: explore: the orders' scenario files are kept in " << Work.string () << "\n";
  else fs::remove_all (Work, Failed);
  return Checks;
}

}  // namespace ptsim
