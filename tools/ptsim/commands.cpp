// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ptsim commands, apart from the command line that selects them, so that tests can run them.
#include "tools/ptsim/commands.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>

#include "module/sku/core_count_table.h"
#include "module/sku/sku_key.h"
#include "sim/machine/machine.h"
#include "sim/scenario/expect.h"
#include "sim/explore/explore.h"
#include "sim/boot/platform.h"
#include "sim/scenario/scenario_file.h"
#include "sim/boot/verdict.h"
#include "sim/report/json.h"
#include "sim/report/mermaid.h"
#include "sim/report/text.h"
#include "sim/world/format.h"
#include "tools/ptsim/explore_realcore.h"

namespace ptsim {

namespace {

constexpr size_t MERMAID_TEXT_LIMIT = 50000;

// Joins Items with Separator between them. The separator is left out while Out is still empty, so
// a list of one has none and an empty list gives an empty string.
std::string Joined (const std::vector<std::string> &Items, const char *Separator) {
  std::string Out;
  for (const std::string &I : Items) Out += (Out.empty () ? "" : Separator) + I;
  return Out;
}
// The same for counts, with a bare comma and no space: 1, 2 and 1 give "1,2,1", which keeps the
// narrow per-boot columns of the explore table short.
std::string Joined (const std::vector<UINT32> &Items) {
  std::string Out;
  for (UINT32 I : Items) Out += (Out.empty () ? "" : ",") + std::to_string (I);
  return Out;
}

/// A dispatch entry as the explore table shows it: without the EFI_PEI_ prefix and the _PPI suffix.
std::string Short (const std::string &Entry) {
  // "EFI_PEI_RESET2_PPI" becomes "RESET2": 8 is the length of the prefix, and the suffix goes only
  // when something stands before it, so a bare "_PPI" stays as it is instead of turning into an
  // empty name. An entry with neither part comes back unchanged.
  std::string S = Entry;
  if (S.rfind ("EFI_PEI_", 0) == 0) S = S.substr (8);
  if (S.size () > 4 && S.compare (S.size () - 4, 4, "_PPI") == 0) S.resize (S.size () - 4);
  return S;
}

/// The scenario of File, or nothing after reporting on Err why it does not load. The message names
/// the file, as compilers write theirs.
std::optional<sim::Scenario> LoadOrReport (const std::string &File, std::ostream &Err) {
  // Only a ScenarioError is turned into a message and an empty result. Another kind of exception
  // passes through to the caller.
  try {
    return sim::LoadScenarioFile (File);
  } catch (const sim::ScenarioError &E) {
    Err << E.what () << "\n";
    return std::nullopt;
  }
}

}  // namespace

sim::ModuleBuild ModuleBuildNamed (const std::string &Name) {
  // Each name other than that of the Debug build selects Release, without a message. A caller that
  // wants to refuse unknown names has to do so before it gets here.
  return Name == sim::ModuleBuildName (sim::ModuleBuild::Debug) ? sim::ModuleBuild::Debug : sim::ModuleBuild::Release;
}

int Run (const RunArgs &A, std::ostream &Out, std::ostream &Err) {
  const std::optional<sim::Scenario> S = LoadOrReport (A.File, Err);
  if (!S) return EXIT_BAD_INPUT;
  const sim::RunResult R      = sim::Run (*S, A.Boots, ModuleBuildNamed (A.Image));
  // The status rests on convergence alone and is settled before any output, so a quiet run returns
  // the same status as one that prints. Quiet drops the warnings too, but not the message of a
  // file that does not load, which is written before this point.
  const int            Status = R.Converged ? EXIT_CONVERGED : EXIT_NOT_CONVERGED;
  if (A.Quiet) return Status;
  // Warnings go to Err in each format, so that what Out receives stays one JSON document or one
  // diagram that another program can read.
  for (const sim::Warning &W : R.Warnings) Err << sim::WarningLine (S->File, W) << "\n";
  if (A.Format == "json") Out << sim::RunJson (R).Dump (2) << "\n";
  else if (A.Format == "mermaid") {
    const std::string Diagram = sim::RunMermaid (R, A.Verbose);
    // Renderers with Mermaid's defaults refuse a text this long and show only an error.
    if (Diagram.size () > MERMAID_TEXT_LIMIT)
      Err << "ptsim: note: the diagram has " << Diagram.size () << " characters, more than Mermaid's default limit of "
          << MERMAID_TEXT_LIMIT << " (maxTextSize); raise that limit, or show fewer boots with --boots\n";
    Out << Diagram;
  } else Out << sim::RunText (R, A.Verbose, !A.Summary);
  return Status;
}

namespace {

// Escapes Text for use both in XML attributes and in element content, which is why the double
// quote is replaced as well as the markup characters.
std::string Xml (const std::string &Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      // XML 1.0 does not allow most control characters even when escaped, so they become spaces; a
      // newline is kept and a tab becomes a space. The cast matters where char is signed: a UTF-8
      // byte such as 0xC3 would otherwise be negative, count as below 0x20 and be blanked.
      default: Out += (static_cast<unsigned char> (C) < 0x20 && C != '\n') ? ' ' : C;
    }
  }
  return Out;
}

