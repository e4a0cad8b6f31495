// SPDX-License-Identifier: BSD-2-Clause-Patent
// What a boot must have done, derived from the platform's description without the module's code.
#include "fuzz/job_check.h"

#include "fuzz/platform_facts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "module/platform/guids.h"
#include "sim/boot/verdict.h"
#include "sim/world/format.h"

namespace ptp_fuzz {

namespace {

using sim::HexText;

// Written down from the platform's description, not taken from the module.
constexpr UINT32 MARKER_HOB_LENGTH = 0x20;
constexpr UINT32 STATUS_RESETS     = 0x8 | 0x41 | 0x102002;  // the status bits that reset or shut the platform down
constexpr UINT32 RESULT_WORD       = 2;                      // Result, the third word of the data request
// The image's stack budget, from cmake/stack_budget.txt, which the static stack report reads too.
constexpr UINT32 IMAGE_STACK_BUDGET = PTP_STACK_BUDGET;

bool IsEntry (const std::vector<sim::Event> &E, size_t I) {
  // The dispatcher's call of the entry point; a slot call by another module follows its dispatch event.
  if (!std::holds_alternative<sim::EntryEvent> (E[I].Data)) return false;
  const auto *Before = I > 0 ? std::get_if<sim::DispatchEvent> (&E[I - 1].Data) : nullptr;
  return Before == nullptr || Before->What.rfind ("call:", 0) != 0;
}

/// Where the frame opened at event I returns; none when the boot ended inside it.
std::optional<size_t> FrameEnd (const std::vector<sim::Event> &E, size_t I) {
  for (size_t J = I + 1; J < E.size (); ++J)
    if (E[J].Depth == E[I].Depth && std::holds_alternative<sim::ReturnEvent> (E[J].Data)) return J;
  return std::nullopt;
}

/// The events of the entry point's frame, when it returned; none when it did not run to its end.
std::optional<std::pair<size_t, size_t>> EntryFrame (const sim::BootResult &B) {
  const auto &E = B.Events.Events ();
  for (size_t I = 0; I < E.size (); ++I) {
    if (!IsEntry (E, I)) continue;
    if (const auto End = FrameEnd (E, I)) return std::make_pair (I, *End);
    return std::nullopt;
  }
  return std::nullopt;
}

/// What LocatePpi answers the module for a PPI that is installed: success with the PPI written unless the
/// scenario says otherwise.
sim::LocateAnswer LocateAnswer (const sim::Scenario &S, const std::string &Ppi) {
  const auto It = S.Pei.Locate.find (Ppi);
  return It == S.Pei.Locate.end () ? sim::LocateAnswer { EFI_SUCCESS, true } : It->second;
}
/// Whether LocatePpi hands the module an installed PPI to call through: success, and the PPI written.
bool HandedOver (const sim::Scenario &S, const std::string &Ppi) {
  const sim::LocateAnswer A = LocateAnswer (S, Ppi);
  return A.Status == EFI_SUCCESS && A.Written;
}

bool InstalledBeforeTheModule (const sim::Scenario &S, const std::string &Ppi) {
  const auto &D      = S.Boot.Dispatch;
  const auto  Module = std::find (D.begin (), D.end (), "module");
  const auto &Null   = S.Boot.NullInterfaces;
  return std::find (D.begin (), Module, Ppi) != Module && std::find (Null.begin (), Null.end (), Ppi) == Null.end ();
}

/// Installs of one PPI by the module, and the runs that should make them.
struct COUNTS {
  UINT32 Installs = 0, Runs = 0, Returned = 0;
};

class JobChecker {
 public:
  JobChecker (const sim::Scenario &S, const sim::BootResult &B, std::vector<std::string> &Out)
      : S (S), B (B), Out (Out) {}
  void Fail (const std::string &What) { Out.push_back ("boot " + std::to_string (B.Index) + ": " + What); }

  void Policy () {
    const sim::PolicyRuns       Runs   = sim::PolicyRunsOf (B);
    const std::optional<UINT32> Before = B.State.CoreThreadBefore, After = B.State.CoreThreadAfter;
    if (!Runs.Ran || !Before || !After) return;
    const UINT32 Wanted = ExpectedCoreThreadControl (S, *Before, Runs.CountsKnown);
    if (*After != Wanted)
      Fail ("CoreThreadControl " + HexText (*After) + " where the choices make " + HexText (Wanted));
  }

