// SPDX-License-Identifier: BSD-2-Clause-Patent
// Boots a scenario as sim::Run does and checks every boot against what the module may and may not do.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/boot/platform.h"

namespace ptp_fuzz {

/// At most this many boots per scenario: enough for the two strap resets a run may need, the boot they
/// lead to, and one more.
inline constexpr UINT32 MAX_BOOTS = 4;

struct CheckedRun {
  sim::RunResult           Run;
  std::vector<std::string> Violations;  // "boot N: what", in the order found
  std::vector<std::string> Digest;      // everything the module did, one line per event, for comparing runs
};

/// The checks of one boot, those of what the module may do (listed under RunChecked) and the job checks
/// (CheckJob); all but the run checks, which need every boot of the run: S the scenario, B the boot,
/// the policy table's bytes before and after it, and the straps in force during it.
std::vector<std::string> CheckBoot (const sim::Scenario &S, const sim::BootResult &B,
                                    const std::vector<UINT8> &TableBefore, const std::vector<UINT8> &TableAfter,
                                    const std::array<UINT32, 3> &StrapsInForce);

/// The run-level check of the straps over the boots of a run: when the platform honours straps and
/// reads them back truthfully, at most two boots send straps, and two only when the first comes from a
/// run without the core counts (it changes the multithreading bit alone) and the second changes the
/// counts and not that bit again.
std::vector<std::string> CheckStrapBoots (const sim::Scenario &S, const std::vector<sim::BootResult> &Boots);

/// Boots S at most MaxBoots times, following resets, and checks after every boot (CheckBoot):
/// - the boot did not end in a machine fault (an unclaimed address, a wrong width, a read-only register
///   written, a PEI service called with a wrong services pointer);
/// - MMIO writes go only to the registers the module owns: the PMC's data and command registers, 0x1048
///   (bit 20 set, the others kept), 0x1094 (bit 1 set, the others kept, on S3 resume only) and the
///   mailbox interface register; the PMC gets command 0xB1 only, with the strap words changed in the core
///   and thread fields only, and no straps on an S3 resume whose boot mode the module could read; the
///   mailbox gets the three strap reads only;
/// - the policy table changes only in CoreThreadControl of the core/thread block, only in bits 0, 16-19
///   and 22-27, and bit 0 is never set;
/// - every block handed back by SetBlock is one GetBlock delivered, equal to it but for the words the
///   module owns in that block;
/// - the service gets commands 1 and 5 only, and domain values of 6 or 8 units for domains 0, 2, 3, 4;
/// - the boot did its job (CheckJob: the policy's control word, the entry point's PCD writes and marker
///   HOB, the PPIs published, command 5 at most once per reset, plain resets, the stack budget);
/// and after the last boot, the run checks:
/// - the straps over the boots (CheckStrapBoots);
/// - when the platform honours straps and the module can read them as they are in force, and the service
///   asks for no reset, the run converges, with the wish the policy holds in the straps of its last
///   boot (CheckRunJob).
CheckedRun RunChecked (const sim::Scenario &S, UINT32 MaxBoots = MAX_BOOTS);

/// RunChecked twice, the module's stack painted with a different byte each time. The simulation is
/// deterministic, so where the two runs differ the module used a byte it neither wrote nor received:
/// that difference is reported as a violation too.
std::vector<std::string> CheckScenario (const sim::Scenario &S, UINT32 MaxBoots = MAX_BOOTS);

/// Prints the violations to stderr, one a line, and aborts, so that the fuzzer keeps the input; returns
/// when there are none.
void ReportAndAbort (const std::vector<std::string> &Violations);

}  // namespace ptp_fuzz
