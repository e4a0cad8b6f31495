// SPDX-License-Identifier: BSD-2-Clause-Patent
// The schema's building blocks, seen only by the files that read and write scenarios: kinds of value
// (each knows how TOML writes it, how the fuzzers' bytes carry it and how the reference describes it)
// and fields (a named place in a structure that holds a value of a kind).
#pragma once

// The parser's implementation is compiled once, in scenario_file.cpp (TOML_IMPLEMENTATION).
#define TOML_HEADER_ONLY 0
// The parser checks its own invariants with assert. On some malformed files (a table header broken
// across lines) such a check fires where the parser would go on to report the error itself; without
// it the file is rejected with that error instead of the process aborting in a build with asserts.
#define TOML_ASSERT(expr) static_assert (true)
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/scenario/expect.h"
#include "sim/scenario/scenario_file.h"
#include "sim/scenario/schema.h"
#include "sim/world/format.h"
#include "sim/world/names.h"

namespace sim::schema {

/// The facts of a run that expectations are compared with (scenario_keys.cpp).
struct RunFacts;

// ---- Paths and messages ---------------------------------------------------------------------------

/// A key as a dotted path writes it: bare when it can be, quoted otherwise.
std::string        PathKey (std::string_view Key);
inline std::string Join (const std::string &Path, std::string_view Key) {
  return Path.empty () ? PathKey (Key) : Path + "." + PathKey (Key);
}
inline std::string Index (const std::string &Path, size_t I) { return Path + "[" + std::to_string (I) + "]"; }
/// What a node holds, for "got ..." in a message; long strings are cut short.
std::string Got (const toml::node &N);
std::string Listed (const std::vector<std::string> &Names);
/// "unknown key; did you mean "x"? expected one of ...", the hint only for a close name; Expected
/// replaces the list of Known when given.
std::string UnknownKey (std::string_view Key, const std::vector<std::string> &Known, const std::string &Expected = "");
std::string Quoted (const std::string &S);

/// Where values are read from: the file, and where each key was found in it.
class Ctx {
 public:
  Ctx (std::string File, std::map<std::string, SourcePosition> *Where) : File (std::move (File)), Where (Where) {}
  [[noreturn]] void Fail (const std::string &Path, const std::string &What, const toml::node *At) const;
  /// For a key that is wrong in itself: its position, not its value's.
  [[noreturn]] void Fail (const std::string &Path, const std::string &What, const toml::key &At) const;
  void              Found (const std::string &Path, const toml::node &N) const;

