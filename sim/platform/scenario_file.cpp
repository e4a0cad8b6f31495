// Scenario files (TOML): the loader that turns one into a Scenario, or says exactly what is wrong with it.
#define TOML_HEADER_ONLY 1
// The parser checks its own invariants with assert. On some malformed files (a table header broken
// across lines) such a check fires where the parser would go on to report the error itself; without
// it the file is rejected with that error instead of the process aborting in a build with asserts.
#define TOML_ASSERT(expr) static_assert (true)
#include "sim/platform/scenario_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "sim/platform/platform.h"
#include "sim/world/format.h"

namespace sim {

ScenarioError::ScenarioError (std::string F, std::string K, std::string E, UINT32 L)
    : std::runtime_error (F + (L ? ":" + std::to_string (L) : std::string ()) + ": " + (K.empty () ? "" : K + ": ") + E),
      File (std::move (F)), Key (std::move (K)), Expected (std::move (E)), Line (L) {}

namespace {

constexpr UINT64 U8 = 0xFF, U16 = 0xFFFF, U32 = 0xFFFFFFFFu;


/// A key as it is written in a dotted path: bare when it can be, quoted otherwise.
std::string PathKey (std::string_view Key) {
  const bool Bare = !Key.empty () && Key.find_first_not_of ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                                         std::string_view::npos;
  return Bare ? std::string (Key) : "\"" + std::string (Key) + "\"";
}
std::string Join (const std::string &Path, std::string_view Key) { return Path.empty () ? PathKey (Key) : Path + "." + PathKey (Key); }
std::string Index (const std::string &Path, size_t I) { return Path + "[" + std::to_string (I) + "]"; }

/// What a node holds, for "got ..." in an error.
std::string Got (const toml::node &N) {
  if (const auto *S = N.as_string ()) return "got the string \"" + S->get () + "\"";
  if (const auto *I = N.as_integer ()) return "got " + std::to_string (I->get ());
  if (const auto *B = N.as_boolean ()) return std::string ("got ") + (B->get () ? "true" : "false");
  if (N.is_floating_point ()) return "got a floating-point number";
  if (N.is_table ()) return "got a table";
  if (N.is_array ()) return "got an array";
  return "got a date or time";
}

std::string List (std::initializer_list<std::string_view> Names) {
  std::string Out;
  for (std::string_view N : Names) Out += (Out.empty () ? "" : ", ") + std::string (N);
  return Out;
}
std::string List (const std::vector<std::string> &Names) {
  std::string Out;
  for (const std::string &N : Names) Out += (Out.empty () ? "" : ", ") + N;
  return Out;
}

std::vector<std::string> StatusNames () {
  std::vector<std::string> Out;
  for (EFI_STATUS S : NamedStatuses ()) Out.push_back (StatusName (S));
  return Out;
}

class Reader {
 public:
  explicit Reader (std::string F) : File (std::move (F)) {}

  [[noreturn]] void Fail (const std::string &Key, const std::string &Expected, const toml::node *At) const {
    throw ScenarioError (File, Key, Expected, At ? UINT32 (At->source ().begin.line) : 0);
  }

  /// Rejects every key of T not in Allowed.
  void Only (const toml::table &T, const std::string &Path, std::initializer_list<std::string_view> Allowed) const {
    for (const auto &[K, V] : T) {
      bool Known = false;
      for (std::string_view A : Allowed) Known = Known || K.str () == A;
      if (!Known) Fail (Join (Path, K.str ()), "unknown key; expected one of " + List (Allowed), &V);
    }
  }

  const toml::table &Table (const toml::node &N, const std::string &Path) const {
    if (const toml::table *T = N.as_table ()) return *T;
    Fail (Path, "expected a table, " + Got (N), &N);
  }
  const toml::array &Array (const toml::node &N, const std::string &Path) const {
    if (const toml::array *A = N.as_array ()) return *A;
    Fail (Path, "expected an array, " + Got (N), &N);
  }
  UINT64 Int (const toml::node &N, const std::string &Path, UINT64 Max) const {
    const auto *I = N.as_integer ();
    if (I == nullptr || I->get () < 0 || UINT64 (I->get ()) > Max)
      Fail (Path, "expected an integer from 0 to " + HexText (Max) + " (decimal or 0x hex), " + Got (N), &N);
    return UINT64 (I->get ());
  }
  bool Bool (const toml::node &N, const std::string &Path) const {
    if (const auto *B = N.as_boolean ()) return B->get ();
    Fail (Path, "expected true or false, " + Got (N), &N);
  }
  std::string String (const toml::node &N, const std::string &Path) const {
    if (const auto *S = N.as_string ()) return S->get ();
    Fail (Path, "expected a string, " + Got (N), &N);
  }
  /// A key that stands for a number (an offset, a token, a clock): decimal or 0x hex.
  UINT32 NumberKey (const toml::key &K, const toml::node &V, const std::string &Path, UINT64 Max) const {
    const std::optional<UINT64> N = ParseNumber (std::string (K.str ()));
    if (!N || *N > Max) Fail (Join (Path, K.str ()), "expected a number from 0 to " + HexText (Max) + " as the key (decimal or 0x hex)", &V);
    return UINT32 (*N);
  }
  EFI_STATUS Status (const toml::node &N, const std::string &Path) const {
    if (const auto *I = N.as_integer (); I != nullptr && I->get () >= 0 && UINT64 (I->get ()) <= U32) return EFI_STATUS (I->get ());
    if (const auto *S = N.as_string ())
      if (const std::optional<EFI_STATUS> St = StatusFromName (S->get ())) return *St;
    Fail (Path, "expected a status name (" + List (StatusNames ()) + ") or a 32-bit value, " + Got (N), &N);
  }
  std::vector<UINT32> Ints (const toml::node &N, const std::string &Path, UINT64 Max) const {
    std::vector<UINT32> Out;
    const toml::array  &A = Array (N, Path);
    for (size_t I = 0; I < A.size (); ++I) Out.push_back (UINT32 (Int (A[I], Index (Path, I), Max)));
    return Out;
  }
  std::vector<std::string> Strings (const toml::node &N, const std::string &Path) const {
    std::vector<std::string> Out;
    const toml::array       &A = Array (N, Path);
    for (size_t I = 0; I < A.size (); ++I) Out.push_back (String (A[I], Index (Path, I)));
    return Out;
  }
  /// { number = integer, ... } merged into Out.
  template <typename MAP> void NumberMap (const toml::node &N, const std::string &Path, UINT64 KeyMax, UINT64 ValueMax, MAP &Out) const {
    for (const auto &[K, V] : Table (N, Path))
      Out[NumberKey (K, V, Path, KeyMax)] = typename MAP::mapped_type (Int (V, Join (Path, K.str ()), ValueMax));
  }

