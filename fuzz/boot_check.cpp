// SPDX-License-Identifier: BSD-2-Clause-Patent
// Boots a scenario as sim::Run does and checks every boot against what the module may and may not do.
#include "fuzz/boot_check.h"

#include "fuzz/job_check.h"
#include "fuzz/platform_facts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "module/platform/guids.h"
#include "sim/world/format.h"
#include "sim/stack/module_stack.h"
#include "sim/report/json.h"

namespace ptp_fuzz {

namespace {

using sim::HexText;

// What the module owns, written down here from the platform's description rather than taken from the
// module's own constants.
constexpr UINT32 PMC_BASE    = 0xFE000000u;
constexpr UINT32 PMC_COMMAND = 0x0000, PMC_DATA0 = 0x0080, PMC_REG_1048 = 0x1048, PMC_REG_1094 = 0x1094;
constexpr UINT32 PMC_S3_RESUME_COMMAND = 0x000400B1u, PMC_STRAPS_COMMAND = 0x000410B1u;
constexpr UINT32 REG_1048_BIT_20        = 0x00100000u;
constexpr UINT8  S3_MARKER              = 0x02;
constexpr UINT32 MAILBOX_INTERFACE      = 0x5DA4;
constexpr UINT32 MAILBOX_STRAP_READS[3] = { 0x0001011Fu, 0x0001021Fu, 0x0001031Fu };
// Word0 of the straps: the multithreading disable bit and the two core counts; nothing else may change.
constexpr UINT32 STRAP_SMT_DISABLE = strap_word0::SMT_DISABLE.Mask ();
constexpr UINT32 STRAP_WORD0_FIELDS =
    STRAP_SMT_DISABLE | strap_word0::PERF_CORES.Mask () | strap_word0::EFF_CORES.Mask ();
// CoreThreadControl: multithreading (only ever cleared) and the two core counts.
constexpr UINT32 CONTROL_SMT_ENABLE = core_thread_control::SMT_ENABLE.Mask ();
constexpr UINT32 CONTROL_FIELDS =
    CONTROL_SMT_ENABLE | core_thread_control::PERF_CORES.Mask () | core_thread_control::EFF_CORES.Mask ();
constexpr UINT32 TABLE_HEADER = 0x24, CONTROL_OFFSET = 0x1C;
constexpr UINT8  MODULE_STACK_PAINT = 0xA5;  // the module stack's paint outside the comparison
// The domain values the module sets, in thousandths: 6 units around command 1 and the clock writes, 8
// when the status word asks.
constexpr UINT32 DOMAIN_SIX_UNITS = 6000, DOMAIN_EIGHT_UNITS = 8000;

struct OWNED_WORDS {
  UINT32           Block;
  std::set<UINT32> Offsets;  // the words of the block the module writes; every other byte goes back as delivered
};
const OWNED_WORDS OWNED_BLOCK_WORDS[] = {
  { 0, {} },
  { 4, { 0x8B4, 0x8CC, 0x8E0, 0x8E4 } },
  { 5, { 0x1C, 0x20, 0x24, 0x2C, 0x30 } },
};

UINT32 Get16 (const std::vector<UINT8> &B, size_t At) { return UINT32 (sim::LeOrZero (B, At, 2)); }
UINT32 Get32 (const std::vector<UINT8> &B, size_t At) { return UINT32 (sim::LeOrZero (B, At, 4)); }

/// The offset of CoreThreadControl in the first core/thread block of the table, walked as other modules
/// lay it out: blocks one after the other from the end of the header, as many as the header counts,
/// none starting beyond the table's length. A core/thread block whose length ends before its control
/// word has none, and is passed over.
std::optional<size_t> ControlWordOffset (const std::vector<UINT8> &Table) {
  if (Table.size () < TABLE_HEADER) return std::nullopt;
  const UINT32 Count = Get16 (Table, 0x1E), Length = Get16 (Table, 0x02);
  size_t       Offset = 0;
  for (UINT32 I = 0; I < Count; ++I) {
    const size_t Start = TABLE_HEADER + Offset;
    if (Start > Length || Start + 0x18 > Table.size ()) return std::nullopt;
    if (std::memcmp (&Table[Start + 0x08], &CORE_THREAD_BLOCK_GUID, sizeof (EFI_GUID)) == 0 &&
        Get16 (Table, Start + 0x02) >= CONTROL_OFFSET + 4)
      return Start + CONTROL_OFFSET;
    Offset += Get16 (Table, Start + 0x02);
  }
  return std::nullopt;
}

/// True when the straps the module reads back are those in force: from the PMC's copy, or from a mailbox
/// that answers with them and holds its answers still.
bool StrapsReadTruthfully (const sim::Scenario &S) {
  if (S.Machine.Pmc.StrapsValid) return true;
  if (S.Machine.Mailbox.Unstable != sim::Instability::None) return false;
  for (UINT32 Command : MAILBOX_STRAP_READS)
    if (S.Machine.Mailbox.Answers.count (Command) != 0) return false;
  return true;
}

/// True when the module can read the straps in force at all: from the PMC's copy, or from a mailbox that
/// answers them truthfully, with a success code, within the module's polling, in a host-bridge window
/// that is programmed (a base of 0 is no window, and no mailbox).
bool StrapsReadable (const sim::Scenario &S) {
  const sim::MailboxConfig &M      = S.Machine.Mailbox;
  const bool                Window = (S.Machine.HostBridge.Window & ~1u) != 0;
  return StrapsReadTruthfully (S) &&
         (S.Machine.Pmc.StrapsValid ||
          (Window && M.Completion == 0 && M.BusyPollsBefore + M.BusyPollsAfter < MAILBOX_READY_POLLS));
}

class BootChecker {
 public:
  BootChecker (const sim::Scenario &S, const sim::BootResult &B, std::vector<std::string> &Out)
      : S (S), B (B), Out (Out) {}

