// SPDX-License-Identifier: BSD-2-Clause-Patent
// Strap programming: what reaches the PMC, when the platform resets, and the mends it carries.
#include "module/strap/strap_program.h"

#include "module/platform/pmc_regs.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;

// CoreThreadControl fields.
constexpr UINT32 SMT_ON = 1u;
// Puts the performance count at bit 16 and the efficient count at bit 22, without masking either.
// Cores (6, 8) is 0x60000 | 0x2000000 = 0x02060000. Six bits lie between the two shifts, so a
// performance count above 63 would run into the efficient count.
constexpr UINT32 Cores (UINT32 Perf, UINT32 Eff) { return (Perf << 16) | (Eff << 22); }
// Word0 fields.
constexpr UINT32 Word0 (UINT32 SmtDisable, UINT32 Perf, UINT32 Eff) { return SmtDisable | (Perf << 1) | (Eff << 17); }

// What one run of Program leaves behind, held by value: the simulated platform is a local of
// Program and is gone by the time a test looks at these members.
struct Outcome {
  std::vector<sim::PmcCommandRecord> Commands;
  std::vector<EFI_RESET_TYPE>        Resets;
  std::vector<UINT32>                Mailbox;
  sim::Trace                         Events;
  UINT32                             Reg1048;
};

/// A default 8+8 desktop whose straps in force are Straps.
sim::Scenario Desktop (std::array<UINT32, 3> Straps = { 0, 0x11111111, 0x22222222 }) {
  // The defaults stand for a machine already strapped for every core with multithreading on: Word0
  // is 0, so the disable bit is clear and both count fields are 0. Words 1 and 2 are non-zero and
  // differ from each other, so a word that is lost or swapped on its way back to the PMC shows in
  // the comparison.
  sim::Scenario S      = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  S.Machine.Pmc.Straps = Straps;
  return S;
}

// Makes one call of ProgramCpuStraps on a fresh platform and collects its effects. A second boot
// is therefore a second call, with the straps of the first put into the scenario by the test. The
// defaults, PCD TRUE and known counts, are what most tests here want.
Outcome Program (const sim::Scenario &S, UINT32 Control, bool SmtColdResetPcd = true,
                 CORE_COUNTS Counts = CORE_COUNTS_KNOWN) {
  // Declared outside the try block, so the platform outlives a simulated reset and its records can
  // still be read for the Outcome.
  sim::Platform P (S);
  P.Step ("EFI_PEI_PCD_PPI");
  P.Pcd ().Set (0x32, SmtColdResetPcd);
  P.Step ("EFI_PEI_RESET2_PPI");
  // Just long enough for the control word: its four bytes fill 0x1C to 0x1F, the end of the block,
  // and the rest stays zero.
  UINT8 Block[0x20] = {};
  // Stores Control with its low byte first. SMT_ON | Cores (6, 8) is 0x02060001 and becomes the
  // bytes 01 00 06 02.
  for (UINT32 I = 0; I < 4; ++I) Block[0x1C + I] = UINT8 (Control >> (8 * I));
  // Drops whatever the two steps above recorded. Tests that count accesses or expect none at all
  // rely on the trace holding nothing but the call itself.
  P.Events () = {};
  // A simulated reset leaves the call as an exception, as a real one would not return. The status
  // is thus compared only in runs without a reset, and those must end in EFI_SUCCESS, even when
  // the straps could not be read.
  try {
    EXPECT_EQ (EFI_SUCCESS, ProgramCpuStraps (Block, Counts));
  } catch (const sim::PlatformReset &) {}
  // Reached on both paths, after a normal return and after a caught reset.
  return { P.Hardware ().Pmc ().Commands (), P.Events ().Resets (), P.Hardware ().Mailbox ().Commands (), P.Events (),
           P.Hardware ().Pmc ().Reg1048 () };
}

