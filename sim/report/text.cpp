// SPDX-License-Identifier: BSD-2-Clause-Patent
// The trace of a run as text: an indented tree of events per boot, then what each boot left behind.
#include "sim/report/text.h"

#include <cstdio>
#include <vector>

#include "sim/scenario/expect.h"
#include "sim/boot/platform.h"
#include "sim/world/debug_message.h"
#include "sim/world/format.h"
#include "tuning_service/interface.h"

namespace sim {

namespace {

// Writes a recorded run as plain text. RunText prints the event tree of each boot, then the
// summaries of all boots, then a verdict on convergence. BootTreeText walks the events in order,
// keeps a stack of indents for the calls still open, and has the Line visitor append the wording
// of each event. Unless Verbose is set, it drops hardware reads and merges the waits they
// separate. BootSummaryText works from the boot's BootState record instead of walking the events
// itself.
std::string Names (const std::vector<std::string> &N) {
  std::string Out;
  for (const std::string &S : N) Out += (Out.empty () ? "" : ", ") + S;
  return Out;
}
std::string Microseconds (UINT32 Ticks) {
  char B[32];
  std::snprintf (B, sizeof B, "%.1f us", Ticks / 3.579545);
  return B;
}

// Decides what the short tree hides. MMIO and PCI writes give false and stay visible, while CPUID
// and MSR events always count as reads. Waits are not included; BootTreeText merges them instead.
bool IsHardwareRead (const EventData &D) {
  if (const MmioEvent *M = std::get_if<MmioEvent> (&D)) return !M->Write;
  if (const PciEvent *P = std::get_if<PciEvent> (&D)) return !P->Write;
  return std::holds_alternative<CpuidEvent> (D) || std::holds_alternative<MsrEvent> (D);
}

std::string Request (const ServiceEvent &E) {
  std::string Out;
  for (const Field &F : E.Request) {
    // Selector and Domain are shown in decimal, the remaining fields in hex.
    const bool Small = F.Name == "Selector" || F.Name == "Domain";
    Out += (Out.empty () ? "" : ", ") + F.Name + " " + (Small ? std::to_string (F.Value) : HexText (F.Value));
  }
  if (E.Buffer) Out += ", Buffer " + *E.Buffer;
  return Out;
}

struct Line {
  std::string &Out;
  // The dispatcher calls the entry point; a slot call is announced by the dispatch event before it.
  std::string Slot;
  void operator() (const EntryEvent &) { Out += Slot.empty () ? "entry PlatformTuningPeiEntryPoint" : "slot " + Slot; }
  void operator() (const NotifyEvent &E) { Out += "notify " + E.Callback + " (" + E.Ppi + ")"; }
  void operator() (const ReturnEvent &E) { Out += "return " + StatusText (E.Status); }
  void operator() (const PeiEvent &E) {
    Out += E.Call;
    if (!E.Ppis.empty ()) Out += " " + Names (E.Ppis);
    for (const Field &A : E.Args) {
      if (A.Name == "instance" && A.Value == 0) continue;
      if (A.Name == "type" && E.Call == "ResetSystem2")
        Out += std::string (" type ") + ResetTypeName (EFI_RESET_TYPE (A.Value));
      else if (A.Name == "status") Out += " status " + StatusText (A.Value);
      else Out += " " + A.Name + " " + HexText (A.Value);
    }
    Out += " -> " + StatusText (E.Status);
    if (E.ByPlatform) Out += "  [platform]";
  }
  void operator() (const PcdEvent &E) {
    Out += E.Call + " " + HexText (E.Token) + (E.Call == "SetBool" ? " = " : " -> ") + (E.Value ? "true" : "false");
    if (E.Status != EFI_SUCCESS) Out += " -> " + StatusText (E.Status);
  }
  void operator() (const VariableEvent &E) {
    Out += "GetVariable \"" + E.Name + "\" size " + HexText (E.Size) + " -> " + StatusText (E.Status);
    if (E.ReturnedSize != E.Size) Out += " (size now " + HexText (E.ReturnedSize) + ")";
  }
  void operator() (const ResetEvent &E) {
    Out += std::string ("RESET ") + ResetTypeName (E.Type) + " status " + StatusText (E.Status) + " via " + E.Via;
    if (E.DataSize != 0 || E.HasData)
      Out += " with reset data of " + std::to_string (E.DataSize) + " bytes" + (E.HasData ? "" : " at NULL");
  }
  void operator() (const ServiceEvent &E) {
    Out += "service " + E.Call;
    if (E.Index >= 0) Out += " " + std::to_string (E.Index);
    if (E.Index < 0) Out += " {" + Request (E) + "}";
    Out += " -> " + StatusText (E.Status);
    if (E.Call == tuning_service::Named (tuning_service::OP_SET_BLOCK)) {
      if (E.Changed.empty ()) Out += ", unchanged";
      size_t Shown = 0;
      for (const auto &[Offset, Word] : E.Changed) {
        if (Shown++ == 8) {
          Out += " ... (" + std::to_string (E.Changed.size ()) + " words)";
          break;
        }
        Out += (Shown == 1 ? ", changed " : " ") + HexText (Offset) + "=" + HexText (Word);
      }
      if (E.Undelivered) Out += " (never delivered by GetBlock)";
    }
  }
  void operator() (const MmioEvent &E) {
    Out += std::string ("mmio ") + (E.Write ? "write" : "read") + std::to_string (E.Width) + " " +
           HexText (E.Address, 8) + (E.Write ? " = " : " -> ") + HexText (E.Value);
  }
  void operator() (const PciEvent &E) {
    char B[64];
    std::snprintf (B, sizeof B, "pci %s%u %u:%u:%u reg 0x%02X", E.Write ? "write" : "read", E.Width, E.Bus, E.Device,
                   E.Function, E.Register);
    Out += B;
    Out += (E.Write ? " = " : " -> ") + HexText (E.Value);
  }
  void operator() (const CpuidEvent &E) {
    Out += "cpuid " + HexText (E.Leaf) + "." + std::to_string (E.SubLeaf) + " -> eax " + HexText (E.Eax) + " ebx " +
           HexText (E.Ebx) + " ecx " + HexText (E.Ecx) + " edx " + HexText (E.Edx);
  }
  void operator() (const MsrEvent &E) { Out += "rdmsr " + HexText (E.Index) + " -> " + HexText (E.Value); }
  void operator() (const WaitEvent &E) {
    Out += "wait " + std::to_string (E.Ticks) + " ticks (" + Microseconds (E.Ticks) + ", " + std::to_string (E.Reads) +
           " timer reads)";
  }
  void operator() (const FaultEvent &E) { Out += "FAULT " + E.What; }
  void operator() (const DispatchEvent &E) { Out += "dispatch " + E.What; }
  void operator() (const MessageEvent &E) { Out += "message " + DebugLevelName (E.Level) + ": " + E.Text; }
};

}  // namespace

std::string BootTreeText (const BootResult &Boot, bool Verbose) {
  std::string Out;
  // Body indents of the open frames; a callback sits one level inside the install or notify that ran it.
  std::vector<size_t>       Bodies;
  const std::vector<Event> &Events = Boot.Events.Events ();
  for (size_t I = 0; I < Events.size (); ++I) {
    const EventData &D    = Events[I].Data;
    const size_t     Body = Bodies.empty () ? 0 : Bodies.back ();
    if (!Verbose && IsHardwareRead (D)) continue;
    size_t Indent = Body;
    if (std::holds_alternative<NotifyEvent> (D)) Indent = Body + 1;

    std::string Text;
    if (const WaitEvent *W = std::get_if<WaitEvent> (&D); W != nullptr && !Verbose) {
      // Without the reads between them, the waits of one polling loop read as one wait.
      WaitEvent Sum = *W;
      while (I + 1 < Events.size () &&
             (IsHardwareRead (Events[I + 1].Data) || std::holds_alternative<WaitEvent> (Events[I + 1].Data))) {
        if (const WaitEvent *Next = std::get_if<WaitEvent> (&Events[I + 1].Data)) {
          Sum.Ticks += Next->Ticks;
          Sum.Reads += Next->Reads;
        }
        ++I;
      }
      Line { Text, "" }(Sum);
    } else {
      const DispatchEvent *Before = I > 0 ? std::get_if<DispatchEvent> (&Events[I - 1].Data) : nullptr;
      const std::string    Call   = "call:TUNING_CONTROL_PPI.";
      const bool           Slot   = Before != nullptr && Before->What.rfind (Call, 0) == 0;
      std::visit (Line { Text, Slot ? "TUNING_CONTROL_PPI." + Before->What.substr (Call.size ()) : "" }, D);
    }
    Out.append (2 * Indent, ' ');
    Out += Text + "\n";

    if (std::holds_alternative<EntryEvent> (D) || std::holds_alternative<NotifyEvent> (D))
      Bodies.push_back (Indent + 1);
    if (std::holds_alternative<ReturnEvent> (D) && !Bodies.empty ()) Bodies.pop_back ();
  }
  return Out;
}

std::string BootSummaryText (const BootResult &B) {
  const BootState &S = B.State;
  std::string      Out;
  Out += "boot " + std::to_string (B.Index) + " (boot mode " + HexText (B.BootMode, 2) + "): ";
  switch (B.End) {
    case BootEnd::Completed: Out += "completed"; break;
    case BootEnd::Reset:
      Out += std::string (ResetTypeName (B.ResetType)) + " reset, status " + StatusText (B.ResetStatus);
      break;
    case BootEnd::Fault: Out += "FAULT: " + B.Fault; break;
  }
  Out += "\n";
  Out += "  straps in force:   " + HexText (S.Straps[0], 8) + " " + HexText (S.Straps[1], 8) + " " +
         HexText (S.Straps[2], 8) + "\n";
  Out += "  PMC commands:      ";
  if (S.PmcCommands.empty ()) Out += "none";
  for (size_t I = 0; I < S.PmcCommands.size (); ++I) {
    const PmcCommandRecord &C = S.PmcCommands[I];
    Out += (I ? "; " : "") + HexText (C.Word, 8) + " [" + HexText (C.Data[0], 8) + " " + HexText (C.Data[1], 8) + " " +
           HexText (C.Data[2], 8) + " " + HexText (C.Data[3], 8) + "]";
  }
  Out += "\n";
  if (!S.MailboxCommands.empty ()) {
    Out += "  mailbox commands:  ";
    for (size_t I = 0; I < S.MailboxCommands.size (); ++I) Out += (I ? " " : "") + HexText (S.MailboxCommands[I], 8);
    Out += "\n";
  }
  auto Optional = [] (const std::optional<UINT32> &V) {
    return V ? HexText (*V, 8) : std::string ("(no policy block)");
  };
  Out += "  CoreThreadControl: " + Optional (S.CoreThreadBefore) + " -> " + Optional (S.CoreThreadAfter) + "\n";
  Out += "  PMC 0x1048 " + HexText (S.Reg1048, 8) + ", 0x1094 " + HexText (S.Reg1094) + "\n";
  Out += "  PCDs:             ";
  for (const auto &[Token, Value] : S.Pcds) Out += " " + HexText (Token) + "=" + (Value ? "true" : "false");
  Out += "\n";
  Out += "  module PPIs:       " + (S.Ppis.empty () ? std::string ("none") : Names (S.Ppis)) + "\n";
  Out += "  coordinator runs " + std::to_string (CoordinatorRuns (B)) + ", bring-ups " + std::to_string (BringUps (B)) +
         "\n";
  // The DEBUG module's lines, as a serial log shows them.
  const std::vector<std::string> Lines = B.Events.Messages ();
  if (!Lines.empty ()) {
    Out += "  messages:\n";
    for (const std::string &L : Lines) Out += "    " + L + "\n";
  }
  Out += "  module time:       " + std::to_string (S.ModuleTimeUs) + " us of virtual time (at most " +
         std::to_string (S.ModuleTimeWorstUs) + " us with every busy-wait at its bound)\n";
  if (!S.ServicePresent) {
    Out += "  tuning service:    absent\n";
    return Out;
  }
  Out += "  clocks:           ";
  for (const auto &[Clock, Value] : S.Clocks) Out += " " + std::to_string (Clock) + "=" + std::to_string (Value);
  Out += "\n  domains:          ";
  for (const auto &[Domain, Value] : S.Domains) Out += " " + std::to_string (Domain) + "=" + std::to_string (Value);
  Out += "\n  service commands: ";
  if (S.ServiceCommands.empty ()) Out += " none";
  for (UINT32 C : S.ServiceCommands) Out += " " + std::to_string (C);
  Out += "\n";
  for (const auto &[Block, Words] : S.BlockChanges) {
    Out += "  block " + std::to_string (Block) + " changed:  ";
    for (const auto &[Offset, Word] : Words) Out += " " + HexText (Offset) + "=" + HexText (Word);
    Out += "\n";
  }
  return Out;
}

std::string RunText (const RunResult &Run, bool Verbose, bool Trees) {
  std::string Out = "scenario: " + Run.Scenario + "\n";
  for (const BootResult &B : Run.Boots) {
    if (!Trees) break;
    Out += "\n== boot " + std::to_string (B.Index) + " ==\n";
    Out += BootTreeText (B, Verbose);
  }
  Out += "\n";
  for (const BootResult &B : Run.Boots) Out += BootSummaryText (B);
  Out += "\n";
  const size_t N = Run.Boots.size ();
  if (Run.Converged) {
    const bool Returned = !Run.Boots.back ().Events.Resets ().empty ();
    Out += "converged: boot " + std::to_string (N) + " completed" +
           (Returned ? " (the reset service returned to the module)\n" : " without a reset\n");
  } else if (N != 0 && Run.Boots.back ().End == BootEnd::Fault) {
    Out += "not converged: boot " + std::to_string (N) + " faulted\n";
  } else if (N != 0 && Run.Boots.back ().End == BootEnd::Reset && Run.Boots.back ().ResetType == EfiResetShutdown) {
    Out += "not converged: boot " + std::to_string (N) + " shut the platform down\n";
  } else {
    // Within the limit a reset is no loop yet: say what the last boot did and how to see further.
    Out += "not converged within " + std::to_string (N) + (N == 1 ? " boot" : " boots") + ": boot " +
           std::to_string (N) + " ended in a " + ResetTypeName (Run.Boots.back ().ResetType) + " reset; --boots " +
           std::to_string (N + 1) + " or more shows what follows\n";
  }
  // The verdict on the job itself: are the core and thread choices in force?
  if (!Run.Verdict.empty ()) Out += std::string (Run.Enforced ? "enforced: " : "not enforced: ") + Run.Verdict + "\n";
  return Out;
}

}  // namespace sim
