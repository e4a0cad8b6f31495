// SPDX-License-Identifier: BSD-2-Clause-Patent
// Scenario files: what a file sets, what it leaves at the defaults, and how a bad file is rejected.
#include "sim/scenario/scenario_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

// Parses a text that has to be refused and hands back the error, so that callers can check its
// fields one by one. A text that is accepted counts as a failure of the calling test.
sim::ScenarioError RejectionOf (const std::string &Text) {
  try {
    sim::ParseScenario (Text, "bad.toml");
  } catch (const sim::ScenarioError &E) {
    return E;
  }
  // ADD_FAILURE rather than FAIL, which returns from the function without a value and so does not
  // compile in one that returns an error.
  ADD_FAILURE () << "accepted:\n" << Text;
  // Empty fields let the caller carry on; its own comparisons then fail as well instead of reading
  // something undefined.
  return sim::ScenarioError ("", "", "");
}

struct BAD_FILE_CASE {
  const char *Why;
  // The whole file, with its line breaks written as \n. Count them when adding a case, since Line
  // depends on them.
  const char *Text;
  // The full dotted path, with array elements counted from 0 ("boot.modes[1]") and names that hold
  // spaces in quotes. It is empty when the text is refused as TOML, before there are keys to name.
  const char *Key;       // the key the error names
  const char *Expected;  // part of what it says was expected
  UINT32      Line;
};
// The limits are tested one step beyond the last good value. CpuSetup has 0x3C1 bytes, so 0x3C0 is
// its last offset and byte 0x3C1 is refused; a word at 0x3BE would cover 0x3BE to 0x3C1 and is one
// byte too long. Block 5 ends at 0x89B, which is 2203, so 2204 is refused. Offsets are compared as
// numbers, not as spelt: 3354 is 0xD1A, hence a duplicate. A size applies to its whole table, even
// when it is written after the bytes it cuts off.
const BAD_FILE_CASE BAD_FILES[] = {
  { "misspelt key", "[cpu]\nsigature = 1\n", "cpu.sigature",
    "did you mean \"signature\"? expected one of signature, threads_per_core", 2 },
  { "unknown table", "[cpus]\n", "cpus", "expected one of name, cpu, host_bridge", 1 },
  { "string for a number", "[cpu]\nsignature = \"0x90672\"\n", "cpu.signature", "got the string \"0x90672\"", 2 },
  { "device ID beyond 16 bits", "[host_bridge]\ndevice_id = 0x10000\n", "host_bridge.device_id", "from 0 to 0xFFFF",
    2 },
  { "negative number", "[pmc]\nbusy_us = -1\n", "pmc.busy_us", "from 0 to 0xFFFFFFFF", 2 },
  { "two strap words", "[pmc]\nstraps = [0, 0]\n", "pmc.straps", "three words", 2 },
  { "unknown PPI in the dispatch list", "[boot]\ndispatch = [\"module\",\n \"POLICY_PPI\"]\n", "boot.dispatch[1]",
    "a PPI the platform installs", 3 },
  { "unknown slot", "[boot]\ndispatch = [\"call:TUNING_CONTROL_PPI.Slot9\"]\n", "boot.dispatch[0]",
    "a slot of TUNING_CONTROL_PPI", 2 },
  { "reinstall of a PPI the platform does not install", "[boot]\ndispatch = [\"reinstall:TUNING_READY_PPI\"]\n",
    "boot.dispatch[0]", "reinstall:<a PPI the platform installs>", 2 },
  { "PCD write without a value", "[boot]\ndispatch = [\"pcd:0x32\"]\n", "boot.dispatch[0]", "pcd:<token>=<true|false>",
    2 },
  { "unknown boot mode", "[boot]\nmodes = [\"s3\", \"hibernate\"]\n", "boot.modes[1]", "a boot mode", 2 },
  { "unknown status", "[service]\nfail = { GetBlock = \"EFI_OOPS\" }\n", "service.fail.GetBlock",
    "a status name (EFI_SUCCESS", 2 },
  { "unknown operation", "[service]\nfail = { GetBlocks = \"EFI_DEVICE_ERROR\" }\n", "service.fail.GetBlocks",
    "unknown key; did you mean \"GetBlock\"? expected an operation (GetInterface, SendCommand", 2 },
  { "unknown probe status", "[service]\nprobe_status = \"TIMEOUT\"\n", "service.probe_status", "a status name", 2 },
  { "unknown variable", "[variables.Setp]\nsize = 4\n", "variables.Setp",
    "did you mean \"Setup\"? expected a variable the platform knows (Setup, CpuSetup, PREBOOT CLOCK DATA)", 1 },
  { "quoted variable name in the path", "[variables.\"PREBOOT CLOCK DATA\"]\nsize = 24\nclock = 1\n",
    "variables.\"PREBOOT CLOCK DATA\".clock", "unknown key", 3 },
  { "byte beyond the variable", "[variables.CpuSetup]\nbytes = { 0x3C1 = 1 }\n", "variables.CpuSetup.bytes",
    "expected offsets below the variable's size 0x3C1, got 0x3C1", 2 },
  { "word beyond the variable", "[variables.CpuSetup]\nwords = { 0x3BE = 1 }\n", "variables.CpuSetup.words",
    "expected words that fit the variable's size 0x3C1, got one at 0x3BE", 2 },
  { "bytes of a variable made smaller in the same table", "[variables.CpuSetup]\nbytes = { 0x10 = 1 }\nsize = 8\n",
    "variables.CpuSetup.bytes", "below the variable's size 0x8, got 0x10", 2 },
  { "one offset spelt twice", "[variables.Setup]\nbytes = { 0xD1A = 1, 3354 = 2 }\n", "variables.Setup.bytes.3354",
    "expected each key once, got 0xD1A and 3354, which name the same one", 2 },
  { "one offset in two cases", "[service]\nblock0 = { 0x9d5 = 1, 0x9D5 = 2 }\n", "service.block0.0x9d5",
    "got 0x9D5 and 0x9d5", 2 },
  { "offset that is not a number", "[service]\nblock0 = { 0x9DG = 1 }\n", "service.block0.0x9DG", "as the key", 2 },
  { "byte beyond block 5", "[service]\nblock5 = { bytes = { 2204 = 1 } }\n", "service.block5.bytes.2204",
    "from 0 to 0x89B", 2 },
  { "unknown clock field", "[service]\nclocks = { 0 = { valu = 1 } }\n", "service.clocks.0.valu",
    "expected one of value, values, divisor", 2 },
  { "unknown reset kind", "[expect]\nresets = [\"cold\", \"hard\"]\n", "expect.resets[1]", "cold, warm, shutdown", 2 },
  { "PMC command without its data", "[expect]\npmc_commands = [[0x000410B1, 0]]\n", "expect.pmc_commands[0]",
    "[word, data0", 2 },
  { "misspelt service call", "[expect]\nnot_calls = [\"SendComand 5\"]\n", "expect.not_calls[0]",
    "expected a service call", 2 },
  { "call number that is not a number", "[expect]\ncalls = [\"GetClock zero\"]\n", "expect.calls[0]", "\"Name N\"", 2 },
  { "unknown PEI service", "[pei]\nfail = { LocatePpi = \"EFI_NOT_FOUND\" }\n", "pei.fail.LocatePpi",
    "unknown key; expected a PEI service that can fail (CreateHob, GetBootMode, InstallPpi, NotifyPpi, ReportStatusCode)",
    2 },
  { "entries kept by a call that takes no list",
    "[pei]\nfail_calls = { GetBootMode = { 1 = { status = 7, kept = 1 } } }\n", "pei.fail_calls.GetBootMode",
    "expected no kept entries: GetBootMode takes no list, got kept = 1", 2 },
  { "a dispatch list without the module", "[boot]\ndispatch = [\"EFI_PEI_PCD_PPI\"]\n", "boot.dispatch",
    "expected the module's entry (\"module\") once, got it not at all", 2 },
  { "an empty dispatch list", "[boot]\ndispatch = []\n", "boot.dispatch", "got it not at all", 2 },
  { "the module dispatched twice", "[boot]\ndispatch = [\"module\", \"module\"]\n", "boot.dispatch", "got it 2 times",
    2 },
  { "an expected PPI nobody knows", "[expect]\nppis = [\"TUNING_READY\"]\n", "expect.ppis[0]",
    "expected a PPI the platform knows", 2 },
  { "a failure without its status", "[pei]\nfail = { NotifyPpi = { kept = 1 } }\n", "pei.fail.NotifyPpi.status",
    "the status the call returns", 2 },
  { "LocatePpi answering for a PPI nobody knows", "[pei]\nlocate = { POLICY_PPI = \"EFI_WARN_BUFFER_TOO_SMALL\" }\n",
    "pei.locate.POLICY_PPI", "a PPI the platform knows (EFI_PEI_READ_ONLY_VARIABLE2_PPI", 2 },
  { "written that is not true or false", "[pei]\nlocate = { GATE_SIGNAL_PPI = { status = 4, written = 1 } }\n",
    "pei.locate.GATE_SIGNAL_PPI.written", "expected true or false", 2 },
  { "the module's own PPI installed twice by the platform", "[pei]\nsecond_instances = [\"TUNING_READY_PPI\"]\n",
    "pei.second_instances[0]", "a PPI the platform installs", 2 },
  { "a slot call without its slot", "[pei]\ncalls_in_notify = [{ ppi = \"GATE_SIGNAL_PPI\" }]\n",
    "pei.calls_in_notify[0].slot", "the slot of TUNING_CONTROL_PPI to call", 2 },
  { "a slot call neither before nor after",
    "[pei]\ncalls_in_notify = [{ ppi = \"GATE_SIGNAL_PPI\", when = \"during\", slot = \"Reserved1\" }]\n",
    "pei.calls_in_notify[0].when", "expected before or after", 2 },
  { "a slot call inside GetInterface",
    "[pei]\ncalls_in_service = [{ operation = \"GetInterface\", slot = \"Reserved1\" }]\n",
    "pei.calls_in_service[0].operation", "expected an operation (SendCommand, GetClock", 2 },
  { "a slot call inside call 0",
    "[pei]\ncalls_in_service = [{ operation = \"GetStatus\", call = 0, slot = \"Reserved1\" }]\n",
    "pei.calls_in_service[0].call", "from 1", 2 },
  { "a slot the control PPI does not have",
    "[pei]\ncalls_in_service = [{ operation = \"GetStatus\", slot = \"Slot9\" }]\n", "pei.calls_in_service[0].slot",
    "a slot of TUNING_CONTROL_PPI (ActOnServiceStatus", 2 },
  { "not TOML", "[cpu\nsignature = 1\n", "", "not valid TOML", 1 },
  { "table header broken across lines", "[\n[expect]\nboot]\n", "", "not valid TOML", 1 },
  // TOML allows non-ASCII text only in strings and comments; the parser is never handed a bare key of it.
  { "a non-ASCII bare key", "\xC3\xBC = 1\n", "", "a non-ASCII character outside a string or a comment", 1 },
  { "a non-ASCII bare key after strings that end",
    "name = \"a\\\"b\" # \xC3\xBC\n[cpu]\nsignature = 1\nx\xC3\xBC = 2\n", "",
    "a non-ASCII character outside a string or a comment", 4 },
  { "a non-ASCII table name after a multi-line string", "name = \"\"\"\n\xC3\xBC\n\"\"\"\n[\xC3\xBC]\n", "",
    "a non-ASCII character", 4 },
  // The parser looks past a bad value's end and met the string's character there with undefined behaviour.
  { "a bad value before a non-ASCII string", "[cpu]\nsignature = 0xe\"\xC3\xBC\"\n", "", "not valid TOML", 2 },
  { "text that is not UTF-8", "name = \"\xC3\"\n", "", "not valid TOML: the text is not UTF-8", 1 },
  { "an overlong UTF-8 form", "# \xC0\xAF\n", "", "the text is not UTF-8", 1 },
  { "an escape of a non-ASCII character", "name = \"\\\xC3\xBC\"\n", "", "a backslash before a non-ASCII character",
    1 },
};

