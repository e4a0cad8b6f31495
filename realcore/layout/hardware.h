// SPDX-License-Identifier: BSD-2-Clause-Patent
// The devices the harness presents as the scenario describes them: the host bridge's configuration, the
// answering mailbox and the PMC's command timing, their settings and each boot's record of them.
//
// Three shared-memory devices (ivshmem-plain) carry the hardware: the record at the PMC's window, the host
// bridge's configuration space at the module's ECAM, filled by the host, and the page that holds the
// mailbox where the scenario's register 0x48 puts it. The firmware keeps q35's own ECAM where it set it.
// A shared page does not trap accesses, so the mailbox's and the PMC's registers that must answer are
// watched with the processor's debug registers: the harness's #DB handler runs the device model after
// each access and leaves in the registers what the next access must find. The mailbox counts accesses,
// never host time, so it answers the same on a loaded machine. The PMC's busy time and a stopped ACPI
// timer follow the real ACPI timer, as the simulated ones follow the simulated timer.
#pragma once

#include "realcore/layout/boot_record.h"
#include "realcore/layout/region.h"
#include "realcore/layout/scenario.h"

namespace realcore {

// ---- Where the devices are -------------------------------------------------------------------------

inline constexpr UINT32 CONFIG_SPACE_SIZE = 0x100000u;  // bus 0 of the module's ECAM
inline constexpr UINT32 MAILBOX_PAGE_SIZE = 0x1000u;    // the page of the window that holds the mailbox
inline constexpr UINT32 MAILBOX_PAGE_MASK = ~(MAILBOX_PAGE_SIZE - 1u);
inline constexpr UINT32 HARDWARE_OFFSET   = 0xF0000u;  // in the record's shared memory
static_assert (SCENARIO_OFFSET + sizeof (SCENARIO) <= HARDWARE_OFFSET);

// ---- The scenario's hardware, as the host packs it -----------------------------------------------------

inline constexpr UINT32 HARDWARE_MAGIC      = 0x44524148u;  // "HARD"
inline constexpr UINT32 MAX_MAILBOX_ANSWERS = 16;

/// Which of the mailbox's registers change between two reads of an answer.
enum MAILBOX_UNSTABLE : UINT32 { UNSTABLE_NONE = 0, UNSTABLE_INTERFACE = 1, UNSTABLE_DATA = 2, UNSTABLE_BOTH = 3 };

struct MAILBOX_ANSWER {
  UINT32 Command;
  UINT32 Data;
};

struct HARDWARE_SCENARIO {
  UINT32 Magic;
  UINT32 Window;  // register 0x48 as the configuration space holds it
  // The mailbox.
  UINT32         BusyPollsBefore;  // interface reads that find it busy before the first command
  UINT32         BusyPollsAfter;   // and while each command runs
  UINT32         Unstable;         // MAILBOX_UNSTABLE
  UINT32         Completion;       // the completion code of every answer
  UINT32         AnswerCount;
  MAILBOX_ANSWER Answers[MAX_MAILBOX_ANSWERS];  // others: the strap word in force a strap read asks for
  // The PMC.
  UINT32 BusyTicks;       // ACPI timer ticks a command keeps the busy bit
  UINT32 StuckCommands;   // the boot's first commands that never complete
  UINT32 Error;           // the error bit after a command
  UINT32 ErrorWhileBusy;  // the error bit from the command's start
  // The ACPI timer, where the scenario gives it a start or a stop (TimerPresented).
  UINT32 TimerPresented;
  UINT32 TimerStops;
  UINT32 TimerStart;   // its first reading
  UINT32 TimerStopAt;  // the reading it stops at
  // The policy table's CoreThreadControl word, for the record of what the module found.
  UINT32 CoreThreadOffsetGiven;
  UINT32 CoreThreadOffset;
};
static_assert (HARDWARE_OFFSET + sizeof (HARDWARE_SCENARIO) <= BOOT_OFFSET);
static_assert (sizeof (MAILBOX_ANSWER) == 0x8);
static_assert (__builtin_offsetof (MAILBOX_ANSWER, Command) == 0x0);
static_assert (__builtin_offsetof (MAILBOX_ANSWER, Data) == 0x4);
static_assert (sizeof (HARDWARE_SCENARIO) == 0xC4);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, Magic) == 0x00);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, Window) == 0x04);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, BusyPollsBefore) == 0x08);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, BusyPollsAfter) == 0x0C);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, Unstable) == 0x10);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, Completion) == 0x14);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, AnswerCount) == 0x18);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, Answers) == 0x1C);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, BusyTicks) == 0x9C);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, StuckCommands) == 0xA0);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, Error) == 0xA4);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, ErrorWhileBusy) == 0xA8);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, TimerPresented) == 0xAC);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, TimerStops) == 0xB0);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, TimerStart) == 0xB4);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, TimerStopAt) == 0xB8);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, CoreThreadOffsetGiven) == 0xBC);
static_assert (__builtin_offsetof (HARDWARE_SCENARIO, CoreThreadOffset) == 0xC0);

// ---- Each boot's record of them -------------------------------------------------------------------------

inline constexpr UINT32 MAX_MAILBOX_WRITES = 64;

