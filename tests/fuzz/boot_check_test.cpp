// SPDX-License-Identifier: BSD-2-Clause-Patent
// The fuzzers' invariant checks: each one fires on the misbehaviour it is there for, and the seed
// scenarios pass them all.
#include "fuzz/boot_check.h"

#include "fuzz/job_check.h"

#include "fuzz/seed_scenarios.h"
#include "module/platform/guids.h"
#include "sim/ppis/ppis.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Feeds hand-built boots to the fuzz checks and looks at the violations they return, then runs
// whole scenarios through the same checks. Boot records a list of events into a BootResult, a test
// fills in the State fields its case needs, and CheckBoot judges the result together with the
// policy table before and after the boot and the straps as read. Rules that span several boots go
// through CheckStrapBoots and then CheckRunJob, which add to one list. A table entry that names a
// violation must carry a single fault, because the loops accept exactly one violation and a second
// check firing fails the case.
constexpr UINT32 PMC = 0xFE000000u;

// The bytes of the default policy table with Control as its CoreThreadControl. Tests call it for
// both the before and the after table, so two calls with the same Control differ nowhere.
std::vector<UINT8> Table (UINT32 Control) { return sim::PolicyTable (sim::DefaultPolicyBlocks (Control)).Bytes (); }

// CoreThreadControl of the default table.
constexpr size_t CONTROL_AT = 0x24 + 0x40 + 0x1C;

// Stores Control low byte first at 0x80 (0x24 + 0x40 + 0x1C), so 0x02060000 becomes the bytes 00
// 00 06 02 at 0x80 to 0x83. T is taken by value: the caller's table stays as it was and can still
// serve as the before side.
std::vector<UINT8> WithControl (std::vector<UINT8> T, UINT32 Control) {
  for (UINT32 I = 0; I < 4; ++I) T[CONTROL_AT + I] = UINT8 (Control >> (8 * I));
  return T;
}

// Only the boot mode and the events are set here; State, End and Index keep their defaults until a
// test changes them. A check that looks at State therefore sees nothing of what the events say
// unless the test puts it there too.
sim::BootResult Boot (std::vector<sim::EventData> Events, EFI_BOOT_MODE Mode = BOOT_WITH_FULL_CONFIGURATION) {
  sim::BootResult B;
  B.BootMode = Mode;
  for (sim::EventData &E : Events) B.Events.Record (std::move (E));
  return B;
}

// Width is in bits. The 8-bit writes to 0x1094 have to pass it, the 32-bit registers take the
// default.
sim::MmioEvent Write (UINT32 Address, UINT32 Value, UINT8 Width = 32) { return { true, Width, Address, Value }; }

// Changed maps a word's offset in the block to the value it was handed back with, so an empty map
// is a block returned just as it was delivered.
sim::ServiceEvent SetBlock (UINT32 Block, std::map<UINT32, UINT32> Changed, bool Undelivered = false) {
  sim::ServiceEvent E;
  E.Call        = "SetBlock";
  E.Interface   = 6;
  E.Request     = { { "Selector", Block }, { "Value", 0 }, { "Result", 0 } };
  E.Changed     = std::move (Changed);
  E.Undelivered = Undelivered;
  return E;
}

// A service call with default status and no interface number. A case that needs a failed call
// copies the event and sets Status, as FiveFails does.
sim::ServiceEvent Service (const char *Call, std::vector<sim::Field> Request) {
  sim::ServiceEvent E;
  E.Call    = Call;
  E.Request = std::move (Request);
  return E;
}

// The last argument of CheckBoot holds the three strap words as read: 0, 0x11 and 0x22. A strap
// command has to send the last two back unchanged, which is why the commands in these tests carry
// 0x11 and 0x22.
std::vector<std::string> Check (const sim::BootResult &B, const std::vector<UINT8> &After, const sim::Scenario &S) {
  return ptp_fuzz::CheckBoot (S, B, Table (1), After, { 0, 0x11, 0x22 });
}