// Runs the table through RejectionOf and checks both the separate fields of the error and the text
// built from them, since programs may use the one and people read the other.
TEST (ScenarioFile, BadFilesNameTheFileTheKeyAndWhatWasExpected) {
  for (const BAD_FILE_CASE &C : BAD_FILES) {
    SCOPED_TRACE (C.Why);
    const sim::ScenarioError E = RejectionOf (C.Text);
    EXPECT_EQ ("bad.toml", E.File);
    EXPECT_EQ (C.Key, E.Key);
    // A part is enough here, so that a case need not repeat long lists of accepted names. File,
    // Key and Line are compared whole.
    EXPECT_THAT (E.Expected, HasSubstr (C.Expected));
    EXPECT_EQ (C.Line, E.Line);
    // As compilers write it, for editors to jump to: file:line:column: error: key: ...
    EXPECT_THAT (std::string (E.what ()),
                 StartsWith ("bad.toml:" + std::to_string (C.Line) + ":" + std::to_string (E.Column) +
                             ": error: " + (E.Key.empty () ? "" : E.Key + ": ")));
    // Columns count from 1, so 0 would be a position that was never filled in. The exact columns
    // are left to the test of positions after non-ASCII text.
    EXPECT_NE (0u, E.Column);
  }
}

// An empty file is a mistake more often than a wish for the defaults; non-ASCII text where TOML allows it loads.
TEST (ScenarioFile, TextsWithoutKeysAreRefusedAndStringsMayHoldAnything) {
  // Nothing at all, blank lines only, and comments among lines of spaces: each leaves the parser
  // with valid TOML that has no keys.
  for (const char *Empty : { "", "\n\n", "# only a comment\n   \n# and another\n" }) {
    SCOPED_TRACE (Empty);
    const sim::ScenarioError E = RejectionOf (Empty);
    // No line or column follows the file name here, unlike in the errors of BAD_FILES, because
    // there is no place in the text to point at.
    EXPECT_THAT (E.what (), StartsWith ("bad.toml: error: holds no keys; a scenario of the defaults says so"));
  }
  // Two TOML rules decide the multi-line cases. A line break right after the opening quotes is not
  // part of the string, so the quoted text loses its first \n. Up to two quotes may stand directly
  // before the closing three, so five at the end leave two in the string.
  struct {
    // Name is what must come back, byte for byte in UTF-8. Mind the C++ escapes when editing: \x
    // takes as many hex digits as follow, so "\xBFname" works because n is not one, while a word
    // starting with a to f would be swallowed.
    const char *Why, *Text, *Name;
  } const LOADS[] = {
    { "in a basic string and a comment", "name = \"gr\xC3\xBC\xC3\x9F\" # \xC3\xBC\n", "gr\xC3\xBC\xC3\x9F" },
    { "in a literal string", "name = '\xC3\xBC'\n", "\xC3\xBC" },
    { "in a multi-line string", "name = \"\"\"\n\xC3\xBC \"quoted\" \xC3\xBC\"\"\"\n", "\xC3\xBC \"quoted\" \xC3\xBC" },
    { "after an escaped quote", "name = \"\\\"\xC3\xBC\"\n", "\"\xC3\xBC" },
    { "beyond the first plane", "name = \"\xF0\x9F\x98\x80\"\n", "\xF0\x9F\x98\x80" },
    { "after a byte-order mark", "\xEF\xBB\xBFname = '\xC3\xBC'\n", "\xC3\xBC" },
    // A literal string takes backslashes and quotes as they are, and its closing quotes may follow its own.
    { "a literal string of backslashes and quotes", "name = 'C:\\x \"\xC3\xBC\"'\n", "C:\\x \"\xC3\xBC\"" },
    { "a multi-line literal string", "name = \'\'\'\n\\\xC3\xBC\"\"\"\n\'\'\'\'\'\n", "\\\xC3\xBC\"\"\"\n\'\'" },
    { "a multi-line basic string that ends in quotes", "name = \"\"\"\xC3\xBC\"\"\"\"\"\n", "\xC3\xBC\"\"" },
  };
  for (const auto &L : LOADS) {
    SCOPED_TRACE (L.Why);
    // The text is parsed without a file name here, as no error is expected to need one.
    EXPECT_EQ (L.Name, sim::ParseScenario (L.Text).Name);
  }
}