 private:
  std::string                            File;
  std::map<std::string, SourcePosition> *Where;
};

/// Byte widths of the fuzzers' encoding: as few bytes as hold Max.
inline size_t WidthOf (UINT64 Max) { return Max <= 0xFF ? 1 : Max <= 0xFFFF ? 2 : Max <= 0xFFFFFFFFu ? 4 : 8; }

// ---- Kinds ----------------------------------------------------------------------------------------
// A kind for values of type Value has:
//   void Load (const toml::node &, Value &Into, const Ctx &, const std::string &Path) const;
//   std::string Toml (const Value &) const;          TOML text of the value ("" for an absent optional)
//   void Put (const Value &, ByteWriter &) const;    the fuzzers' bytes
//   void Get (ByteReader &, Value &) const;
//   std::string Type () const;                       for the reference

struct Bool {
  using Value = bool;
  void        Load (const toml::node &N, bool &Into, const Ctx &C, const std::string &Path) const;
  std::string Toml (const bool &V) const { return V ? "true" : "false"; }
  void        Put (const bool &V, ByteWriter &W) const { W.U8 (V); }
  void        Get (ByteReader &R, bool &V) const { V = (R.U8 () & 1) != 0; }
  std::string Type () const { return "true or false"; }
};

/// An unsigned integer from 0 to Max, written in hex (or decimal). The fuzzers draw it below FuzzLimit
/// (when set), and Sane, when given, turns a drawn value into one the platform can have.
template <typename T> struct UInt {
  using Value = T;
  UINT64 Max;
  bool   Hex              = true;
  UINT64 FuzzLimit        = 0;
  UINT64 (*Sane) (UINT64) = nullptr;

  UInt Decimal () const {
    UInt K = *this;
    K.Hex  = false;
    return K;
  }
  UInt FuzzBelow (UINT64 Limit) const {
    UInt K      = *this;
    K.FuzzLimit = Limit;
    return K;
  }
  UInt Sanitized (UINT64 (*F) (UINT64)) const {
    UInt K = *this;
    K.Sane = F;
    return K;
  }

  void Load (const toml::node &N, T &Into, const Ctx &C, const std::string &Path) const {
    const auto *I = N.as_integer ();
    if (I == nullptr || I->get () < 0 || UINT64 (I->get ()) > Max)
      C.Fail (Path, "expected an integer from 0 to " + HexText (Max) + " (decimal or 0x hex), " + Got (N), &N);
    Into = T (I->get ());
  }
  std::string Toml (const T &V) const { return Hex ? HexText (V) : std::to_string (V); }
  UINT64      Top () const { return FuzzLimit ? FuzzLimit - 1 : Max; }
  void        Put (const T &V, ByteWriter &W) const { W.Le (std::min<UINT64> (V, Top ()), WidthOf (Top ())); }

  void Get (ByteReader &R, T &V) const {
    UINT64 X = R.Le (WidthOf (Top ()));
    if (Top () < ~UINT64 (0)) X %= Top () + 1;
    V = T (Sane ? Sane (X) : X);
  }
  std::string Type () const { return "integer 0 to " + (Hex ? HexText (Max) : std::to_string (Max)); }
};

struct Text {
  using Value = std::string;
  void        Load (const toml::node &N, std::string &Into, const Ctx &C, const std::string &Path) const;
  std::string Toml (const std::string &V) const { return Quoted (V); }
  void        Put (const std::string &, ByteWriter &) const {}
  void        Get (ByteReader &, std::string &) const {}
  std::string Type () const { return "string"; }
};

/// A status: its name, or its 32-bit value.
struct Status {
  using Value = EFI_STATUS;
  void        Load (const toml::node &N, EFI_STATUS &Into, const Ctx &C, const std::string &Path) const;
  std::string Toml (const EFI_STATUS &V) const;
  void        Put (const EFI_STATUS &V, ByteWriter &W) const;
  void        Get (ByteReader &R, EFI_STATUS &V) const;
  std::string Type () const { return "status: a name (EFI_SUCCESS, EFI_NOT_FOUND, ...) or a 32-bit value"; }
};

/// A boot mode: its name ("full", "s3", ...) or its value.
struct BootMode {
  using Value = EFI_BOOT_MODE;
  void        Load (const toml::node &N, EFI_BOOT_MODE &Into, const Ctx &C, const std::string &Path) const;
  std::string Toml (const EFI_BOOT_MODE &V) const;
  void        Put (const EFI_BOOT_MODE &V, ByteWriter &W) const;
  void        Get (ByteReader &R, EFI_BOOT_MODE &V) const;
  std::string Type () const { return "boot mode: " + Listed (BootModeNames ()) + ", or its value"; }
};

/// A name from a list the world declares (PPIs, operations, slots, ...).
struct Name {
  using Value = std::string;
  const std::vector<std::string> &(*Names) ();
  const char *What;  // "a PPI the platform knows"
  void        Load (const toml::node &N, std::string &Into, const Ctx &C, const std::string &Path) const;
  std::string Toml (const std::string &V) const { return Quoted (V); }
  void        Put (const std::string &V, ByteWriter &W) const;
  void        Get (ByteReader &R, std::string &V) const;
  std::string Type () const { return std::string (What) + ": " + Listed (Names ()); }
};

/// One of a few words, each standing for a value of an enumeration (or a bool).
template <typename E> struct Choice {
  using Value = E;
  std::vector<std::pair<const char *, E>> Words;
  void Load (const toml::node &N, E &Into, const Ctx &C, const std::string &Path) const {
    if (const auto *S = N.as_string ())
      for (const auto &[Word, V] : Words)
        if (S->get () == Word) {
          Into = V;
          return;
        }
    C.Fail (Path, "expected " + Options () + ", " + Got (N), &N);
  }
  std::string Toml (const E &V) const {
    for (const auto &[Word, X] : Words)
      if (X == V) return Quoted (Word);
    return Quoted (Words[0].first);
  }
  void Put (const E &V, ByteWriter &W) const {
    for (size_t I = 0; I < Words.size (); ++I)
      if (Words[I].second == V) W.U8 (I);
  }
  void        Get (ByteReader &R, E &V) const { V = Words[R.U8 () % Words.size ()].second; }
  std::string Options () const {
    std::string Out;
    for (size_t I = 0; I < Words.size (); ++I)
      Out += (I == 0 ? "" : I + 1 == Words.size () ? " or " : ", ") + std::string (Words[I].first);
    return Out;
  }
  std::string Type () const { return Options (); }
};

/// A dispatch list's entry.
struct Dispatch {
  using Value = DispatchEntry;
  void        Load (const toml::node &N, DispatchEntry &Into, const Ctx &C, const std::string &Path) const;
  std::string Toml (const DispatchEntry &V) const { return Quoted (V.Text ()); }
  bool        Encodable (const DispatchEntry &V) const;
  void        Put (const DispatchEntry &V, ByteWriter &W) const;
  void        Get (ByteReader &R, DispatchEntry &V) const;
  std::string Type () const { return "dispatch entry"; }
};

template <typename K, typename V> bool EncodableBy (const K &Kind, const V &Value) {
  if constexpr (requires { Kind.Encodable (Value); }) return Kind.Encodable (Value);
  else return true;
}

/// An array of values of one kind. Exactly, when set, is the only length allowed; FuzzMax bounds the
/// length the fuzzers draw.
template <typename K> struct List {
  using Value = std::vector<typename K::Value>;
  K           Each;
  size_t      AtLeast = 0;
  size_t      FuzzMax = 5;
  std::string Shape;  // what the array holds, for its messages ("three words (Word0, Word1, Word2)")

  void Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const {
    const toml::array *A = N.as_array ();
    if (A == nullptr) C.Fail (Path, "expected an array, " + Got (N), &N);
    if (A->size () < AtLeast)
      C.Fail (Path,
              "expected " + (Shape.empty () ? "at least " + std::to_string (AtLeast) + " entries" : Shape) + ", got " +
                  std::to_string (A->size ()),
              &N);
    Value Out;
    for (size_t I = 0; I < A->size (); ++I) {
      typename K::Value V {};
      Each.Load ((*A)[I], V, C, Index (Path, I));
      Out.push_back (std::move (V));
    }
    Into = std::move (Out);
  }
  std::string Toml (const Value &V) const {
    std::string Out = "[";
    for (size_t I = 0; I < V.size (); ++I) Out += (I ? ", " : "") + Each.Toml (V[I]);
    return Out + "]";
  }
  void Put (const Value &V, ByteWriter &W) const {
    std::vector<const typename K::Value *> Kept;
    for (const auto &E : V)
      if (Kept.size () < FuzzMax && EncodableBy (Each, E)) Kept.push_back (&E);
    W.Le (Kept.size (), WidthOf (FuzzMax));
    for (const auto *E : Kept) Each.Put (*E, W);
  }
  void Get (ByteReader &R, Value &V) const {
    V.clear ();
    for (size_t N = R.Le (WidthOf (FuzzMax)) % (FuzzMax + 1); N > 0; --N) {
      typename K::Value E {};
      Each.Get (R, E);
      V.push_back (std::move (E));
    }
  }
  std::string Type () const { return "array of " + Each.Type (); }
};

/// A fixed number of values of one kind.
template <typename K, size_t N> struct Array {
  using Value = std::array<typename K::Value, N>;
  K           Each;
  std::string Shape;  // "three words (Word0, Word1, Word2)"

  void Load (const toml::node &Node, Value &Into, const Ctx &C, const std::string &Path) const {
    const toml::array *A = Node.as_array ();
    if (A == nullptr) C.Fail (Path, "expected " + Shape + ", " + Got (Node), &Node);
    for (size_t I = 0; I < A->size () && I < N; ++I) Each.Load ((*A)[I], Into[I], C, Index (Path, I));
    if (A->size () != N) C.Fail (Path, "expected " + Shape + ", got " + std::to_string (A->size ()), &Node);
  }
  std::string Toml (const Value &V) const {
    std::string Out = "[";
    for (size_t I = 0; I < N; ++I) Out += (I ? ", " : "") + Each.Toml (V[I]);
    return Out + "]";
  }
  void Put (const Value &V, ByteWriter &W) const {
    for (const auto &E : V) Each.Put (E, W);
  }
  void Get (ByteReader &R, Value &V) const {
    for (auto &E : V) Each.Get (R, E);
  }
  std::string Type () const { return Shape; }
};

/// A list of distinct names; the fuzzers carry it as a bit mask over the list of names.
struct NameSet {
  using Value = std::vector<std::string>;
  Name        Each;
  void        Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const;
  std::string Toml (const Value &V) const;
  void        Put (const Value &V, ByteWriter &W) const;
  void        Get (ByteReader &R, Value &V) const;
  std::string Type () const { return "array of " + Each.Type (); }
};

/// A set of small numbers (below 8 for the fuzzers, who carry it as a bit mask).
struct NumberSet {
  using Value = std::set<UINT32>;
  UInt<UINT32> Each;
  void         Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const;
  std::string  Toml (const Value &V) const;
  void         Put (const Value &V, ByteWriter &W) const;
  void         Get (ByteReader &R, Value &V) const;
  std::string  Type () const { return "array of " + Each.Type (); }
};

/// A value that may be absent.
template <typename K> struct Optional {
  using Value = std::optional<typename K::Value>;
  K    Of;
  void Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const {
    typename K::Value V {};
    Of.Load (N, V, C, Path);
    Into = std::move (V);
  }
  std::string Toml (const Value &V) const { return V ? Of.Toml (*V) : ""; }

  void Put (const Value &V, ByteWriter &W) const {
    W.U8 (V.has_value ());
    if (V) Of.Put (*V, W);
  }
  void Get (ByteReader &R, Value &V) const {
    if ((R.U8 () & 1) == 0) {
      V.reset ();
      return;
    }
    typename K::Value X {};
    Of.Get (R, X);
    V = std::move (X);
  }
  std::string Type () const { return Of.Type (); }
};

/// An integer, or an array of at least one: the array's values one per boot, the last repeating.
struct OneOrMore {
  using Value = std::vector<UINT32>;
  UInt<UINT32> Each;
  void         Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const;
  std::string  Toml (const Value &V) const;
  void         Put (const Value &V, ByteWriter &W) const;
  void         Get (ByteReader &R, Value &V) const;
  std::string  Type () const { return Each.Type () + ", or an array of them"; }
};

// ---- Keys of tables -------------------------------------------------------------------------------

/// A key that stands for a number (an offset, a token, a clock), decimal or 0x hex. The fuzzers draw
/// one of the Hints most of the time.
struct NumberKey {
  using Value = UINT32;
  UINT64              Max;
  std::vector<UINT32> Hints;
  bool                Hex = true;  // offsets and tokens in hex; clocks, domains, blocks, call numbers in decimal
  UINT32              FromKey (const toml::key &K, const toml::node &V, const Ctx &C, const std::string &Path) const;
  std::string         KeyText (UINT32 V) const { return Hex ? HexText (V) : std::to_string (V); }
  void                Put (UINT32 V, ByteWriter &W) const;
  UINT32              Get (ByteReader &R) const;
  std::string         Type () const { return "number 0 to " + HexText (Max); }
};

/// A key that is a name from a list.
struct NameKey {
  using Value = std::string;
  Name        Of;
  std::string FromKey (const toml::key &K, const toml::node &V, const Ctx &C, const std::string &Path) const;
  std::string KeyText (const std::string &V) const { return PathKey (V); }
  void        Put (const std::string &V, ByteWriter &W) const { Of.Put (V, W); }
  std::string Get (ByteReader &R) const {
    std::string V;
    Of.Get (R, V);
    return V;
  }
  std::string Type () const { return Of.Type (); }
};

/// A table of keys of kind KK to values of kind VK, merged into what it is loaded over. The same key
/// written twice (0xD1A and 3354) is refused. Check, when given, judges each entry once loaded.
template <typename KK, typename VK> struct Map {
  using Key   = typename KK::Value;
  using Value = std::map<Key, typename VK::Value>;
  KK                                                                   Keys;
  VK                                                                   Values;
  size_t                                                               FuzzMax = 16;
  std::function<std::string (const Key &, const typename VK::Value &)> Check;

  void Load (const toml::node &N, Value &Into, const Ctx &C, const std::string &Path) const {
    const toml::table *T = N.as_table ();
    if (T == nullptr) C.Fail (Path, "expected a table, " + Got (N), &N);
    LoadEntries (*T, Into, C, Path);
  }
  /// The entries of T but those whose key Skip names.
  void LoadEntries (const toml::table &T, Value &Into, const Ctx &C, const std::string &Path,
                    std::initializer_list<std::string_view> Skip = {}) const {
    std::map<Key, std::string> Seen;
    for (const auto &[K, V] : T) {
      if (std::find (Skip.begin (), Skip.end (), K.str ()) != Skip.end ()) continue;
      const Key         Id = Keys.FromKey (K, V, C, Path);
      const std::string At = Join (Path, K.str ());
      if (const auto It = Seen.find (Id); It != Seen.end ())
        C.Fail (At,
                "expected each key once, got " + It->second + " and " + std::string (K.str ()) +
                    ", which name the same one",
                K);
      Seen.emplace (Id, std::string (K.str ()));
      Values.Load (V, Into[Id], C, At);
      C.Found (At, V);
      if (Check)
        if (const std::string Problem = Check (Id, Into[Id]); !Problem.empty ()) C.Fail (At, Problem, &V);
    }
  }
  std::vector<std::pair<std::string, std::string>> Entries (const Value &V) const {
    std::vector<std::pair<std::string, std::string>> Out;
    for (const auto &[K, X] : V)
      if (const std::string T = Values.Toml (X); !T.empty ()) Out.emplace_back (Keys.KeyText (K), T);
    return Out;
  }
  std::string Toml (const Value &V) const {
    std::string Out;
    for (const auto &[K, X] : Entries (V)) Out += (Out.empty () ? "" : ", ") + K + " = " + X;
    return Out.empty () ? "{}" : "{ " + Out + " }";
  }
  void PutEntry (const typename Value::value_type &E, ByteWriter &W) const {
    Keys.Put (E.first, W);
    Values.Put (E.second, W);
  }
  void GetEntry (ByteReader &R, Value &V) const {
    const Key K = Keys.Get (R);
    Values.Get (R, V[K]);
  }
  void Put (const Value &V, ByteWriter &W) const {
    const size_t N = std::min (V.size (), FuzzMax);
    W.U8 (N);
    auto It = V.begin ();
    for (size_t I = 0; I < N; ++I, ++It) PutEntry (*It, W);
  }
  void Get (ByteReader &R, Value &V) const {
    for (size_t N = R.U8 () % (FuzzMax + 1); N > 0; --N) GetEntry (R, V);
  }
  std::string Type () const { return "table of " + Keys.Type () + " = " + Values.Type (); }
};

// ---- Fields ---------------------------------------------------------------------------------------

/// A named place in an OWNER (the scenario, or a structure in it) that holds a value.
template <typename OWNER> struct FieldBase {
  std::string Name;  // relative to the owner; the scenario's are dotted paths ("pmc.busy_us")
  std::string Doc;
  std::string Missing;           // for a key a table must have: what is expected when it is left out
  bool        LoadOnly = false;  // another way to write other keys: neither shown nor encoded
  bool        Codec    = true;   // carried by the fuzzers' records

  virtual ~FieldBase ()                                                                                 = default;
  virtual void        Load (const toml::node &N, OWNER &O, const Ctx &C, const std::string &Path) const = 0;
  virtual std::string Toml (const OWNER &O) const                                                       = 0;
  /// The entries of a table-valued field, each key with its value; empty for other fields.
  virtual std::vector<std::pair<std::string, std::string>> Entries (const OWNER &) const { return {}; }
  virtual bool                                             Tabled () const { return false; }
  virtual void                                             Put (const OWNER &O, ByteWriter &W) const = 0;
  virtual void                                             Get (ByteReader &R, OWNER &O) const       = 0;
  /// The fuzzers' records of a table-valued field hold one entry each.
  virtual size_t      Records (const OWNER &) const { return LoadOnly || !Codec ? 0 : 1; }
  virtual void        PutRecord (const OWNER &O, size_t, ByteWriter &W) const { Put (O, W); }
  virtual void        GetRecord (ByteReader &R, OWNER &O) const { Get (R, O); }
  virtual void        Clear (OWNER &O) const = 0;
  virtual std::string Type () const          = 0;
  /// For the expectations: compares the run's facts (gathered once for all of them) with the value of the field.
  virtual void Compare (const OWNER &, const RunFacts &, std::vector<Mismatch> &) const {}
};

template <typename OWNER> using Fields = std::vector<std::shared_ptr<const FieldBase<OWNER>>>;

template <typename OWNER, typename K> struct Field : FieldBase<OWNER> {
  using T = typename K::Value;
  T &(*At) (OWNER &);
  K Kind;
  /// Judges the value once loaded, with the owner's other fields loaded before it; "" when good.
  std::function<std::string (const OWNER &, const T &)> Check;

  Field (std::string Name, T &(*A) (OWNER &), K Kd, std::string Doc) : At (A), Kind (std::move (Kd)) {
    this->Name = std::move (Name);
    this->Doc  = std::move (Doc);
  }
  T       &Of (OWNER &O) const { return At (O); }
  const T &Of (const OWNER &O) const { return At (const_cast<OWNER &> (O)); }

  void Load (const toml::node &N, OWNER &O, const Ctx &C, const std::string &Path) const override {
    Kind.Load (N, Of (O), C, Path);
    if (Check)
      if (const std::string Problem = Check (O, Of (O)); !Problem.empty ()) C.Fail (Path, Problem, &N);
  }
  std::string                                      Toml (const OWNER &O) const override { return Kind.Toml (Of (O)); }
  static constexpr bool                            TABLED = requires (const K &Kd, const T &V) { Kd.Entries (V); };
  std::vector<std::pair<std::string, std::string>> Entries (const OWNER &O) const override {
    if constexpr (TABLED) return Kind.Entries (Of (O));
    else return {};
  }
  bool                  Tabled () const override { return TABLED; }
  void                  Put (const OWNER &O, ByteWriter &W) const override { Kind.Put (Of (O), W); }
  void                  Get (ByteReader &R, OWNER &O) const override { Kind.Get (R, Of (O)); }
  static constexpr bool BY_ENTRY = requires (const K &Kd, const T &V, ByteWriter &Wr) {
    Kd.PutEntry (*V.begin (), Wr);
  };
  size_t Records (const OWNER &O) const override {
    if constexpr (BY_ENTRY) return this->Codec ? Of (O).size () : 0;
    else return FieldBase<OWNER>::Records (O);
  }
  void PutRecord (const OWNER &O, size_t I, ByteWriter &W) const override {
    if constexpr (BY_ENTRY) Kind.PutEntry (*std::next (Of (O).begin (), I), W);
    else Put (O, W);
  }
  void GetRecord (ByteReader &R, OWNER &O) const override {
    if constexpr (BY_ENTRY) Kind.GetEntry (R, Of (O));
    else Get (R, O);
  }
  void Clear (OWNER &O) const override {
    if constexpr (requires { Kind.Clear (Of (O)); }) Kind.Clear (Of (O));
    else Of (O) = T {};
  }
  std::string Type () const override { return Kind.Type (); }
};

/// Another way to write what other fields hold: loaded and drawn by the fuzzers, never shown.
template <typename OWNER, typename K> struct Alias : FieldBase<OWNER> {
  using T = typename K::Value;
  void (*Set) (OWNER &, const T &);
  K                                                     Kind;
  std::function<std::string (const OWNER &, const T &)> Check;
  Alias (std::string Name, void (*S) (OWNER &, const T &), K Kd, std::string Doc) : Set (S), Kind (std::move (Kd)) {
    this->Name     = std::move (Name);
    this->Doc      = std::move (Doc);
    this->LoadOnly = true;
  }
  void Load (const toml::node &N, OWNER &O, const Ctx &C, const std::string &Path) const override {
    T V {};
    Kind.Load (N, V, C, Path);
    if (Check)
      if (const std::string Problem = Check (O, V); !Problem.empty ()) C.Fail (Path, Problem, &N);
    Set (O, V);
  }
  std::string Toml (const OWNER &) const override { return ""; }
  void        Put (const OWNER &, ByteWriter &) const override {}
  void        Get (ByteReader &R, OWNER &O) const override {
    T V {};
    Kind.Get (R, V);
    Set (O, V);
  }
  void        Clear (OWNER &) const override {}
  std::string Type () const override { return Kind.Type (); }
};

/// A table whose keys are the fields of a structure. With Short, a bare value stands for the first
/// field; Touch runs on the structure whenever the table appears.
template <typename T> struct Table {
  using Value = T;
  Fields<T> Of;
  bool      Short     = false;
  void (*Touch) (T &) = nullptr;

  void Load (const toml::node &N, T &Into, const Ctx &C, const std::string &Path) const {
    const toml::table *Tb = N.as_table ();
    if (Tb == nullptr) {
      if (Short) return Of[0]->Load (N, Into, C, Path);
      C.Fail (Path, "expected a table, " + Got (N), &N);
    }
    for (const auto &[K, V] : *Tb)
      if (Find (K.str ()) == nullptr) C.Fail (Join (Path, K.str ()), UnknownKey (K.str (), NameList ()), K);
    if (Touch) Touch (Into);
    for (const auto &F : Of) {
      const toml::node *V = Tb->get (F->Name);
      if (V == nullptr) {
        if (!F->Missing.empty ()) C.Fail (Join (Path, F->Name), "expected " + F->Missing, &N);
        continue;
      }
      F->Load (*V, Into, C, Join (Path, F->Name));
      C.Found (Join (Path, F->Name), *V);
    }
  }
  std::string Toml (const T &V) const {
    std::string Out;
    for (const auto &F : Of)
      if (const std::string X = F->Toml (V); !X.empty ())
        Out += (Out.empty () ? "" : ", ") + PathKey (F->Name) + " = " + X;
    return Out.empty () ? "{}" : "{ " + Out + " }";
  }
  // Another way to write other fields is no part of the structure's bytes.
  void Put (const T &V, ByteWriter &W) const {
    for (const auto &F : Of)
      if (!F->LoadOnly) F->Put (V, W);
  }
  void Get (ByteReader &R, T &V) const {
    for (const auto &F : Of)
      if (!F->LoadOnly) F->Get (R, V);
  }
  std::string         Type () const { return "table of " + Names (); }
  const FieldBase<T> *Find (std::string_view Key) const {
    for (const auto &F : Of)
      if (F->Name == Key) return F.get ();
    return nullptr;
  }
  std::vector<std::string> NameList () const {
    std::vector<std::string> N;
    for (const auto &F : Of) N.push_back (F->Name);
    return N;
  }
  std::string Names () const { return Listed (NameList ()); }
};

template <typename OWNER, typename K>
std::shared_ptr<Field<OWNER, K>> Make (std::string Name, typename K::Value &(*At) (OWNER &), K Kind, std::string Doc) {
  return std::make_shared<Field<OWNER, K>> (std::move (Name), At, std::move (Kind), std::move (Doc));
}

/// The scenario's fields, in the order of the reference and of `ptsim show`.
const Fields<Scenario> &ScenarioFields ();

/// Compares a run with every expectation of S that is set, appending what is not met to Out.
void CompareExpectations (const Scenario &S, const RunResult &Run, std::vector<Mismatch> &Out);

}  // namespace sim::schema