/// A mismatch as compilers write an error, at the [expect] entry it comes from (the closest key the
/// file wrote): "file:line:column: error: expect.boots: expected 1, got 2". Line 0: the file wrote no
/// key for it (a fault, or an expectation that holds by default).
struct MISMATCH_LINE {
  sim::Mismatch       Of;
  std::string         Key;  // "expect.boots"; the mismatch's own key for a fault ("boot 2")
  sim::SourcePosition At;
  std::string         Text;
};

// Finds the place in the file for M by looking up its key and then ever shorter prefixes of it.
// For the key "a.b" it tries "expect.a.b", then "expect.a", then "expect", and stops at the first
// one that S.Where knows. With none found, At stays the end iterator and the line gets the file
// name without a position.
MISMATCH_LINE MismatchLine (const sim::Scenario &S, const sim::Mismatch &M) {
  const bool  Expected = M.Key.find (' ') == std::string::npos;  // "boot 2": a fault, which no key expects
  std::string Key      = "expect." + M.Key;
  auto        At       = S.Where.find (Key);
  while (At == S.Where.end () && Key.find ('.') != std::string::npos) {
    Key = Key.substr (0, Key.rfind ('.'));
    At  = S.Where.find (Key);
  }
  MISMATCH_LINE L { M, Expected ? "expect." + M.Key : M.Key, {}, "" };
  std::string   Where = S.File;
  if (At != S.Where.end ()) {
    L.At = At->second;
    Where += ":" + std::to_string (L.At.Line) + ":" + std::to_string (L.At.Column);
  }
  L.Text = Where + ": error: " + L.Key + ": expected " + M.Expected + ", got " + M.Actual;
  return L;
}

/// One file's outcome: it did not load (Problem), or its mismatches, in the order of their lines.
struct CHECKED {
  // Problem and Found decide the outcome between them. Check fills Found only after the file has
  // loaded and run, so an entry with a Problem has no mismatches, and the reports test Problem
  // first.
  std::string                File, Name, Problem;
  std::vector<MISMATCH_LINE> Found;
  std::vector<sim::Warning>  Warnings;
  bool                       Converged = false, Enforced = false;
  std::string                Verdict;
  bool                       Passed () const { return Problem.empty () && Found.empty (); }
};

/// The JUnit class of a file: its path without the extension, a dot for each folder
/// ("scenarios/default.toml" is "scenarios.default"), so that reports group the files by folder.
std::string ClassName (const std::string &File) {
  // In "scenarios/default.toml" the last slash is at 9 and the last dot at 17, so the path is cut
  // to "scenarios/default" before the slash becomes a dot. Names that begin with a dot keep their
  // text, as in "a/.hidden", where the dot directly follows the slash. A dot in a folder, as in
  // "dir.d/file", lies before the slash and is not taken for an extension.
  std::string Path = File;
  while (Path.rfind ("./", 0) == 0) Path = Path.substr (2);
  const size_t Slash = Path.rfind ('/'), Dot = Path.rfind ('.');
  if (Dot != std::string::npos && Dot != 0 && (Slash == std::string::npos || Dot > Slash + 1)) Path.resize (Dot);
  std::replace (Path.begin (), Path.end (), '/', '.');
  while (!Path.empty () && Path.front () == '.') Path.erase (0, 1);
  // Paths made only of dots and slashes are used up by the steps above; they get a fixed name so
  // that the class is not empty.
  return Path.empty () ? "scenario" : Path;
}

void JUnitReport (const std::vector<CHECKED> &Files, std::ostream &Out) {
  UINT32 Failures = 0, Errors = 0;
  // Each file counts once: as an error if it did not load, as one failure if it has mismatches,
  // however many. Three mismatches in one file therefore add 1 to failures, in step with the one
  // testcase element written for it below.
  for (const CHECKED &C : Files) (C.Problem.empty () ? Failures += !C.Found.empty () : ++Errors);
  Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Out << "<testsuite name=\"ptsim check\" tests=\"" << Files.size () << "\" failures=\"" << Failures << "\" errors=\""
      << Errors << "\">\n";
  for (const CHECKED &C : Files) {
    Out << "  <testcase classname=\"" << Xml (ClassName (C.File)) << "\" name=\"" << Xml (C.File) << "\"";
    if (C.Passed ()) {
      Out << "/>\n";
      continue;
    }
    Out << ">\n";
    if (!C.Problem.empty ()) {
      Out << "    <error message=\"" << Xml (C.Problem) << "\"/>\n";
    } else {
      // The attribute carries only the number of mismatches; their full lines follow as the
      // element's text, one to a line, where the line breaks survive.
      Out << "    <failure message=\"" << C.Found.size () << " mismatch" << (C.Found.size () == 1 ? "" : "es") << "\">";
      for (const MISMATCH_LINE &L : C.Found) Out << Xml (L.Text) << "\n";
      Out << "</failure>\n";
    }
    Out << "  </testcase>\n";
  }
  Out << "</testsuite>\n";
}

