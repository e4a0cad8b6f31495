// SPDX-License-Identifier: BSD-2-Clause-Patent
// JSON: a small ordered value type, and the trace of a run written as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pi/base.h"

namespace sim {

struct RunResult;
struct Event;

/// A JSON value whose objects keep their keys in insertion order.
class Json {
 public:
  using Array  = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json () = default;
  Json (bool B) : V (B) {}
  Json (int I) : V (int64_t (I)) {}
  Json (UINT32 I) : V (int64_t (I)) {}
  Json (int64_t I) : V (I) {}
  Json (const char *S) : V (std::string (S)) {}
  Json (std::string S) : V (std::move (S)) {}
  Json (Array A) : V (std::move (A)) {}
  Json (Object O) : V (std::move (O)) {}

  static Json Hex32 (UINT32 Value);        // "0x%08X"
  static Json Status (EFI_STATUS Status);  // its name, or hex when unnamed

  /// Appends a key to an object (a null value becomes an object).
  Json &Set (const std::string &Key, Json Value);
  /// Appends to an array (a null value becomes an array).
  Json &Push (Json Value);

  /// The value as an object or an array, or nullptr when it is not one.
  const Object *AsObject () const { return std::get_if<Object> (&V); }
  const Array  *AsArray () const { return std::get_if<Array> (&V); }
  Object       *AsObject () { return std::get_if<Object> (&V); }
  Array        *AsArray () { return std::get_if<Array> (&V); }

  /// Compact on one line when Indent is negative, else pretty-printed.
  std::string Dump (int Indent = -1) const;

 private:
  void Write (std::string &Out, int Indent, int Level) const;
  std::variant<std::monostate, bool, int64_t, std::string, Array, Object> V;
};

Json EventJson (const Event &E);
Json RunJson (const RunResult &Run);

}  // namespace sim
