// SPDX-License-Identifier: BSD-2-Clause-Patent
// Scenario files (TOML): the loader that turns one into a Scenario, or says exactly what is wrong with
// it. Which keys there are, and what each holds, is the schema's (scenario_keys.cpp).
// This file compiles the TOML parser's implementation for the schema's files.
#define TOML_IMPLEMENTATION
#include "sim/platform/scenario_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

#include "sim/platform/schema_kinds.h"

namespace sim {

namespace {

std::string Where (const std::string &File, UINT32 Line, UINT32 Column) {
  std::string Out = File;
  if (Line != 0) Out += ":" + std::to_string (Line);
  if (Line != 0 && Column != 0) Out += ":" + std::to_string (Column);
  return Out;
}

/// The first byte the TOML parser must not be handed: a non-ASCII byte outside a string and a comment
/// (TOML allows none there, and the parser's handling of one in a bare key is undefined), with its line
/// and column; nothing when the text has none. Strings and comments are followed as TOML writes them.
std::optional<std::pair<UINT32, UINT32>> NonAsciiOutsideStrings (std::string_view Text) {
  UINT32 Line = 1, Column = 1;
  enum { CODE, COMMENT, BASIC, LITERAL, MULTI_BASIC, MULTI_LITERAL } In = CODE;
  for (size_t I = 0; I < Text.size (); ++I) {
    const char C = Text[I];
    const auto Next = [&] (std::string_view S) { return Text.substr (I, S.size ()) == S; };
    switch (In) {
      case CODE:
        if (static_cast<unsigned char> (C) >= 0x80) return std::make_pair (Line, Column);
        if (C == '#') In = COMMENT;
        else if (Next ("\"\"\"")) In = MULTI_BASIC, I += 2, Column += 2;
        else if (Next ("'''")) In = MULTI_LITERAL, I += 2, Column += 2;
        else if (C == '"') In = BASIC;
        else if (C == '\'') In = LITERAL;
        break;
      case COMMENT:
        if (C == '\n') In = CODE;
        break;
      case BASIC:
      case MULTI_BASIC:
        // An escape takes the next character with it: \" does not close the string.
        if (C == '\\' && I + 1 < Text.size () && Text[I + 1] != '\n') ++I, ++Column;
        else if (In == BASIC && (C == '"' || C == '\n')) In = CODE;
        else if (In == MULTI_BASIC && Next ("\"\"\"")) In = CODE, I += 2, Column += 2;
        break;
      case LITERAL:
        if (C == '\'' || C == '\n') In = CODE;
        break;
      case MULTI_LITERAL:
        if (Next ("'''")) In = CODE, I += 2, Column += 2;
        break;
    }
    if (C == '\n') ++Line, Column = 1;
    else if ((static_cast<unsigned char> (C) & 0xC0) != 0x80) ++Column;   // a character, not a UTF-8 continuation
  }
  return std::nullopt;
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
      const auto        It   = std::find_if (All.begin (), All.end (), [&] (const auto &F) { return F->Name == Name; });
      if (It == All.end ()) C.Fail (Path, UnknownKey (GK.str (), Keys), GK);
      (*It)->Load (GV, S, C, Path);
      C.Found (Path, GV);
    }
  }
}

}  // namespace

ScenarioError::ScenarioError (std::string F, std::string K, std::string E, UINT32 L, UINT32 Col)
    : std::runtime_error (Where (F, L, Col) + ": error: " + (K.empty () ? "" : K + ": ") + E),
      File (std::move (F)), Key (std::move (K)), Expected (std::move (E)), Line (L), Column (Col) {}

Scenario ParseScenario (std::string_view Text, const std::string &File) {
  if (const auto At = NonAsciiOutsideStrings (Text))
    throw ScenarioError (File, "", "not valid TOML: a non-ASCII character outside a string or a comment (a key that holds one is written in quotes)",
                         At->first, At->second);
  toml::table Root;
  try {
    Root = toml::parse (Text, File);
  } catch (const toml::parse_error &E) {
    throw ScenarioError (File, "", "not valid TOML: " + std::string (E.description ()), UINT32 (E.source ().begin.line),
                         UINT32 (E.source ().begin.column));
  }
  // An empty file is more often a mistake (a truncated copy, the wrong file) than a wish for the defaults.
  if (Root.empty ())
    throw ScenarioError (File, "", "holds no keys; a scenario of the defaults says so with a key of its own, e.g. name = \"defaults\"");
  Scenario S = DefaultScenario ();
  S.File     = File;
  LoadRoot (Root, S, schema::Ctx (File, &S.Where));
  return S;
}

std::string ScenarioJson (const Scenario &S) {
  std::ostringstream Out;
  Out << toml::json_formatter { toml::parse (ScenarioToml (S)) };
  return Out.str ();
}

Scenario LoadScenarioFile (const std::string &Path) {
  const bool  Stdin = Path == "-";
  const std::string Name = Stdin ? "<stdin>" : Path;
  // Opened without waiting: a FIFO with no writer would block the open itself.
  const int Fd = Stdin ? STDIN_FILENO : open (Path.c_str (), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) throw ScenarioError (Name, "", std::string ("cannot be read: ") + std::strerror (errno));
  struct Closer {
    int  Fd;
    bool Own;
    ~Closer () { if (Own) close (Fd); }
  } const Close { Fd, !Stdin };
  struct stat Info;
  if (fstat (Fd, &Info) != 0) throw ScenarioError (Name, "", std::string ("cannot be read: ") + std::strerror (errno));
  if (S_ISDIR (Info.st_mode)) throw ScenarioError (Name, "", "is a directory, not a scenario file");
  // A FIFO, a device or a socket may never end; the standard input is read whatever it is.
  if (!Stdin && !S_ISREG (Info.st_mode))
    throw ScenarioError (Name, "", "is not a regular file (a FIFO, a device or a socket); to read a stream, give - and send it to the standard input");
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
    throw ScenarioError (Name, "", "larger than " + std::to_string (SCENARIO_FILE_LIMIT >> 20) + " MiB; a scenario file is a few kilobytes");
  return ParseScenario (Text, Name);
}

}  // namespace sim