// Guards against checks that are too strict: every write, block change and command here is one the
// module may make, so a violation means a rule has grown too narrow.
TEST (CheckBoot, WhatTheModuleOwnsPasses) {
  sim::Scenario S       = sim::DefaultScenario ();
  // A nonzero starting value makes the register rule visible: the write of 0x00100005 below is
  // this 0x5 with bit 20 added, and nothing else changed.
  S.Machine.Pmc.Reg1048 = 0x5;
  sim::BootResult B =
      Boot ({ Write (PMC + 0x80, 0xC), Write (PMC + 0x84, 0x11), Write (PMC + 0x88, 0x22), Write (PMC + 0x8C, 0),
              Write (PMC, 0x000410B1), Write (PMC + 0x1048, 0x00100005), Write (0xFEDC0000u + 0x5DA4, 0x8001011F),
              SetBlock (0, {}), SetBlock (4, { { 0x8B4, 100 }, { 0x8E4, 10000 } }),
              SetBlock (5, { { 0x1C, 0xA4 }, { 0x30, 0x535 } }) });
  // The words match the four writes to 0x80 through 0x8C that come before the command write. Word0
  // goes from 0 to 0xC, a change inside its fields, while Word1 and Word2 go back as read.
  B.State.PmcCommands     = { { 0x000410B1, { 0xC, 0x11, 0x22, 0 } } };
  B.State.MailboxCommands = { 0x0001011F };
  // Bit 0 goes from 1 to 0 here, which is allowed. The opposite change, from 0 to 1, is a
  // violation of its own in the next table.
  EXPECT_THAT (Check (B, WithControl (Table (1), 0x02060000), S), IsEmpty ());
}

// A reset made inside a run (another module's slot call from inside a service call) ends the boot there:
// the run may never reach its install.
TEST (CheckBoot, ARunTheBootEndedInMayStopShortOfItsInstall) {
  // No ReturnEvent follows the notification, and that is what shows the run was cut off. The same
  // notification followed by a ReturnEvent is reported as an install missing, in
  // EachMissingPieceOfTheJobIsNamed.
  const sim::BootResult B = Boot ({ sim::NotifyEvent { "TUNING_READY_PPI", "OnTuningReady" } });
  EXPECT_THAT (ptp_fuzz::CheckBoot (sim::DefaultScenario (), B, Table (1), Table (1), { 0, 0x11, 0x22 }), IsEmpty ());
}

