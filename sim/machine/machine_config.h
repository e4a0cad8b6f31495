// SPDX-License-Identifier: BSD-2-Clause-Patent
// What a simulated machine is made of: processor, host bridge, PMC, mailbox and timer settings.
#pragma once

#include <array>
#include <map>
#include <optional>

#include "pi/base.h"

namespace sim {

/// The bit of strap word 0 that turns multithreading off: the thread count follows it (SmtFollowsStrap).
inline constexpr UINT32 SMT_OFF_STRAP = 1u;

struct CpuConfig {
  UINT32 Signature       = 0x90672;  // CPUID.1:EAX
  UINT16 ThreadsPerCore  = 2;        // CPUID.0Bh sub-leaf 0, EBX[15:0]
  UINT64 PowerUnit       = 3;        // MSR 0x606
  UINT64 PackagePower    = 1000;     // MSR 0x614
  bool   SmtFollowsStrap = true;     // one thread per core while the strap in force disables multithreading
};

struct HostBridgeConfig {
  UINT16 DeviceId     = 0x4660;      // register 0x02
  UINT8  PlatformKind = 0;           // register 0xFC
  UINT32 Window       = 0xFEDC0000;  // register 0x48; bit 0 is an enable bit, not part of the base
};

struct PmcConfig {
  bool                  StrapsValid    = true;         // bit 0 of 0x1050
  std::array<UINT32, 3> Straps         = { 0, 0, 0 };  // Word0..Word2 in force
  UINT16                Reg1024        = 0;
  UINT32                Reg1048        = 0;
  UINT8                 Reg1094        = 0;
  UINT32                BusyUs         = 10;     // how long a command keeps the busy bit
  UINT32                StuckCommands  = 0;      // the boot's first commands that never complete
  bool                  Error          = false;  // error bit after a command
  bool                  ErrorWhileBusy = false;  // the error bit shows from the command's start, busy or not
  bool                  HonourStraps   = true;   // straps sent take effect at the next boot
};

enum class Instability { None, Interface, Data, Both };

struct MailboxConfig {
  // Interface reads that find the mailbox busy: before the first command, and while each command runs.
  UINT32                   BusyPollsBefore = 0;
  UINT32                   BusyPollsAfter  = 0;
  Instability              Unstable        = Instability::None;  // values change between two reads of an answer
  std::map<UINT32, UINT32> Answers;                              // per command; default: the PMC's straps in force
  UINT8                    Completion = 0;                       // completion code of every answer
};

struct MachineConfig {
  CpuConfig             Cpu;
  HostBridgeConfig      HostBridge;
  PmcConfig             Pmc;
  MailboxConfig         Mailbox;
  UINT32                TimerStart = 0;  // first value of the 24-bit ACPI timer
  std::optional<UINT32> TimerStopAt;     // the value at which the timer stops counting; none: it never stops
};

}  // namespace sim