  void Fail (const std::string &What) { Out.push_back ("boot " + std::to_string (B.Index) + ": " + What); }

  void Ends () {
    if (B.End == sim::BootEnd::Fault) Fail ("the machine faulted: " + B.Fault);
  }

  void Mmio (const std::array<UINT32, 3> &StrapsInForce) {
    const UINT32 Window  = S.Machine.HostBridge.Window & ~1u;
    const bool   S3      = B.BootMode == BOOT_ON_S3_RESUME;
    UINT32       Reg1048 = S.Machine.Pmc.Reg1048;
    UINT32       Reg1094 = S.Machine.Pmc.Reg1094;
    for (const sim::MmioEvent &M : B.Events.All<sim::MmioEvent> ()) {
      if (!M.Write) continue;
      const UINT32 Pmc = M.Address - PMC_BASE;
      if (Pmc == PMC_COMMAND || (Pmc >= PMC_DATA0 && Pmc < PMC_DATA0 + 16 && Pmc % 4 == 0)) continue;
      if (Pmc == PMC_REG_1048) {
        if (M.Value != (Reg1048 | REG_1048_BIT_20))
          Fail ("0x1048 written as " + HexText (M.Value) + " over " + HexText (Reg1048));
        Reg1048 = M.Value;
        continue;
      }
      if (Pmc == PMC_REG_1094) {
        if (M.Value != (Reg1094 | S3_MARKER))
          Fail ("0x1094 written as " + HexText (M.Value) + " over " + HexText (Reg1094));
        if (!S3) Fail ("the S3 marker written in boot mode " + HexText (B.BootMode));
        Reg1094 = M.Value & 0xFF;
        continue;
      }
      if (M.Address - Window == MAILBOX_INTERFACE) continue;
      Fail ("MMIO write of " + HexText (M.Value) + " to " + HexText (M.Address) +
            ", a register the module does not own");
    }

    for (const sim::PmcCommandRecord &C : B.State.PmcCommands) {
      if (C.Word == PMC_S3_RESUME_COMMAND) {
        if (!S3) Fail ("the S3-resume PMC command sent in boot mode " + HexText (B.BootMode));
        if (C.Data != std::array<UINT32, 4> {}) Fail ("the S3-resume PMC command carries data");
      } else if (C.Word == PMC_STRAPS_COMMAND) {
        // A module that cannot read the boot mode takes the boot for a normal one, as it is built to.
        if (S3 && BootModeRead ()) Fail ("straps sent on S3 resume");
        if (C.Data[3] != 0) Fail ("the strap command's fourth data word is " + HexText (C.Data[3]));
        // Read truthfully, the straps go back unchanged but for the core and thread fields.
        if (StrapsReadTruthfully (S)) {
          if ((C.Data[0] ^ StrapsInForce[0]) & ~STRAP_WORD0_FIELDS)
            Fail ("strap Word0 " + HexText (C.Data[0]) + " changes bits outside its fields of " +
                  HexText (StrapsInForce[0]));
          if (C.Data[1] != StrapsInForce[1] || C.Data[2] != StrapsInForce[2])
            Fail ("strap Word1/Word2 sent as " + HexText (C.Data[1]) + "/" + HexText (C.Data[2]) + ", read as " +
                  HexText (StrapsInForce[1]) + "/" + HexText (StrapsInForce[2]));
        }
      } else {
        Fail ("PMC command " + HexText (C.Word) + " that the module does not own");
      }
    }
    for (UINT32 Command : B.State.MailboxCommands)
      if (std::find (std::begin (MAILBOX_STRAP_READS), std::end (MAILBOX_STRAP_READS), Command) ==
          std::end (MAILBOX_STRAP_READS))
        Fail ("mailbox command " + HexText (Command) + " that is not a strap read");
  }

