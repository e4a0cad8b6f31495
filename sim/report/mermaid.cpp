// SPDX-License-Identifier: BSD-2-Clause-Patent
// The trace of a run as a Mermaid sequence diagram between the PEI core, the module, the tuning service and the PMC.
#include "sim/report/mermaid.h"

#include <cstdio>
#include <vector>

#include "sim/scenario/expect.h"
#include "sim/boot/platform.h"
#include "sim/world/debug_message.h"
#include "sim/world/format.h"
#include "tuning_service/interface.h"

namespace sim {

namespace {

// Turns the recorded events of a run into Mermaid sequence diagram text, one arrow or note per
// line. RunMermaid uses one Diagram for all boots, so its text grows across them. Boot replays a
// boot's events in order through Visit, which chooses the line by event type and hands register
// accesses to Mmio. Two pieces of state link separate events: Open counts the activated Module
// frames, and PendingData holds PMC data writes until a command takes them up or FlushData prints
// them singly. Both are empty again when Boot returns.
constexpr UINT32 PMC_BASE = PmcModel::BASE, PMC_COMMAND = 0x0, PMC_DATA = 0x80;

/// Message text safe for Mermaid: a line break ends a statement, ';' separates statements and '#'
/// starts an entity.
std::string Safe (std::string S) {
  for (char &C : S) {
    if (C == ';') C = ',';
    if (C == '#' || C == '\n' || C == '\r') C = ' ';
  }
  return S;
}

/// A service call as an arrow says it: items by their number, so that a list of them reads as one.
std::string ArrowLabel (const ServiceEvent &E) {
  if (E.Call != tuning_service::Named (tuning_service::OP_PROCESS_ITEM)) return CallLabel (E);
  UINT32 Selector = 0, Value = 0;
  for (const Field &F : E.Request) {
    if (F.Name == "Selector") Selector = F.Value;
    if (F.Name == "Value") Value = F.Value;
  }
  const std::string Call = E.Call + " ";
  return Selector == tuning_service::HAND_BACK ? Call + std::to_string (Selector) + " (the hand-back)"
                                               : Call + HexText (Value);
}
std::string Names (const std::vector<std::string> &N) {
  std::string Out;
  for (const std::string &S : N) Out += (Out.empty () ? "" : ", ") + S;
  return Out;
}

class Diagram {
 public:
  explicit Diagram (bool V) : Verbose (V) {}

  void Arrow (const char *From, const char *To, const std::string &Text) {
    Out += std::string ("  ") + From + To + ": " + Safe (Text) + "\n";
  }
  void Note (const char *Over, const std::string &Text) {
    Out += std::string ("  Note over ") + Over + ": " + Safe (Text) + "\n";
  }

  void Boot (const BootResult &B) {
    Note ("Core,PMC", "boot " + std::to_string (B.Index) + ", boot mode " + HexText (B.BootMode, 2));
    Open = 0;
    for (const Event &E : B.Events.Events ()) Visit (E.Data);
    // Data writes that no command took up must come out before the closing note, or they would
    // show up in the next boot.
    FlushData ();
    // A reset ends the boot inside the frames it was requested from; close them so the next boot starts clean.
    for (; Open > 0; --Open) Out += "  deactivate Module\n";
    std::string End = EndName (B);
    // A reset or a fault replaces the plain end name with more detail; a completed boot keeps what
    // EndName gave.
    if (B.End == BootEnd::Reset) End = std::string (ResetTypeName (B.ResetType)) + " reset";
    if (B.End == BootEnd::Fault) End = "fault: " + B.Fault;
    Note ("Core,PMC", "boot " + std::to_string (B.Index) + " ends: " + End);
  }

  std::string Text () const { return Out; }

 private:
  void FlushData () {
    for (const auto &[Offset, Value] : PendingData)
      Arrow ("Module", "->>PMC", "write " + HexText (Offset) + " = " + HexText (Value));
    PendingData.clear ();
  }