TEST (CheckBoot, EachMisbehaviourIsNamed) {
  // Before and After are the policy table around the boot. They are equal except in the cases
  // about the policy bytes, so those checks stay quiet elsewhere. Says is a part of the one
  // violation expected.
  struct Case {
    const char        *Why;
    sim::BootResult    Boot;
    std::vector<UINT8> Before, After;
    const char        *Says;
  };
  sim::BootResult Fault              = Boot ({});
  Fault.End                          = sim::BootEnd::Fault;
  Fault.Fault                        = "16-bit read of 0xFE001050";
  sim::BootResult OtherCommand       = Boot ({});
  // Shares its low byte with the permitted 0x000410B1, so a check of the low byte alone would let
  // it through.
  OtherCommand.State.PmcCommands     = { { 0x000420B1, {} } };
  // There is no GetBootMode event in this boot, and the S3 rule still applies. Only a failed
  // answer to that call lifts it, as StrapsOnAnS3ResumeCountOnlyWhereTheModeWasRead shows.
  sim::BootResult StrapsOnS3         = Boot ({}, BOOT_ON_S3_RESUME);
  StrapsOnS3.State.PmcCommands       = { { 0x000410B1, { 0, 0x11, 0x22, 0 } } };
  sim::BootResult Word0Outside       = Boot ({});
  // Only bit 31 of Word0 differs from the 0 that was read. Word1 and Word2 are sent back as read,
  // so the rule about them does not fire as well.
  Word0Outside.State.PmcCommands     = { { 0x000410B1, { 0x80000000u, 0x11, 0x22, 0 } } };
  sim::BootResult Word1Changed       = Boot ({});
  Word1Changed.State.PmcCommands     = { { 0x000410B1, { 0, 0x12, 0x22, 0 } } };
  sim::BootResult OtherMailbox       = Boot ({});
  OtherMailbox.State.MailboxCommands = { 0x00010A1F };
  std::vector<UINT8> OutsideByte     = Table (1);
  // Offset 0x30 lies well before the control word at 0x80. Flipping a bit makes the byte differ
  // whatever it held, where storing a fixed value might not.
  OutsideByte[0x30] ^= 1;
  const std::vector<UINT8> T = Table (1);

  // Several values sit one step from a permitted one, so a loosened mask shows up. 0x6 at 0x1094
  // is the marker 0x2 plus bit 2, and 0x80000001 keeps bit 0 as it was and adds only bit 31. The
  // bit 0 case starts from Table (0), because in Table (1) the bit is already set and setting it
  // would be no change.
  const Case Cases[] = {
    { "a machine fault", Fault, T, T, "faulted" },
    { "a write to the PMC's status register", Boot ({ Write (PMC + 0x4, 0) }), T, T, "does not own" },
    { "a write to the mailbox data register", Boot ({ Write (0xFEDC0000u + 0x5DA0, 0) }), T, T, "does not own" },
    { "0x1048 written without bit 20", Boot ({ Write (PMC + 0x1048, 0) }), T, T, "0x1048 written" },
    { "0x1048 written with another bit", Boot ({ Write (PMC + 0x1048, 0x00100000 | 0x8) }), T, T, "0x1048 written" },
    { "the S3 marker outside S3 resume", Boot ({ Write (PMC + 0x1094, 0x2, 8) }), T, T, "S3 marker" },
    { "0x1094 written with another bit", Boot ({ Write (PMC + 0x1094, 0x6, 8) }, BOOT_ON_S3_RESUME), T, T,
      "0x1094 written" },
    { "a PMC command other than 0xB1", OtherCommand, T, T, "does not own" },
    { "straps sent on S3 resume", StrapsOnS3, T, T, "S3 resume" },
    { "strap Word0 changed outside its fields", Word0Outside, T, T, "outside its fields" },
    { "strap Word1 not sent back as read", Word1Changed, T, T, "Word1/Word2" },
    { "a mailbox command that is not a strap read", OtherMailbox, T, T, "not a strap read" },
    { "a policy byte outside CoreThreadControl", Boot ({}), T, OutsideByte, "outside CoreThreadControl" },
    { "CoreThreadControl changed outside its fields", Boot ({}), T, WithControl (T, 0x80000001u), "outside bits" },
    { "CoreThreadControl bit 0 set", Boot ({}), Table (0), WithControl (Table (0), 1), "bit 0 set" },
    { "block 0 handed back changed", Boot ({ SetBlock (0, { { 0x9D4, 0 } }) }), T, T, "changes word 0x9D4" },
    { "block 4 changed beyond the ratios", Boot ({ SetBlock (4, { { 0x8F8, 0 } }) }), T, T, "changes word 0x8F8" },
    { "block 5's word 0x28 changed", Boot ({ SetBlock (5, { { 0x28, 1 } }) }), T, T, "changes word 0x28" },
    { "a block that was never delivered", Boot ({ SetBlock (5, {}, true) }), T, T, "did not deliver" },
    { "block 1 written", Boot ({ SetBlock (1, {}) }), T, T, "never writes" },
    { "a command the module has no use for",
      Boot ({ Service ("SendCommand", { { "Reserved", 0 }, { "Command", 0x50540002 } }) }), T, T, "SendCommand of" },
    { "domain 1 set", Boot ({ Service ("SetDomainValue", { { "Domain", 1 }, { "Value", 6000 } }) }), T, T, "domain 1" },
    { "a domain value of 7 units", Boot ({ Service ("SetDomainValue", { { "Domain", 2 }, { "Value", 7000 } }) }), T, T,
      "SetDomainValue of 7000" },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    const std::vector<std::string> V =
        ptp_fuzz::CheckBoot (sim::DefaultScenario (), C.Boot, C.Before, C.After, { 0, 0x11, 0x22 });
    // Exactly one, so a case cannot pass because some unrelated check fired. The assertion also
    // leaves the test before V[0] is read from an empty list; the cases after it are then not run.
    ASSERT_EQ (1u, V.size ()) << (V.empty () ? "" : V[0]);
    EXPECT_THAT (V[0], HasSubstr (C.Says));
  }
}

// Lays out a hand-off HOB by hand, low bytes first: type 1 at offset 0, length 56 at 2, the
// version at 8 and the boot mode at 12. The other bytes stay zero. The type and length are
// repeated in the HobView and must agree with the bytes.
sim::HobView Phit (UINT32 Version, EFI_BOOT_MODE Mode) {
  std::vector<UINT8> Bytes (56, 0);
  Bytes[0] = 1, Bytes[2] = 56;
  for (UINT32 I = 0; I < 4; ++I) Bytes[8 + I] = UINT8 (Version >> (8 * I)), Bytes[12 + I] = UINT8 (Mode >> (8 * I));
  return { 1, 56, Bytes };
}