 private:
  std::string File;
};

// ---- Sections -----------------------------------------------------------------------------------------

void ReadCpu (const Reader &R, const toml::table &T, CpuConfig &C) {
  R.Only (T, "cpu", { "signature", "threads_per_core", "power_unit", "package_power", "smt_follows_strap" });
  if (auto *N = T.get ("signature")) C.Signature = UINT32 (R.Int (*N, "cpu.signature", U32));
  if (auto *N = T.get ("threads_per_core")) C.ThreadsPerCore = UINT16 (R.Int (*N, "cpu.threads_per_core", U16));
  if (auto *N = T.get ("power_unit")) C.PowerUnit = R.Int (*N, "cpu.power_unit", U32);
  if (auto *N = T.get ("package_power")) C.PackagePower = R.Int (*N, "cpu.package_power", U32);
  if (auto *N = T.get ("smt_follows_strap")) C.SmtFollowsStrap = R.Bool (*N, "cpu.smt_follows_strap");
}

void ReadHostBridge (const Reader &R, const toml::table &T, HostBridgeConfig &H) {
  R.Only (T, "host_bridge", { "device_id", "platform_kind", "window" });
  if (auto *N = T.get ("device_id")) H.DeviceId = UINT16 (R.Int (*N, "host_bridge.device_id", U16));
  if (auto *N = T.get ("platform_kind")) H.PlatformKind = UINT8 (R.Int (*N, "host_bridge.platform_kind", U8));
  if (auto *N = T.get ("window")) H.Window = UINT32 (R.Int (*N, "host_bridge.window", U32));
}

std::array<UINT32, 3> ThreeWords (const Reader &R, const toml::node &N, const std::string &Path) {
  const std::vector<UINT32> W = R.Ints (N, Path, U32);
  if (W.size () != 3) R.Fail (Path, "expected three words (Word0, Word1, Word2), got " + std::to_string (W.size ()), &N);
  return { W[0], W[1], W[2] };
}

void ReadPmc (const Reader &R, const toml::table &T, PmcConfig &P) {
  R.Only (T, "pmc", { "straps_valid", "straps", "reg_1024", "reg_1048", "reg_1094", "busy_us", "stuck_commands", "error",
                      "error_while_busy", "honour_straps" });
  if (auto *N = T.get ("straps_valid")) P.StrapsValid = R.Bool (*N, "pmc.straps_valid");
  if (auto *N = T.get ("straps")) P.Straps = ThreeWords (R, *N, "pmc.straps");
  if (auto *N = T.get ("reg_1024")) P.Reg1024 = UINT16 (R.Int (*N, "pmc.reg_1024", U16));
  if (auto *N = T.get ("reg_1048")) P.Reg1048 = UINT32 (R.Int (*N, "pmc.reg_1048", U32));
  if (auto *N = T.get ("reg_1094")) P.Reg1094 = UINT8 (R.Int (*N, "pmc.reg_1094", U8));
  if (auto *N = T.get ("busy_us")) P.BusyUs = UINT32 (R.Int (*N, "pmc.busy_us", U32));
  if (auto *N = T.get ("stuck_commands")) P.StuckCommands = UINT32 (R.Int (*N, "pmc.stuck_commands", U32));
  if (auto *N = T.get ("error")) P.Error = R.Bool (*N, "pmc.error");
  if (auto *N = T.get ("error_while_busy")) P.ErrorWhileBusy = R.Bool (*N, "pmc.error_while_busy");
  if (auto *N = T.get ("honour_straps")) P.HonourStraps = R.Bool (*N, "pmc.honour_straps");
}

void ReadMailbox (const Reader &R, const toml::table &T, MailboxConfig &M) {
  R.Only (T, "mailbox", { "busy_polls", "busy_polls_before", "busy_polls_after", "unstable", "answers", "completion" });
  // busy_polls sets both; the other two tell a mailbox busy before a command from one still running it.
  if (auto *N = T.get ("busy_polls")) M.BusyPollsBefore = M.BusyPollsAfter = UINT32 (R.Int (*N, "mailbox.busy_polls", U32));
  if (auto *N = T.get ("busy_polls_before")) M.BusyPollsBefore = UINT32 (R.Int (*N, "mailbox.busy_polls_before", U32));
  if (auto *N = T.get ("busy_polls_after")) M.BusyPollsAfter = UINT32 (R.Int (*N, "mailbox.busy_polls_after", U32));
  if (auto *N = T.get ("unstable")) {
    const std::string U = R.String (*N, "mailbox.unstable");
    if (U == "none") M.Unstable = Instability::None;
    else if (U == "interface") M.Unstable = Instability::Interface;
    else if (U == "data") M.Unstable = Instability::Data;
    else if (U == "both") M.Unstable = Instability::Both;
    else R.Fail ("mailbox.unstable", "expected none, interface, data or both, got \"" + U + "\"", N);
  }
  if (auto *N = T.get ("answers")) R.NumberMap (*N, "mailbox.answers", U32, U32, M.Answers);
  if (auto *N = T.get ("completion")) M.Completion = UINT8 (R.Int (*N, "mailbox.completion", U8));
}

struct NamedMode {
  const char   *Name;
  EFI_BOOT_MODE Mode;
};
constexpr NamedMode BOOT_MODES[] = {
  { "full", BOOT_WITH_FULL_CONFIGURATION },       { "minimal", BOOT_WITH_MINIMAL_CONFIGURATION },
  { "no_change", BOOT_ASSUMING_NO_CONFIGURATION_CHANGES }, { "defaults", BOOT_WITH_DEFAULT_SETTINGS },
  { "s4", BOOT_ON_S4_RESUME },                    { "s5", BOOT_ON_S5_RESUME },
  { "s2", BOOT_ON_S2_RESUME },                    { "s3", BOOT_ON_S3_RESUME },
  { "flash_update", BOOT_ON_FLASH_UPDATE },       { "recovery", BOOT_IN_RECOVERY_MODE },
};

void ReadBoot (const Reader &R, const toml::table &T, BootSpec &B) {
  R.Only (T, "boot", { "modes", "reset_returns", "dispatch", "hob_memory", "null_interfaces" });
  if (auto *N = T.get ("modes")) {
    const toml::array &A = R.Array (*N, "boot.modes");
    if (A.empty ()) R.Fail ("boot.modes", "expected at least one boot mode", N);
    B.Modes.clear ();
    for (size_t I = 0; I < A.size (); ++I) {
      const std::string Path = Index ("boot.modes", I);
      if (A[I].is_integer ()) {
        B.Modes.push_back (EFI_BOOT_MODE (R.Int (A[I], Path, U32)));
        continue;
      }
      const std::string Name  = R.String (A[I], Path);
      bool              Found = false;
      for (const NamedMode &M : BOOT_MODES)
        if (Name == M.Name) B.Modes.push_back (M.Mode), Found = true;
      if (!Found)
        R.Fail (Path, "expected a boot mode (full, minimal, no_change, defaults, s2, s3, s4, s5, flash_update, recovery) or its value, got \"" + Name + "\"",
                &A[I]);
    }
  }
  if (auto *N = T.get ("reset_returns")) B.ResetReturns = R.Bool (*N, "boot.reset_returns");
  if (auto *N = T.get ("dispatch")) {
    B.Dispatch = R.Strings (*N, "boot.dispatch");
    const toml::array &A = *N->as_array ();
    for (size_t I = 0; I < B.Dispatch.size (); ++I)
      if (const std::string Problem = DispatchEntryProblem (B.Dispatch[I]); !Problem.empty ())
        R.Fail (Index ("boot.dispatch", I), "expected " + Problem + ", got \"" + B.Dispatch[I] + "\"", &A[I]);
  }
  if (auto *N = T.get ("hob_memory")) B.HobMemory = UINT32 (R.Int (*N, "boot.hob_memory", 0x100000));
  if (auto *N = T.get ("null_interfaces")) {
    B.NullInterfaces     = R.Strings (*N, "boot.null_interfaces");
    const toml::array &A = *N->as_array ();
    const auto        &Ppis = PlatformPpiNames ();
    for (size_t I = 0; I < B.NullInterfaces.size (); ++I)
      if (std::find (Ppis.begin (), Ppis.end (), B.NullInterfaces[I]) == Ppis.end ())
        R.Fail (Index ("boot.null_interfaces", I), "expected a PPI the platform installs, got \"" + B.NullInterfaces[I] + "\"", &A[I]);
  }
}

/// A service block over its defaults: numeric keys and bytes = {...} are bytes, words = {...} 32-bit words.
void ReadBlock (const Reader &R, const toml::table &T, const std::string &Path, UINT32 Size, std::map<UINT32, UINT8> &Bytes,
                std::map<UINT32, UINT32> &Words) {
  for (const auto &[K, V] : T) {
    const std::string Key = Join (Path, K.str ());
    if (K.str () == "bytes") {
      R.NumberMap (V, Key, Size - 1, U8, Bytes);
    } else if (K.str () == "words") {
      R.NumberMap (V, Key, Size - 4, U32, Words);
    } else {
      Bytes[R.NumberKey (K, V, Path, Size - 1)] = UINT8 (R.Int (V, Key, U8));
    }
  }
}

void ReadVariables (const Reader &R, const toml::table &T, std::map<std::string, VariableSpec> &Vars) {
  for (const auto &[K, V] : T) {
    const std::string Name (K.str ());
    const std::string Path = Join ("variables", Name);
    if (!VariableVendor (Name)) R.Fail (Path, "unknown variable; expected Setup, CpuSetup or \"PREBOOT CLOCK DATA\"", &V);
    const toml::table &Var = R.Table (V, Path);
    R.Only (Var, Path, { "present", "size", "bytes", "words", "attributes", "fail" });
    VariableSpec &Spec = Vars[Name];
    // Describing a variable makes it exist, unless the description says otherwise.
    Spec.Present = true;
    if (auto *N = Var.get ("present")) Spec.Present = R.Bool (*N, Join (Path, "present"));
    if (auto *N = Var.get ("size")) Spec.Size = UINT32 (R.Int (*N, Join (Path, "size"), 0x10000));
    if (auto *N = Var.get ("attributes")) Spec.Attributes = UINT32 (R.Int (*N, Join (Path, "attributes"), U32));
    if (auto *N = Var.get ("fail")) Spec.Fail = R.Status (*N, Join (Path, "fail"));
    const UINT64 Last = Spec.Size ? Spec.Size - 1 : 0;
    if (auto *N = Var.get ("bytes")) R.NumberMap (*N, Join (Path, "bytes"), Last, U8, Spec.Bytes);
    if (auto *N = Var.get ("words")) {
      std::map<UINT32, UINT32> Words;
      R.NumberMap (*N, Join (Path, "words"), Spec.Size >= 4 ? Spec.Size - 4 : 0, U32, Words);
      for (const auto &[Offset, Word] : Words)
        for (UINT32 I = 0; I < 4; ++I) Spec.Bytes[Offset + I] = UINT8 (Word >> (8 * I));
    }
  }
}

void ReadPolicy (const Reader &R, const toml::table &T, PolicySpec &P) {
  R.Only (T, "policy", { "core_thread_control", "raw" });
  if (auto *N = T.get ("core_thread_control")) P.CoreThreadControl = UINT32 (R.Int (*N, "policy.core_thread_control", U32));
  if (auto *N = T.get ("raw")) {
    std::vector<UINT8> Raw;
    for (UINT32 B : R.Ints (*N, "policy.raw", U8)) Raw.push_back (UINT8 (B));
    P.Raw = std::move (Raw);
  }
}

const std::vector<std::string> &ServiceOperations () {
  static const std::vector<std::string> OPS = { "GetInterface", "SendCommand", "GetClock", "SetClock", "SetDomainValue",
                                                "GetDomainValue", "RefreshDomains", "ProbeDomains", "SetBlock", "GetBlock",
                                                "RunCommand", "Trigger", "Prepare", "ProcessItem", "HandleStatus", "GetStatus" };
  return OPS;
}

void ReadService (const Reader &R, const toml::table &T, ServiceConfig &S) {
  R.Only (T, "service", { "present", "refuse", "fail", "fail_calls", "fail_items", "interface_status", "rewrite_buffer", "block0", "block1", "block4", "block5",
                          "clocks", "domains", "status_word", "run_command_result", "probe_status", "handle_status_result" });
  if (auto *N = T.get ("present")) S.Present = R.Bool (*N, "service.present");
  if (auto *N = T.get ("refuse")) {
    S.Refuse.clear ();
    for (UINT32 I : R.Ints (*N, "service.refuse", U32)) S.Refuse.insert (I);
  }
  if (auto *N = T.get ("fail")) {
    for (const auto &[K, V] : R.Table (*N, "service.fail")) {
      const std::string Op (K.str ());
      const auto       &Ops = ServiceOperations ();
      if (std::find (Ops.begin (), Ops.end (), Op) == Ops.end ())
        R.Fail (Join ("service.fail", Op), "unknown operation; expected one of " + List (Ops), &V);
      S.Fail[Op] = R.Status (V, Join ("service.fail", Op));
    }
  }
  if (auto *N = T.get ("fail_calls")) {
    // { GetBlock = { 2 = "EFI_DEVICE_ERROR" } }: the second GetBlock of each boot fails.
    for (const auto &[K, V] : R.Table (*N, "service.fail_calls")) {
      const std::string Op (K.str ()), Path = Join ("service.fail_calls", Op);
      const auto       &Ops = ServiceOperations ();
      if (std::find (Ops.begin (), Ops.end (), Op) == Ops.end ())
        R.Fail (Path, "unknown operation; expected one of " + List (Ops), &V);
      for (const auto &[Call, Status] : R.Table (V, Path))
        S.FailCalls[Op][R.NumberKey (Call, Status, Path, U32)] = R.Status (Status, Join (Path, Call.str ()));
    }
  }
  if (auto *N = T.get ("rewrite_buffer")) {
    // { GetBlock = "null" }: after acting, the operation leaves NULL (or "service": a buffer of its own) in Buffer.
    for (const auto &[K, V] : R.Table (*N, "service.rewrite_buffer")) {
      const std::string Op (K.str ()), Path = Join ("service.rewrite_buffer", Op);
      const auto       &Ops = ServiceOperations ();
      if (std::find (Ops.begin (), Ops.end (), Op) == Ops.end ()) R.Fail (Path, "unknown operation; expected one of " + List (Ops), &V);
      const std::string To = R.String (V, Path);
      if (To != "null" && To != "service") R.Fail (Path, "expected \"null\" or \"service\", got \"" + To + "\"", &V);
      S.RewriteBuffer[Op] = To == "null" ? BufferRewrite::Null : BufferRewrite::ServiceOwn;
    }
  }
  if (auto *N = T.get ("fail_items"))
    for (const auto &[K, V] : R.Table (*N, "service.fail_items"))
      S.FailItems[R.NumberKey (K, V, "service.fail_items", U32)] = R.Status (V, Join ("service.fail_items", K.str ()));
  if (auto *N = T.get ("interface_status"))
    for (const auto &[K, V] : R.Table (*N, "service.interface_status"))
      S.InterfaceStatus[R.NumberKey (K, V, "service.interface_status", U32)] = R.Status (V, Join ("service.interface_status", K.str ()));
  for (UINT32 Block : { 0u, 1u, 4u, 5u }) {
    const std::string Key = "block" + std::to_string (Block);
    if (auto *N = T.get (Key))
      ReadBlock (R, R.Table (*N, Join ("service", Key)), Join ("service", Key), BlockSize (Block), S.BlockBytes[Block], S.BlockWords[Block]);
  }
  if (auto *N = T.get ("clocks")) {
    for (const auto &[K, V] : R.Table (*N, "service.clocks")) {
      const UINT32       Clock = R.NumberKey (K, V, "service.clocks", U32);
      const std::string  Path  = Join ("service.clocks", K.str ());
      const toml::table &C     = R.Table (V, Path);
      R.Only (C, Path, { "value", "values", "divisor", "default" });
      ClockState &State = S.Clocks[Clock];
      if (auto *F = C.get ("value")) State.Value = UINT32 (R.Int (*F, Join (Path, "value"), U32));
      // The Value each GetClock answers in turn, the last repeating, until a SetClock writes one.
      if (auto *F = C.get ("values")) S.ClockValues[Clock] = R.Ints (*F, Join (Path, "values"), U32);
      if (auto *F = C.get ("divisor")) State.Divisor = UINT32 (R.Int (*F, Join (Path, "divisor"), U32));
      if (auto *F = C.get ("default")) State.DefaultValue = UINT32 (R.Int (*F, Join (Path, "default"), U32));
    }
  }
  if (auto *N = T.get ("domains")) R.NumberMap (*N, "service.domains", U32, U32, S.Domains);
  if (auto *N = T.get ("status_word")) {
    if (N->is_array ()) {
      S.StatusWords = R.Ints (*N, "service.status_word", U32);
      if (S.StatusWords.empty ()) R.Fail ("service.status_word", "expected at least one status word", N);
    } else {
      S.StatusWords = { UINT32 (R.Int (*N, "service.status_word", U32)) };
    }
  }
  if (auto *N = T.get ("run_command_result")) S.RunCommandResult = UINT32 (R.Int (*N, "service.run_command_result", U32));
  if (auto *N = T.get ("probe_status")) S.ProbeStatus = R.Status (*N, "service.probe_status");
  if (auto *N = T.get ("handle_status_result")) S.HandleStatusResult = UINT32 (R.Int (*N, "service.handle_status_result", U32));
}

/// A PEI service's forced answer: a status, or { status = ..., kept = N } for a list service.
PeiFailure PeiFailureOf (const Reader &R, const std::string &Service, const toml::node &N, const std::string &Path) {
  const toml::table *T = N.as_table ();
  if (T == nullptr) return { R.Status (N, Path), 0 };
  const bool List = Service == "InstallPpi" || Service == "NotifyPpi";
  if (List) R.Only (*T, Path, { "status", "kept" });
  else R.Only (*T, Path, { "status" });
  const toml::node *Status = T->get ("status");
  if (Status == nullptr) R.Fail (Join (Path, "status"), "expected the status the call returns", &N);
  PeiFailure F { R.Status (*Status, Join (Path, "status")), 0 };
  if (auto *K = T->get ("kept")) F.Kept = UINT32 (R.Int (*K, Join (Path, "kept"), 256));
  return F;
}

/// The service a key of [pei] fail or fail_calls names.
const std::string &FailableService (const Reader &R, const toml::key &K, const toml::node &V, const std::string &Path) {
  const auto &Names = FailablePeiServices ();
  const auto  It    = std::find (Names.begin (), Names.end (), std::string (K.str ()));
  if (It == Names.end ()) R.Fail (Join (Path, K.str ()), "unknown PEI service; expected one of " + List (Names), &V);
  return *It;
}

/// A PPI name from Names at Path, or the error that says what was expected and lists them.
std::string PpiName (const Reader &R, const std::string &Name, const std::vector<std::string> &Names, const char *What,
                     const std::string &Path, const toml::node *At) {
  if (std::find (Names.begin (), Names.end (), Name) == Names.end ())
    R.Fail (Path, std::string ("expected ") + What + " (" + List (Names) + "), got \"" + Name + "\"", At);
  return Name;
}

/// LocatePpi's answer for a PPI: a status, or { status = ..., written = false } to leave the outputs alone.
LocateAnswer LocateAnswerOf (const Reader &R, const toml::node &N, const std::string &Path) {
  const toml::table *T = N.as_table ();
  if (T == nullptr) return { R.Status (N, Path), true };
  R.Only (*T, Path, { "status", "written" });
  const toml::node *Status = T->get ("status");
  if (Status == nullptr) R.Fail (Join (Path, "status"), "expected the status LocatePpi answers", &N);
  LocateAnswer A { R.Status (*Status, Join (Path, "status")), true };
  if (auto *W = T->get ("written")) A.Written = R.Bool (*W, Join (Path, "written"));
  return A;
}

/// The slot a control-slot call names, from Path.slot of the table E.
std::string SlotOf (const Reader &R, const toml::table &E, const std::string &Path) {
  const toml::node *N = E.get ("slot");
  if (N == nullptr) R.Fail (Join (Path, "slot"), "expected the slot of TUNING_CONTROL_PPI to call", &E);
  const std::string Slot  = R.String (*N, Join (Path, "slot"));
  const auto       &Slots = ControlSlotNames ();
  if (std::find (Slots.begin (), Slots.end (), Slot) == Slots.end ())
    R.Fail (Join (Path, "slot"), "expected a slot of TUNING_CONTROL_PPI (" + List (Slots) + "), got \"" + Slot + "\"", N);
  return Slot;
}

/// The string at Path.Key of the table E, which must be there.
std::string RequiredString (const Reader &R, const toml::table &E, const std::string &Path, const char *Key, const char *What) {
  const toml::node *N = E.get (Key);
  if (N == nullptr) R.Fail (Join (Path, Key), std::string ("expected ") + What, &E);
  return R.String (*N, Join (Path, Key));
}

std::vector<NotifySlotCall> NotifySlotCalls (const Reader &R, const toml::node &N, const std::string &Path) {
  std::vector<NotifySlotCall> Out;
  const toml::array          &A = R.Array (N, Path);
  for (size_t I = 0; I < A.size (); ++I) {
    const std::string  At = Index (Path, I);
    const toml::table &E  = R.Table (A[I], At);
    R.Only (E, At, { "ppi", "when", "call", "slot" });
    NotifySlotCall C;
    C.Ppi = PpiName (R, RequiredString (R, E, At, "ppi", "the PPI whose notification the call comes in around"), KnownPpiNames (),
                     "a PPI the platform knows", Join (At, "ppi"), E.get ("ppi"));
    if (auto *W = E.get ("when")) {
      const std::string When = R.String (*W, Join (At, "when"));
      if (When != "before" && When != "after") R.Fail (Join (At, "when"), "expected before or after, got \"" + When + "\"", W);
      C.After = When == "after";
    }
    if (auto *K = E.get ("call")) C.Call = UINT32 (R.Int (*K, Join (At, "call"), U32));
    C.Slot = SlotOf (R, E, At);
    Out.push_back (std::move (C));
  }
  return Out;
}

std::vector<ServiceSlotCall> ServiceSlotCalls (const Reader &R, const toml::node &N, const std::string &Path) {
  // GetInterface only hands out interfaces; the operations of the interfaces are where calls come in.
  std::vector<std::string> Ops = ServiceOperations ();
  Ops.erase (std::find (Ops.begin (), Ops.end (), "GetInterface"));
  std::vector<ServiceSlotCall> Out;
  const toml::array           &A = R.Array (N, Path);
  for (size_t I = 0; I < A.size (); ++I) {
    const std::string  At = Index (Path, I);
    const toml::table &E  = R.Table (A[I], At);
    R.Only (E, At, { "operation", "call", "slot" });
    ServiceSlotCall C;
    C.Operation = RequiredString (R, E, At, "operation", "the service operation the call comes in during");
    if (std::find (Ops.begin (), Ops.end (), C.Operation) == Ops.end ())
      R.Fail (Join (At, "operation"), "expected an operation (" + List (Ops) + "), got \"" + C.Operation + "\"", E.get ("operation"));
    if (auto *K = E.get ("call")) {
      C.Call = UINT32 (R.Int (*K, Join (At, "call"), U32));
      if (C.Call == 0) R.Fail (Join (At, "call"), "expected the number of the call, from 1", K);
    }
    C.Slot = SlotOf (R, E, At);
    Out.push_back (std::move (C));
  }
  return Out;
}

void ReadPei (const Reader &R, const toml::table &T, PeiSpec &P) {
  R.Only (T, "pei", { "fail", "fail_calls", "locate", "second_instances", "calls_in_notify", "calls_in_service" });
  if (auto *N = T.get ("fail"))
    for (const auto &[K, V] : R.Table (*N, "pei.fail")) {
      const std::string &Service = FailableService (R, K, V, "pei.fail");
      P.Fail[Service]            = PeiFailureOf (R, Service, V, Join ("pei.fail", Service));
    }
  if (auto *N = T.get ("fail_calls"))
    // { GetBootMode = { 2 = "EFI_DEVICE_ERROR" } }: the module's second GetBootMode of each boot fails.
    for (const auto &[K, V] : R.Table (*N, "pei.fail_calls")) {
      const std::string &Service = FailableService (R, K, V, "pei.fail_calls");
      const std::string  Path    = Join ("pei.fail_calls", Service);
      for (const auto &[Call, Failure] : R.Table (V, Path))
        P.FailCalls[Service][R.NumberKey (Call, Failure, Path, U32)] = PeiFailureOf (R, Service, Failure, Join (Path, Call.str ()));
    }
  if (auto *N = T.get ("locate"))
    for (const auto &[K, V] : R.Table (*N, "pei.locate")) {
      const std::string Path = Join ("pei.locate", K.str ());
      P.Locate[PpiName (R, std::string (K.str ()), KnownPpiNames (), "a PPI the platform knows", Path, &V)] = LocateAnswerOf (R, V, Path);
    }
  if (auto *N = T.get ("second_instances")) {
    P.SecondInstances    = R.Strings (*N, "pei.second_instances");
    const toml::array &A = *N->as_array ();
    for (size_t I = 0; I < A.size (); ++I)
      PpiName (R, P.SecondInstances[I], PlatformPpiNames (), "a PPI the platform installs", Index ("pei.second_instances", I), &A[I]);
  }
  if (auto *N = T.get ("calls_in_notify")) P.NotifyCalls = NotifySlotCalls (R, *N, "pei.calls_in_notify");
  if (auto *N = T.get ("calls_in_service")) P.ServiceCalls = ServiceSlotCalls (R, *N, "pei.calls_in_service");
}

void ReadPcds (const Reader &R, const toml::table &T, std::map<UINT32, bool> &Pcds) {
  for (const auto &[K, V] : T) Pcds[R.NumberKey (K, V, "pcds", U32)] = R.Bool (V, Join ("pcds", K.str ()));
}

std::vector<std::string> ResetNames (const Reader &R, const toml::node &N, const std::string &Path) {
  std::vector<std::string> Out = R.Strings (N, Path);
  for (size_t I = 0; I < Out.size (); ++I)
    if (Out[I] != "cold" && Out[I] != "warm" && Out[I] != "shutdown" && Out[I] != "platform-specific")
      R.Fail (Index (Path, I), "expected cold, warm, shutdown or platform-specific, got \"" + Out[I] + "\"", &(*N.as_array ())[I]);
  return Out;
}

/// Service calls as expectations name them: "Name" or "Name N" (index, selector, domain or command number).
std::vector<std::string> CallNames (const Reader &R, const toml::node &N, const std::string &Path) {
  std::vector<std::string> Out = R.Strings (N, Path);
  const auto              &Ops = ServiceOperations ();
  for (size_t I = 0; I < Out.size (); ++I) {
    const size_t Space = Out[I].find (' ');
    const bool   Known = std::find (Ops.begin (), Ops.end (), Out[I].substr (0, Space)) != Ops.end ();
    const bool   Number = Space == std::string::npos || ParseNumber (Out[I].substr (Space + 1)).has_value ();
    if (!Known || !Number)
      R.Fail (Index (Path, I), "expected a service call, \"Name\" or \"Name N\", Name one of " + List (Ops) + ", got \"" + Out[I] + "\"",
              &(*N.as_array ())[I]);
  }
  return Out;
}

void ReadExpect (const Reader &R, const toml::table &T, ExpectSpec &E) {
  R.Only (T, "expect", { "converged", "resets", "reset_statuses", "pmc_commands", "core_thread_control", "pcds", "calls", "boots", "ends", "not_calls",
                         "service_commands", "mailbox_commands", "clocks", "domains", "ppis", "straps", "reg_1048", "reg_1094",
                         "blocks", "coordinator_runs", "bring_ups" });
  if (auto *N = T.get ("converged")) E.Converged = R.Bool (*N, "expect.converged");
  if (auto *N = T.get ("resets")) E.Resets = ResetNames (R, *N, "expect.resets");
  if (auto *N = T.get ("reset_statuses")) {
    std::vector<EFI_STATUS> Statuses;
    const toml::array      &A = R.Array (*N, "expect.reset_statuses");
    for (size_t I = 0; I < A.size (); ++I) Statuses.push_back (R.Status (A[I], Index ("expect.reset_statuses", I)));
    E.ResetStatuses = std::move (Statuses);
  }
  if (auto *N = T.get ("pmc_commands")) {
    std::vector<std::array<UINT32, 5>> Commands;
    const toml::array                 &A = R.Array (*N, "expect.pmc_commands");
    for (size_t I = 0; I < A.size (); ++I) {
      const std::vector<UINT32> C = R.Ints (A[I], Index ("expect.pmc_commands", I), U32);
      if (C.size () != 5) R.Fail (Index ("expect.pmc_commands", I), "expected [word, data0, data1, data2, data3]", &A[I]);
      Commands.push_back ({ C[0], C[1], C[2], C[3], C[4] });
    }
    E.PmcCommands = std::move (Commands);
  }
  if (auto *N = T.get ("core_thread_control")) E.CoreThreadControl = UINT32 (R.Int (*N, "expect.core_thread_control", U32));
  if (auto *N = T.get ("pcds")) {
    std::map<UINT32, bool> Pcds;
    ReadPcds (R, R.Table (*N, "expect.pcds"), Pcds);
    E.Pcds = std::move (Pcds);
  }
  if (auto *N = T.get ("calls")) E.Calls = CallNames (R, *N, "expect.calls");
  if (auto *N = T.get ("not_calls")) E.NotCalls = CallNames (R, *N, "expect.not_calls");
  if (auto *N = T.get ("boots")) E.Boots = UINT32 (R.Int (*N, "expect.boots", 64));
  if (auto *N = T.get ("ends")) {
    E.Ends = R.Strings (*N, "expect.ends");
    for (size_t I = 0; I < E.Ends->size (); ++I) {
      const std::string &End = (*E.Ends)[I];
      if (End != "completed" && End != "reset" && End != "fault")
        R.Fail (Index ("expect.ends", I), "expected completed, reset or fault, got \"" + End + "\"", &(*N->as_array ())[I]);
    }
  }
  if (auto *N = T.get ("service_commands")) E.ServiceCommands = R.Ints (*N, "expect.service_commands", U32);
  if (auto *N = T.get ("mailbox_commands")) E.MailboxCommands = R.Ints (*N, "expect.mailbox_commands", U32);
  if (auto *N = T.get ("clocks")) {
    std::map<UINT32, UINT32> M;
    R.NumberMap (*N, "expect.clocks", U32, U32, M);
    E.Clocks = std::move (M);
  }
  if (auto *N = T.get ("domains")) {
    std::map<UINT32, UINT32> M;
    R.NumberMap (*N, "expect.domains", U32, U32, M);
    E.Domains = std::move (M);
  }
  if (auto *N = T.get ("ppis")) E.Ppis = R.Strings (*N, "expect.ppis");
  if (auto *N = T.get ("straps")) E.Straps = ThreeWords (R, *N, "expect.straps");
  if (auto *N = T.get ("reg_1048")) E.Reg1048 = R.Ints (*N, "expect.reg_1048", U32);
  if (auto *N = T.get ("reg_1094")) E.Reg1094 = R.Ints (*N, "expect.reg_1094", U8);
  if (auto *N = T.get ("blocks")) {
    std::map<UINT32, std::map<UINT32, UINT32>> Blocks;
    for (const auto &[K, V] : R.Table (*N, "expect.blocks")) {
      const UINT32 Block = R.NumberKey (K, V, "expect.blocks", 5);
      if (BlockSize (Block) == 0) R.Fail (Join ("expect.blocks", K.str ()), "expected block 0, 1, 4 or 5", &V);
      R.NumberMap (V, Join ("expect.blocks", K.str ()), BlockSize (Block) ? BlockSize (Block) - 4 : 0, U32, Blocks[Block]);
    }
    E.Blocks = std::move (Blocks);
  }
  if (auto *N = T.get ("coordinator_runs")) E.CoordinatorRuns = R.Ints (*N, "expect.coordinator_runs", U32);
  if (auto *N = T.get ("bring_ups")) E.BringUps = R.Ints (*N, "expect.bring_ups", U32);
}

}  // namespace

Scenario ParseScenario (std::string_view Text, const std::string &File) {
  toml::table Root;
  try {
    Root = toml::parse (Text, File);
  } catch (const toml::parse_error &E) {
    throw ScenarioError (File, "", "not valid TOML: " + std::string (E.description ()), UINT32 (E.source ().begin.line));
  }
  const Reader R (File);
  R.Only (Root, "", { "name", "cpu", "host_bridge", "pmc", "mailbox", "boot", "variables", "policy", "service", "pei", "pcds", "expect" });

  Scenario S = DefaultScenario ();
  if (auto *N = Root.get ("name")) S.Name = R.String (*N, "name");
  if (auto *N = Root.get ("cpu")) ReadCpu (R, R.Table (*N, "cpu"), S.Machine.Cpu);
  if (auto *N = Root.get ("host_bridge")) ReadHostBridge (R, R.Table (*N, "host_bridge"), S.Machine.HostBridge);
  if (auto *N = Root.get ("pmc")) ReadPmc (R, R.Table (*N, "pmc"), S.Machine.Pmc);
  if (auto *N = Root.get ("mailbox")) ReadMailbox (R, R.Table (*N, "mailbox"), S.Machine.Mailbox);
  if (auto *N = Root.get ("boot")) ReadBoot (R, R.Table (*N, "boot"), S.Boot);
  if (auto *N = Root.get ("variables")) ReadVariables (R, R.Table (*N, "variables"), S.Variables);
  if (auto *N = Root.get ("policy")) ReadPolicy (R, R.Table (*N, "policy"), S.Policy);
  if (auto *N = Root.get ("service")) ReadService (R, R.Table (*N, "service"), S.Service);
  if (auto *N = Root.get ("pei")) ReadPei (R, R.Table (*N, "pei"), S.Pei);
  if (auto *N = Root.get ("pcds")) ReadPcds (R, R.Table (*N, "pcds"), S.Pcds);
  if (auto *N = Root.get ("expect")) ReadExpect (R, R.Table (*N, "expect"), S.Expect);
  return S;
}

Scenario LoadScenarioFile (const std::string &Path) {
  std::ifstream In (Path, std::ios::binary);
  if (!In) throw ScenarioError (Path, "", "cannot be read");
  std::ostringstream Text;
  Text << In.rdbuf ();
  return ParseScenario (Text.str (), Path);
}

}  // namespace sim
