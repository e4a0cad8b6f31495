// SPDX-License-Identifier: BSD-2-Clause-Patent
// ptsim's command line: its commands and their options declared once, and from that declaration the
// parser with its messages, the help of each command, the manual page and the bash completion.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "pi/base.h"

namespace ptsim::cli {

/// One option of a command: --long, its -s short form (0: none), the VALUE it takes (empty: a flag).
struct OPTION {
  std::string              Long;
  char                     Short = 0;
  std::string              Value;
  std::string              Help;
  std::vector<std::string> Words;  // the values it takes, for the help and the completion
  bool                     Required = false;
  bool                     Repeats  = false;  // may be given more than once (a list)
  /// Takes the value (empty for a flag); says what is wrong with it, or nothing.
  std::function<std::string (const std::string &)> Take;
};

/// A flag that sets Into.
OPTION Flag (const std::string &Long, char Short, const std::string &Help, bool &Into);
/// One of Words into Into.
OPTION Word (const std::string &Long, char Short, const std::string &Help, std::string &Into,
             std::vector<std::string> Words);
/// A decimal or 0x-hex number within [Lo, Hi] into Into.
OPTION Number (const std::string &Long, char Short, const std::string &Value, const std::string &Help, UINT32 &Into,
               UINT64 Lo, UINT64 Hi);
OPTION Number (const std::string &Long, char Short, const std::string &Value, const std::string &Help, UINT64 &Into,
               UINT64 Lo, UINT64 Hi);
/// Text taken as it is, for the command to read.
OPTION Text (const std::string &Long, const std::string &Value, const std::string &Help, std::string &Into,
             bool Required = false);
/// Comma-separated words, appended to Into; the command checks them (Words are for the help).
OPTION List (const std::string &Long, char Short, const std::string &Value, const std::string &Help,
             std::vector<std::string> &Into, std::vector<std::string> Words);

struct COMMAND {
  std::string         Name;
  std::string         Summary;
  std::vector<OPTION> Options;
  // The operands: none, one (ArgMany false) or one or more.
  std::string                               ArgName, ArgHelp;
  bool                                      ArgRequired = false, ArgMany = false;
  std::function<void (const std::string &)> TakeArg;

  void Argument (const std::string &Name, const std::string &Help, std::string &Into, bool Required = true);
  void Arguments (const std::string &Name, const std::string &Help, std::vector<std::string> &Into);
  /// "ptsim run [OPTIONS] SCENARIO"
  std::string Usage (const std::string &Program) const;
};

struct PARSED {
  const COMMAND *Command = nullptr;
  bool           Done    = false;  // the help, the version or a usage error was written: exit with Status
  int            Status  = 0;
};

struct PROGRAM {
  std::string            Name, Version, Summary;
  std::vector<COMMAND *> Commands;
  std::string            Epilogue;  // the help's closing paragraphs

  /// Parses the command line into the commands' options. Done with status 0 after the help or the
  /// version; Done with status 2 after a usage error, written to Err in ptsim's own words.
  PARSED      Parse (int argc, char **argv, std::ostream &Out, std::ostream &Err) const;
  std::string Help () const;
  std::string Help (const COMMAND &C) const;
  /// The manual page (man(7) macros), from the same text as the help.
  std::string ManPage () const;
  /// A bash completion script for the commands, their options and the options' words.
  std::string BashCompletion () const;
};

}  // namespace ptsim::cli