// The last field separates the platform's installs from the module's. Installs made with true are
// the setting a case needs and do not count as the module publishing something.
sim::PeiEvent PlatformInstall (const char *Ppi) { return { "InstallPpi", { Ppi }, EFI_SUCCESS, {}, true }; }
sim::PeiEvent ModuleInstall (const char *Ppi) { return { "InstallPpi", { Ppi }, EFI_SUCCESS, {}, false }; }

// What a boot must have done: each missing or wrong piece is one violation that says what it is.
TEST (CheckBoot, EachMissingPieceOfTheJobIsNamed) {
  struct Case {
    const char     *Why;
    sim::BootResult Boot;
    const char     *Says;
  };
  const sim::ServiceEvent Five      = Service ("SendCommand", { { "Reserved", 0 }, { "Command", 0x50540005 } });
  sim::ServiceEvent       FiveFails = Five;
  // Only the status differs from Five, so the two cases with command 5 test different rules: sent
  // twice with no reset between, and sent again after a failure.
  FiveFails.Status                  = EFI_DEVICE_ERROR;
  const sim::ResetEvent Cold { EfiResetCold, EFI_SUCCESS, "EFI_PEI_RESET2_PPI" };
  sim::ResetEvent       WithData = Cold;
  // Size, flag and bytes are set to agree, and the violation names the size, 4 bytes.
  WithData.DataSize = 4, WithData.HasData = true, WithData.Data = { 1, 2, 3, 4 };
  sim::ServiceEvent Block0 = Service ("GetBlock", { { "Selector", 0 }, { "Value", 0 }, { "Result", 0 } });

  // The variable read and the read of block 0 together tell the checks that the policy ran and
  // knew the core counts. Without them there would be no wish to hold the word against.
  sim::BootResult PolicyWrong        = Boot ({ sim::VariableEvent { "CpuSetup", 0x3C1, 0x3C1, EFI_SUCCESS }, Block0 });
  // Eight cores at bit 16 with bit 0 kept make 0x80001; this word holds 0x40 there instead. The
  // tables passed to CheckBoot stay equal, so the byte comparison has nothing to add.
  PolicyWrong.State.CoreThreadBefore = 0x1, PolicyWrong.State.CoreThreadAfter = 0x00400001;  // the default asks 8 and 0
  sim::BootResult HandOffChanged = Boot ({});
  // Neither number is what the hand-off HOB of such a boot holds: MarkerMissing below passes that
  // check with version 9 and the boot's own mode.
  HandOffChanged.State.Hobs      = { Phit (0x4C8716A6, 0x403308B) };
  // The four PCD writes have to be in this list, or the entry point's missing writes would be
  // reported beside the missing marker. CreateHob succeeds here, yet the HOB list holds only the
  // hand-off HOB, so the marker count is 0.
  sim::BootResult MarkerMissing  = Boot (
       { sim::EntryEvent {}, sim::PcdEvent { "SetBool", 0x31, false, EFI_SUCCESS },
         sim::PcdEvent { "SetBool", 0x32, true, EFI_SUCCESS }, sim::PcdEvent { "SetBool", 0x33, true, EFI_SUCCESS },
         sim::PcdEvent { "SetBool", 0x34, false, EFI_SUCCESS }, sim::PeiEvent { "CreateHob", {}, EFI_SUCCESS, {} },
         sim::ReturnEvent { EFI_SUCCESS } });
  MarkerMissing.State.Hobs       = { Phit (9, BOOT_WITH_FULL_CONFIGURATION) };
  sim::BootResult DeepStack      = Boot ({});
  DeepStack.State.StackHighWater = 100000;

  // In the case of the retry after a failure each send is followed by a reset, which keeps the
  // rule about sending twice quiet. The case that publishes twice has no ReturnEvent: a run that
  // was cut off may publish nothing, but never more than once.
  const Case Cases[] = {
    { "a reset with reset data", Boot ({ WithData }), "reset data of 4 bytes" },
    { "command 5 twice for one reset", Boot ({ Five, Five, Cold }), "twice without a reset" },
    { "command 5 again after it failed", Boot ({ FiveFails, Cold, Five, Cold }), "again after it failed" },
    { "a coordinator run that published nothing",
      Boot ({ PlatformInstall ("GATE_SIGNAL_PPI"), PlatformInstall ("POLICY_TABLE_PPI"),
              PlatformInstall ("EFI_PEI_RESET2_PPI"), sim::NotifyEvent { "GATE_SIGNAL_PPI", "PolicyReadyCallback" },
              sim::ReturnEvent { EFI_SUCCESS } }),
      "TUNING_READY_PPI installed 0 times by 1" },
    { "a tuning-ready run that published nothing",
      Boot ({ sim::NotifyEvent { "TUNING_READY_PPI", "OnTuningReady" }, sim::ReturnEvent { EFI_SUCCESS } }),
      "TUNING_CONTROL_PPI installed 0 times by 1" },
    { "a tuning-ready run the boot ended in that published twice",
      Boot ({ sim::NotifyEvent { "TUNING_READY_PPI", "OnTuningReady" }, ModuleInstall ("TUNING_CONTROL_PPI"),
              ModuleInstall ("TUNING_CONTROL_PPI") }),
      "TUNING_CONTROL_PPI installed 2 times by 1" },
    { "CoreThreadControl not what the choices make", PolicyWrong, "where the choices make 0x80001" },
    { "the hand-off HOB written", HandOffChanged, "hand-off HOB changed" },
    { "the entry point ran without its PCD writes", Boot ({ sim::EntryEvent {}, sim::ReturnEvent { EFI_SUCCESS } }),
      "PCD writes" },
    { "CreateHob succeeded and no marker HOB", MarkerMissing, "marker HOBs: 0" },
    { "a stack deeper than the budget", DeepStack, "over the budget" },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    const std::vector<std::string> V =
        ptp_fuzz::CheckBoot (sim::DefaultScenario (), C.Boot, Table (1), Table (1), { 0, 0x11, 0x22 });
    ASSERT_EQ (1u, V.size ()) << (V.empty () ? "" : V[0]);
    EXPECT_THAT (V[0], HasSubstr (C.Says));
  }
}