// The parser reads the file's non-ASCII text as escapes, so its columns run further than the file's:
// each position is given back as the file's own, for an editor to jump to.
TEST (ScenarioFile, PositionsAfterNonAsciiTextAreTheFilesOwn) {
  struct {
    const char *Why, *Text;
    UINT32      Line, Column;
  } const CASES[] = {
    { "a syntax error after a string", "name = \"\xC3\xBC\xC3\xBC\" x\n", 1, 13 },
    { "a syntax error after a literal string of quotes", "[cpu]\nname = '\"\"\xC3\xBC' x\n", 2, 14 },
    { "a value on the line that closes a multi-line string", "name = '''\n\xC3\xBC'''\n[cpu]\nsignature = \"1\"\n", 4,
      13 },
  };
  for (const auto &C : CASES) {
    SCOPED_TRACE (C.Why);
    const sim::ScenarioError E = RejectionOf (C.Text);
    EXPECT_EQ (C.Line, E.Line);
    // This is where a missing conversion shows: an escape is longer than the character it
    // replaces, so an unconverted column would lie too far right.
    EXPECT_EQ (C.Column, E.Column);
  }
}

// A file may hold anything: a key of a megabyte is named by its start.
TEST (ScenarioFile, LongKeysAreCutShortInMessages) {
  // 1 << 20 is 1048576 characters. The key is unknown to [cpu], so it is refused, and the error
  // has to name it.
  const sim::ScenarioError E = RejectionOf ("[cpu]\n" + std::string (1 << 20, 'k') + " = 1\n");
  EXPECT_THAT (E.Key, StartsWith ("cpu.kkkk"));
  // The limit covers the whole path, including the "cpu." in front.
  EXPECT_LT (E.Key.size (), 80u);
  // The message holds the key and what was expected instead, so this also catches the long name
  // being repeated in full outside Key.
  EXPECT_LT (std::string (E.what ()).size (), 400u);
}

