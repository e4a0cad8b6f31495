// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ptsim commands, apart from the command line that selects them, so that tests can run them.
#include "tools/ptsim/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>

#include "module/sku/core_count_table.h"
#include "module/sku/sku_key.h"
#include "sim/machine/machine.h"
#include "sim/platform/expect.h"
#include "sim/platform/explore.h"
#include "sim/platform/platform.h"
#include "sim/platform/scenario_file.h"
#include "sim/report/json.h"
#include "sim/report/mermaid.h"
#include "sim/report/text.h"
#include "sim/world/format.h"

namespace ptsim {

namespace {

constexpr size_t MERMAID_TEXT_LIMIT = 50000;


std::string Joined (const std::vector<std::string> &Items, const char *Separator) {
  std::string Out;
  for (const std::string &I : Items) Out += (Out.empty () ? "" : Separator) + I;
  return Out;
}
std::string Joined (const std::vector<UINT32> &Items) {
  std::string Out;
  for (UINT32 I : Items) Out += (Out.empty () ? "" : ",") + std::to_string (I);
  return Out;
}

/// A dispatch entry as the explore table shows it: without the EFI_PEI_ prefix and the _PPI suffix.
std::string Short (const std::string &Entry) {
  std::string S = Entry;
  if (S.rfind ("EFI_PEI_", 0) == 0) S = S.substr (8);
  if (S.size () > 4 && S.compare (S.size () - 4, 4, "_PPI") == 0) S.resize (S.size () - 4);
  return S;
}

/// The scenario of File, or nothing after reporting on Err why it does not load. The message names
/// the file, as compilers write theirs.
std::optional<sim::Scenario> LoadOrReport (const std::string &File, std::ostream &Err) {
  try {
    return sim::LoadScenarioFile (File);
  } catch (const sim::ScenarioError &E) {
    Err << E.what () << "\n";
    return std::nullopt;
  }
}

}  // namespace

sim::ModuleBuild ModuleBuildNamed (const std::string &Name) {
  return Name == sim::ModuleBuildName (sim::ModuleBuild::Debug) ? sim::ModuleBuild::Debug : sim::ModuleBuild::Release;
}

int Run (const RunArgs &A, std::ostream &Out, std::ostream &Err) {
  const std::optional<sim::Scenario> S = LoadOrReport (A.File, Err);
  if (!S) return EXIT_BAD_INPUT;
  const sim::RunResult R      = sim::Run (*S, A.Boots, ModuleBuildNamed (A.Image));
  const int            Status = R.Converged ? EXIT_CONVERGED : EXIT_NOT_CONVERGED;
  if (A.Quiet) return Status;
  if (A.Format == "json") Out << sim::RunJson (R).Dump (2) << "\n";
  else if (A.Format == "mermaid") {
    const std::string Diagram = sim::RunMermaid (R, A.Verbose);
    // Renderers with Mermaid's defaults refuse a text this long and show only an error.
    if (Diagram.size () > MERMAID_TEXT_LIMIT)
      Err << "ptsim: note: the diagram has " << Diagram.size () << " characters, more than Mermaid's default limit of "
          << MERMAID_TEXT_LIMIT << " (maxTextSize); raise that limit, or show fewer boots with --boots\n";
    Out << Diagram;
  }
  else Out << sim::RunText (R, A.Verbose, !A.Summary);
  return Status;
}

namespace {

std::string Xml (const std::string &Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default: Out += (static_cast<unsigned char> (C) < 0x20 && C != '\n') ? ' ' : C;
    }
  }
  return Out;
}

/// One file's outcome: it did not load (Problem), or its mismatches.
struct CHECKED {
  std::string                File, Name, Problem;
  std::vector<sim::Mismatch> Found;
  std::vector<std::string>   Lines;   // one per mismatch, with where in the file its expectation is
};

