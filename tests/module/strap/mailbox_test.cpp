// SPDX-License-Identifier: BSD-2-Clause-Patent
// The processor-code mailbox read: the command word, the waits, and the stability of the answer.
#include "module/strap/mailbox.h"

#include "tests/support/machine_fixture.h"

namespace {

using ptp_test::MachineTest;

constexpr UINT32 INTERFACE = 0xFEDC0000u + 0x5DA4;

/// Interface-register reads before the command word was written.
size_t InterfaceReadsBeforeCommand (const sim::Trace &T) {
  size_t Reads = 0;
  for (const sim::MmioEvent &E : T.All<sim::MmioEvent> ()) {
    if (E.Address != INTERFACE) continue;
    if (E.Write) break;
    ++Reads;
  }
  return Reads;
}

TEST_F (MachineTest, FreeMailboxTakesOnePollAndGetsTheCommandWithTheRunBit) {
  Config.Pmc.Straps = { 0x12, 0x34, 0x56 };
  Start ();
  UINT32 Data = 0, Completion = 0xEE;
  EXPECT_EQ (EFI_SUCCESS, ReadProcessorMailbox (0x0001011F, &Data, &Completion));
  EXPECT_EQ (0x12u, Data);
  EXPECT_EQ (0u, Completion);
  EXPECT_EQ (1u, InterfaceReadsBeforeCommand (T));
  const auto Writes = T.MmioWrites (0xFEDC0000u, 0x10000);
  ASSERT_EQ (1u, Writes.size ()) << "the data register is not written";
  EXPECT_EQ (INTERFACE, Writes[0].Address);
  EXPECT_EQ (0x8001011Fu, Writes[0].Value);
}

TEST_F (MachineTest, WindowComesFromRegister0x48WithoutItsEnableBit) {
  Config.HostBridge.Window = 0xFED10001;
  Start ();
  UINT32 Data, Completion;
  EXPECT_EQ (EFI_SUCCESS, ReadProcessorMailbox (0x0001021F, &Data, &Completion));
  EXPECT_EQ (0xFED10000u + 0x5DA4, T.MmioWrites (0xFED10000u, 0x10000).at (0).Address);
}

// Before the host bridge's window is programmed, register 0x48 reads 0 (or only its enable bit): the
// mailbox offsets would land in ordinary memory at 0x5DA0, so nothing may be read or written there.
TEST_F (MachineTest, UnprogrammedWindowIsNoMailbox) {
  struct {
    const char *Why;
    UINT32      Register;
  } const Cases[] = {
    { "register 0x48 reads 0", 0x00000000 },
    { "only the enable bit, no base", 0x00000001 },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    Config.HostBridge.Window = C.Register;
    T                        = {};
    Start ();
    UINT32 Data = 0xAA, Completion = 0xBB;
    EXPECT_EQ (EFI_DEVICE_ERROR, ReadProcessorMailbox (0x0001011F, &Data, &Completion));
    EXPECT_TRUE (T.All<sim::MmioEvent> ().empty ()) << "no access through a window at 0";
    EXPECT_TRUE (M->Mailbox ().Commands ().empty ());
    EXPECT_EQ (0xAAu, Data);
    EXPECT_EQ (0xBBu, Completion);
  }
}

// A processor still running the command when the module stops waiting leaves the previous answer in
// the data register, and a busy interface reads the same twice: that must not pass for this
// command's answer. The mailbox is free before the command and busy for BusyPolls reads after it.
TEST_F (MachineTest, CommandStillRunningAfterTheWaitHasNoAnswer) {
  struct {
    UINT32     BusyPolls;
    EFI_STATUS Status;
  } const Cases[] = { { 999, EFI_SUCCESS }, { 1072, EFI_TIMEOUT } };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.BusyPolls);
    Config.Pmc.Straps              = { 0x12, 0x34, 0x56 };
    Config.Mailbox.BusyPollsBefore = 0;
    Config.Mailbox.BusyPollsAfter  = C.BusyPolls;
    T                              = {};
    Start ();
    UINT32 Data = 0xAA, Completion = 0xBB;
    EXPECT_EQ (C.Status, ReadProcessorMailbox (0x0001021F, &Data, &Completion));
    EXPECT_EQ (C.Status == EFI_SUCCESS ? 0x34u : 0xAAu, Data);
    EXPECT_EQ (C.Status == EFI_SUCCESS ? 0u : 0xBBu, Completion);
  }
}

TEST_F (MachineTest, MailboxBusyForAThousandPollsTimesOutAndSendsNothing) {
  // Data and Completion start as 0xAA and 0xBB: a read that times out leaves them so.
  struct {
    UINT32     BusyPolls;
    EFI_STATUS Status;
    size_t     Commands;
    UINT32     Data, Completion;
  } const Cases[] = {
    { 999, EFI_SUCCESS, 1, 0, 0 },
    { 1000, EFI_TIMEOUT, 0, 0xAA, 0xBB },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.BusyPolls);
    Config.Mailbox.BusyPollsBefore = C.BusyPolls;
    T                              = {};
    Start ();
    UINT32 Data = 0xAA, Completion = 0xBB;
    EXPECT_EQ (C.Status, ReadProcessorMailbox (0x0001011F, &Data, &Completion));
    EXPECT_EQ (C.Commands, M->Mailbox ().Commands ().size ());
    EXPECT_EQ (C.Data, Data);
    EXPECT_EQ (C.Completion, Completion);
  }
}

TEST_F (MachineTest, AnswerIsStableUnlessInterfaceAndDataBothChange) {
  // The unstable data model adds the read number, so its first value is the answer plus one. The
  // completion code is bits 0-7 only, though bits above change; an unstable answer leaves Data and
  // Completion as they were, 0xAA and 0xBB.
  struct {
    const char      *Why;
    sim::Instability Kind;
    EFI_STATUS       Status;
    UINT32           Data, Completion;
  } const Cases[] = {
    { "nothing changes", sim::Instability::None, EFI_SUCCESS, 0x777, 5 },
    { "interface changes, data does not: the first values", sim::Instability::Interface, EFI_SUCCESS, 0x777, 5 },
    { "data changes, interface does not: the first data", sim::Instability::Data, EFI_SUCCESS, 0x778, 5 },
    { "both change", sim::Instability::Both, EFI_INVALID_PARAMETER, 0xAA, 0xBB },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    Config.Mailbox.Unstable   = C.Kind;
    Config.Mailbox.Completion = 0x05;
    Config.Pmc.Straps         = { 0x777, 0, 0 };
    Start ();
    UINT32 Data = 0xAA, Completion = 0xBB;
    EXPECT_EQ (C.Status, ReadProcessorMailbox (0x0001011F, &Data, &Completion));
    EXPECT_EQ (C.Data, Data);
    EXPECT_EQ (C.Completion, Completion);
  }
}

}  // namespace