// The expected strap command: the three strap words and a fourth data word of 0. Words 1 and 2
// default to those of Desktop, so a test that names Word0 alone also demands that the other two go
// back unchanged.
sim::PmcCommandRecord Straps (UINT32 W0, UINT32 W1 = 0x11111111, UINT32 W2 = 0x22222222) {
  return { 0x000410B1, { W0, W1, W2, 0 } };
}

TEST (ProgramCpuStraps, S3ResumeSendsOnlyTheFixedCommand) {
  sim::Scenario S = Desktop ();
  S.Boot.Modes    = { BOOT_ON_S3_RESUME };
  // SMT_ON is missing too, so both the thread bit and the performance count differ from the straps
  // in force. On a normal boot this wish would lead to a strap command and a reset.
  const Outcome O = Program (S, Cores (6, 8));  // a wish that differs from the straps
  EXPECT_THAT (O.Commands, ElementsAre (sim::PmcCommandRecord { 0x000400B1, { 0, 0, 0, 0 } }));
  EXPECT_TRUE (O.Resets.empty ());
  EXPECT_TRUE (O.Mailbox.empty ());
  // The range covers four 32-bit registers, 0x50 to 0x5C. Reads are what is ruled out here; writes
  // are covered by the exact command list above.
  for (const sim::MmioEvent &E : O.Events.All<sim::MmioEvent> ())
    EXPECT_FALSE (!E.Write && E.Address >= 0xFE001050u && E.Address <= 0xFE00105Cu) << "no strap read on S3";
}

// Only a boot mode read with EFI_SUCCESS makes an S3 resume: a mode that cannot be read, or one that
// comes with a warning, is a normal boot's, and the straps follow the wish.
TEST (ProgramCpuStraps, OnlyABootModeReadWithSuccessMakesAnS3Resume) {
  // BOOT_ON_S3_RESUME is 0x11 and BOOT_ON_FLASH_UPDATE is 0x12, so both have bit 4 set. The mode
  // has to be compared as a whole; a test of single bits would take the flash update for a resume
  // and skip the straps.
  struct {
    const char                        *Why;
    EFI_BOOT_MODE                      Mode;
    EFI_STATUS                         Answer;
    std::vector<sim::PmcCommandRecord> Commands;
  } const Cases[] = {
    { "S3 resume, read", BOOT_ON_S3_RESUME, EFI_SUCCESS, { { 0x000400B1, { 0, 0, 0, 0 } } } },
    { "a mode that cannot be read", BOOT_WITH_FULL_CONFIGURATION, EFI_DEVICE_ERROR, { Straps (Word0 (0, 6, 8)) } },
    { "S3 resume delivered with a warning",
      BOOT_ON_S3_RESUME,
      EFI_WARN_BUFFER_TOO_SMALL,
      { Straps (Word0 (0, 6, 8)) } },
    { "a flash update shares bits with S3 resume, yet is none",
      BOOT_ON_FLASH_UPDATE,
      EFI_SUCCESS,
      { Straps (Word0 (0, 6, 8)) } },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S           = Desktop ();
    S.Boot.Modes              = { C.Mode };
    // The answer is set in every case, EFI_SUCCESS included, so the cases differ in data alone and
    // share one set-up path.
    S.Pei.Fail["GetBootMode"] = { C.Answer };
    // The wish differs from the straps in the performance count, so a boot taken for normal must
    // send Word0 (0, 6, 8) = 0x0010000C. An empty list would fit neither outcome.
    EXPECT_THAT (Program (S, SMT_ON | Cores (6, 8)).Commands, ::testing::ElementsAreArray (C.Commands));
  }
}