/// A mismatch as compilers write an error, at the [expect] entry it comes from (the closest key the
/// file wrote): "file:line:column: error: expect.boots: expected 1, got 2".
std::string MismatchLine (const sim::Scenario &S, const sim::Mismatch &M) {
  std::string Key = "expect." + M.Key;
  auto        At  = S.Where.find (Key);
  while (At == S.Where.end () && Key.find ('.') != std::string::npos) {
    Key = Key.substr (0, Key.rfind ('.'));
    At  = S.Where.find (Key);
  }
  std::string Where = S.File;
  if (At != S.Where.end ()) Where += ":" + std::to_string (At->second.Line) + ":" + std::to_string (At->second.Column);
  const bool Expected = M.Key.find (' ') == std::string::npos;   // "boot 2": a fault, which no key expects
  return Where + ": error: " + (Expected ? "expect." : "") + M.Key + ": expected " + M.Expected + ", got " + M.Actual;
}

void JUnitReport (const std::vector<CHECKED> &Files, std::ostream &Out) {
  UINT32 Failures = 0, Errors = 0;
  for (const CHECKED &C : Files) (C.Problem.empty () ? Failures += !C.Found.empty () : ++Errors);
  Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Out << "<testsuite name=\"ptsim check\" tests=\"" << Files.size () << "\" failures=\"" << Failures << "\" errors=\"" << Errors << "\">\n";
  for (const CHECKED &C : Files) {
    Out << "  <testcase classname=\"scenarios\" name=\"" << Xml (C.File) << "\"";
    if (C.Problem.empty () && C.Found.empty ()) {
      Out << "/>\n";
      continue;
    }
    Out << ">\n";
    if (!C.Problem.empty ()) {
      Out << "    <error message=\"" << Xml (C.Problem) << "\"/>\n";
    } else {
      Out << "    <failure message=\"" << C.Found.size () << " mismatch" << (C.Found.size () == 1 ? "" : "es") << "\">";
      for (const std::string &L : C.Lines) Out << Xml (L) << "\n";
      Out << "</failure>\n";
    }
    Out << "  </testcase>\n";
  }
  Out << "</testsuite>\n";
}

}  // namespace

int Check (const CheckArgs &A, std::ostream &Out, std::ostream &Err) {
  std::vector<CHECKED> Files;
  for (const std::string &File : A.Files) {
    CHECKED C { File, "", "", {}, {} };
    try {
      const sim::Scenario S = sim::LoadScenarioFile (File);
      C.File  = S.File;   // "<stdin>" for -
      C.Name  = S.Name;
      C.Found = sim::CompareExpect (S.Expect, sim::Run (S, A.Boots, ModuleBuildNamed (A.Image)));
      for (const sim::Mismatch &M : C.Found) C.Lines.push_back (MismatchLine (S, M));
    } catch (const sim::ScenarioError &E) {
      C.Problem = E.what ();
      Err << E.what () << "\n";
    }
    Files.push_back (std::move (C));
  }
  bool BadInput = false, Mismatched = false;
  for (const CHECKED &C : Files) {
    BadInput   = BadInput || !C.Problem.empty ();
    Mismatched = Mismatched || !C.Found.empty ();
  }
  if (A.Format == "junit") {
    JUnitReport (Files, Out);
  } else {
    for (const CHECKED &C : Files) {
      if (!C.Problem.empty ()) continue;
      Out << (C.Found.empty () ? "ok    " : "FAIL  ") << C.File << " (" << C.Name << ")\n";
      for (const std::string &L : C.Lines) Out << L << "\n";
    }
  }
  if (BadInput) return EXIT_BAD_INPUT;
  return Mismatched ? EXIT_MISMATCH : EXIT_OK;
}

