// SPDX-License-Identifier: BSD-2-Clause-Patent
// Scenario files (TOML): the loader that turns one into a Scenario, or says exactly what is wrong with
// it. Which keys there are, and what each holds, is the schema's (scenario_keys.cpp).
// This file compiles the TOML parser's implementation for the schema's files.
#define TOML_IMPLEMENTATION
#include "sim/platform/scenario_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sim/platform/schema_kinds.h"

namespace sim {

namespace {

std::string Where (const std::string &File, UINT32 Line, UINT32 Column) {
  std::string Out = File;
  if (Line != 0) Out += ":" + std::to_string (Line);
  if (Line != 0 && Column != 0) Out += ":" + std::to_string (Column);
  return Out;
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
    if (std::find (Top.begin (), Top.end (), Key) == Top.end ()) C.Fail (Join ("", Key), "unknown key; expected one of " + Listed (Top), K);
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
      if (It == All.end ()) C.Fail (Path, "unknown key; expected one of " + Listed (Keys), GK);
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
  toml::table Root;
  try {
    Root = toml::parse (Text, File);
  } catch (const toml::parse_error &E) {
    throw ScenarioError (File, "", "not valid TOML: " + std::string (E.description ()), UINT32 (E.source ().begin.line),
                         UINT32 (E.source ().begin.column));
  }
  Scenario S = DefaultScenario ();
  S.File     = File;
  LoadRoot (Root, S, schema::Ctx (File, &S.Where));
  return S;
}

Scenario LoadScenarioFile (const std::string &Path) {
  std::error_code Error;
  if (std::filesystem::is_directory (Path, Error)) throw ScenarioError (Path, "", "is a directory, not a scenario file");
  std::ifstream In (Path, std::ios::binary);
  if (!In) throw ScenarioError (Path, "", std::string ("cannot be read: ") + std::strerror (errno));
  // Read one byte past the limit: a file that reaches it is refused before all of it is read.
  std::string Text (SCENARIO_FILE_LIMIT + 1, '\0');
  In.read (Text.data (), std::streamsize (Text.size ()));
  Text.resize (size_t (In.gcount ()));
  if (Text.size () > SCENARIO_FILE_LIMIT)
    throw ScenarioError (Path, "", "larger than " + std::to_string (SCENARIO_FILE_LIMIT >> 20) + " MiB; a scenario file is a few kilobytes");
  return ParseScenario (Text, Path);
}

}  // namespace sim
