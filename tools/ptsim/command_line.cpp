// SPDX-License-Identifier: BSD-2-Clause-Patent
// ptsim's command line: the parser, the help, the manual page and the bash completion, all from the
// commands' declarations.
#include "tools/ptsim/command_line.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "sim/world/format.h"
#include "tools/ptsim/commands.h"

namespace ptsim::cli {

namespace {

// The first item is tested for before the last, so a single item gets no separator at all. With ",
// " and " or ", three items read "a, b or c"; an empty list gives an empty string.
std::string Joined (const std::vector<std::string> &Items, const std::string &Separator, const std::string &Last) {
  std::string Out;
  for (size_t I = 0; I < Items.size (); ++I)
    Out += (I == 0 ? "" : I + 1 == Items.size () ? Last : Separator) + Items[I];
  return Out;
}

/// Text wrapped to Width columns, each line after the first indented by Indent spaces.
std::string Wrapped (const std::string &Text, size_t Indent, size_t Width = 100) {
  // Fills each line greedily. Line holds the current line without its indent, which is why Indent
  // is added in the width test; the caller has already written that many columns before the first
  // line. Only spaces are break points, so text with newlines must be split beforehand.
  std::string Out, Line;
  size_t      At = 0;
  while (At < Text.size ()) {
    size_t End = Text.find (' ', At);
    if (End == std::string::npos) End = Text.size ();
    const std::string Word = Text.substr (At, End - At);
    // A word wider than the whole column still gets a line of its own: the test for an empty line
    // keeps a blank one from being put out before it.
    if (!Line.empty () && Indent + Line.size () + 1 + Word.size () > Width)
      Out += Line + "\n" + std::string (Indent, ' '), Line.clear ();
    Line += (Line.empty () ? "" : " ") + Word;
    At = End + 1;
  }
  // The line being filled is still pending when the words run out.
  return Out + Line;
}

/// "-o, --format FORMAT"
std::string Spelling (const OPTION &O) {
  // An option without a short form gets four spaces, the width of "-o, ", so that the long names
  // line up. ManPage cuts these four characters off again, so the two must change together.
  std::string S = O.Short ? std::string ("-") + O.Short + ", " : "    ";
  return S + O.Long + (O.Value.empty () ? "" : " " + O.Value);
}

// Exists to be printed by Help and ManPage. Parse answers -h and --help itself before it looks
// through a command's options, so this entry needs no function to take a value.
const OPTION HELP_OPTION { "--help", 'h', "", "show this help and exit" };

/// A usage error, in ptsim's words, with the help that answers it.
struct USAGE {
  std::ostream &Err;
  std::string   Where, Hint;

