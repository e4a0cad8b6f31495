// SPDX-License-Identifier: BSD-2-Clause-Patent
// The answering mailbox and the PMC's command timing: device models run by the #DB handler after each
// access the processor's data breakpoints catch.
//
// A data breakpoint traps after the access: a read has already taken what the register held. So after
// every access the handler leaves in each watched register what the next access must find, and a write
// shows as a register that holds another value than the one left there. Four breakpoints are all there
// are: the mailbox's interface and data registers, the PMC's status register (any access each) and, when
// the scenario gives the ACPI timer a start or a stop, the timer's port, whose reading the handler replaces.
//
// The PMC's command register is not watched: the status read that follows every command of the module
// finds the command there. Until then the status register holds what the first read after a command
// finds, so a status read before any command (which the module never makes) would find that too.
#include "module/platform/delay.h"
#include "module/platform/pci.h"
#include "module/platform/pmc_regs.h"
#include "module/strap/mailbox.h"
#include "realcore/common/io.h"
#include "realcore/harness.h"
#include "realcore/layout/hardware.h"

namespace realcore {

namespace {

constexpr UINT32 TIMER_MASK = 0xFFFFFFu;  // the ACPI timer counts in 24 bits

// Debug registers: DR7's enable bit of breakpoint N is bit 2N; its type and length are 4 bits at 16 + 4N.
// An I/O breakpoint needs CR4.DE.
constexpr UINT32 DR7_TYPE_IO = 2u, DR7_TYPE_ACCESS = 3u, DR7_LENGTH_4 = 3u;
constexpr UINT32 DR7_LOCAL_EXACT          = 1u << 8;
constexpr UINT32 CR4_DEBUGGING_EXTENSIONS = 1u << 3;
constexpr UINT32 Breakpoint (UINT32 N, UINT32 Type) {
  return (1u << (2 * N)) | ((Type | (DR7_LENGTH_4 << 2)) << (16 + 4 * N));
}
constexpr UINT32 WATCH_INTERFACE = 0, WATCH_DATA = 1, WATCH_TIMER = 2, WATCH_PMC_STATUS = 3;
constexpr UINT32 SAVED_EAX         = 7;  // in the registers PUSHAD saved
constexpr UINT32 DEBUG_VECTOR      = 1;
constexpr UINT8  INTERRUPT_GATE_32 = 0x8E;  // present, ring 0, 32-bit interrupt gate

template <typename T> volatile T &Register (UINT32 Address) {
  return *reinterpret_cast<volatile T *> (UINTN (Address));
}

HARDWARE_SCENARIO &Hardware () { return *At<HARDWARE_SCENARIO> (HardwareAddress ()); }

HARDWARE_RECORD &Record () {
  return *At<HARDWARE_RECORD> (SHARED_BASE + HardwareRecordOffset (Run ().BootsStarted - 1));
}

UINT32 Window () { return Hardware ().Window & ~HOST_BRIDGE_WINDOW_ENABLE; }
UINT32 InterfaceAddress () { return Window () + mailbox::INTERFACE.Offset; }
UINT32 DataAddress () { return Window () + mailbox::DATA.Offset; }

// ---- The mailbox ---------------------------------------------------------------------------------------

/// The answer of a read command: the scenario's, else the strap word in force it asks for, else 0.
UINT32 AnswerFor (UINT32 Command) {
  const HARDWARE_SCENARIO &H = Hardware ();
  for (UINT32 I = 0; I < H.AnswerCount && I < MAX_MAILBOX_ANSWERS; ++I)
    if (H.Answers[I].Command == Command) return H.Answers[I].Data;
  const UINT32 *Straps = CurrentBoot ().StrapsInForce;
  switch (Command) {
    case 0x0001011Fu: return Straps[0];
    case 0x0001021Fu: return Straps[1];
    case 0x0001031Fu: return Straps[2];
    default: return 0;
  }
}

void CompleteIfDone (MAILBOX_STATE &M) {
  if (!M.Running || M.BusyReadsLeft > 0) return;
  M.Running        = 0;
  M.Data           = AnswerFor (M.Command);
  M.Interface      = Hardware ().Completion;
  M.InterfaceReads = 0;
  M.DataReads      = 0;
}

/// A read of the interface register: busy while the command runs its polls, then the completion code.
UINT32 ReadInterface (MAILBOX_STATE &M) {
  if (M.BusyReadsLeft > 0) {
    --M.BusyReadsLeft;
    return mailbox::RUN_BUSY | M.Command;
  }
  CompleteIfDone (M);
  const UINT32 Unstable = Hardware ().Unstable;
  // An unstable interface changes above the completion code between reads.
  return Unstable == UNSTABLE_INTERFACE || Unstable == UNSTABLE_BOTH ? M.Interface ^ (++M.InterfaceReads << 8)
                                                                     : M.Interface;
}

UINT32 ReadData (MAILBOX_STATE &M) {
  CompleteIfDone (M);
  const UINT32 Unstable = Hardware ().Unstable;
  return Unstable == UNSTABLE_DATA || Unstable == UNSTABLE_BOTH ? M.Data + ++M.DataReads : M.Data;
}

void WriteInterface (HARDWARE_RECORD &R, UINT32 Value) {
  if (R.InterfaceWriteCount < MAX_MAILBOX_WRITES) R.InterfaceWrites[R.InterfaceWriteCount++] = Value;
  else NoteProblem (PROBLEM_TOO_MANY);
  if ((Value & mailbox::RUN_BUSY) == 0) return;  // writing without the run bit starts nothing
  MAILBOX_STATE &M = R.Mailbox;
  M.Command        = Value & ~mailbox::RUN_BUSY;
  M.Running        = 1;
  M.BusyReadsLeft  = Hardware ().BusyPollsAfter;
  if (R.CommandCount < MAX_MAILBOX_WRITES) R.Commands[R.CommandCount++] = M.Command;
  else NoteProblem (PROBLEM_TOO_MANY);
}

/// Leaves in both registers what the next read of each finds, reading a copy of the model.
void PlaceMailbox (HARDWARE_RECORD &R) {
  MAILBOX_STATE Next                     = R.Mailbox;
  R.PlacedInterface                      = ReadInterface (Next);
  Next                                   = R.Mailbox;
  R.PlacedData                           = ReadData (Next);
  Register<UINT32> (InterfaceAddress ()) = R.PlacedInterface;
  Register<UINT32> (DataAddress ())      = R.PlacedData;
}

/// An access to the interface register (Interface) or the data register: a register that no longer holds
/// what was left there was written; otherwise it was read.
void OnMailbox (HARDWARE_RECORD &R, BOOLEAN Interface) {
  const UINT32 Now = Register<UINT32> (Interface ? InterfaceAddress () : DataAddress ());
  if (Interface) {
    if (Now != R.PlacedInterface) WriteInterface (R, Now);
    else ReadInterface (R.Mailbox);
  } else {
    if (Now != R.PlacedData) {
      R.Mailbox.Data = Now;
      ++R.DataWriteCount;
    } else {
      ReadData (R.Mailbox);
    }
  }
  PlaceMailbox (R);
}

// ---- The PMC -------------------------------------------------------------------------------------------

UINT32 TimerNow () { return In32 (ACPI_PM_TIMER_PORT) & TIMER_MASK; }

/// The status register as the first read after the boot's next command finds it: busy unless the PMC
/// takes no time, never done for a stuck command; the error bit where the PMC reports it from the start.
UINT32 FirstStatus (const HARDWARE_RECORD &R) {
  const HARDWARE_SCENARIO &H     = Hardware ();
  const BOOLEAN            Hung  = R.PmcCommands + 1 <= H.StuckCommands;
  const BOOLEAN            Busy  = Hung || H.BusyTicks != 0;
  const BOOLEAN            Error = H.Error && (!Busy || H.ErrorWhileBusy || Hung);
  return (Busy ? pmc::STATUS_BUSY : 0) | (Error ? pmc::STATUS_ERROR : 0);
}

/// The status register as a read now finds it: busy until the command's time has passed (never for one
/// of the boot's first stuck commands), the error bit once it is done or from the start where the PMC
/// reports it so.
UINT32 StatusNow (HARDWARE_RECORD &R) {
  const HARDWARE_SCENARIO &H    = Hardware ();
  const BOOLEAN            Hung = R.PmcCommands <= H.StuckCommands;
  if (!Hung && !R.PmcDone && ((TimerNow () - R.PmcStart) & TIMER_MASK) >= H.BusyTicks) R.PmcDone = 1;
  const BOOLEAN Busy  = Hung || !R.PmcDone;
  const BOOLEAN Error = R.PmcErrorLatched && (!Busy || H.ErrorWhileBusy || Hung);
  return (Busy ? pmc::STATUS_BUSY : 0) | (Error ? pmc::STATUS_ERROR : 0);
}

volatile UINT32 &Status () { return Register<UINT32> (pmc::PMC_BASE + pmc::STATUS.Offset); }

/// A read of the status register: a command in the command register starts; a read that found the
/// command done leaves what the next command's first read finds.
void OnPmcStatus (HARDWARE_RECORD &R) {
  const BOOLEAN WasBusy = (Status () & pmc::STATUS_BUSY) != 0;
  if (Register<UINT32> (pmc::PMC_BASE + pmc::COMMAND.Offset) != 0) {
    SamplePmc ();  // logs the command with its data words and clears the register
    ++R.PmcCommands;
    R.PmcStart        = TimerNow ();
    R.PmcDone         = Hardware ().BusyTicks == 0 ? 1 : 0;
    R.PmcErrorLatched = Hardware ().Error;
  }
  Status () = R.PmcCommands != 0 && WasBusy ? StatusNow (R) : FirstStatus (R);
}

// ---- The ACPI timer ------------------------------------------------------------------------------------

/// The timer as the scenario has it: from its start value on, counting with the real one, until it gets
/// to the value where it stops.
UINT32 PresentedTimer (HARDWARE_RECORD &R, UINT32 Real) {
  const HARDWARE_SCENARIO &H = Hardware ();
  Real &= TIMER_MASK;
  if (R.TimerReads++ != 0) R.TimerTravelled += (Real - R.TimerLast) & TIMER_MASK;
  R.TimerLast = Real;
  if (H.TimerStops && R.TimerTravelled >= ((H.TimerStopAt - H.TimerStart) & TIMER_MASK)) return H.TimerStopAt;
  return (H.TimerStart + R.TimerTravelled) & TIMER_MASK;
}

// ---- The handler ---------------------------------------------------------------------------------------

UINT32 ReadDr6 () {
  UINT32 V;
  __asm__ __volatile__ ("mov %%dr6, %0" : "=r"(V));
  return V;
}
UINT32 ReadDr7 () {
  UINT32 V;
  __asm__ __volatile__ ("mov %%dr7, %0" : "=r"(V));
  return V;
}
void WriteDr (UINT32 N, UINT32 V) {
  switch (N) {
    case 0: __asm__ __volatile__ ("mov %0, %%dr0" : : "r"(V)); break;
    case 1: __asm__ __volatile__ ("mov %0, %%dr1" : : "r"(V)); break;
    case 2: __asm__ __volatile__ ("mov %0, %%dr2" : : "r"(V)); break;
    case 3: __asm__ __volatile__ ("mov %0, %%dr3" : : "r"(V)); break;
    case 6: __asm__ __volatile__ ("mov %0, %%dr6" : : "r"(V)); break;
    default: __asm__ __volatile__ ("mov %0, %%dr7" : : "r"(V)); break;
  }
}

struct IDT_REGISTER {
  UINT16 Limit;
  UINT32 Base;
} __attribute__ ((packed));

struct GATE {
  UINT16 OffsetLow;
  UINT16 Selector;
  UINT8  Reserved;
  UINT8  Type;
  UINT16 OffsetHigh;
};
static_assert (sizeof (GATE) == 8);

}  // namespace

/// Runs the models of the breakpoints that hit. The breakpoints are off meanwhile, so that the handler's
/// own accesses to the registers do not trap.
extern "C" void RealcoreDebugTrap (UINT32 *Saved) {
  const UINT32 Armed = ReadDr7 ();
  WriteDr (7, 0);
  HARDWARE_RECORD &R       = Record ();
  const UINT32     Matched = ReadDr6 ();
  // DR6 may report a match of a breakpoint that is not enabled: only the enabled ones count.
  UINT32 Hits = 0;
  for (UINT32 N = 0; N < 4; ++N)
    if (Armed & (1u << (2 * N))) Hits |= Matched & (1u << N);
  ++R.Traps;
  if (Hits & (1u << WATCH_INTERFACE)) OnMailbox (R, TRUE);
  if (Hits & (1u << WATCH_DATA)) OnMailbox (R, FALSE);
  if (Hits & (1u << WATCH_PMC_STATUS)) OnPmcStatus (R);
  if (Hits & (1u << WATCH_TIMER)) Saved[SAVED_EAX] = PresentedTimer (R, Saved[SAVED_EAX]);
  WriteDr (6, 0);
  WriteDr (7, Armed);
}

/// The #DB entry: every register kept, and handed to the handler; the direction flag clear for the
/// compiler's code.
extern "C" __attribute__ ((naked)) void RealcoreDebugTrapEntry () {
  __asm__ __volatile__ ("pushal\n\t"
                        "cld\n\t"
                        "movl %%esp, %%eax\n\t"
                        "pushl %%eax\n\t"
                        "call %P0\n\t"
                        "addl $4, %%esp\n\t"
                        "popal\n\t"
                        "iretl"
                        :
                        : "i"(RealcoreDebugTrap));
}

void PrepareHardware () {
  HARDWARE_RECORD &R = Record ();
  ZeroBytes (&R, sizeof R);
  R.Mailbox.BusyReadsLeft = Hardware ().BusyPollsBefore;
  if (Window () != 0) {
    R.MailboxPage = InterfaceAddress () & MAILBOX_PAGE_MASK;
    if (!MapSharedDevice (MAILBOX_DEVICE, R.MailboxPage)) NoteProblem (PROBLEM_INSTALL_FAILED);
    ZeroBytes (At<UINT8> (R.MailboxPage), MAILBOX_PAGE_SIZE);
    PlaceMailbox (R);
  }
  Status () = FirstStatus (R);
}

void ArmHardware () {
  if (Hardware ().Magic != HARDWARE_MAGIC) return;
  IDT_REGISTER Idtr;
  __asm__ __volatile__ ("sidt %0" : "=m"(Idtr));
  UINT16 Cs;
  __asm__ __volatile__ ("mov %%cs, %0" : "=r"(Cs));
  // The firmware's own exception handlers may have been installed again since the last entry.
  const UINT32 Entry       = Address (reinterpret_cast<const VOID *> (&RealcoreDebugTrapEntry));
  GATE        &Gate        = At<GATE> (Idtr.Base)[DEBUG_VECTOR];
  Gate                     = { UINT16 (Entry), Cs, 0, INTERRUPT_GATE_32, UINT16 (Entry >> 16) };
  HARDWARE_RECORD &R       = Record ();
  const BOOLEAN    Mailbox = Window () != 0;
  UINT32           Dr7     = DR7_LOCAL_EXACT | Breakpoint (WATCH_PMC_STATUS, DR7_TYPE_ACCESS);
  if (Mailbox) Dr7 |= Breakpoint (WATCH_INTERFACE, DR7_TYPE_ACCESS) | Breakpoint (WATCH_DATA, DR7_TYPE_ACCESS);
  // Every reading of the timer traps while it is watched: only where the scenario gives it a start or a stop.
  if (Hardware ().TimerPresented) {
    Dr7 |= Breakpoint (WATCH_TIMER, DR7_TYPE_IO);
    UINT32 Cr4;
    __asm__ __volatile__ ("mov %%cr4, %0" : "=r"(Cr4));
    __asm__ __volatile__ ("mov %0, %%cr4" : : "r"(Cr4 | CR4_DEBUGGING_EXTENSIONS));
  }
  WriteDr (WATCH_INTERFACE, Mailbox ? InterfaceAddress () : 0);
  WriteDr (WATCH_DATA, Mailbox ? DataAddress () : 0);
  WriteDr (WATCH_TIMER, ACPI_PM_TIMER_PORT);
  WriteDr (WATCH_PMC_STATUS, pmc::PMC_BASE + pmc::STATUS.Offset);
  WriteDr (6, 0);
  WriteDr (7, Dr7);
  R.Armed = 1;
}

void DisarmHardware () {
  WriteDr (7, 0);
  if (Hardware ().Magic == HARDWARE_MAGIC && Hardware ().TimerPresented) {
    UINT32 Cr4;
    __asm__ __volatile__ ("mov %%cr4, %0" : "=r"(Cr4));
    __asm__ __volatile__ ("mov %0, %%cr4" : : "r"(Cr4 & ~CR4_DEBUGGING_EXTENSIONS));
  }
}

void RecordCoreThreadBefore () {
  const HARDWARE_SCENARIO &H = Hardware ();
  HARDWARE_RECORD         &R = Record ();
  if (!H.CoreThreadOffsetGiven || H.CoreThreadOffset + 4 > MAX_POLICY_SIZE) return;
  CopyBytes (&R.CoreThreadBefore, &CurrentBoot ().Policy[H.CoreThreadOffset], sizeof R.CoreThreadBefore);
  R.CoreThreadBeforeSeen = 1;
}

}  // namespace realcore
