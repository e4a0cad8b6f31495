// SPDX-License-Identifier: BSD-2-Clause-Patent
// Scenario files (TOML): the loader that turns one into a Scenario, or says exactly what is wrong with
// it. Which keys there are, and what each holds, is the schema's (scenario_keys.cpp).
// This file compiles the TOML parser's implementation for the schema's files.
#define TOML_IMPLEMENTATION
#include "sim/scenario/scenario_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "sim/scenario/schema_kinds.h"

namespace sim {

namespace {

std::string Where (const std::string &File, UINT32 Line, UINT32 Column) {
  std::string Out = File;
  if (Line != 0) Out += ":" + std::to_string (Line);
  if (Line != 0 && Column != 0) Out += ":" + std::to_string (Column);
  return Out;
}

/// The length of the UTF-8 character at Text[I] and its code point, or 0 when the bytes there are not
/// valid UTF-8 (an overlong form, a surrogate, beyond U+10FFFF, cut short).
size_t Utf8At (std::string_view Text, size_t I, UINT32 &CodePoint) {
  const UINT8  Lead   = UINT8 (Text[I]);
  const size_t Length = Lead < 0x80                    ? 1
                        : Lead >= 0xC2 && Lead <= 0xDF ? 2
                        : Lead >= 0xE0 && Lead <= 0xEF ? 3
                        : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                       : 0;
  if (Length == 0 || I + Length > Text.size ()) return 0;
  CodePoint = Length == 1 ? Lead : Lead & (0xFF >> (Length + 1));
  for (size_t K = 1; K < Length; ++K) {
    const UINT8 Next = UINT8 (Text[I + K]);
    if ((Next & 0xC0) != 0x80) return 0;
    CodePoint = (CodePoint << 6) | (Next & 0x3F);
  }
  const UINT32 Least[] = { 0, 0, 0x80, 0x800, 0x10000 };
  if (CodePoint < Least[Length] || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
  return Length;
}

/// The text as the TOML parser is handed it: ASCII alone, for the parser meets some non-ASCII code
/// points with undefined behaviour (while it scans a value, it looks past the value's end). Strings and
/// comments are followed as TOML writes them: a basic string's non-ASCII characters become \u escapes,
/// a literal string becomes the basic string of the same value, a comment's characters become '?'.
/// Lines stay where they are; Columns gives back the column of the file's text that each column of
/// the parser's text came from. Throws ScenarioError for non-ASCII text outside strings and comments
/// (TOML allows none there) and for text that is not UTF-8.
struct ASCII_TEXT {
  std::string                      Text;
  std::vector<std::vector<UINT32>> Columns;  // per line, the file's column of each of the text's columns

  /// A position in Text as the file's position.
  SourcePosition InFile (UINT32 Line, UINT32 Column) const {
    if (Line == 0 || Line > Columns.size () || Column == 0) return { Line, Column };
    const std::vector<UINT32> &Of = Columns[Line - 1];
    if (Column <= Of.size ()) return { Line, Of[Column - 1] };
    return { Line, (Of.empty () ? 0 : Of.back ()) + Column - UINT32 (Of.size ()) };  // past the line's end
  }
};

ASCII_TEXT AsciiForParser (std::string_view Text, const std::string &File) {
  ASCII_TEXT   Ascii { "", { {} } };
  std::string &Out = Ascii.Text;
  Out.reserve (Text.size ());
  UINT32 Line = 1, Column = 1;
  enum { CODE, COMMENT, BASIC, LITERAL, MULTI_BASIC, MULTI_LITERAL } In = CODE;
  size_t I = Text.substr (0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a byte-order mark says nothing
  // How many of C there are from I on, at most Most.
  const auto Run = [&] (char C, size_t Most) {
    size_t N = 0;
    while (N < Most && I + N < Text.size () && Text[I + N] == C) ++N;
    return N;
  };
  while (I < Text.size ()) {
    const char   C         = Text[I];
    UINT32       CodePoint = 0;
    const size_t Length    = Utf8At (Text, I, CodePoint);
    if (Length == 0) throw ScenarioError (File, "", "not valid TOML: the text is not UTF-8", Line, Column);
    if (Length > 1) {
      if (In == CODE)
        throw ScenarioError (
            File, "",
            "not valid TOML: a non-ASCII character outside a string or a comment (a key that holds one is written in quotes)",
            Line, Column);
      char Escape[16];
      std::snprintf (Escape, sizeof Escape, CodePoint <= 0xFFFF ? "\\u%04X" : "\\U%08X", CodePoint);
      Out += In == COMMENT ? "?" : Escape;
      Ascii.Columns.back ().resize (Ascii.Columns.back ().size () + (In == COMMENT ? 1 : std::strlen (Escape)), Column);
      I += Length;
      ++Column;
      continue;
    }
    const size_t Before = Out.size ();
    size_t       Taken  = 1;  // bytes of the text this step, all ASCII
    switch (In) {
      case CODE:
        if (C == '#') In = COMMENT, Out += C;
        else if (Run ('"', 3) == 3) In = MULTI_BASIC, Out += "\"\"\"", Taken = 3;
        else if (Run ('\'', 3) == 3) In = MULTI_LITERAL, Out += "\"\"\"", Taken = 3;
        else if (C == '"') In = BASIC, Out += C;
        else if (C == '\'') In = LITERAL, Out += '"';
        else Out += C;
        break;
      case COMMENT:
        if (C == '\n') In = CODE;
        Out += C;
        break;
      case BASIC:
      case MULTI_BASIC:
        // An escape takes the next character with it: \" does not close the string. TOML has no escape
        // of a non-ASCII character.
        if (C == '\\' && I + 1 < Text.size () && UINT8 (Text[I + 1]) >= 0x80)
          throw ScenarioError (
              File, "",
              "not valid TOML: a backslash before a non-ASCII character, which no escape sequence starts with", Line,
              Column);
        if (C == '\\' && I + 1 < Text.size () && Text[I + 1] != '\n') Out += Text.substr (I, 2), Taken = 2;
        else if (In == BASIC && (C == '"' || C == '\n')) In = CODE, Out += C;
        else if (In == MULTI_BASIC && Run ('"', 3) == 3) Taken = Run ('"', 5), In = CODE, Out += Text.substr (I, Taken);
        else Out += C;
        break;
      case LITERAL:
      case MULTI_LITERAL:
        // The same value as a basic string: its backslashes and quotes escaped; one or two quotes before
        // the closing three are the string's own.
        if (In == LITERAL && (C == '\'' || C == '\n')) In = CODE, Out += C == '\n' ? "\n" : "\"";
        else if (In == MULTI_LITERAL && Run ('\'', 3) == 3) {
          Taken = Run ('\'', 5);
          In    = CODE;
          Out += std::string (Taken - 3, '\'') + "\"\"\"";
        } else if (C == '\\' || C == '"') Out += std::string ("\\") + C;
        else Out += C;
        break;
    }
    // The columns of what this step wrote: one for one where it copied, else all the step's first.
    const bool Copied = Out.size () - Before == Taken;
    for (size_t K = Before; K < Out.size (); ++K) {
      if (Out[K] == '\n') Ascii.Columns.emplace_back ();
      else Ascii.Columns.back ().push_back (Column + (Copied ? UINT32 (K - Before) : 0));
    }
    for (size_t K = 0; K < Taken; ++K)
      if (Text[I + K] == '\n') ++Line, Column = 1;
      else ++Column;
    I += Taken;
  }
  return Ascii;
}

/// The top level of the file: its keys ("name"), and the groups of the schema's dotted keys ([cpu]).
void LoadRoot (const toml::table &Root, Scenario &S, const schema::Ctx &C) {
  using namespace schema;
  const Fields<Scenario>  &All = ScenarioFields ();
  std::vector<std::string> Top;
  for (const auto &F : All) {
    const std::string Head = F->Name.substr (0, F->Name.find ('.'));
    if (std::find (Top.begin (), Top.end (), Head) == Top.end ()) Top.push_back (Head);
  }
  for (const auto &[K, V] : Root) {
    const std::string Key (K.str ());
    if (std::find (Top.begin (), Top.end (), Key) == Top.end ()) C.Fail (Join ("", Key), UnknownKey (Key, Top), K);
    const auto Own = std::find_if (All.begin (), All.end (), [&] (const auto &F) { return F->Name == Key; });
    if (Own != All.end ()) {
      (*Own)->Load (V, S, C, Key);
      C.Found (Key, V);
      continue;
    }
    const toml::table *Group = V.as_table ();
    if (Group == nullptr) C.Fail (Key, "expected a table, " + Got (V), &V);
    std::vector<std::string> Keys;
    for (const auto &F : All)
      if (F->Name.rfind (Key + ".", 0) == 0) Keys.push_back (F->Name.substr (Key.size () + 1));
    for (const auto &[GK, GV] : *Group) {
      const std::string Path = Join (Key, GK.str ()), Name = Key + "." + std::string (GK.str ());
      const auto        It = std::find_if (All.begin (), All.end (), [&] (const auto &F) { return F->Name == Name; });
      if (It == All.end ()) C.Fail (Path, UnknownKey (GK.str (), Keys), GK);
      (*It)->Load (GV, S, C, Path);
      C.Found (Path, GV);
    }
  }
}

}  // namespace

ScenarioError::ScenarioError (std::string F, std::string K, std::string E, UINT32 L, UINT32 Col)
    : std::runtime_error (Where (F, L, Col) + ": error: " + (K.empty () ? "" : K + ": ") + E), File (std::move (F)),
      Key (std::move (K)), Expected (std::move (E)), Line (L), Column (Col) {}

Scenario ParseScenario (std::string_view Text, const std::string &File) {
  const ASCII_TEXT Ascii = AsciiForParser (Text, File);
  toml::table      Root;
  try {
    Root = toml::parse (Ascii.Text, File);
  } catch (const toml::parse_error &E) {
    const SourcePosition At = Ascii.InFile (UINT32 (E.source ().begin.line), UINT32 (E.source ().begin.column));
    throw ScenarioError (File, "", "not valid TOML: " + std::string (E.description ()), At.Line, At.Column);
  }
  // An empty file is more often a mistake (a truncated copy, the wrong file) than a wish for the defaults.
  if (Root.empty ())
    throw ScenarioError (
        File, "", "holds no keys; a scenario of the defaults says so with a key of its own, e.g. name = \"defaults\"");
  Scenario S = DefaultScenario ();
  S.File     = File;
  try {
    LoadRoot (Root, S, schema::Ctx (File, &S.Where));
  } catch (const ScenarioError &E) {
    const SourcePosition At = Ascii.InFile (E.Line, E.Column);
    throw ScenarioError (E.File, E.Key, E.Expected, At.Line, At.Column);
  }
  for (auto &[Key, At] : S.Where) At = Ascii.InFile (At.Line, At.Column);
  return S;
}

std::string ScenarioJson (const Scenario &S) {
  std::ostringstream Out;
  Out << toml::json_formatter { toml::parse (ScenarioToml (S)) };
  return Out.str ();
}

Scenario LoadScenarioFile (const std::string &Path) {
  const bool        Stdin = Path == "-";
  const std::string Name  = Stdin ? "<stdin>" : Path;
  // Opened without waiting: a FIFO with no writer would block the open itself.
  const int Fd = Stdin ? STDIN_FILENO : open (Path.c_str (), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) throw ScenarioError (Name, "", std::string ("cannot be read: ") + std::strerror (errno));
  struct Closer {
    int  Fd;
    bool Own;
    ~Closer () {
      if (Own) close (Fd);
    }
  } const Close { Fd, !Stdin };
  struct stat Info;
  if (fstat (Fd, &Info) != 0) throw ScenarioError (Name, "", std::string ("cannot be read: ") + std::strerror (errno));
  if (S_ISDIR (Info.st_mode)) throw ScenarioError (Name, "", "is a directory, not a scenario file");
  // A FIFO, a device or a socket may never end; the standard input is read whatever it is.
  if (!Stdin && !S_ISREG (Info.st_mode))
    throw ScenarioError (
        Name, "",
        "is not a regular file (a FIFO, a device or a socket); to read a stream, give - and send it to the standard input");
  if (!Stdin) fcntl (Fd, F_SETFL, fcntl (Fd, F_GETFL) & ~O_NONBLOCK);
  // Read one byte past the limit: a file that reaches it is refused before all of it is read.
  std::string Text (SCENARIO_FILE_LIMIT + 1, '\0');
  size_t      Have = 0;
  while (Have < Text.size ()) {
    const ssize_t N = read (Fd, Text.data () + Have, Text.size () - Have);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) throw ScenarioError (Name, "", std::string ("cannot be read: ") + std::strerror (errno));
    if (N == 0) break;
    Have += size_t (N);
  }
  Text.resize (Have);
  if (Text.size () > SCENARIO_FILE_LIMIT)
    throw ScenarioError (Name, "",
                         "larger than " + std::to_string (SCENARIO_FILE_LIMIT >> 20) +
                             " MiB; a scenario file is a few kilobytes");
  return ParseScenario (Text, Name);
}

}  // namespace sim