void JsonReport (const std::vector<CHECKED> &Files, std::ostream &Out) {
  sim::Json List   = sim::Json::Array {};
  UINT32    Passed = 0;
  for (const CHECKED &C : Files) {
    Passed += C.Passed () ? 1 : 0;
    // A file that did not load gets just its name, the status "error" and the problem. The keys
    // for convergence and mismatches are left out because there was no run to take them from.
    sim::Json F = sim::Json (sim::Json::Object {}).Set ("file", C.File);
    if (!C.Problem.empty ()) {
      F.Set ("status", "error").Set ("problem", C.Problem);
      List.Push (std::move (F));
      continue;
    }
    sim::Json Found = sim::Json::Array {}, Warnings = sim::Json::Array {};
    for (const MISMATCH_LINE &L : C.Found) {
      sim::Json M = sim::Json (sim::Json::Object {}).Set ("key", L.Key);
      M.Set ("expected", L.Of.Expected).Set ("actual", L.Of.Actual);
      // A mismatch without a position has line and column as null, so these keys are present in
      // each mismatch. Warnings, further down, leave the two keys out instead when they have no
      // line.
      M.Set ("line", L.At.Line == 0 ? sim::Json () : sim::Json (L.At.Line));
      M.Set ("column", L.At.Line == 0 ? sim::Json () : sim::Json (L.At.Column));
      Found.Push (M.Set ("message", L.Text));
    }
    // Each warning as the trace writes it, with the line ptsim writes on stderr.
    for (const sim::Warning &W : C.Warnings) {
      sim::Json One = sim::Json (sim::Json::Object {}).Set ("key", W.Key).Set ("text", W.Text);
      if (W.At.Line != 0) One.Set ("line", sim::Json (W.At.Line)).Set ("column", sim::Json (W.At.Column));
      Warnings.Push (One.Set ("message", sim::WarningLine (C.File, W)));
    }
    F.Set ("name", C.Name).Set ("status", C.Found.empty () ? "passed" : "failed");
    F.Set ("converged", C.Converged).Set ("enforced", C.Enforced).Set ("enforced_reason", C.Verdict);
    F.Set ("mismatches", std::move (Found)).Set ("warnings", std::move (Warnings));
    List.Push (std::move (F));
  }
  // "failed" is what remains after the passed files, so it includes those with the status "error":
  // of five files with three passed, one mismatched and one not loaded, it is 2.
  sim::Json J = sim::Json (sim::Json::Object {})
                    .Set ("files", std::move (List))
                    .Set ("passed", sim::Json (Passed))
                    .Set ("failed", sim::Json (UINT32 (Files.size ()) - Passed));
  Out << J.Dump (2) << "\n";
}

}  // namespace

// Loads, runs and compares each file in turn and keeps the outcomes, and only then writes the
// report, because the JUnit header needs the totals before the first file. A file that does not
// load is recorded and the rest are still checked. Messages about loading and warnings go to Err
// as they arise, while Out gets the report alone.
int Check (const CheckArgs &A, std::ostream &Out, std::ostream &Err) {
  std::vector<CHECKED> Files;
  for (const std::string &File : A.Files) {
    // The name as given on the command line stands until the scenario has loaded, so that a file
    // that fails to load can still be named in the report.
    CHECKED C { File, "", "", {}, {}, false, false, "" };
    try {
      const sim::Scenario  S = sim::LoadScenarioFile (File);
      const sim::RunResult R = sim::Run (S, A.Boots, ModuleBuildNamed (A.Image));
      C.File                 = S.File;  // "<stdin>" for -
      C.Name                 = S.Name;
      C.Converged            = R.Converged;
      C.Enforced             = R.Enforced;
      C.Verdict              = R.Verdict;
      C.Warnings             = R.Warnings;
      for (const sim::Mismatch &M : sim::CompareExpect (S.Expect, R)) C.Found.push_back (MismatchLine (S, M));
      // In the order of the file's lines, as a compiler lists its errors; those of no line first.
      std::stable_sort (C.Found.begin (), C.Found.end (), [] (const MISMATCH_LINE &X, const MISMATCH_LINE &Y) {
        return std::make_pair (X.At.Line, X.At.Column) < std::make_pair (Y.At.Line, Y.At.Column);
      });
      for (const sim::Warning &W : C.Warnings) Err << sim::WarningLine (File, W) << "\n";
    } catch (const sim::ScenarioError &E) {
      C.Problem = E.what ();
      Err << E.what () << "\n";
    }
    Files.push_back (std::move (C));
  }
  bool   BadInput = false, Mismatched = false;
  UINT32 Passed = 0;
  for (const CHECKED &C : Files) {
    BadInput   = BadInput || !C.Problem.empty ();
    Mismatched = Mismatched || !C.Found.empty ();
    Passed += C.Passed () ? 1 : 0;
  }
  if (A.Format == "junit") {
    JUnitReport (Files, Out);
  } else if (A.Format == "json") {
    JsonReport (Files, Out);
  } else {
    for (const CHECKED &C : Files) {
      // The problem of this file is already on Err, so the text report gives it no line of its
      // own; it only shows in the total of failed files.
      if (!C.Problem.empty ()) continue;
      Out << (C.Found.empty () ? "ok    " : "FAIL  ") << C.File << " (" << C.Name << ")\n";
      for (const MISMATCH_LINE &L : C.Found) Out << L.Text << "\n";
    }
    // A file that did not load failed too.
    Out << Passed << " passed, " << Files.size () - Passed << " failed\n";
  }
  // Bad input outranks a mismatch: when one file does not load and another breaks its
  // expectations, the status is EXIT_BAD_INPUT.
  if (BadInput) return EXIT_BAD_INPUT;
  return Mismatched ? EXIT_MISMATCH : EXIT_OK;
}