// Covers the decision on a normal boot with known counts. A wish equal to the full 8+8
// configuration is written as 0 in both count fields, other wishes as explicit counts. No
// difference in Word0 means no command and no reset. A change of the counts resets cold; a change
// of the thread bit alone lets the PCD choose between cold and warm.
TEST (ProgramCpuStraps, WhatIsSentAndHowThePlatformResets) {
  struct Case {
    const char                        *Why;
    std::array<UINT32, 3>              InForce;
    UINT32                             Control;
    // Decides the reset kind only when the thread bit is the sole change. The row that changes
    // thread and cores together passes false and still expects a cold reset.
    bool                               Pcd;
    std::vector<sim::PmcCommandRecord> Commands;
    std::vector<EFI_RESET_TYPE>        Resets;
  };
  const UINT32 W1 = 0x11111111, W2 = 0x22222222;

  // The mask 0xFF81FFE0 sets bits 5-16 and 23-31, which is everything outside the disable bit and
  // the two count fields. With 6 and 8 cores, Word0 gives 0x0010000C and the expected word is
  // 0xFF91FFEC. With 15 and 63 it gives 0x007E001E, which leaves bit 0 as the one clear bit.
  const Case Cases[] = {
    { "every core and multithreading, strapped as the full configuration: nothing to do",
      { 0, W1, W2 },
      SMT_ON | Cores (8, 8),
      true,
      {},
      {} },
    { "full SKU wish over explicit counts: both fields become 0",
      { Word0 (0, 6, 8), W1, W2 },
      SMT_ON | Cores (8, 8),
      true,
      { Straps (0) },
      { EfiResetCold } },
    { "6 performance and 8 efficient cores on an 8+8 SKU",
      { 0, W1, W2 },
      SMT_ON | Cores (6, 8),
      true,
      { Straps (Word0 (0, 6, 8)) },
      { EfiResetCold } },
    { "multithreading off alone, PCD TRUE: cold",
      { 0, W1, W2 },
      Cores (8, 8),
      true,
      { Straps (Word0 (1, 0, 0)) },
      { EfiResetCold } },
    { "multithreading off alone, PCD FALSE: warm",
      { 0, W1, W2 },
      Cores (8, 8),
      false,
      { Straps (Word0 (1, 0, 0)) },
      { EfiResetWarm } },
    { "multithreading wanted off and already off: no change", { Word0 (1, 0, 0), W1, W2 }, Cores (8, 8), true, {}, {} },
    { "thread and cores together: one command, one cold reset",
      { 0, W1, W2 },
      Cores (4, 2),
      false,
      { Straps (Word0 (1, 4, 2)) },
      { EfiResetCold } },
    { "bits of Word0 outside the fields are kept",
      { 0xFF81FFE0u, W1, W2 },
      SMT_ON | Cores (6, 8),
      true,
      { Straps (0xFF81FFE0u | Word0 (0, 6, 8)) },
      { EfiResetCold } },
    // 15 and 63 fill bits 1-4 and 17-22 to the bit: a field one bit narrower, wider or off by one shows
    // against the bits around it.
    { "the largest counts fill their fields exactly, the bits around them kept",
      { 0xFF81FFE0u, W1, W2 },
      SMT_ON | Cores (15, 63),
      true,
      { Straps (0xFFFFFFFEu) },
      { EfiResetCold } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    const Outcome O = Program (Desktop (C.InForce), C.Control, C.Pcd);
    // Compares number, order and content, so an empty list in a case demands that no PMC command
    // was sent.
    EXPECT_THAT (O.Commands, ::testing::ElementsAreArray (C.Commands));
    EXPECT_THAT (O.Resets, ::testing::ElementsAreArray (C.Resets));
  }
}

// A run without the processor's core counts cannot tell a wish for every core from explicit counts: the
// count fields keep what is in force and the SKU is not looked up, while the multithreading strap still
// follows the wish, and S3 resume still sends its command.
TEST (ProgramCpuStraps, CountsUnknownLeaveTheCountStrapsAndStillProgramTheThreadStrap) {
  const UINT32 W1 = 0x11111111, W2 = 0x22222222;
  struct Case {
    const char                        *Why;
    std::array<UINT32, 3>              InForce;
    UINT32                             Control;
    EFI_BOOT_MODE                      Mode;
    std::vector<sim::PmcCommandRecord> Commands;
    std::vector<EFI_RESET_TYPE>        Resets;
  };
  // The wished counts are chosen to differ from those in force, so a count taken from the wish
  // would show. In the second case the wish is 8+8, yet the expected word keeps 6 and 8 and gains
  // bit 0: 0x0010000C becomes 0x0010000D.
  const Case Cases[] = {
    { "counts differ, thread matches: nothing",
      { Word0 (0, 6, 8), W1, W2 },
      SMT_ON | Cores (0, 0),
      BOOT_WITH_FULL_CONFIGURATION,
      {},
      {} },
    { "multithreading wished off: the thread bit alone changes",
      { Word0 (0, 6, 8), W1, W2 },
      Cores (8, 8),
      BOOT_WITH_FULL_CONFIGURATION,
      { Straps (Word0 (1, 6, 8)) },
      { EfiResetCold } },
    { "multithreading wished back on",
      { Word0 (1, 0, 0), W1, W2 },
      SMT_ON | Cores (4, 2),
      BOOT_WITH_FULL_CONFIGURATION,
      { Straps (Word0 (0, 0, 0)) },
      { EfiResetCold } },
    { "S3 resume: the fixed command",
      { Word0 (0, 6, 8), W1, W2 },
      Cores (8, 8),
      BOOT_ON_S3_RESUME,
      { { 0x000400B1, { 0, 0, 0, 0 } } },
      {} },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S = Desktop (C.InForce);
    S.Boot.Modes    = { C.Mode };
    // The PCD is TRUE here, which is why a change of the thread bit alone is expected to reset
    // cold.
    const Outcome O = Program (S, C.Control, true, CORE_COUNTS_UNKNOWN);
    EXPECT_THAT (O.Commands, ::testing::ElementsAreArray (C.Commands));
    EXPECT_THAT (O.Resets, ::testing::ElementsAreArray (C.Resets));
    EXPECT_TRUE (O.Events.All<sim::MsrEvent> ().empty ()) << "the SKU's counts are not looked up";
  }
}

// Without the SKU's own counts, a wish for 8+8 cannot be recognised as the full configuration. It
// is written as explicit counts, Word0 (0, 8, 8) = 0x00100010, where the known 8+8 SKU would get 0
// and, with these straps in force, no command.
TEST (ProgramCpuStraps, UnknownSkuWritesTheWantedCountsAsTheyAre) {
  sim::Scenario S         = Desktop ();
  S.Machine.Cpu.Signature = 0x906C0;  // a family the module does not know
  const Outcome O         = Program (S, SMT_ON | Cores (8, 8));
  EXPECT_THAT (O.Commands, ElementsAre (Straps (Word0 (0, 8, 8))));
}

TEST (ProgramCpuStraps, DataWordsThenCommandThenTheReset) {
  const Outcome       O = Program (Desktop (), SMT_ON | Cores (6, 8));
  std::vector<UINT32> Offsets;
  // The window is the first 0x100 bytes of the PMC's registers, so a write to the register at
  // 0x1048 does not enter the list.
  for (const sim::MmioEvent &E : O.Events.MmioWrites (pmc::PMC_BASE, 0x100))
    Offsets.push_back (E.Address - pmc::PMC_BASE);
  // The command register at offset 0 comes last, when the four data words are already in place.
  // The match is exact, so a further write inside the window would fail it.
  EXPECT_THAT (Offsets, ElementsAre (0x80u, 0x84u, 0x88u, 0x8Cu, 0x00u));
  const auto &E       = O.Events.Events ();
  // Both indices start at 0 and end at the last matching event. If no reset was recorded, Reset
  // stays 0 and the strict comparison below fails, so the check also demands that a reset
  // happened.
  size_t      Command = 0, Reset = 0;
  for (size_t I = 0; I < E.size (); ++I) {
    if (const auto *M = std::get_if<sim::MmioEvent> (&E[I].Data); M && M->Write && M->Address == pmc::PMC_BASE)
      Command = I;
    if (std::holds_alternative<sim::ResetEvent> (E[I].Data)) Reset = I;
  }
  EXPECT_LT (Command, Reset);
}

TEST (ProgramCpuStraps, PmcTimeoutAndDeviceErrorStillReset) {
  // There is one status read before each wait and one after the last. 100,001 waits thus make
  // 100,002 reads. With a PMC busy for 30 us and polled every 10 us, the reads at 0, 10 and 20 us
  // find it busy and the one at 30 us finds it done, which makes 4.
  struct {
    const char *Why;
    UINT32      BusyUs;
    bool        Error;
    size_t      StatusReads;
  } const Cases[] = {
    { "busy for the whole wait: 100,001 waits, then the reset", 0xFFFFFFFF, false, 100002 },
    { "busy clears after 30 us, error bit set: three polls busy, one done", 30, true, 4 },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S      = Desktop ();
    S.Machine.Pmc.BusyUs = C.BusyUs;
    S.Machine.Pmc.Error  = C.Error;
    const Outcome O      = Program (S, SMT_ON | Cores (6, 8));
    EXPECT_THAT (O.Resets, ElementsAre (EfiResetCold));
    size_t Reads = 0;
    // Adds 1 for each read of the status register, at offset 4, and 0 for other events.
    for (const sim::MmioEvent &E : O.Events.All<sim::MmioEvent> ()) Reads += !E.Write && E.Address == pmc::PMC_BASE + 4;
    EXPECT_EQ (C.StatusReads, Reads);
  }
}

// Calls the sender directly, because ProgramCpuStraps resets whatever the command's status is and
// so does not show it. The error bit is looked at after a timeout as well, which is why
// EFI_DEVICE_ERROR wins when both apply.
TEST (SendPmcCommand, StatusOfTheCommand) {
  struct {
    const char *Why;
    UINT32      BusyUs;
    bool        Error, ErrorWhileBusy;
    EFI_STATUS  Status;
    // Rows that leave this out get 0, no stuck command. The stuck rows keep BusyUs at 10, a time
    // that is otherwise enough for success, so the timeout comes from the stuck command alone.
    UINT32      Stuck = 0;
  } const Cases[] = {
    { "done in time", 10, false, false, EFI_SUCCESS },
    { "never done", 0xFFFFFFFF, false, false, EFI_TIMEOUT },
    { "done with the error bit", 10, true, false, EFI_DEVICE_ERROR },
    { "never done, the error bit shown all along: the error outranks the timeout", 0xFFFFFFFF, true, true,
      EFI_DEVICE_ERROR },
    { "stuck: the wait times out", 10, false, false, EFI_TIMEOUT, 1 },
    { "stuck with the error bit: the error outranks the timeout", 10, true, false, EFI_DEVICE_ERROR, 1 },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S              = Desktop ();
    S.Machine.Pmc.BusyUs         = C.BusyUs;
    S.Machine.Pmc.Error          = C.Error;
    S.Machine.Pmc.ErrorWhileBusy = C.ErrorWhileBusy;
    S.Machine.Pmc.StuckCommands  = C.Stuck;
    // No step to a PPI is needed: the sender is given the register base and the data and asks for
    // no service.
    sim::Platform P (S);
    const UINT32  Data[4] = { 1, 2, 3, 4 };
    EXPECT_EQ (C.Status, SendPmcCommand (pmc::PMC_BASE, 1, Data));
  }
}

TEST (ProgramCpuStraps, Register1048GetsBit20OnlyWhenBit2Of1024IsSet) {
  // 0x00100000 is bit 20, and 0xFFEFFFFF is every bit but that one, so the first two rows show the
  // bit set with its neighbours untouched. 0xFFFB is every bit of the 16-bit register but bit 2.
  // 0x12345678 already contains bit 20, so in its two rows the value alone would not reveal a
  // write; the access count of 0 does.
  struct {
    UINT16 Reg1024;
    UINT32 Before, After;
    bool   Touched;
    UINT32 Control;
  } const Cases[] = {
    { 0x0004, 0x00000000, 0x00100000, true, SMT_ON | Cores (6, 8) },
    { 0x0004, 0xFFEFFFFF, 0xFFFFFFFF, true, SMT_ON | Cores (6, 8) },
    // Bit 20 already set stays set: the bit is set, not toggled.
    { 0x0004, 0x00100000, 0x00100000, true, SMT_ON | Cores (6, 8) },
    { 0x0004, 0xFFFFFFFF, 0xFFFFFFFF, true, SMT_ON | Cores (6, 8) },
    { 0xFFFB, 0x12345678, 0x12345678, false, SMT_ON | Cores (6, 8) },
    // Bit 2 set, but the straps already match: no reset, so nothing to mark.
    { 0x0004, 0x12345678, 0x12345678, false, SMT_ON | Cores (8, 8) },
  };
  for (const auto &C : Cases) {
    sim::Scenario S       = Desktop ();
    S.Machine.Pmc.Reg1024 = C.Reg1024;
    S.Machine.Pmc.Reg1048 = C.Before;
    const Outcome O       = Program (S, C.Control);
    EXPECT_EQ (C.After, O.Reg1048);
    size_t Accesses = 0;
    for (const sim::MmioEvent &E : O.Events.All<sim::MmioEvent> ()) Accesses += E.Address == pmc::PMC_BASE + 0x1048;
    EXPECT_EQ (C.Touched ? 2u : 0u, Accesses) << "one read and one write, or none";
  }
}

TEST (ProgramCpuStraps, MailboxReadsOnlyWhenTheCopyIsInvalidInOrder) {
  sim::Scenario S     = Desktop ({ 0, 0x11111111, 0x22222222 });
  // With a valid copy the strap words come from the PMC's registers and the mailbox stays unused.
  // Reusing S for the second run leaves the valid flag as the one difference between the two.
  const Outcome Valid = Program (S, SMT_ON | Cores (6, 8));
  EXPECT_TRUE (Valid.Mailbox.empty ());
  S.Machine.Pmc.StrapsValid = false;
  const Outcome Invalid     = Program (S, SMT_ON | Cores (6, 8));
  // One command per strap word, told apart by the second byte: 1, 2, then 3. ElementsAre fixes the
  // order and, by allowing no further entry, rules out a repeated read.
  EXPECT_THAT (Invalid.Mailbox, ElementsAre (0x0001011Fu, 0x0001021Fu, 0x0001031Fu));
  // The words read through the mailbox go back unchanged.
  EXPECT_THAT (Invalid.Commands, ElementsAre (Straps (Word0 (0, 6, 8))));
}

// The wish for 6+8 differs from the straps in force, so readable straps would lead to a command
// and a reset. When any route to the words fails, the programming gives up before it writes, since
// Word0 has to be merged with the value in force.
TEST (ProgramCpuStraps, UnreadableStrapsSendNoCommandAndNoReset) {
  struct {
    const char      *Why;
    sim::Instability Unstable;
    UINT32           BusyPolls;
    UINT8            Completion;
  } const Cases[] = {
    { "answers never stable", sim::Instability::Both, 0, 0 },
    { "mailbox busy before the first read", sim::Instability::None, 1000, 0 },
    // Data 0 with a failure code is no strap word: taken for one, zeros would go to the PMC every boot.
    { "every read answers a failure code", sim::Instability::None, 0, 0x05 },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                   = Desktop ();
    // Forces the route through the mailbox, without which the mailbox settings below would have no
    // effect.
    S.Machine.Pmc.StrapsValid         = false;
    S.Machine.Mailbox.Unstable        = C.Unstable;
    S.Machine.Mailbox.BusyPollsBefore = C.BusyPolls;
    S.Machine.Mailbox.Completion      = C.Completion;
    const Outcome O                   = Program (S, SMT_ON | Cores (6, 8));
    EXPECT_TRUE (O.Commands.empty ());
    EXPECT_TRUE (O.Resets.empty ());
    // The mark at 0x1048 belongs to a coming reset, so with no reset the register must be neither
    // read nor written.
    for (const sim::MmioEvent &E : O.Events.All<sim::MmioEvent> ()) EXPECT_NE (pmc::PMC_BASE + 0x1048, E.Address);
  }
}

TEST (ProgramCpuStraps, MultithreadingComesBackAfterTheStrapDisabledIt) {
  // The processor reports one thread per core while the strap in force disables multithreading.
  const Outcome First = Program (Desktop ({ Word0 (1, 0, 0), 0x11111111, 0x22222222 }), SMT_ON | Cores (8, 8));
  // Word0 goes from 1 to 0: the disable bit is cleared and the counts stay at the full
  // configuration. The wish has to be compared with the strap, as the processor's report of one
  // thread would look like a part that has no second one.
  EXPECT_THAT (First.Commands, ElementsAre (Straps (0)));
  EXPECT_THAT (First.Resets, ElementsAre (EfiResetCold));
  // Stands for the boot after the reset, with the word just sent now in force.
  const Outcome Second = Program (Desktop ({ 0, 0x11111111, 0x22222222 }), SMT_ON | Cores (8, 8));
  EXPECT_TRUE (Second.Commands.empty ()) << "the next boot converges";
}

// A processor without a second thread reports one thread per core whatever the strap says. Its
// disable bit stays clear: set with a core change, it would read as a disabled thread at the next
// boot, which would clear it again with a second reset.
TEST (ProgramCpuStraps, ProcessorWithoutASecondThreadSettlesAfterOneReset) {
  sim::Scenario S              = Desktop ();
  S.Machine.Cpu.ThreadsPerCore = 1;
  // Word0 is 0 and the wish is the full configuration, so the missing second thread alone must not
  // cause a command.
  EXPECT_TRUE (Program (S, SMT_ON | Cores (8, 8)).Commands.empty ());
  EXPECT_TRUE (Program (S, Cores (8, 8)).Commands.empty ()) << "no thread to switch off";
  const Outcome First = Program (S, SMT_ON | Cores (6, 8));
  EXPECT_THAT (First.Commands, ElementsAre (Straps (Word0 (0, 6, 8))));
  EXPECT_THAT (First.Resets, ElementsAre (EfiResetCold));
  // Puts the command's words in force, as the reset would. If the disable bit had gone out with
  // the core change, this run would find a difference again.
  S.Machine.Pmc.Straps = { Word0 (0, 6, 8), 0x11111111, 0x22222222 };
  EXPECT_TRUE (Program (S, SMT_ON | Cores (6, 8)).Commands.empty ()) << "the next boot converges";
}

TEST (ResetPlatform, OnlyWarmAndColdKinds) {
  sim::Scenario S     = Desktop ();
  // Lets the simulated reset return to its caller. Otherwise the first valid kind would leave the
  // test as an exception and the second could not be tried.
  S.Boot.ResetReturns = true;
  sim::Platform P (S);
  P.Step ("EFI_PEI_RESET2_PPI");
  EXPECT_EQ (EFI_UNSUPPORTED, ResetPlatform (RESET_KIND_NONE));
  EXPECT_EQ (EFI_UNSUPPORTED, ResetPlatform (2));
  // Checked before the valid kinds run: an unsupported kind is refused before the reset service is
  // reached.
  EXPECT_TRUE (P.Events ().Resets ().empty ());
  EXPECT_EQ (EFI_SUCCESS, ResetPlatform (RESET_KIND_WARM));
  EXPECT_EQ (EFI_SUCCESS, ResetPlatform (RESET_KIND_COLD));
  EXPECT_THAT (P.Events ().Resets (), ElementsAre (EfiResetWarm, EfiResetCold));
  EXPECT_EQ ("ResetSystem2", P.Events ().All<sim::ResetEvent> ()[0].Via);
}

}  // namespace
