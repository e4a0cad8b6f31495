// SPDX-License-Identifier: BSD-2-Clause-Patent
// Behavioural models of the devices the module touches: timer, PCI configuration, PMC, mailbox, processor.
#include "sim/machine/devices.h"
#include "sim/world/format.h"

#include <cstdio>

namespace sim {

// ---- PCI configuration ------------------------------------------------------------------------

PciConfigModel::PciConfigModel (const HostBridgeConfig &Config) {
  auto Put = [&] (UINT32 Offset, UINT32 Value, UINT32 Bytes) { StoreLe (&HostBridge[Offset], Value, Bytes); };
  Put (0x00, 0x5054, 2);  // vendor ID: any value but all ones marks the device present
  Put (0x02, Config.DeviceId, 2);
  Put (0x0A, 0x0600, 2);  // class: host bridge
  Put (0x48, Config.Window, 4);
  Put (0xFC, Config.PlatformKind, 1);
}

UINT32 PciConfigModel::Read (UINT32 Segment, UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Register,
                             UINT8 Width) const {
  const UINT32 Bytes = Width / 8;
  if (Segment != 0 || Bus != 0 || Device != 0 || Function != 0) {
    return Bytes == 4 ? 0xFFFFFFFFu : (1u << Width) - 1u;  // absent hardware reads as all ones
  }
  UINT32 Value = 0;
  for (UINT32 I = 0; I < Bytes; ++I) Value |= UINT32 (HostBridge[Register + I]) << (8 * I);
  return Value;
}

UINT32 PciConfigModel::HostBridgeWindow () const { return Read (0, 0, 0, 0, 0x48, 32) & ~1u; }

// ---- PMC ----------------------------------------------------------------------------------------

PmcModel::PmcModel (const PmcConfig &C, const TimerModel &T, FaultFn F)
    : Config (C), Timer (T), Fault (std::move (F)), Reg1048Value (C.Reg1048), Reg1094Value (C.Reg1094) {}

// Only the width is tested; Access is just wording for the message. If the fault handler returns,
// the caller carries on with the access.
void PmcModel::Expect (UINT32 Offset, UINT8 Width, UINT8 Wanted, const char *Access) {
  if (Width != Wanted) {
    Fault ("PMC register " + HexText (Offset) + " is " + std::to_string (Wanted) + "-bit " + Access + ", accessed as " +
           std::to_string (Width) + "-bit");
  }
}

UINT32 PmcModel::Read (UINT32 Offset, UINT8 Width) {
  switch (Offset) {
    case 0x0004: {
      Expect (Offset, Width, 32, "read-only");
      // The error bit shows once the command has completed (while busy only bit 0 reads as set), or
      // from its start on a PMC that reports the error at once. A stuck command that failed shows both:
      // busy, and the error it met.
      const bool B = Busy ();
      // With an error latched, a command reads 1 while busy and 2 when done; under ErrorWhileBusy
      // it reads 3, then 2. A hung one stays at 3.
      return (B ? 1u : 0u) | ((!B || Config.ErrorWhileBusy || Hung ()) && ErrorLatched ? 2u : 0u);
    }
    case 0x1024: Expect (Offset, Width, 16, "read-only"); return Config.Reg1024;
    case 0x1048: Expect (Offset, Width, 32, "read-write"); return Reg1048Value;
    // Without valid straps this and the three strap registers read 0, while Straps () still
    // returns the configured values.
    case 0x1050: Expect (Offset, Width, 32, "read-only"); return Config.StrapsValid ? 1u : 0u;
    case 0x1054: Expect (Offset, Width, 32, "read-only"); return Config.StrapsValid ? Config.Straps[0] : 0u;
    case 0x1058: Expect (Offset, Width, 32, "read-only"); return Config.StrapsValid ? Config.Straps[1] : 0u;
    case 0x105C: Expect (Offset, Width, 32, "read-only"); return Config.StrapsValid ? Config.Straps[2] : 0u;
    case 0x1094: Expect (Offset, Width, 8, "read-write"); return Reg1094Value;
    case 0x0000:
    case 0x0080:
    case 0x0084:
    case 0x0088:
    case 0x008C: Fault ("PMC register " + HexText (Offset) + " is write-only and was read"); return 0;
    default: Fault ("PMC offset " + HexText (Offset) + " is not a register the module may use"); return 0;
  }
}

void PmcModel::Write (UINT32 Offset, UINT8 Width, UINT32 Value) {
  switch (Offset) {
    case 0x0080:
    case 0x0084:
    case 0x0088:
    case 0x008C:
      Expect (Offset, Width, 32, "write-only");
      WriteData[(Offset - 0x80) / 4] = Value;
      return;
    case 0x0000:
      Expect (Offset, Width, 32, "write-only");
      CommandList.push_back ({ Value, WriteData });
      BusyUntil    = Timer.Now () + TimerModel::MicrosecondsToTicks (Config.BusyUs);
      ErrorLatched = Config.Error;
      return;
    case 0x1048:
      Expect (Offset, Width, 32, "read-write");
      Reg1048Value = Value;
      return;
    case 0x1094:
      Expect (Offset, Width, 8, "read-write");
      Reg1094Value = UINT8 (Value);
      return;
    case 0x0004:
    case 0x1024:
    case 0x1050:
    case 0x1054:
    case 0x1058:
    case 0x105C: Fault ("PMC register " + HexText (Offset) + " is read-only and was written"); return;
    default: Fault ("PMC offset " + HexText (Offset) + " is not a register the module may use"); return;
  }
}

// ---- Processor mailbox ----------------------------------------------------------------------------

MailboxModel::MailboxModel (const MailboxConfig &C, const std::array<UINT32, 3> &StrapsInForce)
    : Config (C), Straps (StrapsInForce), BusyReadsLeft (C.BusyPollsBefore) {}

// A configured answer wins over the built-in strap answers, and a command known to neither answers
// 0.
UINT32 MailboxModel::AnswerFor (UINT32 Cmd) const {
  if (auto It = Config.Answers.find (Cmd); It != Config.Answers.end ()) return It->second;
  switch (Cmd) {
    case 0x0001011F: return Straps[0];
    case 0x0001021F: return Straps[1];
    case 0x0001031F: return Straps[2];
    default: return 0;
  }
}

// Completion happens lazily, inside a register read. Clearing Running makes it happen once per
// command, so data written afterwards is not overwritten by the old answer.
void MailboxModel::CompleteIfDone () {
  if (!Running || BusyReadsLeft > 0) return;
  Running        = false;
  Data           = AnswerFor (Command);
  Interface      = Config.Completion;
  // Restarting the counters gives each command the same sequence: an unstable interface completing
  // with 0 reads 0x100, then 0x200.
  InterfaceReads = 0;
  DataReads      = 0;
}

UINT32 MailboxModel::Read (UINT32 Offset) {
  if (Offset == INTERFACE) {
    // Only interface reads use up the busy count; data reads leave it alone. With 2 left, two
    // reads show busy and the third completes the command.
    if (BusyReadsLeft > 0) {
      --BusyReadsLeft;
      return RUN_BUSY | Command;
    }
    CompleteIfDone ();
    UINT32 V = Interface;
    // An unstable interface changes above the completion code between reads.
    if (Config.Unstable == Instability::Interface || Config.Unstable == Instability::Both) V ^= (++InterfaceReads) << 8;
    return V;
  }
  CompleteIfDone ();
  UINT32 V = Data;
  if (Config.Unstable == Instability::Data || Config.Unstable == Instability::Both) V += ++DataReads;
  return V;
}

void MailboxModel::Write (UINT32 Offset, UINT32 Value) {
  if (Offset == DATA) {
    Data = Value;
    return;
  }
  if ((Value & RUN_BUSY) == 0) return;  // writing without the run bit starts nothing
  Command = Value & ~RUN_BUSY;
  CommandList.push_back (Command);
  Running       = true;
  BusyReadsLeft = Config.BusyPollsAfter;
}

// ---- Processor ------------------------------------------------------------------------------------

CpuModel::CpuModel (const CpuConfig &C, const std::array<UINT32, 3> &StrapsInForce, FaultFn F)
    : Config (C), Straps (StrapsInForce), Fault (std::move (F)) {}

// The straps are a copy made at construction, so the answer stays the same for the model's
// lifetime.
UINT16 CpuModel::ThreadsPerCore () const {
  // Real processors report one thread per core while the strap in force disables multithreading.
  if (Config.SmtFollowsStrap && (Straps[0] & SMT_OFF_STRAP) != 0) return 1;
  return Config.ThreadsPerCore;
}

void CpuModel::Cpuid (UINT32 Leaf, UINT32 SubLeaf, UINT32 (&Regs)[4]) const {
  Regs[0] = Regs[1] = Regs[2] = Regs[3] = 0;
  if (Leaf == 1) {
    Regs[0] = Config.Signature;
  } else if (Leaf == 0x0B && SubLeaf == 0) {
    Regs[0] = ThreadsPerCore () > 1 ? 1u : 0u;  // shift to the next level's ID
    Regs[1] = ThreadsPerCore ();
    Regs[2] = (1u << 8) | SubLeaf;  // level type 1: SMT
  }
}

UINT64 CpuModel::ReadMsr (UINT32 Index) const {
  if (Index == 0x606) return Config.PowerUnit;
  if (Index == 0x614) return Config.PackagePower;
  // The zero below is returned only if the fault handler comes back.
  Fault ("RDMSR of MSR " + HexText (Index) + ", which the processor does not have (#GP)");
  return 0;
}

}  // namespace sim
