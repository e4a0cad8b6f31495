// SPDX-License-Identifier: BSD-2-Clause-Patent
// Named variants of the default platform: the fuzzers' first seeds, and a suite the invariants run over.
#include "fuzz/seed_scenarios.h"

#include <functional>

#include "fuzz/scenario_codec.h"
#include "pi/guids.h"
#include "sim/world/format.h"
#include "sim/ppis/ppis.h"
#include "sim/boot/platform.h"

namespace ptp_fuzz {

namespace {

using EDIT = std::function<void (sim::Scenario &)>;

// Puts one byte at an offset of "Setup" and replaces what an earlier call put there. The offsets
// used below are those of platform_facts.h: 0xCA8 and 0xCA9 for the mode selectors, 0xD1A and
// 0xD1B for the core counts, 0xD25 onwards for the efficient-core states, 0xD36 for
// multithreading. The variable's Size is a separate setting.
void SetupByte (sim::Scenario &S, UINT32 Offset, UINT8 Value) { S.Variables["Setup"].Bytes[Offset] = Value; }

// Built from the scenario's own CoreThreadControl, as DecodeScenario builds the table it patches,
// so an edit that changes the control word has to do so before it calls this.
std::vector<UINT8> DefaultTable (const sim::Scenario &S) {
  return sim::PolicyTable (sim::DefaultPolicyBlocks (S.Policy.CoreThreadControl)).Bytes ();
}
// Writes the low byte first and never grows the table: At and At + 1 must both lie inside T.
void Put16 (std::vector<UINT8> &T, size_t At, UINT32 V) { sim::StoreLe (&T[At], V, 2); }

// The default table holds a 0x40-byte block, then the core/thread block, then a 0x2C-byte block.
constexpr size_t CORE_THREAD_BLOCK_AT = 0x24 + 0x1C + 0x24;

// The list is built on the first call and shared afterwards. Each edit states only its difference
// from the default platform and cannot count on another edit having run, so entries may be added
// or moved freely; their order is the order of the seeds.
const std::vector<std::pair<const char *, EDIT>> &Edits () {
  static const std::vector<std::pair<const char *, EDIT>> List = {
    { "default", [] (sim::Scenario &) {} },
    { "six-performance-cores-wanted", [] (sim::Scenario &S) { SetupByte (S, 0xD1A, 6); } },
    { "four-efficient-cores-wanted", [] (sim::Scenario &S) { SetupByte (S, 0xD1B, 4); } },
    { "multithreading-off", [] (sim::Scenario &S) { SetupByte (S, 0xD36, 1); } },
    { "multithreading-off-warm-reset", [] (sim::Scenario &S) {
        // The insertion below takes index 4, the fifth place in the default dispatch order. That
        // place must stay behind the "module" entry, and the order must hold at least four entries
        // for the iterator to be valid.
        SetupByte (S, 0xD36, 1);
        // Another module turns the cold reset for a multithreading change off after the module's entry.
        S.Boot.Dispatch.insert (S.Boot.Dispatch.begin () + 4, "pcd:0x32=false");
      } },
    { "efficient-cores-off-one-by-one", [] (sim::Scenario &S) {
        // Covers offsets 0xD25 to 0xD2C, the first eight of the 64 efficient-core state bytes.
        for (UINT32 I = 0; I < 8; ++I) SetupByte (S, 0xD25 + I, 1);
      } },
    { "mode-selector-shuts-efficient-cores", [] (sim::Scenario &S) {
        // Sets the second mode selector together with an efficient-core count, so that the module
        // has to settle which of the two decides.
        SetupByte (S, 0xCA9, 1);
        SetupByte (S, 0xD1B, 0xFF);
      } },
    { "mode-selector-forces-clock", [] (sim::Scenario &S) { SetupByte (S, 0xCA8, 1); } },
    { "s3-resume", [] (sim::Scenario &S) { S.Boot.Modes = { BOOT_ON_S3_RESUME }; } },
    { "strap-change-then-s3", [] (sim::Scenario &S) {
        // The six-core wish gives the full-configuration boot a strap change to reset for, which
        // brings the run to its second mode, S3 resume.
        SetupByte (S, 0xD1A, 6);
        S.Boot.Modes = { BOOT_WITH_FULL_CONFIGURATION, BOOT_ON_S3_RESUME };
      } },
    { "straps-through-mailbox", [] (sim::Scenario &S) {
        // The core wish is still needed here: reading the straps another way matters most when
        // they must then be changed.
        S.Machine.Pmc.StrapsValid = false;
        SetupByte (S, 0xD1A, 6);
      } },
    { "mailbox-busy-for-ever", [] (sim::Scenario &S) {
        // 5000 busy readings against the 1000 of MAILBOX_READY_POLLS: a wait for the run/busy bit
        // gives up long before the bit clears, before a command as well as after it.
        S.Machine.Pmc.StrapsValid      = false;
        S.Machine.Mailbox.BusyPollsBefore = S.Machine.Mailbox.BusyPollsAfter = 5000;
      } },
    { "mailbox-busy-past-the-polling", [] (sim::Scenario &S) {
        // 1072 is just 72 beyond the 1000 readings of one wait, so the wait fails with the mailbox
        // close to being free, unlike the 5000 of the seed above.
        S.Machine.Pmc.StrapsValid   = false;
        S.Machine.Mailbox.BusyPollsBefore = S.Machine.Mailbox.BusyPollsAfter = 1072;
        S.Boot.Dispatch.push_back ("EXTRA_TRIGGER_PPI");
      } },
    { "mailbox-free-then-busy-past-the-polling", [] (sim::Scenario &S) {
        // Only the wait after a command is lengthened, to 1500 readings against the 1000 allowed,
        // so a command can be started whose end the module does not see.
        S.Machine.Pmc.StrapsValid       = false;
        S.Machine.Mailbox.BusyPollsAfter = 1500;
        SetupByte (S, 0xD1A, 6);
      } },
    { "mailbox-unstable", [] (sim::Scenario &S) {
        S.Machine.Pmc.StrapsValid    = false;
        S.Machine.Mailbox.Unstable   = sim::Instability::Both;
        S.Machine.Mailbox.Completion = 0x40;
      } },
    { "pmc-slow-with-error", [] (sim::Scenario &S) {
        // The core wish makes the module send its strap command, without which the slow PMC and
        // its error bit would have less to act on.
        SetupByte (S, 0xD1A, 6);
        S.Machine.Pmc.BusyUs  = 300;
        S.Machine.Pmc.Error   = true;
        S.Machine.Pmc.Reg1024 = 0x4;
        S.Machine.Pmc.Reg1048 = 0xFFEFFFFF;
      } },
    // The module's wait runs to its timeout, and the error bit shows beside the busy bit.
    { "pmc-stuck-with-the-error-bit", [] (sim::Scenario &S) {
        // Leave TimerStopAt unset beside StuckCommands: DecodeScenario clears StuckCommands when
        // the timer stops, so this seed would decode to a different scenario.
        SetupByte (S, 0xD1A, 6);
        S.Machine.Pmc.StuckCommands = 1;
        S.Machine.Pmc.Error         = true;
      } },
    { "straps-not-honoured", [] (sim::Scenario &S) {
        // The wish can never come into force, so this is a run for which the convergence check of
        // CheckRunJob does not hold the module to account.
        SetupByte (S, 0xD1A, 6);
        S.Machine.Pmc.HonourStraps = false;
      } },
    { "no-second-thread", [] (sim::Scenario &S) {
        S.Machine.Cpu.ThreadsPerCore = 1;
        SetupByte (S, 0xD1A, 6);
      } },
    { "unknown-processor", [] (sim::Scenario &S) {
        S.Machine.Cpu.Signature        = 0x12345;
        S.Machine.HostBridge.DeviceId  = 0xFFFF;
        S.Machine.HostBridge.PlatformKind = 4;
      } },
    { "service-absent", [] (sim::Scenario &S) { S.Service.Present = false; } },
    { "service-absent-multithreading-off", [] (sim::Scenario &S) {
        // Without the service there is no block 0 and so no core counts, yet the multithreading
        // strap can still be programmed; this pairs the two.
        S.Service.Present = false;
        SetupByte (S, 0xD36, 1);
      } },
    { "service-absent-on-s3-resume", [] (sim::Scenario &S) {
        S.Service.Present = false;
        S.Boot.Modes      = { BOOT_ON_S3_RESUME };
      } },
    { "mailbox-answers-failure-codes", [] (sim::Scenario &S) {
        S.Machine.Pmc.StrapsValid    = false;
        S.Machine.Mailbox.Completion = 0x05;
        S.Machine.Mailbox.Answers    = { { 0x0001011F, 0 }, { 0x0001021F, 0 }, { 0x0001031F, 0 } };
      } },
    { "reset-ppi-without-interface", [] (sim::Scenario &S) {
        // Two causes for a reset meet the null interface: the strap change, and the 0x8 in 0x2008
        // that "status-cold-reset" also uses.
        SetupByte (S, 0xD1A, 6);
        S.Boot.NullInterfaces = { "EFI_PEI_RESET2_PPI" };
        S.Service.StatusWords = { 0x2008 };
      } },
    { "service-refuses-everything", [] (sim::Scenario &S) { S.Service.Refuse = { 0, 2, 3, 6 }; } },
    { "service-refuses-data", [] (sim::Scenario &S) { S.Service.Refuse = { 6 }; } },
    { "service-refuses-clocks", [] (sim::Scenario &S) { S.Service.Refuse = { 2 }; } },
    { "interfaces-with-warnings-and-errors", [] (sim::Scenario &S) {
        // EFI_ERROR is false for the warning on interface 6 and true for the statuses of 2 and 0,
        // so a check with EFI_ERROR and a comparison with EFI_SUCCESS part ways on the first.
        S.Service.InterfaceStatus = { { 6, EFI_WARN_BUFFER_TOO_SMALL }, { 2, EFI_DEVICE_ERROR }, { 0, EFI_NOT_READY } };
      } },
    { "get-block-fails", [] (sim::Scenario &S) { S.Service.Fail["GetBlock"] = EFI_DEVICE_ERROR; } },
    { "set-block-fails", [] (sim::Scenario &S) { S.Service.Fail["SetBlock"] = EFI_DEVICE_ERROR; } },
    { "later-get-blocks-fail", [] (sim::Scenario &S) {
        // Calls count from 1: the first GetBlock succeeds, calls 2 to 11 fail, and later ones
        // succeed again.
        for (UINT32 Call = 2; Call < 12; ++Call) S.Service.FailCalls["GetBlock"][Call] = EFI_DEVICE_ERROR;
      } },
    // Every operation of the sub-interfaces but GetBlock, whose error would leave nothing to hand back.
    { "every-operation-fails", [] (sim::Scenario &S) {
        // The names come from the simulator, so an operation added there joins this seed unasked.
        // GetInterface is spared so that the module still gets hold of the interfaces whose
        // operations fail.
        for (const std::string &Op : sim::ServiceOperationNames ())
          if (Op != "GetInterface" && Op != "GetBlock") S.Service.Fail[Op] = EFI_DEVICE_ERROR;
      } },
    { "probe-times-out", [] (sim::Scenario &S) { S.Service.ProbeStatus = EFI_TIMEOUT; } },
    { "service-answers-in-odd-fields", [] (sim::Scenario &S) {
        // The keys are field indices. GetStatus's Result is index 2, which is left alone here, so
        // the 0x2 of StatusWords is not overwritten.
        S.Service.Scribble["GetStatus"]   = { { 0, 0xFFFFFFFF }, { 1, 0x12345678 } };
        S.Service.Scribble["GetClock"]    = { { 4, 0xDEADBEEF }, { 5, 0xFFFFFFFF } };
        S.Service.Scribble["ProcessItem"] = { { 2, 0x00100000 } };
        S.Service.StatusWords             = { 0x2 };
      } },
    { "status-cold-reset", [] (sim::Scenario &S) { S.Service.StatusWords = { 0x8, 0x0 }; } },
    { "status-shutdown", [] (sim::Scenario &S) { S.Service.StatusWords = { 0x41 }; } },
    { "status-restart-on-s3", [] (sim::Scenario &S) {
        // 0x102002 is 0x100000 + 0x2000 + 0x2, where 0x100000 is the bit the other restart seeds
        // use. The 0x0 after it asks for nothing, so the request does not go on for ever.
        S.Service.StatusWords = { 0x102002, 0x0 };
        S.Boot.Modes          = { BOOT_ON_S3_RESUME, BOOT_WITH_FULL_CONFIGURATION };
        S.Machine.Pmc.Reg1094 = 0xFD;
      } },
    { "status-restart-handed-back", [] (sim::Scenario &S) {
        // The same bit stands in the status word and in the result handed back, so the restart is
        // still asked for after the service has handled the status.
        S.Service.StatusWords        = { 0x100000, 0x0 };
        S.Service.HandleStatusResult = 0x100000;
      } },
    { "status-everything", [] (sim::Scenario &S) {
        // With all bits set the resets are asked for along with everything else; ResetReturns lets
        // the code behind a reset call run too.
        S.Service.StatusWords = { 0xFFFFFFFF };
        S.Boot.ResetReturns   = true;
      } },
    { "preboot-clock-data", [] (sim::Scenario &S) {
        // A full record of 24 bytes: 0x10, 0x27 read low byte first is 0x2710, or 10000, and index
        // 23 marks the last byte, so a copy that stops short shows.
        sim::VariableConfig &V = S.Variables["PREBOOT CLOCK DATA"];
        V.Present            = true;
        V.Size               = 24;
        V.Bytes              = { { 0, 0x10 }, { 1, 0x27 }, { 23, 0xEE } };
      } },
    { "preboot-clock-data-short", [] (sim::Scenario &S) {
        // Just the first two bytes exist, 0x1234 low byte first; the other 22 of a full record are
        // missing.
        sim::VariableConfig &V = S.Variables["PREBOOT CLOCK DATA"];
        V.Present            = true;
        V.Size               = 2;
        V.Bytes              = { { 0, 0x34 }, { 1, 0x12 } };
      } },
    { "preboot-clock-data-too-large", [] (sim::Scenario &S) {
        // One byte more than the 24 of the full record above, the smallest size that no longer
        // fits it.
        sim::VariableConfig &V = S.Variables["PREBOOT CLOCK DATA"];
        V.Present            = true;
        V.Size               = 25;
      } },
    { "service-clock-value-set", [] (sim::Scenario &S) { S.Service.Clocks[0] = { 4200, 100, 10000 }; } },
    { "clock-divisor-zero", [] (sim::Scenario &S) {
        // Clocks 0 and 3 are zeroed along with word 0x8F8 of block 4, one of the words
        // BLOCK_FIELDS lists as used by the module, so that no nonzero value is left in these
        // places to divide by.
        S.Service.Clocks[0] = { 0, 0, 0 };
        S.Service.Clocks[3] = { 0, 0, 0 };
        S.Service.BlockWords[4][0x8F8] = 0;
      } },
    { "clocks-missing", [] (sim::Scenario &S) { S.Service.Clocks.clear (); } },
    { "command-flag-zero", [] (sim::Scenario &S) { S.Service.RunCommandResult = 0x100; } },
    { "setup-short", [] (sim::Scenario &S) {
        // The variable ends at 0xD20: both core counts, at 0xD1A and 0xD1B, are inside, while the
        // efficient-core states from 0xD25 and multithreading at 0xD36 lie beyond its end.
        S.Variables["Setup"].Size = 0xD20;
        SetupByte (S, 0xD1A, 5);
      } },
    { "setup-too-large", [] (sim::Scenario &S) { S.Variables["Setup"].Size = 0x11BF; } },
    { "setup-missing", [] (sim::Scenario &S) { S.Variables["Setup"].Present = false; } },
    { "cpu-setup-missing", [] (sim::Scenario &S) { S.Variables["CpuSetup"].Present = false; } },
    { "cpu-setup-too-large", [] (sim::Scenario &S) { S.Variables["CpuSetup"].Size = 0x3C2; } },
    { "block-zero-counts-large", [] (sim::Scenario &S) {
        // Counts and wishes exceed what the control word and straps can hold, 15 in a 4-bit field
        // and 63 in a 6-bit one. Masked without a limit, a wish of 200 (0xC8) would turn into 8.
        S.Service.BlockBytes[0] = { { 0x9D5, 0xFF }, { 0x9D6, 0xFF } };
        SetupByte (S, 0xD1A, 200);
        SetupByte (S, 0xD1B, 0xFF);
      } },
    { "policy-control-all-ones", [] (sim::Scenario &S) { S.Policy.CoreThreadControl = 0xFFFFFFFF; } },
    { "policy-control-zero", [] (sim::Scenario &S) { S.Policy.CoreThreadControl = 0; } },
    { "policy-table-no-blocks", [] (sim::Scenario &S) {
        // Offset 0x1E of the header is the block count. The blocks' bytes and the table length
        // stay, so a reader that ignores the count would still find them.
        std::vector<UINT8> T = DefaultTable (S);
        Put16 (T, 0x1E, 0);
        S.Policy.Raw = TableAsPublished (T);
      } },
    { "policy-table-count-beyond-blocks", [] (sim::Scenario &S) {
        // With the core/thread block unrecognisable the search never ends early, and a walk
        // bounded by the count of 65535 alone would leave the table after its three blocks.
        std::vector<UINT8> T = DefaultTable (S);
        Put16 (T, 0x1E, 0xFFFF);
        Put16 (T, CORE_THREAD_BLOCK_AT + 8, 0);   // the core/thread block is not there
        S.Policy.Raw = TableAsPublished (T);
      } },
    { "policy-table-length-short", [] (sim::Scenario &S) {
        // The length becomes 0x64 + 0x1E = 0x82, while CoreThreadControl takes 0x80 to 0x83.
        // TableAsPublished cuts the bytes to that length, so the upper half of the word really is
        // outside the buffer.
        std::vector<UINT8> T = DefaultTable (S);
        Put16 (T, 0x02, UINT32 (CORE_THREAD_BLOCK_AT + 0x1E));   // the table ends inside CoreThreadControl
        S.Policy.Raw = TableAsPublished (T);
      } },
    { "policy-table-block-length-zero", [] (sim::Scenario &S) {
        // Offset 0x02 of the first block, at 0x24, is its length. A walk that steps by a length of
        // zero stays on this block and never reaches the core/thread block at 0x64.
        std::vector<UINT8> T = DefaultTable (S);
        Put16 (T, 0x24 + 0x02, 0);
        S.Policy.Raw = TableAsPublished (T);
      } },
    { "dispatch-everything-before-module", [] (sim::Scenario &S) {
        // PEI also signals a notification whose PPI was installed before it was registered, so
        // here the module's callbacks are due at registration instead of at a later install.
        S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "EFI_PEI_RESET2_PPI",
                            "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "module" };
      } },
    { "dispatch-service-late", [] (sim::Scenario &S) {
        // The policy PPIs arrive before the service, so a first run can lack block 0 and a later
        // one have it: the order KnownFinding describes, with a strap programming in each.
        S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "module", "EFI_PEI_RESET2_PPI",
                            "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "TUNING_SERVICE_PPI", "EXTRA_TRIGGER_PPI" };
      } },
    { "dispatch-service-late-multithreading-disabled", [] (sim::Scenario &S) {
        // Word0 starts as 0x1: the SMT_DISABLE bit set and both core counts 0, the SKU's full
        // configuration.
        S.Machine.Pmc.Straps = { 0x1, 0, 0 };
        S.Boot.Dispatch = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "module", "EFI_PEI_RESET2_PPI",
                            "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "TUNING_SERVICE_PPI", "EXTRA_TRIGGER_PPI" };
      } },
    { "dispatch-twice-and-watched", [] (sim::Scenario &S) {
        // Appended behind the default order, so these arrive after the module has already seen a
        // complete platform.
        S.Boot.Dispatch.push_back ("EXTRA_TRIGGER_PPI");
        S.Boot.Dispatch.push_back ("POLICY_TABLE_PPI");
        S.Boot.Dispatch.push_back ("WATCHED_PPI");
      } },
    { "dispatch-without-variables-or-pcds", [] (sim::Scenario &S) {
        // No variable PPI is dispatched, so the multithreading choice set in "Setup" below is one
        // the module cannot read through it.
        S.Boot.Dispatch = { "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI" };
        SetupByte (S, 0xD36, 1);
      } },
    { "other-modules-call-the-slots", [] (sim::Scenario &S) {
        // One call for each slot name the simulator knows, placed at the end because the control
        // PPI must be installed before a slot of it can be called.
        for (const std::string &Slot : sim::ControlSlotNames ()) S.Boot.Dispatch.push_back ("call:TUNING_CONTROL_PPI." + Slot);
        S.Service.StatusWords = { 0x4 };
      } },
    { "reset-returns", [] (sim::Scenario &S) {
        // 0x49 joins the 0x41 of "status-shutdown" and the 0x8 of "status-cold-reset"; since
        // resets return, the code after the strap change's reset and after the status resets is
        // reached.
        SetupByte (S, 0xD1A, 6);
        S.Boot.ResetReturns   = true;
        S.Service.StatusWords = { 0x49 };
      } },
    { "hob-memory-exhausted", [] (sim::Scenario &S) { S.Boot.HobMemory = 0; } },
    { "command-five-fails-resets-return", [] (sim::Scenario &S) {
        // The status action carries on after both a failed command and a returned reset, which is
        // where CheckJob forbids sending command 5 again.
        S.Boot.ResetReturns          = true;
        S.Service.StatusWords        = { 0x9 };
        S.Service.Fail["SendCommand"] = EFI_DEVICE_ERROR;
      } },
    { "preboot-record-and-a-value-the-service-holds-later", [] (sim::Scenario &S) {
        // The record says 0x2710, or 10000, and the service's own value is 4321; the two differ so
        // that a trace shows which one was used.
        sim::VariableConfig &V        = S.Variables["PREBOOT CLOCK DATA"];
        V.Present                   = true;
        V.Bytes                     = { { 0, 0x10 }, { 1, 0x27 } };
        S.Service.ClockValues[0]    = { 0, 0, 0, 4321, 0 };
        S.Service.RewriteBuffer["Trigger"] = sim::BufferRewrite::ServiceOwn;
      } },
    { "variables-device-error", [] (sim::Scenario &S) {
        S.Variables["Setup"].Fail    = EFI_DEVICE_ERROR;
        S.Variables["CpuSetup"].Fail = EFI_DEVICE_ERROR;
      } },
    // The module's first GetBootMode of a boot is the strap programming's, the second the restart branch's.
    { "boot-mode-unreadable-for-the-straps", [] (sim::Scenario &S) {
        SetupByte (S, 0xD1A, 6);
        S.Pei.FailCalls["GetBootMode"][1] = { EFI_DEVICE_ERROR };
      } },
    { "boot-mode-unreadable-on-s3-resume", [] (sim::Scenario &S) {
        // Fail covers all calls, where FailCalls picks one by number, so no GetBootMode of the run
        // tells the module that it is resuming.
        S.Boot.Modes              = { BOOT_ON_S3_RESUME };
        S.Pei.Fail["GetBootMode"] = { EFI_DEVICE_ERROR };
      } },
    { "boot-mode-with-a-warning-on-an-s3-restart", [] (sim::Scenario &S) {
        // The second call returns a warning, for which EFI_ERROR is false: code that tests for
        // errors takes the boot mode, code that compares with EFI_SUCCESS does not.
        SetupByte (S, 0xD1B, 0xFF);
        S.Boot.Modes                      = { BOOT_ON_S3_RESUME, BOOT_WITH_FULL_CONFIGURATION };
        S.Service.StatusWords             = { 0x100000, 0x0 };
        S.Pei.FailCalls["GetBootMode"][2] = { EFI_WARN_BUFFER_TOO_SMALL };
      } },
    // The module's installs: TUNING_READY_PPI, then TUNING_CONTROL_PPI inside its notification. Its
    // registrations: the policy list of four, TUNING_READY_PPI's, WATCHED_PPI's.
    { "tuning-ready-not-installed", [] (sim::Scenario &S) { S.Pei.FailCalls["InstallPpi"][1] = { EFI_OUT_OF_RESOURCES }; } },
    { "control-ppi-kept-unmatched", [] (sim::Scenario &S) { S.Pei.FailCalls["InstallPpi"][2] = { EFI_OUT_OF_RESOURCES, 1 }; } },
    { "policy-list-half-registered", [] (sim::Scenario &S) {
        // The 2 beside the status is how many of the list's four entries stay registered although
        // the call reports failure.
        S.Pei.FailCalls["NotifyPpi"][1] = { EFI_OUT_OF_RESOURCES, 2 };
        S.Boot.Dispatch.push_back ("EXTRA_TRIGGER_PPI");
      } },
    { "tuning-ready-registration-lost", [] (sim::Scenario &S) { S.Pei.FailCalls["NotifyPpi"][2] = { EFI_OUT_OF_RESOURCES }; } },
    { "every-ppi-located-with-a-warning", [] (sim::Scenario &S) {
        // The pair is the status returned and whether the interface pointer is filled in; here the
        // pointer is good and only the status is unusual.
        SetupByte (S, 0xD1B, 0xFF);
        S.Service.StatusWords = { 0x100000 };
        for (const std::string &Ppi : sim::KnownPpiNames ()) S.Pei.Locate[Ppi] = { EFI_WARN_BUFFER_TOO_SMALL, true };
      } },
    { "ppis-located-with-errors-and-interfaces", [] (sim::Scenario &S) {
        // An error status with a filled pointer: a caller that checks just the pointer would go on
        // to use the interface.
        for (const char *Ppi : { "TUNING_SERVICE_PPI", "POLICY_TABLE_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI" })
          S.Pei.Locate[Ppi] = { EFI_DEVICE_ERROR, true };
        // The opposite case: EFI_ERROR lets the warning pass, but there is no interface behind it.
        S.Pei.Locate["GATE_SIGNAL_PPI"] = { EFI_WARN_BUFFER_TOO_SMALL, false };
      } },
    { "ppis-reinstalled", [] (sim::Scenario &S) {
        // The wish and the repeated installs go together, so that repeated runs have a setting to
        // apply again.
        SetupByte (S, 0xD1B, 0xFF);
        // WATCHED_PPI is installed plainly before its own reinstall, which comes last, when the
        // others have been reinstalled.
        for (const char *Entry : { "reinstall:EXTRA_TRIGGER_PPI", "WATCHED_PPI", "reinstall:POLICY_TABLE_PPI", "reinstall:GATE_SIGNAL_PPI",
                                   "reinstall:EFI_PEI_RESET2_PPI", "reinstall:TUNING_SERVICE_PPI", "reinstall:WATCHED_PPI" })
          S.Boot.Dispatch.push_back (Entry);
      } },
    // Other modules' slot calls while the module's code is on the stack: around its notifications (the
    // control PPI is installed inside the first OnTuningReady) and inside its service calls.
    { "slot-calls-around-notifications", [] (sim::Scenario &S) {
        SetupByte (S, 0xD1B, 0xFF);
        // 0x100004 is the restart bit 0x100000 with the 0x4 that the other slot-call seeds use;
        // the 0x0 behind it asks for nothing more.
        S.Service.StatusWords = { 0x100004, 0x0 };
        S.Pei.NotifyCalls     = { { "GATE_SIGNAL_PPI", false, 1, "RunCommandOne" },
                                  { "TUNING_READY_PPI", true, 1, "ApplyPreset" },
                                  { "TUNING_READY_PPI", true, 1, "ActOnServiceStatus(0)" } };
      } },
    { "slot-calls-inside-service-operations", [] (sim::Scenario &S) {
        S.Service.StatusWords = { 0x4 };
        // Each entry names an operation, which call of it counted from 1, and the slot called
        // inside it: RunCommandOne, for one, is entered during the second SetBlock, before the
        // module has that call's result.
        S.Pei.ServiceCalls    = { { "GetStatus", 1, "ApplyPreset" }, { "SetBlock", 2, "RunCommandOne" },
                                  { "GetStatus", 2, "ActOnServiceStatus(1)" }, { "SetClock", 1, "ActOnServiceStatus" } };
      } },
    // The service's status asks for a reset every boot, left in GetStatus's Result after it acts.
    { "status-word-scribbled-to-reset", [] (sim::Scenario &S) { S.Service.Scribble["GetStatus"][2] = 0x8; } },
    { "pcd-ppi-located-without-its-pointer", [] (sim::Scenario &S) { S.Pei.Locate["EFI_PEI_PCD_PPI"] = { EFI_SUCCESS, false }; } },
    // The service comes after the policy PPIs, then the extra trigger: the second GetBlock of the boot is
    // the bring-up's, and a reset asked for inside it ends the boot there.
    { "reset-inside-the-bring-up", [] (sim::Scenario &S) {
        S.Boot.Dispatch    = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "module", "EFI_PEI_RESET2_PPI", "POLICY_TABLE_PPI",
                               "GATE_SIGNAL_PPI", "TUNING_SERVICE_PPI", "EXTRA_TRIGGER_PPI" };
        // The number picks the bring-up's GetBlock, so a change in how often block 0 is read
        // earlier in the boot would move the slot call elsewhere.
        S.Pei.ServiceCalls    = { { "GetBlock", 2, "ActOnServiceStatus(1)" } };
        S.Service.StatusWords = { 0x0, 0x12D };
      } },
    { "second-instances-of-every-ppi", [] (sim::Scenario &S) {
        SetupByte (S, 0xD1B, 0xFF);
        // PlatformPpiNames supplies the list, so a PPI added to the simulated platform gets its
        // second instance here without an edit.
        S.Pei.SecondInstances = sim::PlatformPpiNames ();
        S.Boot.Dispatch.push_back ("EXTRA_TRIGGER_PPI");
      } },
  };
  // The list is static, so the reference stays valid after the return.
  return List;
}

}  // namespace

// Returns independent copies, which a caller may change. Through EncodeScenario a seed loses
// dispatch entries the decoder has no code for, so a new kind of entry needs a code there to reach
// the fuzzers.
std::vector<SEED_SCENARIO> SeedScenarios () {
  std::vector<SEED_SCENARIO> Out;
  for (const auto &[Name, Edit] : Edits ()) {
    // A fresh default for each entry keeps one edit from leaking into the next seed.
    sim::Scenario S = sim::DefaultScenario ();
    S.Name          = Name;
    // Runs after the name is set and before the move below, which leaves S unusable.
    Edit (S);
    Out.push_back ({ Name, std::move (S) });
  }
  return Out;
}

}  // namespace ptp_fuzz