// A file that cannot be opened is reported with the same exception type as a bad one, so a caller
// needs just one handler for both.
TEST (ScenarioFile, MissingFileIsAScenarioError) {
  try {
    sim::LoadScenarioFile ("/nonexistent/scenario.toml");
    // Without this the test would pass if loading quietly returned a scenario.
    FAIL () << "loaded a file that does not exist";
  } catch (const sim::ScenarioError &E) {
    // The path is given back exactly as it was passed in.
    EXPECT_EQ ("/nonexistent/scenario.toml", E.File);
  }
}

TEST (ScenarioFile, DecimalAndHexAreTheSameNumbers) {
  const sim::Scenario Hex =
      sim::ParseScenario ("[cpu]\nsignature = 0x90672\n[variables.Setup]\nbytes = { 0xD1A = 0x6 }\n"
                          "[pcds]\n0x32 = true\n");
  // The same file in decimal: 0x90672 is 591474, 0xD1A is 3354 and 0x32 is 50. Keys are converted
  // as well as values, although TOML itself treats a bare key as text.
  const sim::Scenario Dec = sim::ParseScenario ("[cpu]\nsignature = 591474\n[variables.Setup]\nbytes = { 3354 = 6 }\n"
                                                "[pcds]\n50 = true\n");
  // Pins the value itself first; comparing the two scenarios alone would also pass if both were
  // wrong in the same way.
  EXPECT_EQ (0x90672u, Hex.Machine.Cpu.Signature);
  EXPECT_EQ (Hex.Machine.Cpu.Signature, Dec.Machine.Cpu.Signature);
  EXPECT_EQ (Hex.Variables.at ("Setup").Bytes, Dec.Variables.at ("Setup").Bytes);
  // Exactly one entry, so offset and value are both checked, and the spelling of the key leaves no
  // second entry behind.
  EXPECT_THAT (Hex.Variables.at ("Setup").Bytes, ElementsAre (Pair (0xD1Au, 6)));
  // Looked up by the hex token although the file said 50. If the key had not been converted, at
  // would throw and fail the test.
  EXPECT_TRUE (Dec.Pcds.at (0x32));
}