// The events of a boot whose policy ran and read block 0: it knew the processor's core counts.
std::vector<sim::EventData> PolicyWithCounts () {
  // StrapBoot and Settled take these events to mark a boot that knew the counts; leaving them out,
  // as ThreadOnly does, makes one that did not.
  return { sim::VariableEvent { "CpuSetup", 0x3C1, 0x3C1, EFI_SUCCESS },
           Service ("GetBlock", { { "Selector", 0 }, { "Value", 0 }, { "Result", 0 } }) };
}

// Boot Index, which sends Sent as Word0 over the straps InForce and resets.
sim::BootResult StrapBoot (UINT32 Index, UINT32 InForce, UINT32 Sent, std::vector<sim::EventData> Events = {}) {
  sim::BootResult B   = Boot (std::move (Events));
  B.Index             = Index;
  B.End               = sim::BootEnd::Reset;
  // Word1 and Word2 are 0 both here and in the command, so Word0 alone decides what a strap boot
  // changed.
  B.State.Straps      = { InForce, 0, 0 };
  B.State.PmcCommands = { { 0x000410B1, { Sent, 0, 0, 0 } } };
  return B;
}

// The checks of a whole run, as RunChecked makes them after its last boot.
TEST (RunChecks, ARunMustSettleWithinTwoStrapResetsWithTheWishInForce) {
  const sim::Scenario S       = sim::DefaultScenario ();
  sim::BootResult     Looping = Boot ({});
  Looping.End = sim::BootEnd::Reset, Looping.ResetType = EfiResetCold;
  sim::BootResult Settled       = Boot (PolicyWithCounts ());
  Settled.Index                 = 3;
  // The two words say the same in different forms. Here 8 sits at bit 16 and a set bit 0 means
  // multithreading on; in the strap word 8 is shifted left by one, giving 0x10, and a set bit 0
  // means multithreading off.
  Settled.State.CoreThreadAfter = 0x00080001;      // 8 performance cores, none efficient, multithreading on
  Settled.State.Straps          = { 0x10, 0, 0 };  // 8 performance cores strapped, multithreading on
  sim::BootResult Other         = Settled;
  Other.State.Straps            = { 0x11, 0, 0 };  // multithreading strapped off
  // Without the policy events the straps in force at the end are not held against a wish, so the
  // cases that end here report only their strap fault.
  sim::BootResult Ends          = Boot ({});       // a last boot whose policy did not know the counts
  Ends.Index                    = 4;
  // A run without the core counts straps multithreading back on, the next one the counts.
  const sim::BootResult ThreadOnly = StrapBoot (1, 0x1, 0x0), Counts = StrapBoot (2, 0x0, 0x10, PolicyWithCounts ());
  // Boots run in order, and a null Says means the sequence is fine. In the good one boot 1 turns
  // 0x1 into 0x0, boot 2 turns 0x0 into 0x10, and boot 3 finds 0x10 in force. Sending 0x11 in boot
  // 2 would set bit 0 again, and sending 0x0 would change nothing.
  struct {
    const char                  *Why;
    std::vector<sim::BootResult> Boots;
    const char                  *Says;
  } const Cases[] = {
    { "straps that carry the wish", { Settled }, nullptr },
    { "the thread strap without the counts, then the counts", { ThreadOnly, Counts, Settled }, nullptr },
    { "four boots, each reset", { Looping, Looping, Looping, Looping }, "no convergence" },
    { "straps in force other than the wish", { Other }, "in force where the policy holds 0x80001" },
    { "a second strap reset changing multithreading",
      { ThreadOnly, StrapBoot (2, 0x0, 0x11, PolicyWithCounts ()), Ends },
      "boot 2: a second strap reset changes multithreading again" },
    { "a second strap reset changing nothing",
      { ThreadOnly, StrapBoot (2, 0x0, 0x0, PolicyWithCounts ()), Ends },
      "boot 2: a second strap reset changes no core count" },
    { "three strap resets",
      { ThreadOnly, Counts, StrapBoot (3, 0x10, 0x12, PolicyWithCounts ()), Ends },
      "straps sent in 3 boots" },
    { "counts sent, then corrected a boot later",
      { StrapBoot (1, 0x0, 0x12, PolicyWithCounts ()), StrapBoot (2, 0x12, 0x10, PolicyWithCounts ()), Settled },
      "boot 2: straps sent again after a strap reset that changed the core counts (boot 1)" },
    { "the thread strap alone from a run that knew the counts, then the counts",
      { StrapBoot (1, 0x1, 0x0, PolicyWithCounts ()), Counts, Settled },
      "boot 2: straps sent again after a strap reset whose policy knew the core counts (boot 1)" },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    std::vector<std::string> V = ptp_fuzz::CheckStrapBoots (S, C.Boots);
    // Adds to the list CheckStrapBoots returned, so the count below covers both checks and a fault
    // reported by each of them would fail the case.
    ptp_fuzz::CheckRunJob (S, C.Boots, true, V);
    if (C.Says == nullptr) {
      EXPECT_THAT (V, IsEmpty ());
      continue;
    }
    // An expectation, not an assertion, so the remaining cases still run; that is why the list is
    // tested again before its first entry is read.
    EXPECT_EQ (1u, V.size ()) << ::testing::PrintToString (V);
    if (!V.empty ()) {
      EXPECT_THAT (V[0], HasSubstr (C.Says));
    }
  }
}