  void Entry () {
    const auto Frame = EntryFrame (B);
    if (!Frame) return;
    const auto                          &E = B.Events.Events ();
    std::vector<std::pair<UINT32, bool>> Written;
    std::optional<EFI_STATUS>            Created;
    for (size_t I = Frame->first; I < Frame->second; ++I) {
      if (const auto *P = std::get_if<sim::PcdEvent> (&E[I].Data); P && P->Call == "SetBool")
        Written.emplace_back (P->Token, P->Value);
      if (const auto *P = std::get_if<sim::PeiEvent> (&E[I].Data);
          P && P->Call == "CreateHob" && !P->ByPlatform && !Created)
        Created = P->Status;
    }
    const std::vector<std::pair<UINT32, bool>> Entry = {
      { 0x31, false }, { 0x32, true }, { 0x33, true }, { 0x34, false }
    };
    const bool Pcd = InstalledBeforeTheModule (S, "EFI_PEI_PCD_PPI") && HandedOver (S, "EFI_PEI_PCD_PPI");
    if (Pcd && Written != Entry) Fail ("the entry point's PCD writes are not 0x31-0x34 in order");
    UINT32 Markers = 0;
    for (const sim::HobView &H : B.State.Hobs)
      if (H.Type == 4 && H.Bytes.size () >= 0x18 && std::memcmp (&H.Bytes[8], &ENTRY_MARKER_HOB_GUID, 16) == 0)
        Markers += H.Length == MARKER_HOB_LENGTH ? 1 : 100;
    const bool Made = Created && (*Created & 0x80000000u) == 0;
    if (Markers != (Made ? 1u : 0u))
      Fail ("marker HOBs: " + std::to_string (Markers) + " of length 0x20 where CreateHob " +
            (Made ? "succeeded" : "failed"));
  }

  void HandOff () {
    // The first HOB is the hand-off table: type 1, version 9, this boot's mode at offset 12.
    if (B.State.Hobs.empty ()) return;
    const std::vector<UINT8> &P       = B.State.Hobs[0].Bytes;
    UINT32                    Version = 0, Mode = 0;
    if (P.size () >= 16) std::memcpy (&Version, &P[8], 4), std::memcpy (&Mode, &P[12], 4);
    if (B.State.Hobs[0].Type != 1 || Version != 9 || Mode != B.BootMode)
      Fail ("the hand-off HOB changed: version " + HexText (Version) + ", boot mode " + HexText (Mode));
  }

  /// Each full coordinator run installs TUNING_READY_PPI once, each tuning-ready run TUNING_CONTROL_PPI
  /// once. A run the boot ended in (a reset made inside it) may have stopped short of its install.
  void Publications () {
    const auto           &E = B.Events.Events ();
    std::set<std::string> Installed;
    COUNTS                Ready, Control;
    for (size_t I = 0; I < E.size (); ++I) {
      if (const auto *P = std::get_if<sim::PeiEvent> (&E[I].Data); P && P->Call == "InstallPpi") {
        for (const std::string &Name : P->Ppis) {
          if (P->ByPlatform) Installed.insert (Name);
          Ready.Installs += !P->ByPlatform && Name == "TUNING_READY_PPI";
          Control.Installs += !P->ByPlatform && Name == "TUNING_CONTROL_PPI";
        }
      }
      if (const auto *N = std::get_if<sim::NotifyEvent> (&E[I].Data)) {
        // An awaited PPI is there for the coordinator when LocatePpi finds it without an error; the gate is
        // a signal, the policy table and the reset PPI count only with an interface handed over.
        const auto Awaited = [&] (const char *Ppi) {
          return Installed.count (Ppi) && !EFI_ERROR (LocateAnswer (S, Ppi).Status);
        };
        const auto WithInterface = [&] (const char *Ppi) {
          const auto &Null = S.Boot.NullInterfaces;
          return Awaited (Ppi) && LocateAnswer (S, Ppi).Written &&
                 std::find (Null.begin (), Null.end (), Ppi) == Null.end ();
        };
        const bool Full = N->Callback == "PolicyReadyCallback" && Awaited ("GATE_SIGNAL_PPI") &&
                          WithInterface ("POLICY_TABLE_PPI") && WithInterface ("EFI_PEI_RESET2_PPI");
        COUNTS *Runs = Full ? &Ready : N->Callback == "OnTuningReady" ? &Control : nullptr;
        if (Runs) ++Runs->Runs, Runs->Returned += FrameEnd (E, I).has_value ();
      }
    }
    if (B.End == sim::BootEnd::Fault) return;
    Publication ("TUNING_READY_PPI", Ready, "full coordinator runs");
    Publication ("TUNING_CONTROL_PPI", Control, "tuning-ready runs");
  }

  void Publication (const char *Ppi, const COUNTS &C, const char *Runs) {
    if (C.Installs < C.Returned || C.Installs > C.Runs)
      Fail (std::string (Ppi) + " installed " + std::to_string (C.Installs) + " times by " + std::to_string (C.Runs) +
            " " + Runs + ", " + std::to_string (C.Returned) + " of which returned");
  }

