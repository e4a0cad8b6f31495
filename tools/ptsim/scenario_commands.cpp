// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ptsim commands about scenario files themselves: show one with every default filled in, list the
// keys there are, and write a commented example to start from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>

#include "sim/scenario/scenario_file.h"
#include "sim/scenario/schema.h"
#include "sim/scenario/schema_kinds.h"
#include "sim/report/json.h"
#include "sim/world/format.h"
#include "tools/ptsim/commands.h"

namespace ptsim {

namespace {

/// A platform an example scenario starts from: the registers that make its SKU, and the core counts
/// the tuning service offers for it in block 0.
struct PLATFORM {
  const char *Name, *What;
  UINT32      Signature;
  UINT16      DeviceId;
  UINT32      PackagePower;  // in power units of 1/8 W
  UINT8       Performance, Efficient;
};
// PackagePower is the watts of What times 8: 125 W gives 1000 and 35 W gives 280. That fits only
// the power unit of 3 that Example writes, so the two change together.
constexpr PLATFORM PLATFORMS[] = {
  { "desktop", "an 8+8 desktop, 125 W", 0x90672, 0x4660, 1000, 8, 8 },
  { "desktop-large", "an 8+16 desktop, 125 W", 0xB0671, 0xA700, 1000, 8, 16 },
  { "mobile", "a 6+8 mobile platform, 35 W", 0xB06F2, 0x4640, 280, 6, 8 },
  { "small", "a 4-core platform without efficient cores, 35 W", 0x90672, 0x4630, 280, 4, 0 },
};

std::string PlatformNames () {
  std::string Out;
  // The separator goes before every name but the first, which gives "desktop, desktop-large,
  // mobile, small".
  for (const PLATFORM &P : PLATFORMS) Out += (Out.empty () ? "" : ", ") + std::string (P.Name);
  return Out;
}

/// Each key's meaning, as the reference gives it.
std::map<std::string, std::string> Docs () {
  // Keyed by path so that Example can look up one key at a time.
  std::map<std::string, std::string> Out;
  for (const sim::KeyDoc &K : sim::ScenarioKeyDocs ()) Out[K.Path] = K.Doc;
  return Out;
}

std::string Hex (UINT64 V) { return sim::HexText (V); }

/// Text as comment lines of at most 100 characters.
std::string Comment (const std::string &Text) {
  std::string Out, Line = "#";
  size_t      At = 0;
  while (At < Text.size ()) {
    size_t End = Text.find (' ', At);
    if (End == std::string::npos) End = Text.size ();
    const std::string Word = Text.substr (At, End - At);
    // The 1 is the space before the word: a line of 95 characters still takes a word of 4, while
    // one of 5 starts a new line. A word too long for any line stands alone, and the test against
    // "#" keeps an empty comment line from going out before it.
    if (Line.size () + 1 + Word.size () > 100 && Line != "#") Out += Line + "\n", Line = "#";
    Line += " " + Word;
    // Steps over the space. After the last word End is the text's size, so At passes it and the
    // loop ends.
    At = End + 1;
  }
  // The last line is still in Line here; an empty text comes out as a lone "#".
  return Out + Line + "\n";
}

/// The example for a platform: the keys a user changes first, each under its meaning.
std::string Example (const PLATFORM &P) {
  const auto Doc = Docs ();
  // What a table is about, said once under its header.
  const std::map<std::string, std::string> About = {
    { "cpu", "The processor and the host bridge make the SKU and its core counts (`ptsim sku` shows them)." },
    { "variables.Setup",
      "The user's choices: performance cores at 0xD1A (0: every one), efficient cores at 0xD1B (0: none, "
      "0xFF: every one), multithreading at 0xD36 (0: on, 1: off)." },
    { "service",
      "Block 0 of the tuning service offers the SKU's core counts: performance at 0x9D5, efficient at 0x9D6." },
    { "expect", "What `ptsim check` compares the run with." },
  };
  std::string Out =
      "# A scenario for ptsim: " + std::string (P.What) +
      ".\n"
      "# Every key left out keeps its default: `ptsim show FILE` prints them all, `ptsim keys` says what\n"
      "# each one means. Boot it with `ptsim run FILE`; `ptsim check FILE` compares it with [expect].\n";
  std::string Table;
  auto        Key = [&] (const std::string &Path, const std::string &Value) {
    const size_t      Dot   = Path.rfind ('.');
    const std::string Group = Dot == std::string::npos ? "" : Path.substr (0, Dot);
    if (Group != Table) {
      Out += "\n[" + Group + "]\n";
      if (const auto It = About.find (Group); It != About.end ()) Out += Comment (It->second);
      Table = Group;
    }
    if (const auto It = Doc.find (Path); It != Doc.end ()) Out += Comment (It->second);
    Out += Path.substr (Dot == std::string::npos ? 0 : Dot + 1) + " = " + Value + "\n";
  };
  Key ("name", "\"" + std::string (P.What) + "\"");
  Key ("cpu.signature", Hex (P.Signature));
  Key ("cpu.power_unit", "3");
  Key ("cpu.package_power", std::to_string (P.PackagePower));
  Key ("host_bridge.device_id", Hex (P.DeviceId));
  Key ("pmc.straps", "[0x0, 0x0, 0x0]");
  Key ("variables.Setup.bytes", "{ 0xD1A = 0, 0xD1B = 0xFF, 0xD36 = 0 }");
  // The default platform's dispatch list, four entries to a line.
  std::string Dispatch;
  const auto &Entries = sim::DefaultScenario ().Boot.Dispatch;
  for (size_t I = 0; I < Entries.size (); ++I)
    Dispatch += (I == 0 ? "" : I % 4 == 0 ? ",\n            " : ", ") + sim::schema::Quoted (Entries[I].Text ());
  Key ("boot.dispatch", "[" + Dispatch + "]");
  Key ("service.block0",
       "{ bytes = { 0x9D5 = " + std::to_string (P.Performance) + ", 0x9D6 = " + std::to_string (P.Efficient) + " } }");
  Key ("service.status_word", "0x0");
  Key ("expect.converged", "true");
  Key ("expect.enforced", "true");
  return Out;
}

/// Writes Text as the new file Path, whole or not at all: into a temporary file beside it, then linked
/// to its name, which fails rather than replace a file that appeared meanwhile. What went wrong, or
/// nothing; "the file exists ..." when Path is there already.
std::string WriteNewFile (const std::string &Path, const std::string &Text) {
  const auto Why = [] (const char *What) { return std::string (What) + ": " + std::strerror (errno); };
  if (access (Path.c_str (), F_OK) == 0) return "the file exists; init writes only a new file";
  const size_t Slash = Path.rfind ('/');
  std::string  Temp  = (Slash == std::string::npos ? "" : Path.substr (0, Slash + 1)) + ".ptsim-init-XXXXXX";
  const int    Fd    = mkstemp (Temp.data ());
  if (Fd < 0) return Why ("cannot be written");
  // mkstemp makes the file private; the scenario gets the modes of any new file.
  const mode_t Mask = umask (0);
  umask (Mask);
  bool Ok = fchmod (Fd, 0666 & ~Mask) == 0;
  for (size_t At = 0; Ok && At < Text.size ();) {
    const ssize_t N = write (Fd, Text.data () + At, Text.size () - At);
    if (N < 0 && errno == EINTR) continue;
    Ok = N > 0;
    At += Ok ? size_t (N) : 0;
  }
  std::string Problem = Ok ? "" : Why ("cannot be written");  // errno still the failed call's
  if (Ok && fsync (Fd) != 0) Problem = Why ("cannot be written");
  if (close (Fd) != 0 && Problem.empty ()) Problem = Why ("cannot be written");
  if (Problem.empty () && link (Temp.c_str (), Path.c_str ()) != 0)
    Problem = errno == EEXIST ? "the file exists; init writes only a new file" : Why ("cannot be written");
  unlink (Temp.c_str ());
  return Problem;
}

}  // namespace

int Show (const ShowArgs &A, std::ostream &Out, std::ostream &Err) {
  try {
    const sim::Scenario S = sim::LoadScenarioFile (A.File);
    if (A.Format == "json") {
      Out << sim::ScenarioJson (S) << "\n";
      return EXIT_OK;
    }
    Out << "# The scenario of " << S.File << " as ptsim boots it: every key, the defaults filled in.\n"
        << sim::ScenarioToml (S);
    return EXIT_OK;
  } catch (const sim::ScenarioError &E) {
    Err << E.what () << "\n";
    return EXIT_BAD_INPUT;
  }
}

int Keys (const KeysArgs &A, std::ostream &Out, std::ostream &) {
  const std::vector<sim::KeyDoc> All = sim::ScenarioKeyDocs ();
  if (A.Format == "json") {
    sim::Json List = sim::Json::Array {};
    for (const sim::KeyDoc &K : All) {
      sim::Json Key = sim::Json (sim::Json::Object {}).Set ("key", K.Path).Set ("value", K.Type);
      Key.Set ("default", K.Default.empty () ? sim::Json () : sim::Json (K.Default));
      List.Push (Key.Set ("meaning", K.Doc));
    }
    Out << List.Dump (2) << "\n";
    return EXIT_OK;
  }
  if (A.Format == "markdown") {
    Out << "| key | value | default | meaning |\n|---|---|---|---|\n";
    auto Cell = [] (std::string S) {
      for (size_t At = 0; (At = S.find ('|', At)) != std::string::npos; At += 2) S.replace (At, 1, "\\|");
      return S;
    };
    for (const sim::KeyDoc &K : All)
      Out << "| `" << K.Path << "` | " << Cell (K.Type) << " | "
          << (K.Default.empty () ? "" : "`" + Cell (K.Default) + "`") << " | " << Cell (K.Doc) << " |\n";
    return EXIT_OK;
  }
  for (const sim::KeyDoc &K : All) {
    Out << K.Path << "\n    " << K.Doc << "\n    value: " << K.Type << "\n";
    if (!K.Default.empty ()) Out << "    default: " << K.Default << "\n";
  }
  return EXIT_OK;
}

int Init (const InitArgs &A, std::ostream &Out, std::ostream &Err) {
  const PLATFORM *P = nullptr;
  for (const PLATFORM &X : PLATFORMS)
    if (A.Platform == X.Name) P = &X;
  if (P == nullptr) {
    Err << "ptsim: error: init: --platform: expected one of " << PlatformNames () << ", got \"" << A.Platform << "\"\n";
    return EXIT_BAD_INPUT;
  }
  const std::string Text = Example (*P);
  if (A.File.empty () || A.File == "-") {
    Out << Text;
    return EXIT_OK;
  }
  const std::string Written = WriteNewFile (A.File, Text);
  if (!Written.empty ()) {
    Err << A.File << ": error: " << Written << "\n";
    return Written.rfind ("the file exists", 0) == 0 ? EXIT_BAD_INPUT : EXIT_MISMATCH;
  }
  Out << "wrote " << A.File << " (" << P->What << ")\n";
  return EXIT_OK;
}

std::vector<std::string> InitPlatforms () {
  std::vector<std::string> Out;
  // The same names in the same order as in Init's error message.
  for (const PLATFORM &P : PLATFORMS) Out.push_back (P.Name);
  return Out;
}

}  // namespace ptsim