/// The mailbox's model: what it holds between accesses.
struct MAILBOX_STATE {
  UINT32 Command;
  UINT32 Running;
  UINT32 BusyReadsLeft;
  UINT32 Interface;
  UINT32 Data;
  UINT32 InterfaceReads;
  UINT32 DataReads;
};
static_assert (sizeof (MAILBOX_STATE) == 0x1C);
static_assert (__builtin_offsetof (MAILBOX_STATE, Command) == 0x00);
static_assert (__builtin_offsetof (MAILBOX_STATE, Running) == 0x04);
static_assert (__builtin_offsetof (MAILBOX_STATE, BusyReadsLeft) == 0x08);
static_assert (__builtin_offsetof (MAILBOX_STATE, Interface) == 0x0C);
static_assert (__builtin_offsetof (MAILBOX_STATE, Data) == 0x10);
static_assert (__builtin_offsetof (MAILBOX_STATE, InterfaceReads) == 0x14);
static_assert (__builtin_offsetof (MAILBOX_STATE, DataReads) == 0x18);

struct HARDWARE_RECORD {
  UINT32        Armed;  // 1: the breakpoints were set while the module's code could run
  UINT32        Traps;  // accesses the handler ran the models for
  MAILBOX_STATE Mailbox;
  UINT32        PlacedInterface;  // what the next read of each register finds
  UINT32        PlacedData;
  UINT32        MailboxPage;  // where the mailbox's page was mapped; 0: no window, no mailbox
  // Every write to the interface register, and the commands among them (the run/busy bit set).
  UINT32 InterfaceWriteCount;
  UINT32 InterfaceWrites[MAX_MAILBOX_WRITES];
  UINT32 CommandCount;
  UINT32 Commands[MAX_MAILBOX_WRITES];
  UINT32 DataWriteCount;
  // The PMC's command in progress.
  UINT32 PmcCommands;  // commands this boot
  UINT32 PmcStart;     // the ACPI timer at the command
  UINT32 PmcDone;      // 1: its busy time has passed
  UINT32 PmcErrorLatched;
  // The ACPI timer as presented.
  UINT32 TimerReads;
  UINT32 TimerLast;       // the real timer at the last reading
  UINT32 TimerTravelled;  // ticks since the first reading
  // CoreThreadControl in the installed policy table just before the module was dispatched.
  UINT32 CoreThreadBeforeSeen;
  UINT32 CoreThreadBefore;
};
static_assert (sizeof (HARDWARE_RECORD) == 0x260);
static_assert (__builtin_offsetof (HARDWARE_RECORD, Armed) == 0x00);
static_assert (__builtin_offsetof (HARDWARE_RECORD, Traps) == 0x04);
static_assert (__builtin_offsetof (HARDWARE_RECORD, Mailbox) == 0x08);
static_assert (__builtin_offsetof (HARDWARE_RECORD, PlacedInterface) == 0x24);
static_assert (__builtin_offsetof (HARDWARE_RECORD, PlacedData) == 0x28);
static_assert (__builtin_offsetof (HARDWARE_RECORD, MailboxPage) == 0x2C);
static_assert (__builtin_offsetof (HARDWARE_RECORD, InterfaceWriteCount) == 0x30);
static_assert (__builtin_offsetof (HARDWARE_RECORD, InterfaceWrites) == 0x34);
static_assert (__builtin_offsetof (HARDWARE_RECORD, CommandCount) == 0x134);
static_assert (__builtin_offsetof (HARDWARE_RECORD, Commands) == 0x138);
static_assert (__builtin_offsetof (HARDWARE_RECORD, DataWriteCount) == 0x238);
static_assert (__builtin_offsetof (HARDWARE_RECORD, PmcCommands) == 0x23C);
static_assert (__builtin_offsetof (HARDWARE_RECORD, PmcStart) == 0x240);
static_assert (__builtin_offsetof (HARDWARE_RECORD, PmcDone) == 0x244);
static_assert (__builtin_offsetof (HARDWARE_RECORD, PmcErrorLatched) == 0x248);
static_assert (__builtin_offsetof (HARDWARE_RECORD, TimerReads) == 0x24C);
static_assert (__builtin_offsetof (HARDWARE_RECORD, TimerLast) == 0x250);
static_assert (__builtin_offsetof (HARDWARE_RECORD, TimerTravelled) == 0x254);
static_assert (__builtin_offsetof (HARDWARE_RECORD, CoreThreadBeforeSeen) == 0x258);
static_assert (__builtin_offsetof (HARDWARE_RECORD, CoreThreadBefore) == 0x25C);
static_assert (sizeof (BOOT) + sizeof (HARDWARE_RECORD) <= BOOT_SIZE);

// ---- Where things are ------------------------------------------------------------------------------

inline constexpr UINT32 HardwareAddress () { return SHARED_BASE + HARDWARE_OFFSET; }
/// The hardware record sits at the end of each boot's part of the shared memory.
inline constexpr UINT32 HardwareRecordOffset (UINT32 Index) {
  return BOOT_OFFSET + (Index + 1) * BOOT_SIZE - UINT32 (sizeof (HARDWARE_RECORD));
}

}  // namespace realcore