// Tables are merged into the defaults entry by entry, down to the fields of a single clock. A
// change that replaced a whole table would lose the neighbours checked here.
TEST (ScenarioFile, PartialTablesKeepTheDefaultsBesideThem) {
  const sim::Scenario S = sim::ParseScenario (
      "[service]\nblock0 = { 0x9D5 = 6 }\nblock4 = { words = { 0x8FC = 20000 } }\nclocks = { 0 = { value = 5 }, 7 = { default = 9 } }\n"
      "[variables.\"PREBOOT CLOCK DATA\"]\nwords = { 0 = 12000 }\n");
  // Block 0 keeps its efficient-core count, block 4 its other reference word, clock 0 its divisor.
  EXPECT_THAT (S.Service.BlockBytes.at (0), ElementsAre (Pair (0x9D5u, 6), Pair (0x9D6u, 8)));
  // The file names just 0x8FC; the 100 at 0x8F8 comes from the defaults.
  EXPECT_THAT (S.Service.BlockWords.at (4), ElementsAre (Pair (0x8F8u, 100u), Pair (0x8FCu, 20000u)));
  // The fields are value, divisor and default, and the file sets the first. The extra parentheses
  // are needed because braces do not keep the preprocessor from splitting macro arguments at
  // commas.
  EXPECT_EQ ((sim::ClockState { 5, 100, 10000 }), S.Service.Clocks.at (0));
  // Clock 7 has no defaults to fall back on, so the fields the file leaves out are zero.
  EXPECT_EQ ((sim::ClockState { 0, 0, 9 }), S.Service.Clocks.at (7));
  // Describing the variable makes it exist, at its default size, with the word little-endian.
  const sim::VariableConfig &Preboot = S.Variables.at ("PREBOOT CLOCK DATA");
  EXPECT_TRUE (Preboot.Present);
  EXPECT_EQ (24u, Preboot.Size);
  // 12000 is 0x2EE0, stored lowest byte first as E0 2E 00 00. All four bytes are written, the zero
  // ones too, so a word replaces whatever stood at its offsets.
  EXPECT_THAT (Preboot.Bytes, ElementsAre (Pair (0u, 0xE0), Pair (1u, 0x2E), Pair (2u, 0), Pair (3u, 0)));
  // What the file does not mention stays as it was.
  EXPECT_TRUE (S.Variables.at ("Setup").Present);
  EXPECT_EQ (0x4660u, S.Machine.HostBridge.DeviceId);
}