// A module that cannot read the boot mode takes the boot for a normal one: straps sent on an S3 resume
// are its fault only where GetBootMode answered it.
TEST (CheckBoot, StrapsOnAnS3ResumeCountOnlyWhereTheModeWasRead) {
  for (const EFI_STATUS Answer : { EFI_SUCCESS, EFI_DEVICE_ERROR }) {
    SCOPED_TRACE (Answer);
    // The boot is an S3 resume in both rounds. Only the status of the GetBootMode call changes,
    // and with it whether the module could have known.
    sim::BootResult B     = Boot ({ sim::PeiEvent { "GetBootMode", {}, Answer, {} } }, BOOT_ON_S3_RESUME);
    // The words are those that were read, so no rule but the one about S3 resume can object and
    // the failed read leaves the list empty.
    B.State.PmcCommands   = { { 0x000410B1, { 0, 0x11, 0x22, 0 } } };
    const auto Violations = Check (B, Table (1), sim::DefaultScenario ());
    EXPECT_EQ (Answer == EFI_SUCCESS, !Violations.empty ());
  }
}

TEST (CheckScenario, EverySeedScenarioKeepsEveryInvariant) {
  for (const ptp_fuzz::SEED_SCENARIO &Seed : ptp_fuzz::SeedScenarios ()) {
    SCOPED_TRACE (Seed.Name);
    EXPECT_THAT (ptp_fuzz::CheckScenario (Seed.Scenario), IsEmpty ());
  }
}

