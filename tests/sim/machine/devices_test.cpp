// SPDX-License-Identifier: BSD-2-Clause-Patent
// The device models' behaviour that the module's strap and mailbox code leans on.
#include "module/platform/delay.h"
#include "module/platform/hw.h"
#include "tests/support/machine_fixture.h"

namespace {

using ptp_test::MachineTest;

// Register offsets in the tests are added to these two bases. They have to match what the machine
// model claims, because an access to an address that no device claims throws a MachineFault.
constexpr UINT32 PMC    = 0xFE000000u;
constexpr UINT32 WINDOW = 0xFEDC0000u;

// Reading this register has an effect in the model: each read uses up one of the mailbox's busy
// polls, so an extra call shifts the counts that the mailbox test checks.
UINT32 ReadIface () { return MmioRead32 (WINDOW + 0x5DA4); }
UINT32 ReadData () { return MmioRead32 (WINDOW + 0x5DA0); }

TEST_F (MachineTest, PmcCommandKeepsBusyForItsTimeThenShowsTheErrorBit) {
  Config.Pmc.BusyUs = 30;
  Config.Pmc.Error  = true;
  Start ();
  // The four data words go to 0x80, 0x84, 0x88 and 0x8C before the command is written, and the
  // command's record must hold them in that order.
  for (UINT32 I = 0; I < 4; ++I) MmioWrite32 (PMC + 0x80 + 4 * I, 0x10 + I);
  MmioWrite32 (PMC, 0x000410B1);
  EXPECT_EQ (1u, MmioRead32 (PMC + 4));  // busy, error not yet visible
  DelayMicroseconds (10);
  EXPECT_EQ (1u, MmioRead32 (PMC + 4));
  // The first delay ends 10 us into the 30 us busy time, this one at least 40 us in, so the
  // command is surely done.
  DelayMicroseconds (30);
  EXPECT_EQ (2u, MmioRead32 (PMC + 4));  // done, with the error bit
  ASSERT_EQ (1u, M->Pmc ().Commands ().size ());
  EXPECT_EQ ((sim::PmcCommandRecord { 0x000410B1, { 0x10, 0x11, 0x12, 0x13 } }), M->Pmc ().Commands ()[0]);
}

// A stuck command never completes; the error it met shows beside the busy bit. The next command takes
// the PMC out of it. While a command hangs, time runs in steps of 64 ticks a timer read, and only then.
TEST_F (MachineTest, AStuckPmcCommandStaysBusyWhileTimeRunsInLargeSteps) {
  Config.Pmc.StuckCommands = 1;
  Config.Pmc.Error         = true;
  Start ();
  // Measures how far one port read moves the timer. Now () must not advance time itself, or the
  // expected difference of 1 would not hold.
  const auto TicksOfARead = [&] {
    const UINT64 Before = M->Timer ().Now ();
    IoRead32 (ACPI_PM_TIMER_PORT);
    return M->Timer ().Now () - Before;
  };
  EXPECT_EQ (1u, TicksOfARead ()) << "no command yet";
  EXPECT_EQ (0u, MmioRead32 (PMC + 4));
  MmioWrite32 (PMC, 0x000410B1);
  EXPECT_EQ (64u, TicksOfARead ());
  // The ACPI timer runs at 3.579545 MHz, so two seconds are some 7.16 million ticks: about 112,000
  // reads at 64 ticks each instead of millions.
  DelayMicroseconds (2000000);
  EXPECT_EQ (3u, MmioRead32 (PMC + 4)) << "busy, and the error bit, two seconds on";
  MmioWrite32 (PMC, 0x000410B1);
  EXPECT_EQ (1u, TicksOfARead ()) << "the second command is not stuck";
  // Error is still set, but a command that is not stuck shows it when it completes, so bit 0
  // stands alone here.
  EXPECT_EQ (1u, MmioRead32 (PMC + 4)) << "busy for its 10 us";
}

TEST_F (MachineTest, PmcRegistersRefuseWrongAccess) {
  Start ();
  struct {
    const char *Why;
    void (*Access) ();
  } const Cases[] = {
    { "read of the write-only command register", [] { MmioRead32 (PMC + 0x00); } },
    { "read of a write-only data register", [] { MmioRead32 (PMC + 0x8C); } },
    { "write of the read-only status register", [] { MmioWrite32 (PMC + 0x04, 0); } },
    { "0x1024 is 16 bits wide", [] { MmioRead32 (PMC + 0x1024); } },
    { "0x1094 is 8 bits wide", [] { MmioRead32 (PMC + 0x1094); } },
    { "an offset the module has no business with", [] { MmioRead32 (PMC + 0x1000); } },
    { "an address no device claims", [] { MmioRead32 (0x12345678); } },
    { "PCI configuration space is read-only here", [] { MmioWrite32 (0xC0000048, 0); } },
    { "the mailbox is 32 bits wide", [] { MmioRead8 (WINDOW + 0x5DA4); } },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    EXPECT_THROW (C.Access (), sim::MachineFault);
  }
  // Nine refused accesses must leave nine recorded faults. This catches one that throws without
  // being recorded or is recorded twice.
  EXPECT_EQ (std::size (Cases), T.Faults ().size ());
}

TEST_F (MachineTest, MailboxIsBusyForItsPollsThenAnswersTheStrapWord) {
  Config.Mailbox.BusyPollsBefore = Config.Mailbox.BusyPollsAfter = 3;
  Config.Pmc.Straps                                              = { 0x11, 0x22, 0x33 };
  Start ();
  for (UINT32 I = 0; I < 3; ++I) EXPECT_NE (0u, ReadIface () & 0x80000000u) << "poll " << I;
  EXPECT_EQ (0u, ReadIface () & 0x80000000u);
  // Bit 31 starts the command and reads back as busy. The model records the command without it, as
  // 0x0001021F, and answers this one with Straps[1], 0x22.
  MmioWrite32 (WINDOW + 0x5DA4, 0x8001021F);
  for (UINT32 I = 0; I < 3; ++I) EXPECT_NE (0u, ReadIface () & 0x80000000u) << "running, poll " << I;
  EXPECT_EQ (0u, ReadIface ());
  EXPECT_EQ (0x22u, ReadData ());
  EXPECT_EQ (std::vector<UINT32> { 0x0001021F }, M->Mailbox ().Commands ());
}

TEST_F (MachineTest, UnstableMailboxChangesWhatItWasToldTo) {
  struct {
    sim::Instability Kind;
    bool             IfaceChanges, DataChanges;
  } const Cases[] = {
    { sim::Instability::None, false, false },
    { sim::Instability::Interface, true, false },
    { sim::Instability::Data, false, true },
    { sim::Instability::Both, true, true },
  };
  for (const auto &C : Cases) {
    Config.Mailbox.Unstable   = C.Kind;
    Config.Mailbox.Completion = 5;
    // Start () has to follow the change of Config in each pass for the case to run with its own
    // settings.
    Start ();
    MmioWrite32 (WINDOW + 0x5DA4, 0x8001011F);
    // Declarators are evaluated from left to right, so the two registers are read in turn, twice
    // each, after a single command.
    const UINT32 I1 = ReadIface (), D1 = ReadData (), I2 = ReadIface (), D2 = ReadData ();
    EXPECT_EQ (C.IfaceChanges, I1 != I2);
    EXPECT_EQ (C.DataChanges, D1 != D2);
    EXPECT_EQ (5u, I1 & 0xFF);  // the completion code stays readable in bits 0-7
  }
}

TEST_F (MachineTest, ThreadCountFollowsTheMultithreadingStrap) {
  Config.Pmc.Straps[0] = 1;  // multithreading disabled by the strap in force
  Start ();
  UINT32 R[4];
  M->Cpuid (0x0B, 0, R);
  // R[1] is EBX, whose low 16 bits give the number of logical processors at this level: 1 with the
  // strap followed, 2 once the model ignores it, though the strap itself stays set.
  EXPECT_EQ (1u, R[1] & 0xFFFF);
  Config.Cpu.SmtFollowsStrap = false;
  Start ();
  M->Cpuid (0x0B, 0, R);
  EXPECT_EQ (2u, R[1] & 0xFFFF);
}

TEST_F (MachineTest, UnknownMsrIsAGeneralProtectionFault) {
  Start ();
  EXPECT_EQ (1000u, ReadMsr64 (0x614));
  EXPECT_THROW (ReadMsr64 (0x610), sim::MachineFault);
}

}  // namespace
