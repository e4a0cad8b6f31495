// SPDX-License-Identifier: BSD-2-Clause-Patent
// The verdict on the module's job, judged by the platform from the scenario and the trace alone: are
// the user's core and thread choices in force? And the scenario's settings that never act.
// The platform's facts below are written down from its description, not taken from the module.
#include "sim/boot/verdict.h"

#include <algorithm>
#include <map>

#include "sim/world/format.h"

namespace sim {

namespace {

/// A field of a word: Width bits from bit Low.
struct BITS {
  UINT32 Low, Width;
  UINT32 Mask () const { return ((1u << Width) - 1u) << Low; }
  UINT32 Get (UINT32 Word) const { return (Word & Mask ()) >> Low; }
  UINT32 Set (UINT32 Word, UINT32 Value) const { return (Word & ~Mask ()) | ((Value << Low) & Mask ()); }
};

// CoreThreadControl: multithreading on, and the numbers of performance and efficient cores to keep.
constexpr BITS CONTROL_SMT { 0, 1 }, CONTROL_PERF { 16, 4 }, CONTROL_EFF { 22, 6 };
// Word0 of the straps: multithreading disabled, and the two core counts (both 0: every core).
constexpr BITS WORD0_SMT_OFF { 0, 1 }, WORD0_PERF { 1, 4 }, WORD0_EFF { 17, 6 };
// The bytes of "Setup" the choices are made of.
constexpr UINT32 SETUP_MODE_A = 0xCA8, SETUP_MODE_B = 0xCA9, SETUP_PERF = 0xD1A, SETUP_EFF = 0xD1B,
                 SETUP_EFF_STATE = 0xD25, SETUP_THREADING = 0xD36;
// Block 0 of the tuning service: the processor's numbers of performance and efficient cores.
constexpr UINT32 BLOCK0_PERF = 0x9D5, BLOCK0_EFF = 0x9D6;
// The PPIs the main sequence waits for, all three, before it runs.
const char *const AWAITED[]         = { "GATE_SIGNAL_PPI", "POLICY_TABLE_PPI", "EFI_PEI_RESET2_PPI" };
constexpr UINT32  PMC_STRAP_COMMAND = 0x000410B1;
constexpr UINT32  MMIO_PMC_BASE = 0xFE000000, MMIO_PMC_SIZE = 0x10000;

/// The byte at Offset of a variable as the policy reads it: its bytes, 0 past its end, and 0 everywhere
/// when GetVariable answers a status of its own (which, not being an error, lets the policy go on).
UINT8 VariableByte (const VariableConfig &V, UINT32 Offset) {
  if (Offset >= V.Size || V.Fail) return 0;
  const auto It = V.Bytes.find (Offset);
  return It == V.Bytes.end () ? 0 : It->second;
}

struct PROCESSOR {
  UINT32 Perf, Eff;
};
PROCESSOR ProcessorCounts (const Scenario &S) {
  const std::vector<UINT8> Block0 = InitialBlock (S.Service, 0);
  return { Block0[BLOCK0_PERF], Block0[BLOCK0_EFF] };
}

/// One run of the policy in a boot, from its read of "CpuSetup" to its first access of the PMC: what
/// its lookups of the tuning service answered.
struct POLICY_RUN {
  size_t                    At = 0;  // the event of the "CpuSetup" read
  std::optional<EFI_STATUS> Located, Interface, Block;
};

std::vector<POLICY_RUN> PolicyRunList (const BootResult &B) {
  const std::vector<Event> &E = B.Events.Events ();
  std::vector<POLICY_RUN>   Out;
  for (size_t I = 0; I < E.size (); ++I) {
    const auto *V = std::get_if<VariableEvent> (&E[I].Data);
    if (V == nullptr || V->Name != "CpuSetup" || EFI_ERROR (V->Status)) continue;
    POLICY_RUN R;
    R.At = I;
    for (size_t J = I + 1; J < E.size (); ++J) {
      if (const auto *M = std::get_if<MmioEvent> (&E[J].Data);
          M && M->Address >= MMIO_PMC_BASE && M->Address < MMIO_PMC_BASE + MMIO_PMC_SIZE)
        break;
      const auto *P = std::get_if<PeiEvent> (&E[J].Data);
      if (P && !P->ByPlatform && P->Call == "LocatePpi" && !R.Located && !P->Ppis.empty () &&
          P->Ppis[0] == "TUNING_SERVICE_PPI")
        R.Located = P->Status;
      const auto *Sv = std::get_if<ServiceEvent> (&E[J].Data);
      if (Sv == nullptr) continue;
      if (Sv->Call == "GetInterface" && Sv->Index == 6 && !R.Interface) R.Interface = Sv->Status;
      if (Sv->Call == "GetBlock") {
        const bool Zero = !Sv->Request.empty () && Sv->Request[0].Name == "Selector" && Sv->Request[0].Value == 0;
        if (Zero) R.Block = Sv->Status;
        break;
      }
    }
    Out.push_back (R);
  }
  return Out;
}

bool KnewCounts (const POLICY_RUN &R) { return R.Block && !EFI_ERROR (*R.Block); }

/// Whether the platform installed the PPI in the boot, and the event index of its first install.
std::optional<size_t> InstalledAt (const BootResult &B, const std::string &Ppi) {
  const std::vector<Event> &E = B.Events.Events ();
  for (size_t I = 0; I < E.size (); ++I)
    if (const auto *P = std::get_if<PeiEvent> (&E[I].Data); P && P->ByPlatform && P->Call == "InstallPpi")
      if (std::find (P->Ppis.begin (), P->Ppis.end (), Ppi) != P->Ppis.end ()) return I;
  return std::nullopt;
}

/// Why the last run of the policy in B did not read the processor's core counts.
std::string WhyCountsUnknown (const Scenario &S, const BootResult &B, const POLICY_RUN &R) {
  const std::optional<size_t> Service = InstalledAt (B, "TUNING_SERVICE_PPI");
  if (!Service)
    return S.Service.Present ? "the dispatch list never installs the tuning service" : "there is no tuning service";
  if (*Service > R.At) return "the tuning service was installed after the main sequence ran";
  if (R.Located && *R.Located != EFI_SUCCESS)
    return "LocatePpi answered " + StatusText (*R.Located) + " for the tuning service";
  const auto &Null = S.Boot.NullInterfaces;
  if (std::find (Null.begin (), Null.end (), "TUNING_SERVICE_PPI") != Null.end ())
    return "the tuning service was installed without an interface";
  if (!R.Interface) return "the tuning service's data interface was not asked for";
  if (*R.Interface != EFI_SUCCESS) return "GetInterface 6 of the tuning service answered " + StatusText (*R.Interface);
  if (!R.Block) return "block 0 was not read";
  return "GetBlock of block 0 answered " + StatusText (*R.Block);
}

/// The event of the main sequence's last run in B: its install of TUNING_READY_PPI.
std::optional<size_t> LastMainSequence (const BootResult &B) {
  const std::vector<Event> &E = B.Events.Events ();
  std::optional<size_t>     Last;
  for (size_t I = 0; I < E.size (); ++I)
    if (const auto *P = std::get_if<PeiEvent> (&E[I].Data); P && !P->ByPlatform && P->Call == "InstallPpi")
      if (std::find (P->Ppis.begin (), P->Ppis.end (), "TUNING_READY_PPI") != P->Ppis.end ()) Last = I;
  return Last;
}

/// Why a PPI the policy needs was not there for it when the main sequence last ran (at event Ran);
/// empty when it was.
std::string WhyAbsent (const Scenario &S, const BootResult &B, const std::string &Ppi, size_t Ran) {
  const std::optional<size_t> At = InstalledAt (B, Ppi);
  if (!At) return "the dispatch list never installs " + Ppi;
  if (*At > Ran) return Ppi + " was installed after the main sequence ran";
  const auto &Null = S.Boot.NullInterfaces;
  if (std::find (Null.begin (), Null.end (), Ppi) != Null.end ()) return Ppi + " was installed without an interface";
  if (const auto L = S.Pei.Locate.find (Ppi);
      L != S.Pei.Locate.end () && (L->second.Status != EFI_SUCCESS || !L->second.Written))
    return "LocatePpi answered " + StatusText (L->second.Status) + " for " + Ppi;
  return "";
}

/// Why the policy never ran in B.
std::string WhyPolicyNeverRan (const Scenario &S, const BootResult &B) {
  std::vector<std::string> Missing;
  for (const char *Ppi : AWAITED)
    if (!InstalledAt (B, Ppi)) Missing.push_back (Ppi);
  if (!Missing.empty ()) {
    std::string List;
    for (size_t I = 0; I < Missing.size (); ++I)
      List += (I == 0 ? "" : I + 1 == Missing.size () ? " and " : ", ") + Missing[I];
    return "the main sequence never ran: " + List + (Missing.size () == 1 ? " was" : " were") + " never installed";
  }
  const std::optional<size_t> Ran = LastMainSequence (B);
  if (!Ran) {
    // Installed, but not there for the coordinator: without an interface, or not handed over.
    for (const char *Ppi : AWAITED)
      if (const std::string Why = WhyAbsent (S, B, Ppi, B.Events.Events ().size ()); !Why.empty ())
        return "the main sequence never ran: " + Why;
    if (B.End == BootEnd::Reset && B.ResetType == EfiResetShutdown)
      return "the platform was shut down before the main sequence ran";
    return "the main sequence never ran: its notification was not called with all three PPIs it waits for installed";
  }
  const std::string Policy = "the core and thread policy did not run: ";
  if (!B.State.CoreThreadAfter) return Policy + "the policy table has no core and thread block";
  for (const char *Ppi : { "POLICY_TABLE_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI" })
    if (const std::string Why = WhyAbsent (S, B, Ppi, *Ran); !Why.empty ()) return Policy + Why;
  for (const VariableEvent &V : B.Events.All<VariableEvent> ())
    if ((V.Name == "Setup" || V.Name == "CpuSetup") && EFI_ERROR (V.Status))
      return Policy + "\"" + V.Name + "\" could not be read: " + StatusText (V.Status);
  if (B.End == BootEnd::Reset && B.ResetType == EfiResetShutdown)
    return "the platform was shut down before the core and thread policy ran";
  return "the core and thread policy never ran";
}

std::string Cores (UINT32 N, const char *Kind) {
  return std::to_string (N) + " " + Kind + (N == 1 ? " core" : " cores");
}

/// The choices a control word holds, in words.
std::string ChoicesText (UINT32 Control) {
  return Cores (CONTROL_PERF.Get (Control), "performance") + ", " + Cores (CONTROL_EFF.Get (Control), "efficient") +
         ", multithreading " + (CONTROL_SMT.Get (Control) ? "on" : "off");
}

bool Wrote (const Scenario &S, const std::string &Key) { return S.Where.count (Key) != 0; }

/// The path of the file's entry for number N of the table at Prefix ("service.fail_calls.GetBlock"),
/// however the file wrote the number; Prefix.N when it wrote none.
std::string EntryKey (const Scenario &S, const std::string &Prefix, UINT32 N) {
  for (auto It = S.Where.lower_bound (Prefix + "."); It != S.Where.end () && It->first.rfind (Prefix + ".", 0) == 0;
       ++It) {
    const std::string Rest = It->first.substr (Prefix.size () + 1);
    if (Rest.find ('.') == std::string::npos && ParseNumber (Rest) == std::optional<UINT64> (N)) return It->first;
  }
  return Prefix + "." + std::to_string (N);
}

}  // namespace

UINT32 ChosenCoreThreadControl (const Scenario &S, UINT32 Before, bool CountsKnown) {
  const auto Setup = S.Variables.find ("Setup");
  if (Setup == S.Variables.end ()) return Before;
  const auto Byte = [&] (UINT32 Offset) { return VariableByte (Setup->second, Offset); };
  UINT32     C    = Before;
  // Multithreading is only ever switched off.
  if (Byte (SETUP_THREADING) == 1) C = CONTROL_SMT.Set (C, 0);
  if (!CountsKnown) return C;
  const PROCESSOR Max = ProcessorCounts (S);
  // Performance cores: 0 asks for all, and no more than the processor has can be kept.
  UINT32 Perf = Byte (SETUP_PERF);
  if (Perf == 0 || Perf > Max.Perf) Perf = Max.Perf;
  // Efficient cores: 0xFF asks for all; any other count stands as it is.
  const UINT32 Eff = Byte (SETUP_EFF);
  C                = CONTROL_PERF.Set (C, Perf);
  C                = CONTROL_EFF.Set (C, Eff == 0xFF ? Max.Eff : Eff);
  // Every efficient core switched off (or none there) turns them all off; so does a mode that shuts them
  // off, unless the user chose a count or switched one on.
  bool AllOff = true, AnyOn = false;
  for (UINT32 I = 0; I < Max.Eff; ++I) {
    AllOff = AllOff && Byte (SETUP_EFF_STATE + I) == 1;
    AnyOn  = AnyOn || Byte (SETUP_EFF_STATE + I) == 2;
  }
  const bool ShutOff = (Byte (SETUP_MODE_B) == 1 || Byte (SETUP_MODE_A) == 3) && (Eff == 0 || Eff == 0xFF) && !AnyOn;
  if (AllOff || ShutOff) C = CONTROL_EFF.Set (C, 0);
  return C;
}

PolicyRuns PolicyRunsOf (const BootResult &B) {
  PolicyRuns Out;
  for (const POLICY_RUN &R : PolicyRunList (B)) {
    Out.Ran         = true;
    Out.CountsKnown = Out.CountsKnown || KnewCounts (R);
  }
  return Out;
}

Verdict JudgeEnforced (const Scenario &S, const RunResult &Run) {
  if (Run.Boots.empty ()) return { false, "nothing was booted" };
  const BootResult &Last = Run.Boots.back ();
  const std::string Boot = "boot " + std::to_string (Last.Index);
  if (Last.End == BootEnd::Fault) return { false, Boot + " faulted: " + Last.Fault };
  if (Last.End == BootEnd::Reset && Last.ResetType != EfiResetShutdown)
    return { false, "the run did not settle: " + Boot + " ended in a " + ResetTypeName (Last.ResetType) + " reset" };

  const std::vector<POLICY_RUN> Runs = PolicyRunList (Last);
  if (Runs.empty () || !Last.State.CoreThreadBefore || !Last.State.CoreThreadAfter)
    return { false, WhyPolicyNeverRan (S, Last) };
  bool CountsKnown = false;
  for (const POLICY_RUN &R : Runs) CountsKnown = CountsKnown || KnewCounts (R);

  const UINT32 After  = *Last.State.CoreThreadAfter;
  const UINT32 Wanted = ChosenCoreThreadControl (S, *Last.State.CoreThreadBefore, true);
  if (After != Wanted) {
    if (!CountsKnown)
      return { false, "the core counts were unknown when the policy ran: " + WhyCountsUnknown (S, Last, Runs.back ()) };
    return { false,
             "CoreThreadControl holds " + HexText (After, 8) + " where the choices make " + HexText (Wanted, 8) };
  }

  // The straps in force: multithreading as the control word says (on a processor with a second thread
  // per core), and the core counts as it says, both 0 standing for every core of the processor.
  const UINT32    Word0 = Last.State.Straps[0];
  const PROCESSOR Max   = ProcessorCounts (S);
  const UINT32    Perf = CONTROL_PERF.Get (After), Eff = CONTROL_EFF.Get (After);
  const bool      Thread = S.Machine.Cpu.ThreadsPerCore <= 1 || WORD0_SMT_OFF.Get (Word0) != CONTROL_SMT.Get (After);
  const bool      Exact  = WORD0_PERF.Get (Word0) == Perf && WORD0_EFF.Get (Word0) == Eff;
  const bool Full = WORD0_PERF.Get (Word0) == 0 && WORD0_EFF.Get (Word0) == 0 && Perf == Max.Perf && Eff == Max.Eff;
  if (Thread && (!CountsKnown || Exact || Full))
    return { true, "CoreThreadControl " + HexText (After, 8) + " and strap Word0 " + HexText (Word0, 8) +
                       " in force: " + ChoicesText (After) };

  const std::string Held =
      "the straps in force (Word0 " + HexText (Word0, 8) + ") do not carry CoreThreadControl " + HexText (After, 8);
  if (Last.BootMode == BOOT_ON_S3_RESUME) return { false, "S3 resume: the straps in force are kept; " + Held };
  bool Sent = false;
  for (const PmcCommandRecord &C : Last.State.PmcCommands) Sent = Sent || C.Word == PMC_STRAP_COMMAND;
  if (Sent)
    return { false, std::string ("the straps sent have not taken effect: ") +
                        (S.Boot.ResetReturns ? "the reset service returned" : "no reset followed") + "; " + Held };
  if (!S.Machine.Pmc.StrapsValid)
    return { false, "the straps could not be read: the PMC's copy is not valid and the mailbox did not answer" };
  return { false, Held };
}

std::vector<Warning> SettingWarnings (const Scenario &S, const RunResult *Run) {
  std::vector<Warning> Out;
  // The main sequence waits for all three; without one of them it never runs.
  for (const char *Ppi : AWAITED) {
    const auto &D = S.Boot.Dispatch;
    if (std::none_of (D.begin (), D.end (),
                      [&] (const DispatchEntry &E) { return E.What == DispatchEntry::Kind::Install && E.Name == Ppi; }))
      Out.push_back ({ "boot.dispatch", std::string ("the module's main sequence waits for ") + Ppi +
                                            ", which the dispatch list never installs: the main sequence never runs" });
  }

  // Keys a more specific key overrides.
  if (Wrote (S, "mailbox.busy_polls") && Wrote (S, "mailbox.busy_polls_before") &&
      Wrote (S, "mailbox.busy_polls_after"))
    Out.push_back ({ "mailbox.busy_polls", "never acts: busy_polls_before and busy_polls_after override it" });
  if (Wrote (S, "policy.core_thread_control") && S.Policy.Raw)
    Out.push_back ({ "policy.core_thread_control", "never acts: policy.raw replaces the whole table" });
  for (const auto &[Index, _] : S.Service.InterfaceStatus)
    if (S.Service.Refuse.count (Index) != 0)
      Out.push_back ({ EntryKey (S, "service.interface_status", Index),
                       "never acts: service.refuse refuses interface " + std::to_string (Index) });
  // A byte that a word of the same table covers: the words are laid over the bytes.
  std::map<std::string, std::vector<UINT64>> Words;  // table ("variables.Setup", "service.block0") -> word offsets
  for (const auto &[Key, _] : S.Where)
    if (const size_t At = Key.find (".words."); At != std::string::npos)
      if (const std::optional<UINT64> Offset = ParseNumber (Key.substr (At + 7)))
        Words[Key.substr (0, At)].push_back (*Offset);
  for (const auto &[Key, _] : S.Where) {
    const size_t At    = Key.rfind ('.');
    std::string  Table = Key.substr (0, At);
    if (Table.size () > 6 && Table.compare (Table.size () - 6, 6, ".bytes") == 0) Table.resize (Table.size () - 6);
    else if (Table.rfind ("service.block", 0) != 0 || Table.find ('.', 8) != std::string::npos) continue;
    const std::optional<UINT64> Offset = ParseNumber (Key.substr (At + 1));
    const auto                  Over   = Words.find (Table);
    if (!Offset || Over == Words.end ()) continue;
    for (const UINT64 Word : Over->second)
      if (*Offset >= Word && *Offset < Word + 4) {
        Out.push_back (
            { Key, "never acts: the word at " + HexText (UINT32 (Word)) + " of " + Table + ".words covers it" });
        break;
      }
  }
  // Block 0 describes the processor's counts, which the verdict reads with or without a service.
  if (!S.Service.Present)
    for (const auto &[Key, _] : S.Where)
      if (Key.rfind ("service.", 0) == 0 && Key.find ('.', 8) == std::string::npos && Key != "service.present" &&
          Key != "service.block0")
        Out.push_back ({ Key, "never acts: service.present = false" });

  // fail_calls entries for calls that never came: the n-th call in a boot, in no boot that many calls.
  if (Run != nullptr && !Run->Boots.empty ()) {
    std::map<std::string, UINT32> ServiceMost, PeiMost;
    for (const BootResult &B : Run->Boots) {
      std::map<std::string, UINT32> Service, Pei;
      for (const Event &E : B.Events.Events ()) {
        if (const auto *Sv = std::get_if<ServiceEvent> (&E.Data)) ++Service[Sv->Call];
        if (const auto *P = std::get_if<PeiEvent> (&E.Data); P && !P->ByPlatform) ++Pei[P->Call];
      }
      for (const auto &[Call, N] : Service) ServiceMost[Call] = std::max (ServiceMost[Call], N);
      for (const auto &[Call, N] : Pei) PeiMost[Call] = std::max (PeiMost[Call], N);
    }
    const auto Unreached =
        [&] (const std::string &Table, const std::string &Op, UINT32 N, std::map<std::string, UINT32> &Most) {
      const UINT32 Came = Most[Op];
      if (N > Came)
        Out.push_back (
            { EntryKey (S, Table + "." + Op, N),
              "never acted: " + Op + " was called " +
                  (Came == 0 ? std::string ("in no boot")
                             : "at most " + std::to_string (Came) + (Came == 1 ? " time" : " times") + " in a boot") });
    };
    for (const auto &[Op, Calls] : S.Service.FailCalls)
      for (const auto &[N, _] : Calls) Unreached ("service.fail_calls", Op, N, ServiceMost);
    for (const auto &[Call, Calls] : S.Pei.FailCalls)
      for (const auto &[N, _] : Calls) Unreached ("pei.fail_calls", Call, N, PeiMost);
  }
  for (Warning &W : Out)
    if (const auto It = S.Where.find (W.Key); It != S.Where.end ()) W.At = It->second;
  return Out;
}

std::string WarningLine (const std::string &File, const Warning &W) {
  std::string Where = File.empty () ? std::string ("ptsim") : File;
  if (W.At.Line != 0) Where += ":" + std::to_string (W.At.Line) + ":" + std::to_string (W.At.Column);
  return Where + ": warning: " + W.Key + ": " + W.Text;
}

}  // namespace sim
