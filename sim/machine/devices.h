// SPDX-License-Identifier: BSD-2-Clause-Patent
// Behavioural models of the devices the module touches: timer, PCI configuration, PMC, mailbox, processor.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine/machine_config.h"

namespace sim {

struct StateKey;

/// The ACPI power-management timer: 24 bits, free-running in virtual time. Each read advances it Step
/// ticks: one, unless the machine idles through a wait that nothing else can end. A timer given StopAt
/// stops counting when it gets there and reads that value from then on, while virtual time goes on.
class TimerModel {
 public:
  explicit TimerModel (UINT32 Start, std::optional<UINT32> StopAt = std::nullopt)
      : StartValue (Start), StopValue (StopAt) {}
  UINT32 Read (UINT32 Step = 1) {
    UINT32 Value = UINT32 ((StartValue + Ticks) & 0xFFFFFF);
    if (StopValue && Ticks >= ((*StopValue - StartValue) & 0xFFFFFF)) Value = *StopValue;
    Ticks += Step;
    return Value;
  }
  UINT64        Now () const { return Ticks; }
  static UINT64 MicrosecondsToTicks (UINT64 Us) { return (Us * 3579545u + 999999u) / 1000000u; }

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  UINT32                StartValue;
  std::optional<UINT32> StopValue;
  UINT64                Ticks = 0;
};

/// Raised by a device when the module accesses it in a way the hardware does not allow.
using FaultFn = std::function<void (const std::string &)>;

/// Configuration space of segments 0 and 1; only device 0:0:0 of segment 0 exists.
class PciConfigModel {
 public:
  explicit PciConfigModel (const HostBridgeConfig &Config);
  UINT32 Read (UINT32 Segment, UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Register, UINT8 Width) const;
  /// The host bridge's register window as the hardware decodes it (bit 0 is the enable bit).
  UINT32 HostBridgeWindow () const;

 private:
  std::array<UINT8, 4096> HostBridge {};
};

struct PmcCommandRecord {
  UINT32                Word;
  std::array<UINT32, 4> Data;
  bool                  operator== (const PmcCommandRecord &) const = default;
};

/// The PMC's command interface, strap copy and the registers around them.
class PmcModel {
 public:
  static constexpr UINT32 BASE = 0xFE000000u, SIZE = 0x2000u;
  PmcModel (const PmcConfig &Config, const TimerModel &Timer, FaultFn Fault);
  UINT32 Read (UINT32 Offset, UINT8 Width);
  void   Write (UINT32 Offset, UINT8 Width, UINT32 Value);

  const std::vector<PmcCommandRecord> &Commands () const { return CommandList; }
  const std::array<UINT32, 3>         &Straps () const { return Config.Straps; }
  UINT32                               Reg1048 () const { return Reg1048Value; }
  UINT8                                Reg1094 () const { return Reg1094Value; }
  void                                 SetBusyUs (UINT32 Us) { Config.BusyUs = Us; }
  /// True while the command pending is one of the boot's first StuckCommands: it never completes, and
  /// only the next command written takes the PMC out of it.
  bool Hung () const { return !CommandList.empty () && CommandList.size () <= Config.StuckCommands; }
  void SetErrorOnCompletion (bool Error) { Config.Error = Error; }

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  bool Busy () const { return Hung () || Timer.Now () < BusyUntil; }
  void Expect (UINT32 Offset, UINT8 Width, UINT8 Wanted, const char *Access);

  PmcConfig                     Config;
  const TimerModel             &Timer;
  FaultFn                       Fault;
  std::array<UINT32, 4>         WriteData {};
  std::vector<PmcCommandRecord> CommandList;
  UINT64                        BusyUntil    = 0;
  bool                          ErrorLatched = false;
  UINT32                        Reg1048Value;
  UINT8                         Reg1094Value;
};

/// The processor-code mailbox: a data and an interface register in the host bridge's window.
class MailboxModel {
 public:
  static constexpr UINT32 DATA = 0x5DA0u, INTERFACE = 0x5DA4u, RUN_BUSY = 0x80000000u;
  MailboxModel (const MailboxConfig &Config, const std::array<UINT32, 3> &StrapsInForce);
  UINT32                     Read (UINT32 Offset);
  void                       Write (UINT32 Offset, UINT32 Value);
  const std::vector<UINT32> &Commands () const { return CommandList; }

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  void   CompleteIfDone ();
  UINT32 AnswerFor (UINT32 Command) const;

  MailboxConfig         Config;
  std::array<UINT32, 3> Straps;
  std::vector<UINT32>   CommandList;
  UINT32                BusyReadsLeft;
  bool                  Running        = false;
  UINT32                Command        = 0;
  UINT32                Data           = 0;
  UINT32                Interface      = 0;
  UINT32                InterfaceReads = 0;
  UINT32                DataReads      = 0;
};

/// CPUID and the two MSRs; the thread count follows the multithreading strap when configured so.
class CpuModel {
 public:
  CpuModel (const CpuConfig &Config, const std::array<UINT32, 3> &StrapsInForce, FaultFn Fault);
  void   Cpuid (UINT32 Leaf, UINT32 SubLeaf, UINT32 (&Regs)[4]) const;
  UINT64 ReadMsr (UINT32 Index) const;
  UINT16 ThreadsPerCore () const;

 private:
  CpuConfig             Config;
  std::array<UINT32, 3> Straps;
  FaultFn               Fault;
};

}  // namespace sim
