// SPDX-License-Identifier: BSD-2-Clause-Patent
// The dispatch list's entries: what the platform does at each step of a boot, parsed once from text.
#include "sim/boot/dispatch.h"

#include <algorithm>
#include <stdexcept>

#include "sim/world/format.h"
#include "sim/world/names.h"
#include "vocabulary/control_slots.h"

namespace sim {

namespace {

// These are arrays, not pointers, so sizeof counts the characters plus the terminating NUL;
// "sizeof X - 1" is then the prefix length to cut off. For REINSTALL that is 11 - 1 = 10.
constexpr char CALL[] = "call:TUNING_CONTROL_PPI.", REINSTALL[] = "reinstall:", PCD[] = "pcd:";

bool StartsWith (const std::string &Text, const char *Prefix) { return Text.rfind (Prefix, 0) == 0; }

std::string Joined (const std::vector<std::string> &Names) {
  std::string Out;
  for (const std::string &N : Names) Out += (Out.empty () ? "" : ", ") + N;
  return Out;
}

bool Listed (const std::vector<std::string> &Names, const std::string &Name) {
  return std::find (Names.begin (), Names.end (), Name) != Names.end ();
}

DispatchEntry Entry (DispatchEntry::Kind What, std::string Name = "") {
  DispatchEntry E;
  E.What = What;
  E.Name = std::move (Name);
  return E;
}

}  // namespace

// The list is built once, on the first call, in the order of the table's rows, and the reference
// stays valid until the program ends.
const std::vector<std::string> &ControlSlotNames () {
  static const std::vector<std::string> NAMES = [] {
    std::vector<std::string> Out;
    for (const vocabulary::CONTROL_SLOT_ROW &S : vocabulary::CONTROL_SLOTS) Out.push_back (S.Name);
    return Out;
  }();
  return NAMES;
}

// The string alternative is a phrase, not a sentence: the throwing constructor puts it after
// "expected". Once a prefix matches, a bad remainder is answered with that form's own syntax and
// not with the general list at the end.
std::variant<DispatchEntry, std::string> ParseDispatchEntry (const std::string &Text) {
  using Kind = DispatchEntry::Kind;
  if (Text == "module") return Entry (Kind::Module);
  if (Listed (PlatformPpiNames (), Text)) return Entry (Kind::Install, Text);
  if (StartsWith (Text, CALL)) {
    const std::string Slot = Text.substr (sizeof CALL - 1);
    if (Listed (ControlSlotNames (), Slot)) return Entry (Kind::Call, Slot);
    return "a slot of TUNING_CONTROL_PPI (" + Joined (ControlSlotNames ()) + ")";
  }
  if (StartsWith (Text, REINSTALL)) {
    const std::string Ppi = Text.substr (sizeof REINSTALL - 1);
    if (Listed (PlatformPpiNames (), Ppi)) return Entry (Kind::Reinstall, Ppi);
    return "reinstall:<a PPI the platform installs> (" + Joined (PlatformPpiNames ()) + ")";
  }
  if (StartsWith (Text, PCD)) {
    // pcd:<token>=<true|false>, the token in decimal or hex.
    const size_t Eq = Text.find ('=');
    if (Eq != std::string::npos) {
      // The prefix holds no '=', so Eq cannot lie inside it and the length cannot wrap. In
      // "pcd:0x10=true" Eq is 8 and the prefix takes 4, which leaves the four characters "0x10".
      const std::optional<UINT64> Token = ParseNumber (Text.substr (sizeof PCD - 1, Eq - (sizeof PCD - 1)));
      const std::string           Value = Text.substr (Eq + 1);
      // The upper bound keeps the narrowing to UINT32 below from dropping bits.
      if (Token && *Token <= 0xFFFFFFFFu && (Value == "true" || Value == "false")) {
        DispatchEntry E = Entry (Kind::Pcd);
        E.Token         = UINT32 (*Token);
        E.Value         = Value == "true";
        return E;
      }
    }
    // The explicit std::string matters: a bare literal converts equally well to either alternative
    // of the variant, since DispatchEntry also takes a const char *, and would not compile.
    return std::string ("pcd:<token>=<true|false>");
  }
  return "a PPI the platform installs (" + Joined (PlatformPpiNames ()) +
         "), \"module\", \"call:TUNING_CONTROL_PPI.<slot>\", \"reinstall:<PPI>\" or \"pcd:<token>=<true|false>\"";
}

// This does not recurse, because the parser builds its result from the default constructor and
// then sets the fields.
DispatchEntry::DispatchEntry (const std::string &Text) {
  auto Parsed = ParseDispatchEntry (Text);
  if (const std::string *Problem = std::get_if<std::string> (&Parsed))
    throw std::invalid_argument ("dispatch entry \"" + Text + "\": expected " + *Problem);
  *this = std::get<DispatchEntry> (std::move (Parsed));
}

// The text parses back to an equal entry, though not always to the same spelling: a token written
// in decimal comes back in hex.
std::string DispatchEntry::Text () const {
  switch (What) {
    case Kind::Module: return "module";
    case Kind::Install: return Name;
    case Kind::Call: return CALL + Name;
    case Kind::Reinstall: return REINSTALL + Name;
    case Kind::Pcd: return PCD + HexText (Token) + "=" + (Value ? "true" : "false");
  }
  return "";
}

std::vector<std::string> DispatchTexts (const std::vector<DispatchEntry> &List) {
  std::vector<std::string> Out;
  for (const DispatchEntry &E : List) Out.push_back (E.Text ());
  return Out;
}

}  // namespace sim
