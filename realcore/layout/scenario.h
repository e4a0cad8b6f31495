// SPDX-License-Identifier: BSD-2-Clause-Patent
// The scenario the host packs into the shared memory for the harness: the dispatch list's steps, the
// hardware to present, the PCDs, the policy table and the tuning service, for every boot of the run.
#pragma once

#include "realcore/layout/region.h"
#include "tuning_service/model.h"

namespace realcore {

/// Where the module's file is dispatched: first among the APRIORI files, in place before permanent
/// memory, or after memory with the firmware's own PEIMs before it.
enum PLACEMENT : UINT32 { PLACEMENT_AFTER_MEMORY = 0, PLACEMENT_APRIORI = 1 };

/// The harness's dispatcher files. The scenario's dispatch list is cut at the module and at the variable
/// PPI (which the firmware's own variable PEIM installs) into three segments, one per file.
enum ROLE : UINT32 { ROLE_PLATFORM = 0, ROLE_SEGMENT_1 = 1, ROLE_SEGMENT_2 = 2, ROLE_SEGMENT_3 = 3 };
inline constexpr UINT32 SEGMENTS = 3;

enum STEP_KIND : UINT16 { STEP_INSTALL = 1, STEP_CALL_SLOT = 2, STEP_SET_PCD = 3 };

struct STEP {
  UINT16 Kind;
  UINT16 Segment;  // 1, 2 or 3
  UINT32 Arg0;     // a vocabulary::PPI_ID, a control slot's place in vocabulary::CONTROL_SLOTS, or a PCD token
  UINT32 Arg1;     // PCD value; for an install, 1 when the PPI goes in without an interface
};
/// Arg1 of an install of the firmware's variable PPI or the harness's PCD PPI: re-installed without an
/// interface, hidden from the modules, or (the PCD PPI) installed at the step.
inline constexpr UINT32 STEP_PLACED = 0, STEP_WITHOUT_INTERFACE = 1, STEP_HIDDEN = 2;
static_assert (sizeof (STEP) == 0xC);
static_assert (__builtin_offsetof (STEP, Kind) == 0x0);
static_assert (__builtin_offsetof (STEP, Segment) == 0x2);
static_assert (__builtin_offsetof (STEP, Arg0) == 0x4);
static_assert (__builtin_offsetof (STEP, Arg1) == 0x8);

struct PCD_ENTRY {
  UINT32 Token;
  UINT32 Value;
};
static_assert (sizeof (PCD_ENTRY) == 0x8);
static_assert (__builtin_offsetof (PCD_ENTRY, Token) == 0x0);
static_assert (__builtin_offsetof (PCD_ENTRY, Value) == 0x4);

/// The tuning service's operations (GetInterface first), as the scenario and the log number them.
using SERVICE_OP = tuning_service::OPERATION_ID;
using enum tuning_service::OPERATION_ID;

// The service's clocks and domains, as its model holds them (tuning_service/model.h asserts their layout).
using tuning_service::CLOCK_ENTRY;
using tuning_service::DOMAIN_ENTRY;

inline constexpr UINT32 MAX_CLOCK_VALUES = 16;

/// The Value each GetClock of a clock answers in turn, the last repeating, until a SetClock writes one.
struct CLOCK_VALUES {
  UINT32 Selector;
  UINT32 Count;
  UINT32 Values[MAX_CLOCK_VALUES];
};
static_assert (sizeof (CLOCK_VALUES) == 0x48);
static_assert (__builtin_offsetof (CLOCK_VALUES, Selector) == 0x00);
static_assert (__builtin_offsetof (CLOCK_VALUES, Count) == 0x04);
static_assert (__builtin_offsetof (CLOCK_VALUES, Values) == 0x08);

/// One call of an operation that fails: the operation, the 1-based number of the call in the boot.
struct FAIL_CALL {
  UINT32 Op;
  UINT32 Number;
  UINT32 Status;
};
static_assert (sizeof (FAIL_CALL) == 0xC);
static_assert (__builtin_offsetof (FAIL_CALL, Op) == 0x0);
static_assert (__builtin_offsetof (FAIL_CALL, Number) == 0x4);
static_assert (__builtin_offsetof (FAIL_CALL, Status) == 0x8);

/// What an operation leaves in a data request's Buffer after acting.
using enum tuning_service::BUFFER_REWRITE;

struct STATUS_ENTRY {
  UINT32 Key;  // item or interface index
  UINT32 Status;
};
static_assert (sizeof (STATUS_ENTRY) == 0x8);
static_assert (__builtin_offsetof (STATUS_ENTRY, Key) == 0x0);
static_assert (__builtin_offsetof (STATUS_ENTRY, Status) == 0x4);

inline constexpr UINT32 MAX_STEPS             = 64;
inline constexpr UINT32 MAX_PCDS              = 32;
inline constexpr UINT32 MAX_CLOCKS            = tuning_service::MAX_CLOCKS;
inline constexpr UINT32 MAX_DOMAINS           = tuning_service::MAX_DOMAINS;
inline constexpr UINT32 MAX_FAIL_ITEMS        = 32;
inline constexpr UINT32 MAX_INTERFACE_STATUS  = 8;
inline constexpr UINT32 MAX_FAIL_CALLS        = 32;
inline constexpr UINT32 MAX_CLOCK_VALUE_LISTS = 8;
inline constexpr UINT32 MAX_POLICY_SIZE       = 0x10000;
// The service's data blocks, as its interface declares them.
inline constexpr UINT32 BLOCKS                       = tuning_service::BLOCK_COUNT;
inline constexpr const UINT32 (&BLOCK_IDS)[BLOCKS]   = tuning_service::BLOCKS;
inline constexpr const UINT32 (&BLOCK_SIZES)[BLOCKS] = tuning_service::BLOCK_SIZES;
inline constexpr UINT32 MAX_BLOCK_SIZE               = tuning_service::MAX_BLOCK_SIZE;
/// The 32-bit words of the largest request record, which a scribble may rewrite.
inline constexpr UINT32 MAX_SCRIBBLE_WORDS = tuning_service::CLOCK_RECORD.Size / 4;

/// The tuning service as the scenario describes it, with every default filled in by the host.
struct SERVICE_SCENARIO {
  UINT32       Present;
  UINT32       RefusedIndices;   // bit N: GetInterface refuses index N
  UINT8        Fails[OP_COUNT];  // 1: the operation answers FailStatus
  UINT32       FailStatus[OP_COUNT];
  UINT32       FailCallCount;
  FAIL_CALL    FailCalls[MAX_FAIL_CALLS];  // one call answers a status, as a failing operation does
  UINT8        RewriteBuffer[OP_COUNT];    // BUFFER_REWRITE of each data-request operation
  UINT32       FailItemCount;
  STATUS_ENTRY FailItems[MAX_FAIL_ITEMS];  // ProcessItem of an item answers a status
  UINT32       InterfaceStatusCount;
  STATUS_ENTRY InterfaceStatus[MAX_INTERFACE_STATUS];
  UINT32       ClockCount;
  CLOCK_ENTRY  Clocks[MAX_CLOCKS];
  UINT32       ClockValueListCount;
  CLOCK_VALUES ClockValues[MAX_CLOCK_VALUE_LISTS];
  UINT32       DomainCount;
  DOMAIN_ENTRY Domains[MAX_DOMAINS];
  UINT32       StatusWords[MAX_BOOTS];  // one per boot
  UINT32       RunCommandResult;
  UINT32       ProbeStatus;
  UINT32       HandleStatusResultGiven;
  UINT32       HandleStatusResult;
  UINT8        Blocks[BLOCKS][MAX_BLOCK_SIZE];  // each block as a boot starts with it
  UINT32       RunCommandWritesResult;          // 0: RunCommand leaves Result as the caller set it
  UINT8        Scribbles[OP_COUNT];             // bit N: after acting, the operation leaves ScribbleValues[N] in word N
  UINT32       ScribbleValues[OP_COUNT][MAX_SCRIBBLE_WORDS];
};
static_assert (sizeof (SERVICE_SCENARIO) == 0x3654);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, Present) == 0x0000);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, RefusedIndices) == 0x0004);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, Fails) == 0x0008);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, FailStatus) == 0x0018);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, FailCallCount) == 0x0058);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, FailCalls) == 0x005C);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, RewriteBuffer) == 0x01DC);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, FailItemCount) == 0x01EC);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, FailItems) == 0x01F0);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, InterfaceStatusCount) == 0x02F0);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, InterfaceStatus) == 0x02F4);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, ClockCount) == 0x0334);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, Clocks) == 0x0338);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, ClockValueListCount) == 0x05B8);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, ClockValues) == 0x05BC);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, DomainCount) == 0x07FC);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, Domains) == 0x0800);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, StatusWords) == 0x0900);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, RunCommandResult) == 0x0930);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, ProbeStatus) == 0x0934);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, HandleStatusResultGiven) == 0x0938);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, HandleStatusResult) == 0x093C);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, Blocks) == 0x0940);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, RunCommandWritesResult) == 0x34C0);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, Scribbles) == 0x34C4);
static_assert (__builtin_offsetof (SERVICE_SCENARIO, ScribbleValues) == 0x34D4);