// Answers from the module's own functions instead of repeating their rules here: the five options
// become the registers of a simulated machine, and the identification code then runs against it.
// All options are checked before the machine is built, and the first bad one ends the command with
// a message that names it.
int Sku (const SkuArgs &A, std::ostream &Out, std::ostream &Err) {
  struct Number {
    const char        *Option;
    // A reference into the arguments, not a copy; the table lives only as long as this call,
    // during which A stays valid.
    const std::string &Text;
    UINT64             Max;
  };
  // The order of the entries fixes the indexes into Value used below: 0 is the signature, 1 the
  // device ID, 2 the power unit, 3 the package power, 4 the platform kind. A new entry also needs
  // the size of Value and the bound of the loop changed.
  const Number Numbers[] = { { "--signature", A.Signature, 0xFFFFFFFFu },
                             { "--device-id", A.DeviceId, 0xFFFF },
                             { "--power-unit", A.PowerUnit, 0xFFFFFFFFu },
                             { "--package-power", A.PackagePower, 0xFFFFFFFFu },
                             { "--platform-kind", A.PlatformKind, 0xFF } };
  UINT64       Value[5];
  for (size_t I = 0; I < 5; ++I) {
    const std::optional<UINT64> N = sim::ParseNumber (Numbers[I].Text);
    // The upper bounds match the types the values are cast to further down, so the casts to
    // UINT32, UINT16 and UINT8 lose no bits. A device ID of 0x10000 is refused here and not cut to
    // 0.
    if (!N || *N > Numbers[I].Max) {
      Err << "ptsim: error: sku: " << Numbers[I].Option << ": expected a number from 0 to "
          << sim::HexText (Numbers[I].Max, 0) << " (decimal or 0x hex), got \"" << Numbers[I].Text << "\"\n";
      return EXIT_BAD_INPUT;
    }
    Value[I] = *N;
  }

  // The module's own identification, run on a machine with these registers.
  sim::MachineConfig Config;
  Config.Cpu.Signature           = UINT32 (Value[0]);
  Config.HostBridge.DeviceId     = UINT16 (Value[1]);
  Config.Cpu.PowerUnit           = Value[2];
  Config.Cpu.PackagePower        = Value[3];
  Config.HostBridge.PlatformKind = UINT8 (Value[4]);
  sim::Trace                     T;
  sim::Machine                   M (Config, T);
  // Active has to stay in scope for the calls that follow: they are given no machine, and it is
  // this object that makes M the one they work on.
  const sim::Machine::Activation Active (M);
  const UINT32                   Signature = GetProcessorSignature ();
  const ProcessorClass           Class     = GetProcessorClass ();
  const UINT32                   Key       = GetSkuKey (Class);
  UINT8                          Perf = 0, Eff = 0;
  const EFI_STATUS               Status = GetSkuCoreCounts (&Perf, &Eff);

  // The rating as the key lookup sees it.
  UINT16       Rating    = 0;
  const bool   HasRating = GetSkuRating (&Rating) == TRUE;
  // Used only to explain a missing rating in the text output.
  const UINT32 Exponent  = GetBits (UINT32 (Value[2]), POWER_UNIT_EXPONENT);

  if (A.Format == "json") {
    // Without a successful status Perf and Eff still hold their initial 0, so the JSON shows null
    // instead, which a reader cannot mistake for a count of zero cores. The rating is null in the
    // same way when there is none.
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
                      .Set ("cpuid", sim::Json::Hex32 (UINT32 (Value[0])));  // the signature is this, stepping and type
                                                                             // masked
    Out << J.Dump () << "\n";
    return EXIT_OK;
  }
  // The signature leaves out the stepping and the processor type: say so when that changed the value.
  Out << "signature    " << sim::HexText (Signature, 8);
  // Value[0] is the CPUID value as entered. The remark appears only when masking changed it, so an
  // input that already has those fields at 0 prints a single value.
  if (Signature != Value[0]) Out << " (CPUID " << sim::HexText (Value[0], 8) << ", stepping and processor type masked)";
  Out << "\n";
  Out << "device ID    " << sim::HexText (Value[1], 4) << ", platform kind " << Value[4] << "\n";
  Out << "class        " << unsigned (Class) << (Class == PROCESSOR_CLASS_UNKNOWN ? " (unknown)" : "") << "\n";
  if (HasRating) {
    char W[32];
    // The rating counts hundredths of a watt: 12550 prints as "125.50 W". The two-digit padding
    // keeps 1205 from reading as "12.5 W"; it gives "12.05 W".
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
  // A processor without core counts is a valid answer, reported as "none" with its status, so the
  // command still succeeds. Only an option that cannot be read gives EXIT_BAD_INPUT.
  return EXIT_OK;
}

// The type is one that a signal handler may write. Explore hands its address to the exploration as
// the stop flag and reads it again at the end to choose the exit status; it does not clear it.
volatile std::sig_atomic_t ExploreInterrupted = 0;

namespace {

/// The number of distinct orders, exact at any size.
std::string OrderCount (const sim::ExploreResult &R) { return R.TotalText; }

/// How much of the orders the run covered, in words.
std::string Coverage (const sim::ExploreResult &R) {
  // The cases are tried in order, so a sampled run is called sampled even if it was also
  // interrupted. The remarks below are added to whichever case applied: 250 of 1000 samples before
  // an interrupt read "sampled 1000 of ... ; partial: 250 of 1000 run before the interrupt".
  std::string Out = R.Sampled ? "sampled " + std::to_string (R.ToExplore) + " of " + OrderCount (R) + " (seed " +
                                    std::to_string (R.Seed) + ", --max-orders " + std::to_string (R.ToExplore) + ")"
                    : R.Merged  ? "all counted exactly over " + std::to_string (R.States) + " distinct states"
                    : R.Partial ? "all to be explored"
                                : "all explored";
  if (R.StatesBeyond) Out += "; more than --max-states distinct states, so the orders were booted one by one";
  if (R.Partial)
    Out += "; partial: " + std::to_string (R.Explored) + " of " + std::to_string (R.ToExplore) +
           " run before the interrupt";
  return Out;
}

/// An arrival's label as the table shows it: short, with its number among equal entries kept.
std::string ShortLabel (const std::string &Label) {
  // The number has to come off before shortening, since Short drops "_PPI" only at the very end:
  // "EFI_PEI_RESET2_PPI (2)" is split at " (", shortened to "RESET2" and rejoined as "RESET2 (2)".
  const size_t Number = Label.find (" (");
  return Number == std::string::npos ? Short (Label) : Short (Label.substr (0, Number)) + Label.substr (Number);
}

/// A list in words: "A", "A and B", "A, B and C".
std::string Listed (const std::vector<std::string> &Items) {
  std::string Out;
  // The test for the last item comes after the one for the first, so a single item gets no "and".
  // With three items the second gets a comma and the third "and".
  for (size_t I = 0; I < Items.size (); ++I) Out += (I == 0 ? "" : I + 1 == Items.size () ? " and " : ", ") + Items[I];
  return Out;
}

/// What decides an outcome, in words: "TUNING_SERVICE after RESET2, GATE_SIGNAL and module; ...".
std::string DecisionText (const sim::Decision &D) {
  std::vector<std::string> Places;
  for (const sim::ArrivalPlace &P : D.Places) {
    std::vector<std::string> After, Before;
    for (const std::string &A : P.After) After.push_back (ShortLabel (A));
    for (const std::string &B : P.Before) Before.push_back (ShortLabel (B));
    std::string Text = ShortLabel (P.Arrival);
    if (!After.empty ()) Text += " after " + Listed (After);
    // The "and" is needed only when an "after" part stands before it: with both parts the text
    // reads "A after B and before C", with this one alone "A before C".
    if (!Before.empty ()) Text += std::string (After.empty () ? "" : " and") + " before " + Listed (Before);
    Places.push_back (Text);
  }
  std::string Out = Places.empty () ? "no arrival's place alone" : Joined (Places, "; ");
  // The count of orders not told apart qualifies the places listed, so it is left out when there
  // are none and the text already says that no single place decides.
  if (D.Untold != 0 && !Places.empty ())
    Out += " (" + std::to_string (D.Untold) + " orders of other outcomes not told apart by one arrival's place)";
  return Out;
}

// The same facts as DecisionText, but with the labels in full, so that readers can match them
// against the arrivals and orders elsewhere in the JSON. "untold" is written even when it is 0.
sim::Json DecisionJson (const sim::Decision &D) {
  sim::Json Places = sim::Json::Array {};
  for (const sim::ArrivalPlace &P : D.Places) {
    sim::Json After = sim::Json::Array {}, Before = sim::Json::Array {};
    for (const std::string &A : P.After) After.Push (A);
    for (const std::string &B : P.Before) Before.Push (B);
    Places.Push (sim::Json (sim::Json::Object {})
                     .Set ("arrival", P.Arrival)
                     .Set ("after", After)
                     .Set ("before", Before)
                     .Set ("tells_apart", sim::Json (int64_t (P.Excludes))));
  }
  return sim::Json (sim::Json::Object {}).Set ("places", Places).Set ("untold", sim::Json (int64_t (D.Untold)));
}

sim::Json OutcomeJson (const sim::Outcome &O) {
  sim::Json Ends = sim::Json::Array {}, Coordinator = sim::Json::Array {}, BringUps = sim::Json::Array {},
            First = sim::Json::Array {};
  for (const std::string &E : O.Key.Ends) Ends.Push (E);
  for (UINT32 C : O.Key.CoordinatorRuns) Coordinator.Push (sim::Json (C));
  for (UINT32 B : O.Key.BringUps) BringUps.Push (sim::Json (B));
  for (const std::string &E : O.FirstOrder) First.Push (E);
  sim::Json J = sim::Json (sim::Json::Object {})
                    .Set ("orders", sim::Json (int64_t (O.Orders)))
                    .Set ("converged", O.Key.Converged)
                    .Set ("word0", sim::Json::Hex32 (O.Key.Word0))
                    .Set ("enforced", O.Key.Enforced)
                    .Set ("enforced_reason", O.Key.Verdict)
                    .Set ("ends", Ends)
                    .Set ("coordinator_runs", Coordinator)
                    .Set ("bring_ups", BringUps)
                    .Set ("first_order", First)
                    .Set ("decided_by", DecisionJson (O.Decided));
  // The key is present only for an outcome with a fault, so its presence alone tells a faulted
  // outcome from the others.
  if (!O.Fault.empty ()) J.Set ("fault", O.Fault);
  return J;
}

// Builds the first line of the JSON output. It is wrapped in a "summary" object so that a reader
// taking the output line by line can tell it from the outcome lines that follow.
sim::Json SummaryJson (const sim::ExploreResult &R, const std::string &Name, const std::vector<std::string> &Warnings) {
  sim::Json Permuted = sim::Json::Array {};
  for (const std::string &P : R.Permuted) Permuted.Push (P);
  // The count of orders is a decimal string always: exact beyond 64 bits, and of one type for readers.
  sim::Json S = sim::Json (sim::Json::Object {}).Set ("scenario", Name).Set ("arrivals", Permuted);
  S.Set ("orders", R.TotalText);
  S.Set ("sampled", R.Sampled)
      .Set ("to_explore", sim::Json (int64_t (R.ToExplore)))
      .Set ("explored", sim::Json (int64_t (R.Explored)));
  // The seed matters only for a sample; a run that was not sampled has no such key.
  if (R.Sampled) S.Set ("seed", sim::Json (int64_t (R.Seed)));
  S.Set ("merged", R.Merged).Set ("states", sim::Json (int64_t (R.States))).Set ("states_beyond", R.StatesBeyond);
  S.Set ("partial", R.Partial).Set ("outcomes", sim::Json (int64_t (R.Outcomes.size ())));
  UINT64 Unenforced = 0;
  // Counts orders, not outcomes: with one enforced outcome of 5 orders and one unenforced of 3,
  // the result is 3.
  for (const sim::Outcome &O : R.Outcomes) Unenforced += O.Key.Enforced ? 0 : O.Orders;
  S.Set ("unenforced", sim::Json (int64_t (Unenforced)));
  sim::Json Breaks = sim::Json::Array {};
  for (const sim::ExpectBreak &B : R.Breaks) {
    sim::Json First = sim::Json::Array {};
    for (const std::string &E : B.FirstOrder) First.Push (E);
    Breaks.Push (sim::Json (sim::Json::Object {})
                     .Set ("key", B.First.Key.find (' ') == std::string::npos ? "expect." + B.Key : B.Key)
                     .Set ("orders", sim::Json (int64_t (B.Orders)))
                     .Set ("expected", B.First.Expected)
                     .Set ("actual", B.First.Actual)
                     .Set ("first_order", First));
  }
  S.Set ("expect",
         sim::Json (sim::Json::Object {}).Set ("broken", sim::Json (int64_t (R.ExpectBroken))).Set ("breaks", Breaks));
  sim::Json Warned = sim::Json::Array {};
  for (const std::string &W : Warnings) Warned.Push (W);
  S.Set ("warnings", Warned);
  return sim::Json (sim::Json::Object {}).Set ("summary", S);
}

/// What the real core made of each outcome, as JSON: "status" and "detail".
sim::Json RealCoreJson (const RealCoreCheck &C) {
  sim::Json Detail = sim::Json::Array {};
  for (const std::string &D : C.Detail) Detail.Push (D);
  // The same word as in the table, in lower case like the other status values of the JSON output.
  std::string Status = RealCoreWord (C.Status);
  for (char &Letter : Status) Letter = char (std::tolower (Letter));
  return sim::Json (sim::Json::Object {}).Set ("status", Status).Set ("detail", Detail);
}

/// How many outcomes the real core agrees on, refuses, differs on or could not run: "6 of 6 agree".
std::string RealCoreSummary (const std::vector<RealCoreCheck> &Checks) {
  // Indexed directly by the Result value, so a new Result needs a larger array as well as an entry
  // in Others, or it would be counted out of bounds or not shown.
  size_t Count[4] = {};
  for (const RealCoreCheck &C : Checks) ++Count[C.Status];
  std::string Out =
      std::to_string (Count[RealCoreCheck::AGREES]) + " of " + std::to_string (Checks.size ()) + " outcomes agree";
  const std::pair<RealCoreCheck::Result, const char *> Others[] = { { RealCoreCheck::REFUSED, " refused" },
                                                                    { RealCoreCheck::DIFFERS, " differ" },
                                                                    { RealCoreCheck::FAILED, " could not be run" } };
  // Results that did not occur are left out: four agreements and one refusal among five outcomes
  // give "4 of 5 outcomes agree, 1 refused".
  for (const auto &[Result, What] : Others)
    if (Count[Result] != 0) Out += ", " + std::to_string (Count[Result]) + What;
  return Out;
}

void PrintTable (const sim::ExploreResult &R, const std::string &Name, const std::vector<RealCoreCheck> &Checks,
                 std::ostream &Out) {
  std::vector<std::string> Permuted;
  for (const std::string &P : R.Permuted) Permuted.push_back (Short (P));
  Out << "scenario: " << Name << "\n";
  Out << "arrivals: " << Joined (Permuted, ", ") << "\n";
  Out << "orders:   " << OrderCount (R) << " distinct; " << Coverage (R) << "\n";
  Out << R.Outcomes.size () << " distinct outcome" << (R.Outcomes.size () == 1 ? "" : "s")
      << " (per boot: coordinator full runs, bring-ups, how the boot ended; strap Word0 in force at the end; "
         "whether the choices are in force):\n\n";
  char Head[160];
  // The widths have to match those of the rows below. The two leading spaces here stand over the
  // row's mark and the space after it.
  std::snprintf (Head, sizeof Head, "  %7s  %-11s  %-9s  %-34s  %-9s  %-10s  %s\n", "orders", "coordinator",
                 "bring-ups", "boots", "converged", "Word0", "enforced");
  Out << Head;
  const auto Order = [] (const std::vector<std::string> &Entries) {
    std::vector<std::string> First;
    for (const std::string &E : Entries) First.push_back (Short (E));
    return Joined (First, " ");
  };
  for (const sim::Outcome &O : R.Outcomes) {
    char Row[1024];
    std::snprintf (Row, sizeof Row, "%s %7llu  %-11s  %-9s  %-34s  %-9s  0x%08X  %s\n",
                   O.Troubled () || !O.Key.Enforced ? "!" : " ", static_cast<unsigned long long> (O.Orders),
                   Joined (O.Key.CoordinatorRuns).c_str (), Joined (O.Key.BringUps).c_str (),
                   Joined (O.Key.Ends, ", ").c_str (), O.Key.Converged ? "yes" : "NO", O.Key.Word0,
                   O.Key.Enforced ? "yes" : "NO");
    Out << Row;
    Out << "           first: " << Order (O.FirstOrder) << "\n";
    // With a single outcome there is nothing to tell apart, so no deciding place is shown.
    if (R.Outcomes.size () > 1) Out << "           decided: " << DecisionText (O.Decided) << "\n";
    if (!O.Fault.empty ()) Out << "           fault: " << O.Fault << "\n";
    if (!O.Key.Enforced) Out << "           why:   " << O.Key.Verdict << "\n";
    // The outcomes lie in one contiguous vector, so the distance of O from its start is its index,
    // and Checks holds the result for the same index. When the real core was not asked for, Checks
    // is empty, the condition fails and the line is left out.
    if (const size_t I = size_t (&O - R.Outcomes.data ()); I < Checks.size ()) {
      const RealCoreCheck &C = Checks[I];
      Out << "           real core: " << RealCoreWord (C.Status) << (C.Detail.empty () ? "" : ": " + C.Detail.front ())
          << "\n";
      for (size_t D = 1; D < C.Detail.size (); ++D) Out << "             " << C.Detail[D] << "\n";
    }
  }
  if (!Checks.empty ())
    Out << "\nreal core: " << RealCoreSummary (Checks) << " (the first order of each, booted by " << RealCoreRunner ()
        << ")\n";
  // The file's [expect], held against every order as ptsim check holds it against one.
  Out << "\n[expect]: ";
  if (R.ExpectBroken == 0) {
    Out << "every order explored meets it\n";
    return;
  }
  Out << R.ExpectBroken << " of " << R.Explored << " orders break it\n";
  for (const sim::ExpectBreak &B : R.Breaks) {
    const std::string Key = B.First.Key.find (' ') == std::string::npos ? "expect." + B.Key : B.Key;
    Out << "  " << Key << ": " << B.Orders << (B.Orders == 1 ? " order" : " orders") << "; the first expected "
        << B.First.Expected << ", got " << B.First.Actual << "\n";
    Out << "           first: " << Order (B.FirstOrder) << "\n";
  }
}

/// Progress on Err, overwritten in place: orders done, and the time left at the rate so far.
std::function<void (UINT64, UINT64)> ProgressPrinter (std::ostream &Err) {
  const auto Start = std::chrono::steady_clock::now ();
  auto       Last  = Start;
  // The function owns its copies of Start and Last and needs to be mutable to move Last on. Err is
  // held by reference, so the stream has to outlive the function; in Explore it does, as the
  // options are local to that call.
  return [&Err, Start, Last] (UINT64 Done, UINT64 Total) mutable {
    const auto Now = std::chrono::steady_clock::now ();
    // At most one line each 200 ms, except for the last one, which is always written because it
    // also ends the line that the earlier ones overwrote.
    if (Done != Total && Now - Last < std::chrono::milliseconds (200)) return;
    Last                 = Now;
    const double Seconds = std::chrono::duration<double> (Now - Start).count ();
    // The time so far scaled by the orders left over those done: 30 of 120 orders in 10 s give 10
    // * 90 / 30 = 30 s. Before the first order is done there is no rate, and 0 avoids the division
    // by zero.
    const double Left    = Done == 0 ? 0 : Seconds * double (Total - Done) / double (Done);
    char         Line[128];
    std::snprintf (Line, sizeof Line, "\rexplored %llu of %llu orders, about %.0f s left ",
                   static_cast<unsigned long long> (Done), static_cast<unsigned long long> (Total), Left);
    Err << Line << (Done == Total ? "\n" : "") << std::flush;
  };
}

}  // namespace

// The names that --fail-on accepts, in the order the error message lists them. Explore acts on
// each by its literal name, so a name added only here would be accepted but would not make a run
// fail. The list must not be empty, as the message takes its last entry.
std::vector<std::string> ExploreFailKinds () { return { "fault", "loop", "unenforced", "expect" }; }

int Explore (const ExploreArgs &A, std::ostream &Out, std::ostream &Err) {
  const std::optional<sim::Scenario> S = LoadOrReport (A.File, Err);
  if (!S) return EXIT_BAD_INPUT;
  const std::vector<std::string> Kinds = ExploreFailKinds ();
  // Checked before the exploration starts, so that a misspelt kind is reported at once and not
  // after a long run.
  for (const std::string &Kind : A.FailOn)
    if (std::find (Kinds.begin (), Kinds.end (), Kind) == Kinds.end ()) {
      const std::vector<std::string> AllButLast (Kinds.begin (), Kinds.end () - 1);
      Err << "ptsim: error: explore: --fail-on: expected " << Joined (AllButLast, ", ") << " or " << Kinds.back ()
          << ", got \"" << Kind << "\"\n";
      return EXIT_BAD_INPUT;
    }
  // The settings that never act whatever the order: those that can be told before booting.
  std::vector<std::string> Warnings;
  // Kept as text because they are used twice: on Err now, and in the summary of the JSON output
  // later.
  for (const sim::Warning &W : sim::SettingWarnings (*S)) Warnings.push_back (sim::WarningLine (S->File, W));
  for (const std::string &W : Warnings) Err << W << "\n";
  sim::ExploreOptions Options;
  Options.MaxBoots  = A.Boots;
  Options.MaxOrders = A.MaxOrders;
  Options.MaxStates = A.MaxStates;
  Options.Enumerate = A.Enumerate;
  Options.Seed      = A.Seed;
  Options.Jobs      = A.Jobs;
  Options.Stop      = &ExploreInterrupted;
  if (A.Progress) {
    Options.Progress = ProgressPrinter (Err);
    Options.Levels   = [&Err] (UINT64 Placed, UINT64 Arrivals, UINT64 States) {
      Err << "\rcounting over the distinct states: " << Placed << " of " << Arrivals << " arrivals placed, " << States
          << " states " << (Placed == Arrivals ? "\n" : "") << std::flush;
    };
  }
  const sim::ExploreResult R = sim::Explore (*S, Options);
  // Each outcome's first order on the real core too; not after an interrupt.
  std::vector<RealCoreCheck> Checks;
  // Checks stays empty in the other cases, and the output and the exit status below take an empty
  // list to mean that there is nothing to say about the real core.
  if (A.RealCore && !R.Partial) Checks = CheckOnRealCore (*S, R, A.Boots, A.Jobs, Err);

  if (A.Format == "json") {
    sim::Json Summary = SummaryJson (R, S->Name, Warnings);
    if (!Checks.empty ()) Summary.Set ("realcore", RealCoreSummary (Checks));
    Out << Summary.Dump () << "\n";
    for (size_t I = 0; I < R.Outcomes.size (); ++I) {
      sim::Json J = OutcomeJson (R.Outcomes[I]);
      if (I < Checks.size ()) J.Set ("realcore", RealCoreJson (Checks[I]));
      Out << J.Dump () << "\n";
    }
  } else {
    PrintTable (R, S->Name, Checks, Out);
  }
  // The second condition covers an interrupt that came after the exploration was complete, while
  // the real core was being run. In both cases the output has already been written, and the
  // --fail-on kinds are not judged.
  if (R.Partial || (A.RealCore && ExploreInterrupted)) return EXIT_INTERRUPTED;
  // The real core differing on an outcome, or not run at all, is a failure of the check asked for.
  const bool RealCoreFailed = std::any_of (Checks.begin (), Checks.end (), [] (const RealCoreCheck &C) {
    // A refusal is shown in the output but does not fail the run; only these two results do.
    return C.Status == RealCoreCheck::DIFFERS || C.Status == RealCoreCheck::FAILED;
  });
  if (RealCoreFailed) Err << "ptsim: explore: the real core: " << RealCoreSummary (Checks) << "\n";
  // Each kind --fail-on names that some orders came to: how many, and the first of them.
  const auto Wanted = [&] (const char *Kind) {
    return std::find (A.FailOn.begin (), A.FailOn.end (), Kind) != A.FailOn.end ();
  };
  struct FAILED {
    const char         *Kind, *What;
    UINT64              Orders = 0;
    const sim::Outcome *First  = nullptr;
  } Failed[] = { { "fault", "fault" }, { "loop", "do not converge" }, { "unenforced", "do not enforce the choices" } };
  for (const sim::Outcome &O : R.Outcomes) {
    // In the order of Failed, which the loop below relies on. A faulted order is kept out of
    // "loop" even though it may not have converged, so it is reported under its cause; it can
    // still count as unenforced too.
    const bool Is[] = { O.Faulted (), !O.Faulted () && !O.Key.Converged, !O.Key.Enforced };
    for (size_t I = 0; I < 3; ++I)
      if (Is[I] && Wanted (Failed[I].Kind)) {
        Failed[I].Orders += O.Orders;
        // The outcomes need not be listed by when they first occurred, so the lowest FirstIndex
        // picks the earliest order among all outcomes of this kind.
        if (Failed[I].First == nullptr || O.FirstIndex < Failed[I].First->FirstIndex) Failed[I].First = &O;
      }
  }
  bool Fails = false;
  for (const FAILED &F : Failed) {
    if (F.Orders == 0) continue;
    Fails = true;
    Err << "ptsim: explore: " << F.Orders << " of " << R.Explored << " orders " << F.What << " (--fail-on " << F.Kind
        << "); the first: " << Joined (F.First->FirstOrder, " ") << "\n";
  }
  if (Wanted ("expect") && R.ExpectBroken != 0) {
    Fails                         = true;
    const sim::ExpectBreak *First = &R.Breaks.front ();
    Err << "ptsim: explore: " << R.ExpectBroken << " of " << R.Explored
        << " orders break [expect] (--fail-on expect); the first: " << Joined (First->FirstOrder, " ") << "\n";
  }
  // A failure on the real core outranks those of --fail-on. Both have been written to Err by now,
  // so the one that the status does not show can still be read there.
  return RealCoreFailed ? EXIT_MISMATCH : Fails ? EXIT_NOT_CONVERGED : EXIT_OK;
}

}  // namespace ptsim