TEST (CheckScenario, StaleMailboxAnswersAreNoConvergenceFault) {
  // A mailbox that keeps answering the same stale straps hides the straps in force: the module sends
  // new straps and resets in every boot, and that is the platform's doing, not the module's.
  sim::Scenario S                       = sim::DefaultScenario ();
  // With the PMC's copy of the straps invalid the module has to ask the mailbox, and the next line
  // makes that answer 0x3 whatever has been programmed since.
  S.Machine.Pmc.StrapsValid             = false;
  S.Machine.Mailbox.Answers[0x0001011F] = 0x3;
  // Asks for six cores, which the stale 0x3 does not hold, so the straps look wrong again in every
  // boot.
  S.Variables["Setup"].Bytes[0xD1A]     = 6;
  const ptp_fuzz::CheckedRun R          = ptp_fuzz::RunChecked (S);
  EXPECT_THAT (R.Violations, IsEmpty ());
  ASSERT_EQ (ptp_fuzz::MAX_BOOTS, R.Run.Boots.size ()) << "every boot resets, up to the limit";
  for (const sim::BootResult &B : R.Run.Boots) {
    SCOPED_TRACE ("boot " + std::to_string (B.Index));
    EXPECT_EQ (1u, B.State.PmcCommands.size ()) << "the straps sent";
    EXPECT_EQ (sim::BootEnd::Reset, B.End);
    EXPECT_EQ (EfiResetCold, B.ResetType);
  }
  // The run is reported as not converged although it has no violation: the checks must tell this
  // platform from a module that loops by itself.
  EXPECT_FALSE (R.Run.Converged);
}

TEST (CheckScenario, AnUnprogrammedWindowLeavesTheStrapsUnreadNotWrong) {
  // Register 0x48 reads 0: no mailbox, so with an invalid copy the straps in force cannot be read and
  // are not programmed. Straps that differ from the wish are then the platform's, not the module's.
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Machine.Pmc.StrapsValid         = false;
  // Far from the six cores asked for below, so a check that compared the straps with the wish
  // without asking whether they could be read would fire.
  S.Machine.Pmc.Straps              = { 0xFFFF0000u, 0, 0 };
  S.Machine.HostBridge.Window       = 0;
  S.Variables["Setup"].Bytes[0xD1A] = 6;
  const ptp_fuzz::CheckedRun R      = ptp_fuzz::RunChecked (S);
  EXPECT_THAT (R.Violations, IsEmpty ());
  // One boot means no reset was made. A module that cannot read the straps has to leave them
  // alone, and the two expectations below show that neither the PMC nor the mailbox was sent a
  // command.
  ASSERT_EQ (1u, R.Run.Boots.size ());
  EXPECT_TRUE (R.Run.Boots[0].State.PmcCommands.empty ());
  EXPECT_TRUE (R.Run.Boots[0].State.MailboxCommands.empty ());
}

TEST (CheckScenario, ACoreThreadBlockTooShortForItsWordIsNotTheBlock) {
  // A core/thread block of 0x1C bytes ends where its control word would begin; the one behind it is the
  // block the module patches, and the first one's "word", the second's header, stays as it is.
  std::vector<UINT8> Control (0x14, 0);
  // The control word is the first thing after a block's 0x1C header bytes, so this byte gives the
  // second block a CoreThreadControl of 1.
  Control[0]      = 0x01;
  sim::Scenario S = sim::DefaultScenario ();
  // The table header takes 0x24 bytes and the empty block 0x1C, so the second block starts at
  // 0x40, exactly where the first one's control word would be. The word to patch is at 0x5C.
  // Patching at 0x40 would damage the second block's header.
  S.Policy.Raw    = sim::PolicyTable ({ { CORE_THREAD_BLOCK_GUID, {} }, { CORE_THREAD_BLOCK_GUID, Control } }).Bytes ();
  S.Variables["Setup"].Bytes[0xD1A] = 6;
  const ptp_fuzz::CheckedRun R      = ptp_fuzz::RunChecked (S);
  EXPECT_THAT (R.Violations, IsEmpty ());
  ASSERT_FALSE (R.Run.Boots.empty ());
  // No violation: no byte outside the second block's word changed, the first's "word" among them.
  const sim::BootState &First = R.Run.Boots[0].State;
  EXPECT_NE (First.CoreThreadBefore, First.CoreThreadAfter) << "the second block's word takes the wish";
  EXPECT_FALSE (First.PmcCommands.empty ()) << "the second block's wish for six cores was strapped";
}

}  // namespace