struct SCENARIO {
  UINT32 Magic;
  UINT32 Version;
  UINT32 Placement;
  UINT32 Boots;  // at most this many boots
  UINT32 StepCount;
  STEP   Steps[MAX_STEPS];
  UINT32 BootModes[MAX_BOOTS];  // one per boot
  UINT32 ResetReturns;
  // Hardware the harness presents.
  UINT32 PlatformKind;  // config 0xFC of 0:0:0
  UINT32 Window;        // config 0x48 of 0:0:0, bit 0 as the scenario has it
  UINT32 StrapsValid;
  UINT32 Straps[3];  // in force at the first boot
  UINT32 HonourStraps;
  UINT32 PmcError;
  UINT32 Reg1024;
  UINT32 Reg1048;
  UINT32 Reg1094;
  // The platform token space's Boolean PCDs before the module writes them.
  UINT32    PcdCount;
  PCD_ENTRY Pcds[MAX_PCDS];
  // The silicon policy table as it is installed; the module rewrites CoreThreadControl in a copy of it.
  UINT32           PolicySize;
  UINT8            Policy[MAX_POLICY_SIZE];
  SERVICE_SCENARIO Service;
};
static_assert (sizeof (SCENARIO) == 0x13AD0);
static_assert (__builtin_offsetof (SCENARIO, Magic) == 0x00000);
static_assert (__builtin_offsetof (SCENARIO, Version) == 0x00004);
static_assert (__builtin_offsetof (SCENARIO, Placement) == 0x00008);
static_assert (__builtin_offsetof (SCENARIO, Boots) == 0x0000C);
static_assert (__builtin_offsetof (SCENARIO, StepCount) == 0x00010);
static_assert (__builtin_offsetof (SCENARIO, Steps) == 0x00014);
static_assert (__builtin_offsetof (SCENARIO, BootModes) == 0x00314);
static_assert (__builtin_offsetof (SCENARIO, ResetReturns) == 0x00344);
static_assert (__builtin_offsetof (SCENARIO, PlatformKind) == 0x00348);
static_assert (__builtin_offsetof (SCENARIO, Window) == 0x0034C);
static_assert (__builtin_offsetof (SCENARIO, StrapsValid) == 0x00350);
static_assert (__builtin_offsetof (SCENARIO, Straps) == 0x00354);
static_assert (__builtin_offsetof (SCENARIO, HonourStraps) == 0x00360);
static_assert (__builtin_offsetof (SCENARIO, PmcError) == 0x00364);
static_assert (__builtin_offsetof (SCENARIO, Reg1024) == 0x00368);
static_assert (__builtin_offsetof (SCENARIO, Reg1048) == 0x0036C);
static_assert (__builtin_offsetof (SCENARIO, Reg1094) == 0x00370);
static_assert (__builtin_offsetof (SCENARIO, PcdCount) == 0x00374);
static_assert (__builtin_offsetof (SCENARIO, Pcds) == 0x00378);
static_assert (__builtin_offsetof (SCENARIO, PolicySize) == 0x00478);
static_assert (__builtin_offsetof (SCENARIO, Policy) == 0x0047C);
static_assert (__builtin_offsetof (SCENARIO, Service) == 0x1047C);
static_assert (SCENARIO_OFFSET + sizeof (SCENARIO) <= BOOT_OFFSET);

}  // namespace realcore