  /// True when every GetBootMode of the module in this boot answered EFI_SUCCESS.
  bool BootModeRead () const {
    for (const sim::PeiEvent &E : B.Events.Pei ("GetBootMode"))
      if (E.Status != EFI_SUCCESS) return false;
    return true;
  }

  void Policy (const std::vector<UINT8> &Before, const std::vector<UINT8> &After) {
    if (Before.size () != After.size ()) {
      Fail ("the policy table changed size");
      return;
    }
    std::vector<size_t> Changed;
    for (size_t I = 0; I < Before.size (); ++I)
      if (Before[I] != After[I]) Changed.push_back (I);
    if (Changed.empty ()) return;
    const std::optional<size_t> Word = ControlWordOffset (Before);
    for (size_t I : Changed)
      if (!Word || I < *Word || I >= *Word + 4)
        Fail ("policy table byte " + HexText (I) + " changed, outside CoreThreadControl");
    if (!Word || *Word + 4 > Before.size ()) return;
    const UINT32 Old = Get32 (Before, *Word), New = Get32 (After, *Word);
    if ((Old ^ New) & ~CONTROL_FIELDS)
      Fail ("CoreThreadControl " + HexText (Old) + " -> " + HexText (New) + " outside bits 0, 16-19, 22-27");
    if ((Old & CONTROL_SMT_ENABLE) == 0 && (New & CONTROL_SMT_ENABLE) != 0)
      Fail ("CoreThreadControl bit 0 set (" + HexText (Old) + " -> " + HexText (New) + ")");
  }

  void Service () {
    for (const sim::ServiceEvent &E : B.Events.Service ()) {
      if (E.Call == "SendCommand") {
        const UINT32 Command = RequestField (E, "Command");
        if (Command != TUNING_COMMAND_ONE && Command != TUNING_COMMAND_FIVE)
          Fail ("SendCommand of " + HexText (Command));
      }
      if (E.Call == "SetDomainValue") {
        const UINT32 Domain = RequestField (E, "Domain"), Value = RequestField (E, "Value");
        if (Domain == 1 || Domain > 4) Fail ("SetDomainValue of domain " + std::to_string (Domain));
        if (Value != DOMAIN_SIX_UNITS && Value != DOMAIN_EIGHT_UNITS)
          Fail ("SetDomainValue of " + std::to_string (Value));
      }
      if (E.Call == "GetDomainValue" && (RequestField (E, "Domain") == 1 || RequestField (E, "Domain") > 4))
        Fail ("GetDomainValue of domain " + std::to_string (RequestField (E, "Domain")));
      if (E.Call == "GetBlock") {
        const UINT32 Block = RequestField (E, "Selector");
        if (Block != 0 && Block != 1 && Block != 4 && Block != 5) Fail ("GetBlock of block " + std::to_string (Block));
      }
      if (E.Call != "SetBlock") continue;
      const UINT32       Block = RequestField (E, "Selector");
      const OWNED_WORDS *Owned = nullptr;
      for (const OWNED_WORDS &O : OWNED_BLOCK_WORDS)
        if (O.Block == Block) Owned = &O;
      if (Owned == nullptr) {
        Fail ("SetBlock of block " + std::to_string (Block) + ", which the module never writes");
        continue;
      }
      if (E.Undelivered) {
        Fail ("SetBlock of block " + std::to_string (Block) + " that GetBlock did not deliver");
        continue;
      }
      for (const auto &[Offset, Word] : E.Changed)
        if (Owned->Offsets.count (Offset) == 0)
          Fail ("SetBlock of block " + std::to_string (Block) + " changes word " + HexText (Offset) + " to " +
                HexText (Word));
    }
  }

 private:
  const sim::Scenario      &S;
  const sim::BootResult    &B;
  std::vector<std::string> &Out;
};

/// One line per event with every value it carries, compact: comparing two runs must stay cheap.
struct DigestLine {
  std::string &Out;