  void CommandFive () {
    bool Pending = false, FailedInAction = false;
    for (const sim::Event &Ev : B.Events.Events ()) {
      if (std::holds_alternative<sim::ResetEvent> (Ev.Data)) Pending = false;
      const auto *E = std::get_if<sim::ServiceEvent> (&Ev.Data);
      if (E == nullptr) continue;
      if (E->Call == "GetStatus") FailedInAction = false;
      if (E->Call != "SendCommand" || RequestField (*E, "Command") != TUNING_COMMAND_FIVE) continue;
      if (Pending) Fail ("command 5 sent twice without a reset between");
      if (FailedInAction) Fail ("command 5 sent again after it failed");
      Pending        = true;
      FailedInAction = FailedInAction || (E->Status & 0x80000000u) != 0;
    }
  }

  void Resets () {
    for (const sim::ResetEvent &R : B.Events.All<sim::ResetEvent> ())
      if (R.DataSize != 0 || R.HasData) Fail ("a reset with reset data of " + std::to_string (R.DataSize) + " bytes");
  }

  void Stack () {
    if (B.State.StackHighWater > StackBudget ())
      Fail ("stack high water " + std::to_string (B.State.StackHighWater) + " over the budget of " +
            std::to_string (StackBudget ()));
  }

 private:
  const sim::Scenario      &S;
  const sim::BootResult    &B;
  std::vector<std::string> &Out;
};

}  // namespace

UINT32 StackBudget () {
#if defined(__SANITIZE_ADDRESS__)
  return IMAGE_STACK_BUDGET * 2;  // every frame carries redzones
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return IMAGE_STACK_BUDGET * 2;
#else
  return IMAGE_STACK_BUDGET;
#endif
#else
  return IMAGE_STACK_BUDGET;
#endif
}

// The platform's rule for what the policy must leave, the one the verdict on a run uses.
UINT32 ExpectedCoreThreadControl (const sim::Scenario &S, UINT32 Before, bool CountsKnown) {
  return sim::ChosenCoreThreadControl (S, Before, CountsKnown);
}

bool PolicyKnewCoreCounts (const sim::BootResult &B) { return sim::PolicyRunsOf (B).CountsKnown; }

void CheckJob (const sim::Scenario &S, const sim::BootResult &B, std::vector<std::string> &Out) {
  JobChecker Check (S, B, Out);
  Check.Policy ();
  Check.Entry ();
  Check.HandOff ();
  Check.Publications ();
  Check.CommandFive ();
  Check.Resets ();
  Check.Stack ();
}

void CheckRunJob (const sim::Scenario &S, const std::vector<sim::BootResult> &Boots, bool Truthful,
                  std::vector<std::string> &Out) {
  if (!Truthful || Boots.empty ()) return;
  // The status word GetStatus hands back: the service's own, or one a scribble leaves in its Result.
  bool ServiceResets = false;
  for (UINT32 W : S.Service.StatusWords) ServiceResets = ServiceResets || (W & STATUS_RESETS) != 0;
  if (const auto Op = S.Service.Scribble.find ("GetStatus"); Op != S.Service.Scribble.end ())
    if (const auto Result = Op->second.find (RESULT_WORD); Result != Op->second.end ())
      ServiceResets = ServiceResets || (Result->second & STATUS_RESETS) != 0;
  const sim::BootResult &Last = Boots.back ();
  if (S.Service.Present && ServiceResets) return;
  if (Last.End == sim::BootEnd::Reset && Last.ResetType != EfiResetShutdown)
    Out.push_back ("no convergence in " + std::to_string (Boots.size ()) +
                   " boots, with straps honoured and no reset asked for");

  // A settled last boot sends no straps: those in force carry the wish the policy holds, the counts as
  // they are or as the full configuration (both 0), multithreading as the disable bit says.
  const sim::PolicyRuns Runs = sim::PolicyRunsOf (Last);
  if (Last.End != sim::BootEnd::Completed || !Last.State.PmcCommands.empty () || Last.BootMode == BOOT_ON_S3_RESUME ||
      !Runs.CountsKnown || !Last.State.CoreThreadAfter)
    return;
  const UINT32 C = *Last.State.CoreThreadAfter, W0 = Last.State.Straps[0];
  const UINT32 Perf = strap_word0::PERF_CORES.Get (W0), Eff = strap_word0::EFF_CORES.Get (W0);
  const bool   Counts =
      (Perf == core_thread_control::PERF_CORES.Get (C) && Eff == core_thread_control::EFF_CORES.Get (C)) ||
      (Perf == 0 && Eff == 0);
  const bool Thread = S.Machine.Cpu.ThreadsPerCore <= 1 ||
                      strap_word0::SMT_DISABLE.Get (W0) == (core_thread_control::SMT_ENABLE.Get (C) ^ 1u);
  if (!Counts || !Thread)
    Out.push_back ("boot " + std::to_string (Last.Index) + ": straps " + HexText (W0) +
                   " in force where the policy holds " + HexText (C));
}

}  // namespace ptp_fuzz