  // Where is empty or ends in ": ", so it can be put straight before the message. The result
  // carries no command and a bad-input exit code, which lets Parse report an error and stop in one
  // return statement.
  PARSED operator() (const std::string &What) const {
    Err << "ptsim: error: " << Where << What << " (see " << Hint << ")\n";
    return { nullptr, true, EXIT_BAD_INPUT };
  }
};

}  // namespace

// The empty value name is what marks an option as a flag, for the parser as well as for the help.
// Like the other makers below, it keeps a reference to Into, so that variable must outlive the
// option. An empty string returned from the function means the value was accepted.
OPTION Flag (const std::string &Long, char Short, const std::string &Help, bool &Into) {
  return { Long, Short, "", Help, {}, false, false, [&Into] (const std::string &) {
            Into = true;
            return std::string ();
          } };
}

OPTION Word (const std::string &Long, char Short, const std::string &Help, std::string &Into,
             std::vector<std::string> Words) {
  // The list is made once and captured by value with Words, since both are gone when this function
  // returns while the option is still in use.
  const std::string Listed = Joined (Words, ", ", ", ");
  // The value is named after the option: --format FORMAT.
  std::string Value = Long.substr (2);
  // The dashes at the front are already cut off and inner ones become underscores: "--core-mode"
  // would give CORE_MODE.
  std::transform (Value.begin (), Value.end (), Value.begin (),
                  [] (char C) { return C == '-' ? '_' : char (std::toupper (C)); });
  return { Long, Short, Value, Help, Words, false, false, [&Into, Words, Listed] (const std::string &Text) {
            // The match is exact, including case. A refused word leaves Into as it was, and the
            // closest known word is offered when there is one.
            if (std::find (Words.begin (), Words.end (), Text) == Words.end ()) {
              const std::string Near = sim::Closest (Text, Words);
              return (Near.empty () ? "" : "did you mean " + Near + "? ") + "expected one of " + Listed + ", got \"" +
                     Text + "\"";
            }
            Into = Text;
            return std::string ();
          } };
}

namespace {

// One body for both widths. The range is checked in 64 bits before the value is narrowed to T, so
// Hi must itself fit T; otherwise an accepted number could lose its upper bits.
template <typename T> OPTION NumberInto (const std::string &Long, char Short, const std::string &Value,
                                         const std::string &Help, T &Into, UINT64 Lo, UINT64 Hi) {
  const std::string Range = std::to_string (Lo) + " to " + std::to_string (Hi);
  return { Long, Short, Value, Help, {}, false, false, [&Into, Lo, Hi, Range] (const std::string &Text) {
            const std::optional<UINT64> N = sim::ParseNumber (Text);
            // Both bounds are allowed values. Text that is no number and a number out of range get
            // the same message.
            if (!N || *N < Lo || *N > Hi) return "expected a number from " + Range + ", got \"" + Text + "\"";
            Into = T (*N);
            return std::string ();
          } };
}

}  // namespace

// The type of Into selects this overload or the next, so a command declares both widths alike.
OPTION Number (const std::string &Long, char Short, const std::string &Value, const std::string &Help, UINT32 &Into,
               UINT64 Lo, UINT64 Hi) {
  return NumberInto (Long, Short, Value, Help, Into, Lo, Hi);
}
OPTION Number (const std::string &Long, char Short, const std::string &Value, const std::string &Help, UINT64 &Into,
               UINT64 Lo, UINT64 Hi) {
  return NumberInto (Long, Short, Value, Help, Into, Lo, Hi);
}

// Has no short form and takes whatever text it is given, an empty one too. Required is enforced by
// Parse once all arguments have been read.
OPTION Text (const std::string &Long, const std::string &Value, const std::string &Help, std::string &Into,
             bool Required) {
  return { Long, 0, Value, Help, {}, Required, false, [&Into] (const std::string &Text) {
            Into = Text;
            return std::string ();
          } };
}

// Values accumulate over commas and repeated options: "a,b" followed by "c" appends a, b and c.
// Words is stored for the completion and is not checked against when a value is taken.
OPTION List (const std::string &Long, char Short, const std::string &Value, const std::string &Help,
             std::vector<std::string> &Into, std::vector<std::string> Words) {
  return { Long, Short, Value, Help, std::move (Words), false, true, [&Into] (const std::string &Text) {
            for (size_t At = 0;;) {
              const size_t Comma = Text.find (',', At);
              // Without a further comma the length is huge and substr cuts it at the end of the
              // text, which yields the last piece. Empty pieces are kept, so "a,,b" appends three
              // entries.
              Into.push_back (Text.substr (At, Comma - At));
              if (Comma == std::string::npos) return std::string ();
              At = Comma + 1;
            }
          } };
}

void COMMAND::Argument (const std::string &Name, const std::string &Help, std::string &Into, bool Required) {
  ArgName     = Name;
  ArgHelp     = Help;
  ArgRequired = Required;
  TakeArg     = [&Into] (const std::string &Text) { Into = Text; };
}

// Sets ArgRequired and ArgMany together, so Parse accepts any number of operands but at least one.
// They are appended in the order given.
void COMMAND::Arguments (const std::string &Name, const std::string &Help, std::vector<std::string> &Into) {
  ArgName     = Name;
  ArgHelp     = Help;
  ArgRequired = ArgMany = true;
  TakeArg               = [&Into] (const std::string &Text) { Into.push_back (Text); };
}

// Required options are spelled out with their values, while the optional ones are summed up as
// [OPTIONS]. The built-in --help is not among Options, so a command that declares none shows no
// such mark.
std::string COMMAND::Usage (const std::string &Program) const {
  std::string Out = Program + " " + Name;
  for (const OPTION &O : Options)
    if (O.Required) Out += " " + O.Long + " " + O.Value;
  if (std::any_of (Options.begin (), Options.end (), [] (const OPTION &O) { return !O.Required; })) Out += " [OPTIONS]";
  if (!ArgName.empty ()) Out += " " + (ArgRequired ? ArgName : "[" + ArgName + "]");
  return Out;
}

// Returns a command only when the whole line is accepted; after help, the version or an error the
// command is null and the exit code is final. Values are stored while the line is read, so after
// an error the variables of earlier options may already have changed.
PARSED PROGRAM::Parse (int argc, char **argv, std::ostream &Out, std::ostream &Err) const {
  std::vector<std::string> Names;
  for (const COMMAND *C : Commands) Names.push_back (C->Name);
  const std::string Expected = Joined (Names, ", ", " or ");
  const USAGE       Top { Err, "", Name + " help" };
  const auto        Find = [&] (const std::string &Word) -> const COMMAND        *{
    for (const COMMAND *C : Commands)
      if (C->Name == Word) return C;
    return nullptr;
  };
  const auto Unknown = [&] (const std::string &Word) {
    const std::string Near = sim::Closest (Word, Names);
    return Top ("unknown command \"" + Word + "\"; " + (Near.empty () ? "" : "did you mean " + Near + "? ") +
                "expected " + Expected);
  };

  if (argc < 2) return Top ("expected a command: " + Expected);
  const std::string First = argv[1];
  if (First == "-V" || First == "--version") {
    Out << Version << "\n";
    return { nullptr, true, EXIT_OK };
  }
  // Has to come before the test for a leading dash below, which would otherwise reject -h and
  // --help as options without a command.
  if (First == "-h" || First == "--help" || First == "help") {
    // "help COMMAND" is that command's help; the packaging's two texts come from here too.
    const std::string Of = argc > 2 ? argv[2] : "";
    if (Of.empty ()) Out << Help ();
    else if (Of == "--man") Out << ManPage ();
    else if (Of == "--bash-completion") Out << BashCompletion ();
    else if (const COMMAND *C = Find (Of)) Out << Help (*C);
    else return Unknown (Of);
    return { nullptr, true, EXIT_OK };
  }
  // An empty first argument is harmless here: index 0 of an empty string is the null character, so
  // it goes on to be reported as an unknown command.
  if (First[0] == '-') return Top ("expected a command before the option \"" + First + "\": " + Expected);
  const COMMAND *C = Find (First);
  if (C == nullptr) return Unknown (First);

  const USAGE              Bad { Err, C->Name + ": ", Name + " help " + C->Name };
  // Holds long names whichever spelling was used, so a short and a long form of the same option
  // count as given twice.
  std::vector<std::string> Given;
  bool                     Operands = false, HaveArg = false;
  // Takes Value for O, once unless it repeats.
  const auto Take = [&] (const OPTION &O, const std::string &Value) -> std::string {
    if (!O.Repeats && std::find (Given.begin (), Given.end (), O.Long) != Given.end ())
      return O.Long + " given more than once";
    Given.push_back (O.Long);
    const std::string Problem = O.Take (Value);
    return Problem.empty () ? "" : O.Long + ": " + Problem;
  };
  for (int I = 2; I < argc; ++I) {
    const std::string A = argv[I];
    // Help wins as soon as it is reached, even if required options are missing, but an error
    // further left is reported first. After "--", or as the value of the option before it, the
    // same text is plain data.
    if (!Operands && (A == "-h" || A == "--help")) {
      Out << Help (*C);
      return { nullptr, true, EXIT_OK };
    }
    // Only the first "--" is dropped; from then on everything is an operand, a second "--"
    // included.
    if (!Operands && A == "--") {
      Operands = true;
      continue;
    }
    // A lone "-" is too short to be an option and is treated as an operand.
    if (!Operands && A.size () > 1 && A[0] == '-') {
      const OPTION *O = nullptr;
      std::string   Value;
      bool          Attached = false;  // --boots=4, -j4
      if (A[1] == '-') {
        // For "--boots=4" the name is "--boots" and the value "4". Without an equals sign the
        // position is npos and substr returns the whole argument.
        const size_t      Eq   = A.find ('=');
        const std::string Long = A.substr (0, Eq);
        for (const OPTION &X : C->Options)
          if (X.Long == Long) O = &X;
        if (O == nullptr) {
          std::vector<std::string> Longs { "--help" };
          for (const OPTION &X : C->Options) Longs.push_back (X.Long);
          const std::string Near = sim::Closest (Long, Longs);
          return Bad ("unknown option \"" + Long + "\"" + (Near.empty () ? "" : "; did you mean " + Near + "?"));
        }
        // Attached, not the text of Value, records that a value was given: "--boots=" passes an
        // empty one and must not swallow the next argument.
        if (Eq != std::string::npos) Value = A.substr (Eq + 1), Attached = true;
      } else {
        for (const OPTION &X : C->Options)
          if (X.Short == A[1]) O = &X;
        if (O == nullptr) return Bad ("unknown option \"" + A.substr (0, 2) + "\"");
        // Everything after the letter is the value, so "-j4" gives "4". Short flags cannot be
        // bundled: a second letter after a flag counts as a value and is refused below.
        if (A.size () > 2) Value = A.substr (2), Attached = true;
      }
      if (O->Value.empty ()) {
        if (Attached) return Bad (O->Long + " takes no value, got \"" + A + "\"");
      } else if (!Attached) {
        if (I + 1 >= argc) return Bad (O->Long + ": expected a value " + O->Value + " after it");
        // Takes the next argument as it stands, even one that starts with a dash, and moves the
        // loop past it.
        Value = argv[++I];
      }
      if (const std::string Problem = Take (*O, Value); !Problem.empty ()) return Bad (Problem);
      continue;
    }
    if (C->ArgName.empty ()) return Bad ("unexpected argument \"" + A + "\"; " + C->Name + " takes options only");
    if (HaveArg && !C->ArgMany)
      return Bad ("unexpected argument \"" + A + "\"; " + C->Name + " takes one " + C->ArgName);
    C->TakeArg (A);
    HaveArg = true;
  }
  // Can be checked only after the loop, since options and operands may come in any order.
  for (const OPTION &O : C->Options)
    if (O.Required && std::find (Given.begin (), Given.end (), O.Long) == Given.end ())
      return Bad ("expected " + O.Long + " " + O.Value);
  if (C->ArgRequired && !HaveArg) return Bad ("expected " + C->ArgName + " (" + C->ArgHelp + ")");
  return { C, false, EXIT_OK };
}

std::string PROGRAM::Help () const {
  std::string Out = "usage: " + Name + " COMMAND [OPTIONS] [ARGUMENTS]\n\n" + Wrapped (Name + " " + Summary + ".", 0) +
                    "\n\ncommands:\n";
  // Two spaces and a name padded to 10 columns make up the 12 that Wrapped is told to indent by.
  // The padding is an unsigned difference, so a command's name must not be longer than 10
  // characters.
  for (const COMMAND *C : Commands)
    Out += "  " + C->Name + std::string (10 - C->Name.size (), ' ') + Wrapped (C->Summary, 12) + "\n";
  Out += "  help      this help, or a command's: " + Name + " help COMMAND (also " + Name + " COMMAND --help)\n\n";
  Out += "options:\n  -h, --help     show this help and exit\n  -V, --version  show the version and exit\n\n";
  // Each line of the epilogue is wrapped by itself, because Wrapped knows nothing of newlines; an
  // empty line stays a blank one.
  for (size_t At = 0; At < Epilogue.size ();) {
    const size_t End = Epilogue.find ('\n', At);
    Out += Wrapped (Epilogue.substr (At, End - At), 0) + "\n";
    At = End == std::string::npos ? Epilogue.size () : End + 1;
  }
  return Out;
}

std::string PROGRAM::Help (const COMMAND &C) const {
  std::string Out = "usage: " + C.Usage (Name) + "\n\n" + Wrapped (C.Summary + ".", 0) + "\n";
  if (!C.ArgName.empty ()) {
    Out += "\narguments:\n";
    Out += "  " + C.ArgName + std::string (C.ArgName.size () < 28 ? 28 - C.ArgName.size () : 1, ' ') +
           Wrapped (C.ArgHelp, 30) + "\n";
  }
  Out += "\noptions:\n";
  std::vector<OPTION> All = C.Options;
  All.push_back (HELP_OPTION);
  // The spelling is padded to 28 columns, which with the two in front matches the indent of 30. A
  // longer one gets a single space, and its help simply starts further right.
  for (const OPTION &O : All) {
    const std::string S = Spelling (O);
    Out += "  " + S + std::string (S.size () < 28 ? 28 - S.size () : 1, ' ') + Wrapped (O.Help, 30) + "\n";
  }
  return Out;
}

namespace {

/// Text for a man(7) line: backslashes and hyphens escaped, no line taken for a request.
std::string Roff (const std::string &Text) {
  std::string Out;
  for (const char C : Text) {
    if (C == '\\') Out += "\\e";
    else if (C == '-') Out += "\\-";
    else Out += C;
  }
  // A full stop or an apostrophe opens a request only at the start of a line, so the first
  // character is all that is tested and Text must be a single line. The \& put before it prints
  // nothing.
  if (!Out.empty () && (Out[0] == '.' || Out[0] == '\'')) Out = "\\&" + Out;
  return Out;
}

}  // namespace

std::string PROGRAM::ManPage () const {
  std::string Upper = Name;
  // Shifts ASCII letters only, whatever the locale: 'a' is 97 and becomes 65.
  std::transform (Upper.begin (), Upper.end (), Upper.begin (),
                  [] (char C) { return char (C >= 'a' && C <= 'z' ? C - 32 : C); });
  std::string Out = ".\\\" SPDX-License-Identifier: BSD-2-Clause-Patent\n"
                    ".\\\" Written by `" +
                    Name +
                    " help --man` from its own help text.\n"
                    ".TH " +
                    Upper + " 1 \"\" \"" + Roff (Version) +
                    "\" \"User Commands\"\n"
                    ".SH NAME\n" +
                    Name + " \\- " + Roff (Summary) +
                    "\n"
                    ".SH SYNOPSIS\n";
  for (const COMMAND *C : Commands) Out += ".B " + Roff (C->Usage (Name)) + "\n.br\n";
  Out += ".B " + Name + " help\n.RI [ COMMAND ]\n.br\n.B " + Name + " \\-\\-version\n";
  Out += ".SH DESCRIPTION\n" + Roff (Name + " " + Summary + ".") + "\n";
  Out += ".SH COMMANDS\n";
  for (const COMMAND *C : Commands) {
    Out += ".SS \"" + Roff (C->Usage (Name)) + "\"\n" + Roff (C->Summary + ".") + "\n";
    if (!C->ArgName.empty ()) Out += ".TP\n.I " + Roff (C->ArgName) + "\n" + Roff (C->ArgHelp) + "\n";
    std::vector<OPTION> All = C->Options;
    All.push_back (HELP_OPTION);
    // An option without a short form loses the four spaces that Spelling puts in front for the
    // help's columns.
    for (const OPTION &O : All)
      Out += ".TP\n.B " + Roff (Spelling (O).substr (O.Short ? 0 : 4)) + "\n" + Roff (O.Help) + "\n";
  }
  Out += ".SH NOTES\n";
  for (size_t At = 0; At < Epilogue.size ();) {
    const size_t End = Epilogue.find ('\n', At);
    Out += Roff (Epilogue.substr (At, End - At)) + "\n.PP\n";
    At = End == std::string::npos ? Epilogue.size () : End + 1;
  }
  return Out;
}

std::string PROGRAM::BashCompletion () const {
  std::string Names;
  // The trailing space matters: the fixed words of the first completion are joined directly onto
  // this list.
  for (const COMMAND *C : Commands) Names += C->Name + " ";
  std::string Out = "# SPDX-License-Identifier: BSD-2-Clause-Patent\n"
                    "# bash completion for " +
                    Name + ", written by `" + Name +
                    " help --bash-completion`.\n"
                    "_" +
                    Name +
                    " () {\n"
                    "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} words='' values=''\n"
                    "  COMPREPLY=()\n"
                    "  if (( COMP_CWORD == 1 )); then\n"
                    "    COMPREPLY=($(compgen -W '" +
                    Names +
                    "help --help --version' -- \"$cur\"))\n"
                    "    return\n"
                    "  fi\n"
                    "  case ${COMP_WORDS[1]} in\n"
                    "    help) (( COMP_CWORD == 2 )) && COMPREPLY=($(compgen -W '" +
                    Names + "' -- \"$cur\")); return ;;\n";
  // Each command becomes one arm of the outer case. Inside it, a second case on the previous word
  // offers an option's values and returns; if no option matches, the script goes on with the
  // command's option names in words.
  for (const COMMAND *C : Commands) {
    std::string Options = "--help";
    Out += "    " + C->Name + ")\n      case $prev in\n";
    for (const OPTION &O : C->Options) {
      Options += " " + O.Long;
      std::string Spellings = O.Long + (O.Short ? std::string ("|-") + O.Short : "");
      // A flag is listed among the option names but gets no arm, since the word after it is not
      // its value.
      if (O.Value.empty ()) continue;
      std::string Words;
      for (const std::string &W : O.Words) Words += (Words.empty () ? "" : " ") + W;
      // A number or a text has nothing to offer: no file names either.
      Out += "        " + Spellings + ") values='" + Words +
             "'; COMPREPLY=($(compgen -W \"$values\" -- \"$cur\")); return ;;\n";
    }
    Out += "      esac\n      words='" + Options + "' ;;\n";
  }
  Out += "  esac\n"
         "  # Options after a dash; otherwise the shell's own completion of file names.\n"
         "  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$words\" -- \"$cur\")); fi\n"
         "}\n"
         "complete -o default -F _" +
         Name + " " + Name + "\n";
  return Out;
}

}  // namespace ptsim::cli
