// SPDX-License-Identifier: BSD-2-Clause-Patent
// The dispatch list's entries: what the platform does at each step of a boot, parsed once from text.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "pi/base.h"

namespace sim {

/// The names of the TUNING_CONTROL_PPI calls another module can make (vocabulary::CONTROL_SLOTS).
const std::vector<std::string> &ControlSlotNames ();

/// One step of the dispatch list.
struct DispatchEntry {
  enum class Kind {
    Module,     // "module": the dispatcher calls the module's entry point
    Install,    // "<PPI>": the platform installs one of its PPIs
    Call,       // "call:TUNING_CONTROL_PPI.<slot>": another module calls a control slot
    Reinstall,  // "reinstall:<PPI>": another module reinstalls a PPI
    Pcd,        // "pcd:<token>=<true|false>": another module writes a PCD
  };
  Kind        What = Kind::Module;
  std::string Name;           // the PPI of Install and Reinstall, the slot of Call
  UINT32      Token = 0;      // Pcd
  bool        Value = false;  // Pcd

  DispatchEntry () = default;
  /// Parses an entry; a text that names none throws std::invalid_argument saying what was expected.
  DispatchEntry (const std::string &Text);
  DispatchEntry (const char *Text) : DispatchEntry (std::string (Text)) {}

  /// The entry as dispatch lists write it; tokens in hex.
  std::string Text () const;
  /// The module's entry and the platform's installs: the entries whose order exploring permutes.
  bool Arrival () const { return What == Kind::Module || What == Kind::Install; }
  bool operator== (const DispatchEntry &) const = default;
};

/// The entry a text names, or what was expected of it.
std::variant<DispatchEntry, std::string> ParseDispatchEntry (const std::string &Text);

/// The entries' texts, in order.
std::vector<std::string> DispatchTexts (const std::vector<DispatchEntry> &List);

}  // namespace sim