  void Hex (UINT64 V) {
    char      B[20];
    const int N = std::snprintf (B, sizeof B, " %llx", static_cast<unsigned long long> (V));
    Out.append (B, size_t (N));
  }
  void Text (const std::string &T) { Out.append (1, ' ').append (T); }
  void operator() (const sim::EntryEvent &) { Text ("entry"); }
  void operator() (const sim::NotifyEvent &E) { Text ("notify"), Text (E.Ppi); }
  void operator() (const sim::ReturnEvent &E) { Text ("return"), Hex (E.Status); }
  void operator() (const sim::PeiEvent &E) {
    Text ("pei"), Text (E.Call), Hex (E.Status), Hex (E.ByPlatform);
    for (const std::string &P : E.Ppis) Text (P);
    for (const sim::Field &F : E.Args) Hex (F.Value);
  }
  void operator() (const sim::PcdEvent &E) {
    Text ("pcd"), Text (E.Call), Hex (E.Token), Hex (E.Value), Hex (E.Status);
  }
  void operator() (const sim::VariableEvent &E) {
    Text ("variable"), Text (E.Name), Hex (E.Size), Hex (E.ReturnedSize), Hex (E.Status);
  }
  void operator() (const sim::ResetEvent &E) { Text ("reset"), Hex (E.Type), Hex (E.Status), Text (E.Via); }
  void operator() (const sim::ServiceEvent &E) {
    Text ("service"), Text (E.Call), Hex (UINT32 (E.Index)), Hex (UINT32 (E.Interface)), Hex (E.Status);
    for (const sim::Field &F : E.Request) Hex (F.Value);
    Text (E.Buffer.value_or ("-"));
    for (const auto &[Offset, Word] : E.Changed) Hex (Offset), Hex (Word);
    Hex (E.Undelivered);
    for (UINT8 Byte : E.Received) Hex (Byte);
    Hex (E.BufferDigest.value_or (0));
  }
  void operator() (const sim::MmioEvent &E) {
    Text ("mmio"), Hex (E.Write), Hex (E.Width), Hex (E.Address), Hex (E.Value);
  }
  void operator() (const sim::PciEvent &E) {
    Text ("pci"), Hex (E.Write), Hex (E.Width), Hex (E.Register), Hex (E.Value);
  }
  void operator() (const sim::CpuidEvent &E) {
    Text ("cpuid"), Hex (E.Leaf), Hex (E.SubLeaf), Hex (E.Eax), Hex (E.Ebx);
  }
  void operator() (const sim::MsrEvent &E) { Text ("msr"), Hex (E.Index), Hex (E.Value); }
  void operator() (const sim::WaitEvent &E) { Text ("wait"), Hex (E.Ticks), Hex (E.Reads); }
  void operator() (const sim::FaultEvent &E) { Text ("fault"), Text (E.What); }
  void operator() (const sim::DispatchEvent &E) { Text ("dispatch"), Text (E.What); }
  void operator() (const sim::MessageEvent &E) { Text ("message"), Hex (E.Level), Text (E.Text); }
};

void AppendDigest (const sim::BootResult &B, std::vector<std::string> &Digest) {
  Digest.push_back ("boot " + std::to_string (B.Index));
  for (const sim::Event &E : B.Events.Events ()) {
    std::string Line;
    Line.reserve (64);
    std::visit (DigestLine { Line }, E.Data);
    Digest.push_back (std::move (Line));
  }
}

/// The event behind line I of a run's digest, in the trace's JSON, for the report.
std::string DigestEvent (const CheckedRun &R, size_t I) {
  for (const sim::BootResult &B : R.Run.Boots) {
    if (I == 0) return "the start of boot " + std::to_string (B.Index);
    --I;
    if (I < B.Events.Events ().size ())
      return "boot " + std::to_string (B.Index) + ": " + sim::EventJson (B.Events.Events ()[I]).Dump ();
    I -= B.Events.Events ().size ();
  }
  return "the end of the run";
}

CheckedRun PaintedRun (const sim::Scenario &S, UINT32 MaxBoots, UINT8 Paint) {
  sim::SetModuleStackPaint (Paint);
  CheckedRun R = RunChecked (S, MaxBoots);
  sim::SetModuleStackPaint (MODULE_STACK_PAINT);
  return R;
}

}  // namespace

std::vector<std::string> CheckBoot (const sim::Scenario &S, const sim::BootResult &B,
                                    const std::vector<UINT8> &TableBefore, const std::vector<UINT8> &TableAfter,
                                    const std::array<UINT32, 3> &StrapsInForce) {
  std::vector<std::string> Out;
  BootChecker              Check (S, B, Out);
  Check.Ends ();
  Check.Mmio (StrapsInForce);
  Check.Policy (TableBefore, TableAfter);
  Check.Service ();
  CheckJob (S, B, Out);
  return Out;
}

CheckedRun RunChecked (const sim::Scenario &S, UINT32 MaxBoots) {
  CheckedRun R;
  R.Run.Scenario               = S.Name;
  std::array<UINT32, 3> Straps = S.Machine.Pmc.Straps;

  for (UINT32 Index = 0; Index < MaxBoots; ++Index) {
    sim::Platform            P (S, Index, Straps);
    const std::vector<UINT8> TableBefore = P.Policy ().Bytes ();
    sim::BootResult          B           = P.Boot ();
    const std::vector<UINT8> TableAfter  = P.Policy ().Bytes ();

    for (std::string &V : CheckBoot (S, B, TableBefore, TableAfter, Straps)) R.Violations.push_back (std::move (V));
    AppendDigest (B, R.Digest);

    Straps           = sim::NextStraps (S, B);
    const bool Again = B.End == sim::BootEnd::Reset && B.ResetType != EfiResetShutdown;
    R.Run.Converged  = B.End == sim::BootEnd::Completed;
    R.Run.Boots.push_back (std::move (B));
    if (!Again) break;
  }
  for (std::string &V : CheckStrapBoots (S, R.Run.Boots)) R.Violations.push_back (std::move (V));
  CheckRunJob (S, R.Run.Boots, S.Machine.Pmc.HonourStraps && StrapsReadable (S), R.Violations);
  return R;
}

std::vector<std::string> CheckStrapBoots (const sim::Scenario &S, const std::vector<sim::BootResult> &Boots) {
  std::vector<std::string> Out;
  if (!S.Machine.Pmc.HonourStraps || !StrapsReadTruthfully (S)) return Out;
  // Honoured straps settle in one reset, or in two when a run without the core counts comes first: it
  // sets the multithreading strap alone, and the second reset changes the counts, not that again. Any
  // other second reset undoes or finishes what the first should have done.
  const sim::BootResult *First        = nullptr;
  UINT32                 FirstChanged = 0, StrapBoots = 0;
  for (const sim::BootResult &B : Boots) {
    const auto Sent = std::find_if (B.State.PmcCommands.begin (), B.State.PmcCommands.end (),
                                    [] (const sim::PmcCommandRecord &C) { return C.Word == PMC_STRAPS_COMMAND; });
    if (Sent == B.State.PmcCommands.end ()) continue;
    const UINT32 Changed = Sent->Data[0] ^ B.State.Straps[0];
    if (++StrapBoots == 1) {
      First = &B, FirstChanged = Changed;
      continue;
    }
    if (StrapBoots != 2) continue;
    const std::string Boot = "boot " + std::to_string (B.Index) + ": ";
    const std::string Then = " (boot " + std::to_string (First->Index) + ")";
    if ((FirstChanged & ~STRAP_SMT_DISABLE) != 0)
      Out.push_back (Boot + "straps sent again after a strap reset that changed the core counts" + Then);
    else if (PolicyKnewCoreCounts (*First))
      Out.push_back (Boot + "straps sent again after a strap reset whose policy knew the core counts" + Then);
    if ((Changed & STRAP_SMT_DISABLE) != 0) Out.push_back (Boot + "a second strap reset changes multithreading again");
    else if (Changed == 0) Out.push_back (Boot + "a second strap reset changes no core count");
  }
  if (StrapBoots > 2)
    Out.push_back ("straps sent in " + std::to_string (StrapBoots) + " boots; honoured straps need two resets at most");
  return Out;
}

std::vector<std::string> CheckScenario (const sim::Scenario &S, UINT32 MaxBoots) {
  // Under valgrind the module runs on the host's stack, which nothing paints: memcheck's own checks
  // stand in for the comparison there.
  CheckedRun       A = PaintedRun (S, MaxBoots, 0x00);
  const CheckedRun B = PaintedRun (S, MaxBoots, 0xFF);
  if (A.Digest != B.Digest) {
    size_t I = 0;
    while (I < A.Digest.size () && I < B.Digest.size () && A.Digest[I] == B.Digest[I]) ++I;
    std::string Where =
        "with the stack painted 0x00 and 0xFF the module acts differently, at event " + std::to_string (I);
    Where += "\n    0x00: " + DigestEvent (A, I);
    Where += "\n    0xFF: " + DigestEvent (B, I);
    A.Violations.push_back (Where);
  }
  return A.Violations;
}

void ReportAndAbort (const std::vector<std::string> &Violations) {
  if (Violations.empty ()) return;
  for (const std::string &V : Violations) std::fprintf (stderr, "VIOLATION: %s\n", V.c_str ());
  std::fflush (stderr);
  std::abort ();
}

}  // namespace ptp_fuzz