int Sku (const SkuArgs &A, std::ostream &Out, std::ostream &Err) {
  struct Number {
    const char        *Option;
    const std::string &Text;
    UINT64             Max;
  };
  const Number Numbers[] = { { "--signature", A.Signature, 0xFFFFFFFFu },     { "--device-id", A.DeviceId, 0xFFFF },
                             { "--power-unit", A.PowerUnit, 0xFFFFFFFFu },    { "--package-power", A.PackagePower, 0xFFFFFFFFu },
                             { "--platform-kind", A.PlatformKind, 0xFF } };
  UINT64 Value[5];
  for (size_t I = 0; I < 5; ++I) {
    const std::optional<UINT64> N = sim::ParseNumber (Numbers[I].Text);
    if (!N || *N > Numbers[I].Max) {
      Err << "ptsim: error: sku: " << Numbers[I].Option << ": expected a number from 0 to " << sim::HexText (Numbers[I].Max, 0)
          << " (decimal or 0x hex), got \"" << Numbers[I].Text << "\"\n";
      return EXIT_BAD_INPUT;
    }
    Value[I] = *N;
  }

  // The module's own identification, run on a machine with these registers.
  sim::MachineConfig Config;
  Config.Cpu.Signature            = UINT32 (Value[0]);
  Config.HostBridge.DeviceId      = UINT16 (Value[1]);
  Config.Cpu.PowerUnit            = Value[2];
  Config.Cpu.PackagePower         = Value[3];
  Config.HostBridge.PlatformKind  = UINT8 (Value[4]);
  sim::Trace                  T;
  sim::Machine                M (Config, T);
  const sim::Machine::Activation Active (M);
  const UINT32                Signature = GetProcessorSignature ();
  const ProcessorClass        Class     = GetProcessorClass ();
  const UINT32                Key       = GetSkuKey (Class);
  UINT8                       Perf = 0, Eff = 0;
  const EFI_STATUS            Status = GetSkuCoreCounts (&Perf, &Eff);

  // The rating as the key lookup sees it.
  UINT16       Rating    = 0;
  const bool   HasRating = GetSkuRating (&Rating) == TRUE;
  const UINT32 Exponent  = GetBits (UINT32 (Value[2]), POWER_UNIT_EXPONENT);

  if (A.Format == "json") {
    const bool Found = !EFI_ERROR (Status);
    sim::Json  J     = sim::Json (sim::Json::Object {})
                      .Set ("signature", sim::Json::Hex32 (Signature))
                      .Set ("device_id", sim::HexText (Value[1], 4))
                      .Set ("class", sim::Json (UINT32 (Class)))
                      .Set ("rating", HasRating ? sim::Json (UINT32 (Rating)) : sim::Json ())
                      .Set ("key", sim::Json::Hex32 (Key))
                      .Set ("status", sim::Json::Status (Status))
                      .Set ("performance_cores", Found ? sim::Json (UINT32 (Perf)) : sim::Json ())
                      .Set ("efficient_cores", Found ? sim::Json (UINT32 (Eff)) : sim::Json ())
                      .Set ("cpuid", sim::Json::Hex32 (UINT32 (Value[0])));   // the signature is this, stepping and type masked
    Out << J.Dump () << "\n";
    return EXIT_OK;
  }
  // The signature leaves out the stepping and the processor type: say so when that changed the value.
  Out << "signature    " << sim::HexText (Signature, 8);
  if (Signature != Value[0]) Out << " (CPUID " << sim::HexText (Value[0], 8) << ", stepping and processor type masked)";
  Out << "\n";
  Out << "device ID    " << sim::HexText (Value[1], 4) << ", platform kind " << Value[4] << "\n";
  Out << "class        " << unsigned (Class) << (Class == PROCESSOR_CLASS_UNKNOWN ? " (unknown)" : "") << "\n";
  if (HasRating) {
    char W[32];
    std::snprintf (W, sizeof W, "%u.%02u W", Rating / 100u, Rating % 100u);
    Out << "rating       " << W << " (" << Rating << ")\n";
  } else {
    Out << "rating       none (power unit exponent " << Exponent << ")\n";
  }
  Out << "SKU key      " << sim::HexText (Key, 8) << (Key == 0 ? " (none)" : "") << "\n";
  Out << "core counts  ";
  if (EFI_ERROR (Status)) Out << "none";
  else Out << unsigned (Perf) << " performance, " << unsigned (Eff) << " efficient";
  Out << " (" << sim::StatusText (Status) << ")\n";
  return EXIT_OK;
}

