// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real-core harness's shared memory: the PMC and mailbox windows, the scenario, each boot's record and log.
//
// QEMU's ivshmem device maps one host file at SHARED_BASE. The harness PEIMs read the scenario the host
// packed there and write what the boot did; the host reads it back after each boot. The file outlives a
// reset, so a boot finds the records of the boots before it. The same header builds the freestanding
// harness (IA32 PE) and the host tools (i686): every field is a fixed-width integer, every offset checked.
#pragma once

#include "pi/base.h"
#include "tuning_service/model.h"

namespace realcore {

// ---- The shared region ---------------------------------------------------------------------------

inline constexpr UINT32 SHARED_BASE = 0xFE000000u;   // also the module's PMC window
inline constexpr UINT32 SHARED_SIZE = 0x400000u;     // a power of two, as ivshmem's BAR wants
inline constexpr UINT32 PMC_WINDOW_SIZE = 0x2000u;
/// The host bridge's register window (config 0x48 of 0:0:0): the mailbox lies 0x5DA0 into it.
inline constexpr UINT32 HOST_BRIDGE_WINDOW = SHARED_BASE + 0x10000u;
inline constexpr UINT32 RUN_OFFSET = 0x20000u;
inline constexpr UINT32 SCENARIO_OFFSET = 0x21000u;
inline constexpr UINT32 BOOT_OFFSET = 0x100000u;
inline constexpr UINT32 BOOT_SIZE = 0x40000u;
inline constexpr UINT32 MAX_BOOTS = 12;
static_assert (BOOT_OFFSET + MAX_BOOTS * BOOT_SIZE == SHARED_SIZE);

inline constexpr UINT32 MAGIC = 0x45524F43u;   // "CORE"
inline constexpr UINT32 VERSION = 1;

// ---- The scenario, as the host packs it ------------------------------------------------------------

/// Where the module's file is dispatched: first among the APRIORI files, in place before permanent
/// memory, or after memory with the firmware's own PEIMs before it.
enum PLACEMENT : UINT32 { PLACEMENT_AFTER_MEMORY = 0, PLACEMENT_APRIORI = 1 };

/// The harness's dispatcher files. The scenario's dispatch list is cut at the module and at the variable
/// PPI (which the firmware's own variable PEIM installs) into three segments, one per file.
enum ROLE : UINT32 { ROLE_PLATFORM = 0, ROLE_SEGMENT_1 = 1, ROLE_SEGMENT_2 = 2, ROLE_SEGMENT_3 = 3 };
inline constexpr UINT32 SEGMENTS = 3;

enum STEP_KIND : UINT16 { STEP_INSTALL = 1, STEP_CALL_SLOT = 2, STEP_SET_PCD = 3 };

/// PPIs the dispatcher installs, by the names of the scenario's dispatch list.
enum PPI_ID : UINT32 {
  PPI_RESET2 = 1,
  PPI_POLICY_TABLE = 2,
  PPI_TUNING_SERVICE = 3,
  PPI_GATE_SIGNAL = 4,
  PPI_EXTRA_TRIGGER = 5,
  PPI_WATCHED = 6,
};

/// TUNING_CONTROL_PPI calls of other modules, as the dispatch list names them.
enum SLOT_CALL : UINT32 {
  SLOT_ACT_ON_SERVICE_STATUS = 0,      // RestartControl NULL
  SLOT_ACT_ON_SERVICE_STATUS_0 = 1,    // pointing to 0
  SLOT_ACT_ON_SERVICE_STATUS_1 = 2,    // pointing to 1
  SLOT_RESERVED_1 = 3,
  SLOT_APPLY_PRESET = 4,
  SLOT_RESERVED_3 = 5,
  SLOT_RUN_COMMAND_ONE = 6,
};

struct STEP {
  UINT16 Kind;
  UINT16 Segment;   // 1, 2 or 3
  UINT32 Arg0;      // PPI_ID, SLOT_CALL or PCD token
  UINT32 Arg1;      // PCD value; for an install, 1 when the PPI goes in without an interface
};
static_assert (sizeof (STEP) == 12);

struct PCD_ENTRY {
  UINT32 Token;
  UINT32 Value;
};

/// The tuning service's operations (GetInterface first), as the scenario and the log number them.
using SERVICE_OP = tuning_service::OPERATION_ID;
using enum tuning_service::OPERATION_ID;

// The service's records of clocks and domains, held as its model holds them.
using tuning_service::CLOCK_ENTRY;
using tuning_service::COUNT_ENTRY;
using tuning_service::DOMAIN_ENTRY;

inline constexpr UINT32 MAX_CLOCK_VALUES = 16;

/// The Value each GetClock of a clock answers in turn, the last repeating, until a SetClock writes one.
struct CLOCK_VALUES {
  UINT32 Selector;
  UINT32 Count;
  UINT32 Values[MAX_CLOCK_VALUES];
};

/// One call of an operation that fails: the operation, the 1-based number of the call in the boot.
struct FAIL_CALL {
  UINT32 Op;
  UINT32 Number;
  UINT32 Status;
};

/// What an operation leaves in a data request's Buffer after acting.
using enum tuning_service::BUFFER_REWRITE;

struct STATUS_ENTRY {
  UINT32 Key;      // item or interface index
  UINT32 Status;
};

inline constexpr UINT32 MAX_STEPS = 64;
inline constexpr UINT32 MAX_PCDS = 32;
inline constexpr UINT32 MAX_CLOCKS = tuning_service::MAX_CLOCKS;
inline constexpr UINT32 MAX_DOMAINS = tuning_service::MAX_DOMAINS;
inline constexpr UINT32 MAX_FAIL_ITEMS = 32;
inline constexpr UINT32 MAX_INTERFACE_STATUS = 8;
inline constexpr UINT32 MAX_FAIL_CALLS = 32;
inline constexpr UINT32 MAX_CLOCK_VALUE_LISTS = 8;
inline constexpr UINT32 MAX_POLICY_SIZE = 0x10000;
// The service's data blocks, as its interface declares them.
inline constexpr UINT32 BLOCKS = tuning_service::BLOCK_COUNT;
inline constexpr const UINT32 (&BLOCK_IDS)[BLOCKS]   = tuning_service::BLOCKS;
inline constexpr const UINT32 (&BLOCK_SIZES)[BLOCKS] = tuning_service::BLOCK_SIZES;
inline constexpr UINT32 MAX_BLOCK_SIZE = tuning_service::MAX_BLOCK_SIZE;
/// The 32-bit words of the largest request record, which a scribble may rewrite.
inline constexpr UINT32 MAX_SCRIBBLE_WORDS = tuning_service::CLOCK_RECORD.Size / 4;

/// The tuning service as the scenario describes it, with every default filled in by the host.
struct SERVICE_SCENARIO {
  UINT32       Present;
  UINT32       RefusedIndices;                // bit N: GetInterface refuses index N
  UINT8        Fails[OP_COUNT];               // 1: the operation answers FailStatus
  UINT32       FailStatus[OP_COUNT];
  UINT32       FailCallCount;
  FAIL_CALL    FailCalls[MAX_FAIL_CALLS];     // one call answers a status, as a failing operation does
  UINT8        RewriteBuffer[OP_COUNT];       // BUFFER_REWRITE of each data-request operation
  UINT8        Scribbles[OP_COUNT];           // bit N: after acting, the operation leaves ScribbleValues[N] in word N
  UINT32       ScribbleValues[OP_COUNT][MAX_SCRIBBLE_WORDS];
  UINT32       FailItemCount;
  STATUS_ENTRY FailItems[MAX_FAIL_ITEMS];     // ProcessItem of an item answers a status
  UINT32       InterfaceStatusCount;
  STATUS_ENTRY InterfaceStatus[MAX_INTERFACE_STATUS];
  UINT32       ClockCount;
  CLOCK_ENTRY  Clocks[MAX_CLOCKS];
  UINT32       ClockValueListCount;
  CLOCK_VALUES ClockValues[MAX_CLOCK_VALUE_LISTS];
  UINT32       DomainCount;
  DOMAIN_ENTRY Domains[MAX_DOMAINS];
  UINT32       StatusWords[MAX_BOOTS];        // one per boot
  UINT32       RunCommandWritesResult;        // 0: RunCommand leaves Result as the caller set it
  UINT32       RunCommandResult;
  UINT32       ProbeStatus;
  UINT32       HandleStatusResultGiven;
  UINT32       HandleStatusResult;
  UINT8        Blocks[BLOCKS][MAX_BLOCK_SIZE];   // each block as a boot starts with it
};

struct SCENARIO {
  UINT32           Magic;
  UINT32           Version;
  UINT32           Placement;
  UINT32           Boots;                       // at most this many boots
  UINT32           StepCount;
  STEP             Steps[MAX_STEPS];
  UINT32           BootModes[MAX_BOOTS];        // one per boot
  UINT32           ResetReturns;
  // Hardware the harness presents.
  UINT32           PlatformKind;                // config 0xFC of 0:0:0
  UINT32           Window;                      // config 0x48 of 0:0:0, bit 0 as the scenario has it
  UINT32           StrapsValid;
  UINT32           Straps[3];                   // in force at the first boot
  UINT32           HonourStraps;
  UINT32           PmcError;
  UINT32           Reg1024;
  UINT32           Reg1048;
  UINT32           Reg1094;
  // The platform token space's Boolean PCDs before the module writes them.
  UINT32           PcdCount;
  PCD_ENTRY        Pcds[MAX_PCDS];
  // The silicon policy table as it is installed; the module rewrites CoreThreadControl in a copy of it.
  UINT32           PolicySize;
  UINT8            Policy[MAX_POLICY_SIZE];
  SERVICE_SCENARIO Service;
};
static_assert (SCENARIO_OFFSET + sizeof (SCENARIO) <= BOOT_OFFSET);

// ---- The run, across boots -----------------------------------------------------------------------

struct RUN {
  UINT32 Magic;
  UINT32 BootsStarted;     // the platform PEIM counts each boot it starts
  UINT32 NextStraps[3];    // in force at the next boot: the last strap command sent, when the PMC honours it
};
static_assert (RUN_OFFSET + sizeof (RUN) <= SCENARIO_OFFSET);

// ---- One boot ------------------------------------------------------------------------------------

/// END_FAULT: the module broke the tuning service's contract, and the service ended the boot as the
/// simulated one does.
enum BOOT_END : UINT32 { END_OPEN = 0, END_COMPLETED = 1, END_RESET = 2, END_FAULT = 3 };

inline constexpr UINT32 MAX_COMMANDS = tuning_service::MAX_COMMANDS;

/// How a call broke the tuning service's contract.
enum SERVICE_FAULT : UINT32 {
  FAULT_NO_REQUEST = 1,       // no request record
  FAULT_WRONG_CONTEXT = 2,    // the Context of another sub-interface, or one never handed out
  FAULT_VIOLATION = 3,        // a value the operation does not take
  FAULT_UNOFFERED_SLOT = 4,   // a slot the service does not offer
};
inline constexpr UINT32 MAX_SIGNALS = 32;
inline constexpr UINT32 MAX_MARKER_HOBS = 8;
inline constexpr UINT32 MAX_MODULE_PPIS = 32;
inline constexpr UINT32 LOG_SIZE = 0x20000;

/// A PPI descriptor as the PEI core reads it: three 32-bit words.
struct DESCRIPTOR {
  UINT32 Flags;
  UINT32 Guid;
  UINT32 Ppi;
};

struct HOB_SEEN {
  UINT16 Type;
  UINT16 Length;
  UINT8  Name[16];
};

struct BOOT {
  UINT32       Started;
  UINT32       Index;                         // 0-based
  UINT32       End;                           // BOOT_END
  UINT32       ResetType;
  UINT32       ResetStatus;
  UINT32       BootMode;                      // the scenario's mode, which the harness sets
  UINT32       BootModeRead;                  // 1: ShownBootMode holds an answer of GetBootMode
  UINT32       ShownBootMode;                 // GetBootMode after the harness set the mode: what the module is shown
  UINT32       StrapsInForce[3];
  // Left as the boot ended.
  UINT32       Reg1048;
  UINT32       Reg1094;
  UINT32       StrapCommandSent;              // 1: Straps below are the last strap command of the boot
  UINT32       StrapCommand[3];
  UINT32       MarkerHobCount;
  HOB_SEEN     MarkerHobs[MAX_MARKER_HOBS];
  UINT32       ModulePpiCount;
  UINT32       ModulePpis[MAX_MODULE_PPIS];   // 1 TUNING_READY_PPI, 2 TUNING_CONTROL_PPI
  // Where things were, for the reader of a fault report.
  UINT32       ModuleInterface;               // address of the first TUNING_CONTROL_PPI interface
  UINT32       PlatformImage;
  UINT32       DispatchImage[SEGMENTS + 1];
  UINT32       MemoryBeforeModule;            // 1: permanent memory was installed when the module's segment ran
  UINT32       HarnessProblems;               // bits of HARNESS_PROBLEM
  UINT32       SegmentsRun;                   // bit N: the dispatcher of segment N ran
  UINT32       PcdPutBack;                    // bit N: segment N found another PPI at instance 0 of the PCD PPI
  UINT32       StatusHandler;                 // 1: the harness's status-code handler is registered with the router
  // The machine as the platform PEIM found it, for the host to check what it presented.
  UINT32       SeenDeviceId;                  // config 0x02 of 0:0:0
  UINT32       SeenSignature;                 // CPUID.1:EAX
  UINT32       SeenThreadsPerCore;            // CPUID.0Bh sub-leaf 0, EBX[15:0]
  UINT32       SeenPowerUnit[2];              // MSR 0x606, low and high half
  UINT32       SeenPackagePower[2];           // MSR 0x614
  UINT32       SeenPlatformKind;              // config 0xFC of 0:0:0 after the harness wrote it
  // The variables as the firmware's variable PPI answers a size query: Setup, CpuSetup, PREBOOT CLOCK DATA.
  UINT32       VariablesProbed;
  UINT32       VariableStatus[3];
  UINT32       VariableSize[3];
  UINT32       VariableAttributes[3];
  // The firmware's chipset and boot mode, kept while the module's world is entered.
  UINT32       WorldEntered;
  UINT32       SavedPciExpressBar[2];
  UINT32       SavedWindow;
  UINT32       SavedPlatformKind;
  UINT32       SavedPmBase;
  UINT32       SavedAcpiControl;
  UINT32       SavedBootMode;
  // The platform's PCDs, live.
  UINT32       PcdCount;
  PCD_ENTRY    Pcds[MAX_PCDS];
  // The tuning service, live: everything its model holds (tuning_service/model.h).
  tuning_service::STATE Service;
  UINT32       FaultOp;                       // the operation whose call broke the contract (the sub-interface of an unoffered slot)
  UINT32       FaultReason;                   // SERVICE_FAULT
  // PPIs the dispatcher installs: the policy table's descriptor and interface, the signals.
  DESCRIPTOR   PolicyDescriptor;
  UINT32       SignalCount;
  DESCRIPTOR   Signals[MAX_SIGNALS];
  UINT8        Policy[MAX_POLICY_SIZE];
  // The log of the boot: EVENT records one after the other.
  UINT32       LogUsed;
  UINT32       LogLost;                       // records that did not fit
  UINT8        Log[LOG_SIZE];
};
static_assert (sizeof (BOOT) <= BOOT_SIZE);

/// Things the harness found wrong with its own setup; any of them makes the run's result unusable.
enum HARNESS_PROBLEM : UINT32 {
  PROBLEM_VARIABLE_PPI_EARLY = 1u << 0,     // the firmware's variable PPI was there before its place in the list
  PROBLEM_VARIABLE_PPI_LATE = 1u << 1,      // and not yet there where the list puts it
  PROBLEM_SEGMENT_TWICE = 1u << 3,          // a dispatcher file ran twice
  PROBLEM_SEGMENT_MISSING = 1u << 4,        // the last segment ran before another one
  PROBLEM_TOO_MANY = 1u << 5,               // a table of the record ran full
  PROBLEM_LOG_FULL = 1u << 6,               // records were lost
  PROBLEM_INSTALL_FAILED = 1u << 7,         // the platform PEIM's PCD PPI, HARNESS_PPI or notification did not go in
  PROBLEM_PCD_NOT_PUT_BACK = 1u << 8,       // re-installing the harness's PCD PPI at instance 0 failed
  PROBLEM_BOOT_MODE = 1u << 9,              // GetBootMode or SetBootMode failed
  PROBLEM_STATUS_HANDLER = 1u << 10,        // the status-code router refused the harness's handler
};

// ---- Log records ---------------------------------------------------------------------------------

enum EVENT_KIND : UINT16 {
  EVENT_SERVICE = 1,
  EVENT_PCD = 2,
  EVENT_RESET = 3,
  EVENT_PMC_COMMAND = 4,
  EVENT_MODULE_PPI = 5,
  EVENT_STEP = 6,
  EVENT_MESSAGE = 7,
};

struct EVENT_HEADER {
  UINT16 Kind;
  UINT16 Size;   // the whole record, header included, a multiple of 4
};

using enum tuning_service::BUFFER_KIND;
inline constexpr UINT32 MAX_REQUEST_FIELDS = 6;

/// A call into the tuning service: the request as it was at the call, then the status; SetBlock
/// appends ChangedCount (offset, word) pairs.
struct SERVICE_EVENT {
  EVENT_HEADER Header;
  UINT8        Op;
  UINT8        FieldCount;     // 0 for GetInterface and for a NULL request
  UINT8        Buffer;         // data requests: what Buffer pointed at
  UINT8        Undelivered;    // SetBlock of a block GetBlock did not deliver this boot
  UINT32       Index;          // GetInterface
  UINT32       Status;
  UINT32       Fields[MAX_REQUEST_FIELDS];
  UINT32       ChangedCount;
};
static_assert (sizeof (SERVICE_EVENT) == 44);

inline constexpr UINT8 PCD_GET_BOOL = 1, PCD_SET_BOOL = 2, PCD_UNSUPPORTED = 3;

struct PCD_EVENT {
  EVENT_HEADER Header;
  UINT8        Call;
  UINT8        Value;
  UINT16       Reserved;
  UINT32       Token;
  UINT32       Status;
};

inline constexpr UINT32 VIA_RESET_SERVICE = 1, VIA_RESET_PPI = 2;

inline constexpr UINT32 RESET_DATA_KEPT = 64;

struct RESET_EVENT {
  EVENT_HEADER Header;
  UINT32       Type;
  UINT32       Status;
  UINT32       Via;
  UINT32       Caller;      // return address of the call into the reset PPI
  UINT32       Service;     // the PEI core's ResetSystem2
  UINT32       DataSize;
  UINT32       HasData;     // ResetData was not NULL
  UINT8        Data[RESET_DATA_KEPT];   // its first bytes
};

struct PMC_COMMAND_EVENT {
  EVENT_HEADER Header;
  UINT32       Word;
  UINT32       Data[4];
};

inline constexpr UINT32 MODULE_PPI_TUNING_READY = 1, MODULE_PPI_TUNING_CONTROL = 2;

struct MODULE_PPI_EVENT {
  EVENT_HEADER Header;
  UINT32       Ppi;
  UINT32       Interface;
};

/// A step of the dispatch list as the harness ran it; Status is that of its install, or
/// STEP_NOT_INSTALLED / STEP_NO_CONTROL_PPI when there was nothing to do.
struct STEP_EVENT {
  EVENT_HEADER Header;
  UINT32       Step;
  UINT32       Status;
};
inline constexpr UINT32 STEP_NOT_INSTALLED = 0xFFFFFFF0u, STEP_NO_CONTROL_PPI = 0xFFFFFFF1u;

/// A debug code the module reported, as the status-code router handed it to the harness's handler:
/// its parameters and the first DataSize bytes of its data, header included, for the host to decode
/// as the platform's handlers do.
inline constexpr UINT32 MESSAGE_DATA_KEPT = 256;
struct MESSAGE_EVENT {
  EVENT_HEADER Header;
  UINT32       Type;
  UINT32       Value;
  UINT32       Instance;
  UINT8        Caller[16];
  UINT32       DataSize;
  UINT8        Data[MESSAGE_DATA_KEPT];
};

// ---- Where things are ------------------------------------------------------------------------------

inline constexpr UINT32 RunAddress () { return SHARED_BASE + RUN_OFFSET; }
inline constexpr UINT32 ScenarioAddress () { return SHARED_BASE + SCENARIO_OFFSET; }
inline constexpr UINT32 BootAddress (UINT32 Index) { return SHARED_BASE + BOOT_OFFSET + Index * BOOT_SIZE; }

}  // namespace realcore