// The keys that make the platform odd, each set as its file says.
TEST (ScenarioFile, TheOddPlatformsKeysReachTheModels) {
  // The raw string starts with a line break, which is only a blank first line to the parser.
  const sim::Scenario S = sim::ParseScenario (R"(
[pmc]
error_while_busy = true
[mailbox]
busy_polls = 7
busy_polls_after = 1500
[boot]
null_interfaces = ["TUNING_SERVICE_PPI"]
[variables.Setup]
fail = "EFI_DEVICE_ERROR"
[service]
clocks = { 0 = { values = [0, 7777] } }
fail_calls = { GetInterface = { 3 = "EFI_NOT_READY" } }
rewrite_buffer = { GetBlock = "null", Trigger = "service" }
)");
  EXPECT_TRUE (S.Machine.Pmc.ErrorWhileBusy);
  // The file's plain busy_polls becomes BusyPollsBefore, its busy_polls_after BusyPollsAfter.
  // Different numbers are used so that swapping the two would be noticed.
  EXPECT_EQ (7u, S.Machine.Mailbox.BusyPollsBefore);
  EXPECT_EQ (1500u, S.Machine.Mailbox.BusyPollsAfter);
  EXPECT_THAT (S.Boot.NullInterfaces, ElementsAre ("TUNING_SERVICE_PPI"));
  // value_or turns a missing failure into 0, which is EFI_SUCCESS, so the comparison fails cleanly
  // instead of throwing.
  EXPECT_EQ (EFI_DEVICE_ERROR, S.Variables.at ("Setup").Fail.value_or (0));
  // The list goes into a map of its own, beside the single value in Clocks, which the next check
  // finds unchanged at 0.
  EXPECT_THAT (S.Service.ClockValues.at (0), ElementsAre (0u, 7777u));
  EXPECT_EQ ((sim::ClockState { 0, 100, 10000 }), S.Service.Clocks.at (0)) << "the clock's other fields stay";
  EXPECT_THAT (S.Service.FailCalls.at ("GetInterface"), ElementsAre (Pair (3u, EFI_NOT_READY)));
  // The words "null" and "service" stand for the two enumerators. Any other word is refused, as
  // the loop below checks with "zero".
  EXPECT_THAT (S.Service.RewriteBuffer, ElementsAre (Pair ("GetBlock", sim::BufferRewrite::Null),
                                                     Pair ("Trigger", sim::BufferRewrite::ServiceOwn)));
  // Each text has one wrong word: a PPI name, a rewrite kind and an operation name. Only the
  // exception type is checked here; wording and positions belong to BAD_FILES.
  for (const char *Bad :
       { "[boot]\nnull_interfaces = [\"TUNING_PPI\"]\n", "[service]\nrewrite_buffer = { GetBlock = \"zero\" }\n",
         "[service]\nfail_calls = { GetBlok = { 1 = \"EFI_NOT_READY\" } }\n" })
    EXPECT_THROW (sim::ParseScenario (Bad, "bad.toml"), sim::ScenarioError) << Bad;
}