  void Visit (const EventData &D) {
    if (const auto *E = std::get_if<EntryEvent> (&D)) {
      (void) E;
      Arrow ("Core", "->>+Module", "entry point");
      ++Open;
    } else if (const auto *N = std::get_if<NotifyEvent> (&D)) {
      Arrow ("Core", "->>+Module", N->Callback + " (" + N->Ppi + ")");
      ++Open;
    } else if (const auto *R = std::get_if<ReturnEvent> (&D)) {
      if (Open == 0) return;
      Arrow ("Module", "-->>-Core", StatusText (R->Status));
      --Open;
    } else if (const auto *P = std::get_if<PeiEvent> (&D)) {
      std::string Text = P->Call + (P->Ppis.empty () ? "" : " " + Names (P->Ppis));
      if (P->ByPlatform) {
        Note ("Core", (P->Call == "InstallPpi" ? "install " + Names (P->Ppis) : Text));
        return;
      }
      if (P->Call == "ResetSystem2") {
        for (const Field &A : P->Args)
          if (A.Name == "type") Text += std::string (" ") + ResetTypeName (EFI_RESET_TYPE (A.Value));
      }
      Arrow ("Module", "->>Core", Text + ": " + StatusText (P->Status));
    } else if (const auto *C = std::get_if<PcdEvent> (&D)) {
      Arrow ("Module", "->>Core",
             C->Call + " " + HexText (C->Token) + (C->Call == "SetBool" ? " = " : " is ") +
                 (C->Value ? "true" : "false"));
    } else if (const auto *V = std::get_if<VariableEvent> (&D)) {
      Arrow ("Module", "->>Core", "GetVariable " + V->Name + ": " + StatusText (V->Status));
    } else if (const auto *Rs = std::get_if<ResetEvent> (&D)) {
      Note ("Core",
            std::string ("platform reset: ") + ResetTypeName (Rs->Type) + ", status " + StatusText (Rs->Status));
    } else if (const auto *S = std::get_if<ServiceEvent> (&D)) {
      Arrow ("Module", "->>Service", ArrowLabel (*S) + ": " + StatusText (S->Status));
    } else if (const auto *M = std::get_if<MmioEvent> (&D)) {
      Mmio (*M);
    } else if (const auto *F = std::get_if<FaultEvent> (&D)) {
      Note ("Module", "FAULT " + F->What);
    } else if (const auto *Dp = std::get_if<DispatchEvent> (&D)) {
      Note ("Core", Dp->What);
    } else if (const auto *Ms = std::get_if<MessageEvent> (&D)) {
      Note ("Module", DebugLevelName (Ms->Level) + ": " + Ms->Text);
    }
  }

  void Mmio (const MmioEvent &M) {
    // The subtraction is unsigned, so an address below PMC_BASE wraps to a large offset and the
    // one comparison below catches both sides of the range.
    const UINT32 Offset = M.Address - PMC_BASE;
    if (Offset >= PmcModel::SIZE) {
      // The processor mailbox: its commands matter, its polling does not.
      if (M.Write) Note ("Module", "mailbox write " + HexText (M.Address, 8) + " = " + HexText (M.Value, 8));
      return;
    }
    if (!M.Write) {
      if (Verbose) Arrow ("Module", "->>PMC", "read " + HexText (Offset) + " is " + HexText (M.Value));
      return;
    }
    // Offsets 0x80 to 0x8F, room for four 32-bit words. They are held back because the command
    // that uses them is written afterwards.
    if (Offset >= PMC_DATA && Offset < PMC_DATA + 16) {
      PendingData.push_back ({ Offset, M.Value });
    } else if (Offset == PMC_COMMAND && PendingData.size () == 4) {
      // Four data writes followed by a write to offset 0x0 give a single arrow. With any other
      // number held, the command takes the last branch and is printed as a plain write after them.
      std::string Data;
      for (const auto &[At, Value] : PendingData) Data += (Data.empty () ? "" : ", ") + HexText (Value, 8);
      PendingData.clear ();
      Arrow ("Module", "->>PMC", "command " + HexText (M.Value, 8) + " (" + Data + ")");
    } else {
      // Held data writes are older than this one, so they are printed first to keep the PMC writes
      // in order.
      FlushData ();
      Arrow ("Module", "->>PMC", "write " + HexText (Offset) + " = " + HexText (M.Value));
    }
  }

  bool                                   Verbose;
  std::string                            Out;
  UINT32                                 Open = 0;
  std::vector<std::pair<UINT32, UINT32>> PendingData;
};

}  // namespace

std::string RunMermaid (const RunResult &Run, bool Verbose) {
  // The boots are drawn before the header is built, but their text is appended after it, since the
  // participant lines fix the order of the columns.
  Diagram D (Verbose);
  for (const BootResult &B : Run.Boots) D.Boot (B);
  std::string Out = "sequenceDiagram\n";
  Out += "  participant Core as PEI core\n";
  Out += "  participant Module as PlatformTuningPei\n";
  Out += "  participant Service as tuning service\n";
  Out += "  participant PMC\n";
  Out += "  Note over Core,PMC: " + Safe (Run.Scenario) + "\n";
  Out += D.Text ();
  Out += std::string ("  Note over Core,PMC: ") + (Run.Converged ? "converged" : "not converged") + "\n";
  return Out;
}

}  // namespace sim