volatile std::sig_atomic_t ExploreInterrupted = 0;

namespace {

/// "5040", or "more than 2^64" for a count that does not fit.
std::string OrderCount (const sim::ExploreResult &R) {
  return R.TotalBeyond64 ? "more than 2^64" : std::to_string (R.TotalOrders);
}

/// How much of the orders the run covered, in words.
std::string Coverage (const sim::ExploreResult &R) {
  std::string Out = R.Sampled ? "sampled " + std::to_string (R.ToExplore) + " of " + OrderCount (R) + " (seed " +
                                    std::to_string (R.Seed) + ", --max-orders " + std::to_string (R.ToExplore) + ")"
                              : R.Partial ? "all to be explored" : "all explored";
  if (R.Partial) Out += "; partial: " + std::to_string (R.Explored) + " of " + std::to_string (R.ToExplore) + " run before the interrupt";
  return Out;
}

sim::Json OutcomeJson (const sim::Outcome &O) {
  sim::Json Ends = sim::Json::Array {}, Coordinator = sim::Json::Array {}, BringUps = sim::Json::Array {}, First = sim::Json::Array {};
  for (const std::string &E : O.Key.Ends) Ends.Push (E);
  for (UINT32 C : O.Key.CoordinatorRuns) Coordinator.Push (sim::Json (C));
  for (UINT32 B : O.Key.BringUps) BringUps.Push (sim::Json (B));
  for (const std::string &E : O.FirstOrder) First.Push (E);
  sim::Json J = sim::Json (sim::Json::Object {})
                    .Set ("orders", sim::Json (int64_t (O.Orders)))
                    .Set ("converged", O.Key.Converged)
                    .Set ("word0", sim::Json::Hex32 (O.Key.Word0))
                    .Set ("ends", Ends)
                    .Set ("coordinator_runs", Coordinator)
                    .Set ("bring_ups", BringUps)
                    .Set ("first_order", First);
  if (!O.Fault.empty ()) J.Set ("fault", O.Fault);
  return J;
}

sim::Json SummaryJson (const sim::ExploreResult &R, const std::string &Name) {
  sim::Json Permuted = sim::Json::Array {};
  for (const std::string &P : R.Permuted) Permuted.Push (P);
  sim::Json S = sim::Json (sim::Json::Object {}).Set ("scenario", Name).Set ("arrivals", Permuted);
  if (R.TotalBeyond64) S.Set ("orders", "more than 2^64");
  else S.Set ("orders", sim::Json (int64_t (R.TotalOrders)));
  S.Set ("sampled", R.Sampled).Set ("to_explore", sim::Json (int64_t (R.ToExplore))).Set ("explored", sim::Json (int64_t (R.Explored)));
  if (R.Sampled) S.Set ("seed", sim::Json (int64_t (R.Seed)));
  S.Set ("partial", R.Partial).Set ("outcomes", sim::Json (int64_t (R.Outcomes.size ())));
  return sim::Json (sim::Json::Object {}).Set ("summary", S);
}

void PrintTable (const sim::ExploreResult &R, const std::string &Name, std::ostream &Out) {
  std::vector<std::string> Permuted;
  for (const std::string &P : R.Permuted) Permuted.push_back (Short (P));
  Out << "scenario: " << Name << "\n";
  Out << "arrivals: " << Joined (Permuted, ", ") << "\n";
  Out << "orders:   " << OrderCount (R) << " distinct; " << Coverage (R) << "\n";
  Out << R.Outcomes.size () << " distinct outcome" << (R.Outcomes.size () == 1 ? "" : "s")
      << " (per boot: coordinator full runs, bring-ups, how the boot ended; strap Word0 in force at the end):\n\n";
  char Head[160];
  std::snprintf (Head, sizeof Head, "  %7s  %-11s  %-9s  %-34s  %-9s  %s\n", "orders", "coordinator", "bring-ups", "boots", "converged",
                 "Word0");
  Out << Head;
  for (const sim::Outcome &O : R.Outcomes) {
    char Row[1024];
    std::snprintf (Row, sizeof Row, "%s %7llu  %-11s  %-9s  %-34s  %-9s  0x%08X\n", O.Troubled () ? "!" : " ",
                   static_cast<unsigned long long> (O.Orders), Joined (O.Key.CoordinatorRuns).c_str (), Joined (O.Key.BringUps).c_str (),
                   Joined (O.Key.Ends, ", ").c_str (), O.Key.Converged ? "yes" : "NO", O.Key.Word0);
    Out << Row;
    std::vector<std::string> First;
    for (size_t I = 0; I < O.FirstOrder.size (); ++I) First.push_back (Short (O.FirstOrder[I]));
    Out << "           first: " << Joined (First, " ") << "\n";
    if (!O.Fault.empty ()) Out << "           fault: " << O.Fault << "\n";
  }
}

/// Progress on Err, overwritten in place: orders done, and the time left at the rate so far.
std::function<void (UINT64, UINT64)> ProgressPrinter (std::ostream &Err) {
  const auto Start = std::chrono::steady_clock::now ();
  auto       Last  = Start;
  return [&Err, Start, Last] (UINT64 Done, UINT64 Total) mutable {
    const auto Now = std::chrono::steady_clock::now ();
    if (Done != Total && Now - Last < std::chrono::milliseconds (200)) return;
    Last                 = Now;
    const double Seconds = std::chrono::duration<double> (Now - Start).count ();
    const double Left    = Done == 0 ? 0 : Seconds * double (Total - Done) / double (Done);
    char         Line[128];
    std::snprintf (Line, sizeof Line, "\rexplored %llu of %llu orders, about %.0f s left ", static_cast<unsigned long long> (Done),
                   static_cast<unsigned long long> (Total), Left);
    Err << Line << (Done == Total ? "\n" : "") << std::flush;
  };
}

}  // namespace