TEST (ScenarioFile, ThePeiTableLoads) {
  // The raw string needs its own delimiter: the slot "ActOnServiceStatus(0)" contains a
  // parenthesis followed by a quote, which would end a plain R"( string in the middle.
  const sim::Scenario S = sim::ParseScenario (R"TOML([pei]
fail = { GetBootMode = "EFI_DEVICE_ERROR" }
fail_calls = { NotifyPpi = { 1 = { status = "EFI_OUT_OF_RESOURCES", kept = 2 } }, InstallPpi = { 2 = 0x80000009 } }
locate = { TUNING_CONTROL_PPI = "EFI_WARN_BUFFER_TOO_SMALL", GATE_SIGNAL_PPI = { status = 4, written = false } }
second_instances = ["TUNING_SERVICE_PPI"]
calls_in_notify = [{ ppi = "TUNING_READY_PPI", when = "after", slot = "ActOnServiceStatus(0)" },
                   { ppi = "GATE_SIGNAL_PPI", call = 0, slot = "RunCommandOne" }]
calls_in_service = [{ operation = "GetStatus", call = 2, slot = "ApplyPreset" }]
)TOML");
  // A bare status is the short form of a table with a status and no kept entries, so kept is 0.
  EXPECT_EQ ((sim::PeiFailure { EFI_DEVICE_ERROR, 0 }), S.Pei.Fail.at ("GetBootMode"));
  EXPECT_EQ ((sim::PeiFailure { EFI_OUT_OF_RESOURCES, 2 }), S.Pei.FailCalls.at ("NotifyPpi").at (1));
  // A status may also be a number: 0x80000009 is the error bit of a 32-bit status with code 9, the
  // same value as EFI_OUT_OF_RESOURCES.
  EXPECT_EQ ((sim::PeiFailure { EFI_OUT_OF_RESOURCES, 0 }), S.Pei.FailCalls.at ("InstallPpi").at (2));
  // With a bare status, written defaults to true; the next entry has to use the table form to turn
  // it off. Its status 4 is the number of the same warning.
  EXPECT_EQ ((sim::LocateAnswer { EFI_WARN_BUFFER_TOO_SMALL, true }), S.Pei.Locate.at ("TUNING_CONTROL_PPI"));
  EXPECT_EQ ((sim::LocateAnswer { EFI_WARN_BUFFER_TOO_SMALL, false }), S.Pei.Locate.at ("GATE_SIGNAL_PPI"));
  EXPECT_THAT (S.Pei.SecondInstances, ElementsAre ("TUNING_SERVICE_PPI"));
  // The two entries show both defaults. The first leaves out call and gets 1, the second leaves
  // out when and gets before, held as false. Call 0 is accepted here and kept as it is, whereas
  // calls_in_service refuses it.
  EXPECT_THAT (S.Pei.NotifyCalls,
               ElementsAre (sim::NotifySlotCall { "TUNING_READY_PPI", true, 1, "ActOnServiceStatus(0)" },
                            sim::NotifySlotCall { "GATE_SIGNAL_PPI", false, 0, "RunCommandOne" }));
  EXPECT_THAT (S.Pei.ServiceCalls, ElementsAre (sim::ServiceSlotCall { "GetStatus", 2, "ApplyPreset" }));
}

