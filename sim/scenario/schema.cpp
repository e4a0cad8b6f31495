// SPDX-License-Identifier: BSD-2-Clause-Patent
// The scenario schema's kinds of value, and what follows from the fields: the TOML writer, the format
// reference and the fuzzers' records.
#include "sim/scenario/schema_kinds.h"

namespace sim {

UINT64 ByteReader::Le (size_t Bytes) {
  UINT64 V = 0;
  for (size_t I = 0; I < Bytes; ++I) V |= UINT64 (U8 ()) << (8 * I);
  return V;
}

ByteWriter &ByteWriter::Le (UINT64 V, size_t Bytes) {
  for (size_t I = 0; I < Bytes; ++I) U8 (V >> (8 * I));
  return *this;
}

namespace schema {

namespace {
// Longer keys and strings are cut short in messages: a file may hold anything.
constexpr size_t SHOWN = 60;
std::string      Short (const std::string &S) { return S.size () <= SHOWN ? S : S.substr (0, SHOWN) + "..."; }

// Statuses the fuzzers draw beyond the named ones: warnings and odd errors.
constexpr EFI_STATUS ODD_STATUSES[] = { 1, 2, 3, 5, 6, 0x80000000u, 0xFFFFFFFFu };
constexpr UINT8      RAW            = 0xFF;  // a status, or a number key, that follows in full
}  // namespace

std::string PathKey (std::string_view Key) {
  const bool Bare =
      !Key.empty () && Key.find_first_not_of ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                           std::string_view::npos;
  return Bare ? std::string (Key) : Quoted (std::string (Key));
}

std::string Quoted (const std::string &S) {
  std::string Out = "\"";
  for (const char C : S) {
    if (C == '"' || C == '\\') Out += '\\';
    // Control characters, DEL among them, are written escaped: TOML takes none of them bare.
    if (static_cast<unsigned char> (C) < 0x20 || C == 0x7F) {
      Out += "\\u" + HexText (UINT8 (C), 4).substr (2);
      continue;
    }
    Out += C;
  }
  return Out + "\"";
}

std::string Got (const toml::node &N) {
  if (const auto *S = N.as_string ()) return "got the string " + Quoted (Short (S->get ()));
  if (const auto *I = N.as_integer ()) return "got " + std::to_string (I->get ());
  if (const auto *B = N.as_boolean ()) return std::string ("got ") + (B->get () ? "true" : "false");
  if (N.is_floating_point ()) return "got a floating-point number";
  if (N.is_table ()) return "got a table";
  if (N.is_array ()) return "got an array";
  return "got a date or time";
}

std::string Listed (const std::vector<std::string> &Names) {
  std::string Out;
  for (const std::string &N : Names) Out += (Out.empty () ? "" : ", ") + N;
  return Out;
}

std::string UnknownKey (std::string_view Key, const std::vector<std::string> &Known, const std::string &Expected) {
  const std::string Near = Closest (std::string (Key), Known);
  return "unknown key; " + (Near.empty () ? "" : "did you mean " + Quoted (Near) + "? ") +
         (Expected.empty () ? "expected one of " + Listed (Known) : Expected);
}

void Ctx::Fail (const std::string &Path, const std::string &What, const toml::node *At) const {
  const auto &Begin = At ? At->source ().begin : toml::source_position {};
  throw ScenarioError (File, Short (Path), What, UINT32 (Begin.line), UINT32 (Begin.column));
}

void Ctx::Fail (const std::string &Path, const std::string &What, const toml::key &At) const {
  const auto &Begin = At.source ().begin;
  throw ScenarioError (File, Short (Path), What, UINT32 (Begin.line), UINT32 (Begin.column));
}

void Ctx::Found (const std::string &Path, const toml::node &N) const {
  if (Where != nullptr) (*Where)[Path] = { UINT32 (N.source ().begin.line), UINT32 (N.source ().begin.column) };
}

// ---- Scalars --------------------------------------------------------------------------------------

void Bool::Load (const toml::node &N, bool &Into, const Ctx &C, const std::string &Path) const {
  const auto *B = N.as_boolean ();
  if (B == nullptr) C.Fail (Path, "expected true or false, " + Got (N), &N);
  Into = B->get ();
}

void Text::Load (const toml::node &N, std::string &Into, const Ctx &C, const std::string &Path) const {
  const auto *S = N.as_string ();
  if (S == nullptr) C.Fail (Path, "expected a string, " + Got (N), &N);
  Into = S->get ();
}

void Status::Load (const toml::node &N, EFI_STATUS &Into, const Ctx &C, const std::string &Path) const {
  if (const auto *I = N.as_integer (); I != nullptr && I->get () >= 0 && I->get () <= 0xFFFFFFFFll) {
    Into = EFI_STATUS (I->get ());
    return;
  }
  if (const auto *S = N.as_string ())
    if (const std::optional<EFI_STATUS> St = StatusFromName (S->get ())) {
      Into = *St;
      return;
    }
  std::vector<std::string> Names;
  for (EFI_STATUS S : NamedStatuses ()) Names.push_back (StatusName (S));
  C.Fail (Path, "expected a status name (" + Listed (Names) + ") or a 32-bit value, " + Got (N), &N);
}

std::string Status::Toml (const EFI_STATUS &V) const {
  const char *Name = StatusName (V);
  return Name ? Quoted (Name) : HexText (V);
}

void Status::Put (const EFI_STATUS &V, ByteWriter &W) const {
  const auto &Named = NamedStatuses ();
  for (size_t I = 0; I < Named.size (); ++I)
    if (Named[I] == V) return void (W.U8 (I));
  for (size_t I = 0; I < std::size (ODD_STATUSES); ++I)
    if (ODD_STATUSES[I] == V) return void (W.U8 (Named.size () + I));
  W.U8 (RAW).Le (V, 4);
}

void Status::Get (ByteReader &R, EFI_STATUS &V) const {
  const UINT8 I = R.U8 ();
  if (I == RAW) return void (V = EFI_STATUS (R.Le (4)));
  const auto  &Named = NamedStatuses ();
  const size_t J     = I % (Named.size () + std::size (ODD_STATUSES));
  V                  = J < Named.size () ? Named[J] : ODD_STATUSES[J - Named.size ()];
}

void BootMode::Load (const toml::node &N, EFI_BOOT_MODE &Into, const Ctx &C, const std::string &Path) const {
  if (const auto *I = N.as_integer (); I != nullptr && I->get () >= 0 && I->get () <= 0xFFFFFFFFll) {
    Into = EFI_BOOT_MODE (I->get ());
    return;
  }
  if (const auto *S = N.as_string ())
    if (const std::optional<EFI_BOOT_MODE> M = BootModeFromName (S->get ())) {
      Into = *M;
      return;
    }
  C.Fail (Path, "expected a boot mode (" + Listed (BootModeNames ()) + ") or its value, " + Got (N), &N);
}

std::string BootMode::Toml (const EFI_BOOT_MODE &V) const {
  const char *Name = BootModeName (V);
  return Name ? Quoted (Name) : HexText (V);
}

// The fuzzers draw the full configuration and S3 resumes most often: a kind, then the raw mode.
void BootMode::Put (const EFI_BOOT_MODE &V, ByteWriter &W) const {
  W.U8 (V == BOOT_WITH_FULL_CONFIGURATION ? 0 : V == BOOT_ON_S3_RESUME ? 1 : 2).U8 (V);
}

void BootMode::Get (ByteReader &R, EFI_BOOT_MODE &V) const {
  const UINT8 Kind = R.U8 () % 3, Mode = R.U8 ();
  V = Kind == 0 ? BOOT_WITH_FULL_CONFIGURATION : Kind == 1 ? BOOT_ON_S3_RESUME : Mode;
}

void Name::Load (const toml::node &N, std::string &Into, const Ctx &C, const std::string &Path) const {
  const auto *S     = N.as_string ();
  const auto &Known = Names ();
  if (S == nullptr || std::find (Known.begin (), Known.end (), S->get ()) == Known.end ())
    C.Fail (Path, std::string ("expected ") + What + " (" + Listed (Known) + "), " + Got (N), &N);
  Into = S->get ();
}

void Name::Put (const std::string &V, ByteWriter &W) const {
  const auto &Known = Names ();
  W.U8 (std::find (Known.begin (), Known.end (), V) - Known.begin ());
}

void Name::Get (ByteReader &R, std::string &V) const {
  const auto &Known = Names ();
  V                 = Known[R.U8 () % Known.size ()];
}

// ---- Dispatch entries -----------------------------------------------------------------------------

namespace {
/// The entries the fuzzers draw from: every entry but PCD writes of tokens the module does not write.
const std::vector<DispatchEntry> &DrawnEntries () {
  static const std::vector<DispatchEntry> ENTRIES = [] {
    std::vector<DispatchEntry> Out = { DispatchEntry ("module") };
    for (const std::string &Ppi : PlatformPpiNames ()) Out.emplace_back (Ppi);
    for (const std::string &Slot : ControlSlotNames ()) Out.emplace_back ("call:TUNING_CONTROL_PPI." + Slot);
    for (UINT32 Token = 0x31; Token <= 0x34; ++Token)
      for (const char *Value : { "true", "false" }) Out.emplace_back ("pcd:" + HexText (Token) + "=" + Value);
    for (const std::string &Ppi : PlatformPpiNames ()) Out.emplace_back ("reinstall:" + Ppi);
    return Out;
  }();
  return ENTRIES;
}
}  // namespace

void Dispatch::Load (const toml::node &N, DispatchEntry &Into, const Ctx &C, const std::string &Path) const {
  const auto *S = N.as_string ();
  if (S == nullptr) C.Fail (Path, "expected a dispatch entry (a string), " + Got (N), &N);
  auto Parsed = ParseDispatchEntry (S->get ());
  if (const std::string *Problem = std::get_if<std::string> (&Parsed))
    C.Fail (Path, "expected " + *Problem + ", " + Got (N), &N);
  Into = std::get<DispatchEntry> (Parsed);
}

bool Dispatch::Encodable (const DispatchEntry &V) const {
  const auto &All = DrawnEntries ();
  return std::find (All.begin (), All.end (), V) != All.end ();
}

void Dispatch::Put (const DispatchEntry &V, ByteWriter &W) const {
  const auto &All = DrawnEntries ();
  W.U8 (std::find (All.begin (), All.end (), V) - All.begin ());
}

void Dispatch::Get (ByteReader &R, DispatchEntry &V) const {
  const auto &All = DrawnEntries ();
  V               = All[R.U8 () % All.size ()];
}

// ---- Sets and lists of names ----------------------------------------------------------------------

void NameSet::Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const {
  Value Listed;
  List<Name> { Each }.Load (N, Listed, C, Path);
  // A set: in the order of the names, each once.
  Into.clear ();
  for (const std::string &Name : Each.Names ())
    if (std::find (Listed.begin (), Listed.end (), Name) != Listed.end ()) Into.push_back (Name);
}

std::string NameSet::Toml (const Value &V) const { return List<Name> { Each }.Toml (V); }

void NameSet::Put (const Value &V, ByteWriter &W) const {
  const auto &Known = Each.Names ();
  UINT32      Mask  = 0;
  for (const std::string &Name : V)
    if (const size_t I = std::find (Known.begin (), Known.end (), Name) - Known.begin (); I < 16) Mask |= 1u << I;
  W.Le (Mask, 2);
}

void NameSet::Get (ByteReader &R, Value &V) const {
  const auto  &Known = Each.Names ();
  const UINT32 Mask  = UINT32 (R.Le (2));
  V.clear ();
  for (size_t I = 0; I < Known.size () && I < 16; ++I)
    if (Mask & (1u << I)) V.push_back (Known[I]);
}

void NumberSet::Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const {
  std::vector<UINT32> Numbers;
  List<UInt<UINT32>> { Each }.Load (N, Numbers, C, Path);
  Into = Value (Numbers.begin (), Numbers.end ());
}

std::string NumberSet::Toml (const Value &V) const {
  return List<UInt<UINT32>> { Each }.Toml (std::vector<UINT32> (V.begin (), V.end ()));
}

void NumberSet::Put (const Value &V, ByteWriter &W) const {
  UINT32 Mask = 0;
  for (UINT32 I : V)
    if (I < 8) Mask |= 1u << I;
  W.U8 (Mask);
}

void NumberSet::Get (ByteReader &R, Value &V) const {
  const UINT8 Mask = R.U8 ();
  V.clear ();
  for (UINT32 I = 0; I < 8; ++I)
    if (Mask & (1u << I)) V.insert (I);
}

void OneOrMore::Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const {
  if (N.is_array ()) return List<UInt<UINT32>> { Each, 1, 5, "at least one" }.Load (N, Into, C, Path);
  UINT32 V = 0;
  Each.Load (N, V, C, Path);
  Into = { V };
}

std::string OneOrMore::Toml (const Value &V) const {
  return V.size () == 1 ? Each.Toml (V[0]) : List<UInt<UINT32>> { Each }.Toml (V);
}

void OneOrMore::Put (const Value &V, ByteWriter &W) const { List<UInt<UINT32>> { Each }.Put (V, W); }

void OneOrMore::Get (ByteReader &R, Value &V) const { List<UInt<UINT32>> { Each }.Get (R, V); }

// ---- Keys -----------------------------------------------------------------------------------------

UINT32 NumberKey::FromKey (const toml::key &K, const toml::node &V, const Ctx &C, const std::string &Path) const {
  const std::optional<UINT64> N = ParseNumber (std::string (K.str ()));
  if (!N || *N > Max)
    C.Fail (Join (Path, K.str ()), "expected a number from 0 to " + HexText (Max) + " as the key (decimal or 0x hex)",
            K);
  (void) V;
  return UINT32 (*N);
}

// A hint's index, or RAW and the number in full.
void NumberKey::Put (UINT32 V, ByteWriter &W) const {
  const size_t I = std::find (Hints.begin (), Hints.end (), V) - Hints.begin ();
  if (I < Hints.size () && I < RAW) W.U8 (I);
  else W.U8 (RAW).Le (V, WidthOf (Max));
}

UINT32 NumberKey::Get (ByteReader &R) const {
  const UINT8 I = R.U8 ();
  if (I < Hints.size () && I != RAW) return Hints[I];
  return UINT32 (R.Le (WidthOf (Max)) % (Max + 1));
}

std::string NameKey::FromKey (const toml::key &K, const toml::node &V, const Ctx &C, const std::string &Path) const {
  const auto &Known = Of.Names ();
  if (std::find (Known.begin (), Known.end (), std::string (K.str ())) == Known.end ())
    C.Fail (Join (Path, K.str ()),
            UnknownKey (K.str (), Known, std::string ("expected ") + Of.What + " (" + Listed (Known) + ")"), K);
  (void) V;
  return std::string (K.str ());
}

}  // namespace schema

// ---- What follows from the fields -----------------------------------------------------------------

namespace {

using namespace schema;

/// The group of a scenario field ("pmc" of "pmc.busy_us"); "" for a key of the file's top level.
std::string GroupOf (const std::string &Path) {
  const size_t Dot = Path.find ('.');
  return Dot == std::string::npos ? "" : Path.substr (0, Dot);
}

/// The fields the fuzzers' records carry, each with its tags 2N (set) and 2N + 1 (clear).
std::vector<const FieldBase<Scenario> *> CodecFields () {
  std::vector<const FieldBase<Scenario> *> Out;
  for (const auto &F : ScenarioFields ())
    if (F->Codec) Out.push_back (F.get ());
  return Out;
}

const std::vector<const FieldBase<Scenario> *> &Codec () {
  static const std::vector<const FieldBase<Scenario> *> FIELDS = CodecFields ();
  return FIELDS;
}

}  // namespace

std::string ScenarioToml (const Scenario &S) {
  std::string Out, Group = "";
  for (const auto &F : ScenarioFields ()) {
    if (F->LoadOnly) continue;
    const std::string G = GroupOf (F->Name);
    if (G.empty () && F->Tabled ()) {
      // A table of its own at the top level ([variables], [pcds]): a section of entries.
      Out += "\n[" + F->Name + "]\n";
      for (const auto &[K, V] : F->Entries (S)) Out += K + " = " + V + "\n";
      Group = F->Name;
      continue;
    }
    const std::string Value = F->Toml (S);
    if (Value.empty ()) continue;
    if (G != Group) Out += "\n[" + G + "]\n", Group = G;
    Out += (G.empty () ? F->Name : F->Name.substr (G.size () + 1)) + " = " + Value + "\n";
  }
  return Out.substr (Out.rfind ('\n', 0) == 0 ? 1 : 0);
}

std::vector<KeyDoc> ScenarioKeyDocs () {
  const Scenario      D = DefaultScenario ();
  std::vector<KeyDoc> Out;
  for (const auto &F : ScenarioFields ())
    Out.push_back ({ F->Name, F->Type (), F->LoadOnly ? "" : F->Toml (D), F->Doc });
  return Out;
}

size_t ScenarioRecordTags () { return 2 * Codec ().size (); }

void EncodeScenarioRecords (const Scenario &S, ByteWriter &W) {
  const auto &Fields = Codec ();
  for (size_t I = 0; I < Fields.size (); ++I) {
    const FieldBase<Scenario> &F = *Fields[I];
    if (F.LoadOnly) continue;
    // Each field starts empty, then takes its value: a table-valued field one record per entry.
    W.U8 (2 * I + 1);
    for (size_t R = 0; R < F.Records (S); ++R) {
      W.U8 (2 * I);
      F.PutRecord (S, R, W);
    }
  }
}

void DecodeScenarioRecord (size_t Tag, ByteReader &R, Scenario &S) {
  const FieldBase<Scenario> &F = *Codec ()[Tag / 2 % Codec ().size ()];
  if (Tag % 2 == 1) F.Clear (S);
  else F.GetRecord (R, S);
}

}  // namespace sim