std::vector<std::string> ExploreFailKinds () { return { "fault", "loop" }; }

int Explore (const ExploreArgs &A, std::ostream &Out, std::ostream &Err) {
  const std::optional<sim::Scenario> S = LoadOrReport (A.File, Err);
  if (!S) return EXIT_BAD_INPUT;
  const std::vector<std::string> Kinds = ExploreFailKinds ();
  for (const std::string &Kind : A.FailOn)
    if (std::find (Kinds.begin (), Kinds.end (), Kind) == Kinds.end ()) {
      Err << "ptsim: error: explore: --fail-on: expected " << Joined (Kinds, " or ") << ", got \"" << Kind << "\"\n";
      return EXIT_BAD_INPUT;
    }
  sim::ExploreOptions Options;
  Options.MaxBoots  = A.Boots;
  Options.MaxOrders = A.MaxOrders;
  Options.Seed      = A.Seed;
  Options.Jobs      = A.Jobs;
  Options.Stop      = &ExploreInterrupted;
  if (A.Progress) Options.Progress = ProgressPrinter (Err);
  const sim::ExploreResult R = sim::Explore (*S, Options);

  if (A.Format == "json") {
    Out << SummaryJson (R, S->Name).Dump () << "\n";
    for (const sim::Outcome &O : R.Outcomes) Out << OutcomeJson (O).Dump () << "\n";
  } else {
    PrintTable (R, S->Name, Out);
  }
  if (R.Partial) return EXIT_INTERRUPTED;
  const auto Wanted = [&] (const char *Kind) { return std::find (A.FailOn.begin (), A.FailOn.end (), Kind) != A.FailOn.end (); };
  for (const sim::Outcome &O : R.Outcomes)
    if ((Wanted ("fault") && O.Faulted ()) || (Wanted ("loop") && !O.Faulted () && !O.Key.Converged)) return EXIT_NOT_CONVERGED;
  return EXIT_OK;
}

}  // namespace ptsim