// The example of the scenario format's documentation, as a user would copy it.
constexpr const char DOCUMENTED_EXAMPLE[] = R"(
name = "8+8 desktop, six performance cores wanted"
[cpu]
signature = 0x90672
threads_per_core = 2
power_unit = 3
package_power = 1000
smt_follows_strap = true
[host_bridge]
device_id = 0x4660
platform_kind = 0
window = 0xFEDC0000
[pmc]
straps_valid = true
straps = [0x0, 0x0, 0x0]
reg_1024 = 0x0000
reg_1048 = 0x00000000
reg_1094 = 0x00
busy_us = 10
error = false
honour_straps = true
[mailbox]
busy_polls = 0
unstable = "none"
answers = { 0x0001011F = 0x12 }
[boot]
modes = ["full"]
reset_returns = false
dispatch = ["EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI",
            "TUNING_SERVICE_PPI", "module",
            "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI"]
[variables.Setup]
size = 0x11BE
bytes = { 0xD1A = 6, 0xD1B = 0xFF, 0xD36 = 0 }
[policy]
core_thread_control = 0x00000001
[service]
present = true
refuse = []
fail = { SetBlock = "EFI_DEVICE_ERROR" }
block0 = { 0x9D5 = 8, 0x9D6 = 8 }
clocks = { 0 = { value = 0, divisor = 100, default = 10000 }, 3 = { value = 0 }, 11 = { value = 0, default = 4000 } }
status_word = [0x00100000, 0x0]
run_command_result = 0x1
probe_status = "EFI_SUCCESS"
[expect]
converged = true
resets = ["cold"]
pmc_commands = [[0x000410B1, 0x0010000C, 0x0, 0x0, 0x0]]
core_thread_control = 0x02060001
pcds = { 0x31 = false, 0x32 = true }
calls = ["GetClock", "SetClock"]
)";

// Loading alone already proves much, because an unknown key or name is an error: if a key used in
// the example is renamed, this test throws. The checks below then sample values from several
// tables.
TEST (ScenarioFile, TheDocumentedExampleLoads) {
  const sim::Scenario S = sim::ParseScenario (DOCUMENTED_EXAMPLE);
  EXPECT_EQ ("8+8 desktop, six performance cores wanted", S.Name);
  EXPECT_EQ (0x12u, S.Machine.Mailbox.Answers.at (0x0001011F));
  EXPECT_EQ (EFI_DEVICE_ERROR, S.Service.Fail.at ("SetBlock"));
  // The key is the singular status_word, yet it takes a list, and the order of its words is kept.
  EXPECT_THAT (S.Service.StatusWords, ElementsAre (0x00100000u, 0u));
  // Six PPIs and the module's own entry, which has to be there exactly once.
  EXPECT_EQ (7u, S.Boot.Dispatch.size ());
  // Has to stop the test when it fails, since the next line dereferences the optional, which is
  // undefined when it is empty.
  ASSERT_TRUE (S.Expect.PmcCommands.has_value ());
  EXPECT_THAT (*S.Expect.PmcCommands, ElementsAre ((std::array<UINT32, 5> { 0x000410B1, 0x0010000C, 0, 0, 0 })));
  // Compared as an optional: an expectation that was not set is unequal to any number, so no
  // separate check for a value is needed.
  EXPECT_EQ (0x02060001u, S.Expect.CoreThreadControl);
}

}  // namespace
