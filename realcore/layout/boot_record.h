// SPDX-License-Identifier: BSD-2-Clause-Patent
// What the harness writes back into the shared memory: the run across boots and each boot's record.
#pragma once

#include "realcore/layout/scenario.h"
#include "vocabulary/variables.h"

namespace realcore {

// ---- The run, across boots -----------------------------------------------------------------------

struct RUN {
  UINT32 Magic;
  UINT32 BootsStarted;   // the platform PEIM counts each boot it starts
  UINT32 NextStraps[3];  // in force at the next boot: the last strap command sent, when the PMC honours it
};
static_assert (sizeof (RUN) == 0x14);
static_assert (__builtin_offsetof (RUN, Magic) == 0x00);
static_assert (__builtin_offsetof (RUN, BootsStarted) == 0x04);
static_assert (__builtin_offsetof (RUN, NextStraps) == 0x08);
static_assert (RUN_OFFSET + sizeof (RUN) <= SCENARIO_OFFSET);

// ---- One boot ------------------------------------------------------------------------------------

/// END_FAULT: the module broke the tuning service's contract, and the service ended the boot as the
/// simulated one does.
enum BOOT_END : UINT32 { END_OPEN = 0, END_COMPLETED = 1, END_RESET = 2, END_FAULT = 3 };

inline constexpr UINT32 MAX_COMMANDS = tuning_service::MAX_COMMANDS;

/// How a call broke the tuning service's contract.
enum SERVICE_FAULT : UINT32 {
  FAULT_NO_REQUEST     = 1,  // no request record
  FAULT_WRONG_CONTEXT  = 2,  // the Context of another sub-interface, or one never handed out
  FAULT_VIOLATION      = 3,  // a value the operation does not take
  FAULT_UNOFFERED_SLOT = 4,  // a slot the service does not offer
};
inline constexpr UINT32 MAX_SIGNALS     = 32;
inline constexpr UINT32 MAX_MARKER_HOBS = 8;
inline constexpr UINT32 MAX_MODULE_PPIS = 32;
inline constexpr UINT32 LOG_SIZE        = 0x20000;

/// A PPI descriptor as the PEI core reads it: three 32-bit words.
struct DESCRIPTOR {
  UINT32 Flags;
  UINT32 Guid;
  UINT32 Ppi;
};
static_assert (sizeof (DESCRIPTOR) == 0xC);
static_assert (__builtin_offsetof (DESCRIPTOR, Flags) == 0x0);
static_assert (__builtin_offsetof (DESCRIPTOR, Guid) == 0x4);
static_assert (__builtin_offsetof (DESCRIPTOR, Ppi) == 0x8);

struct HOB_SEEN {
  UINT16 Type;
  UINT16 Length;
  UINT8  Name[16];
};
static_assert (sizeof (HOB_SEEN) == 0x14);
static_assert (__builtin_offsetof (HOB_SEEN, Type) == 0x00);
static_assert (__builtin_offsetof (HOB_SEEN, Length) == 0x02);
static_assert (__builtin_offsetof (HOB_SEEN, Name) == 0x04);

struct BOOT {
  UINT32 Started;
  UINT32 Index;  // 0-based
  UINT32 End;    // BOOT_END
  UINT32 ResetType;
  UINT32 ResetStatus;
  UINT32 BootMode;       // the scenario's mode, which the harness sets
  UINT32 BootModeRead;   // 1: ShownBootMode holds an answer of GetBootMode
  UINT32 ShownBootMode;  // GetBootMode after the harness set the mode: what the module is shown
  UINT32 StrapsInForce[3];
  // Left as the boot ended.
  UINT32   Reg1048;
  UINT32   Reg1094;
  UINT32   StrapCommandSent;  // 1: Straps below are the last strap command of the boot
  UINT32   StrapCommand[3];
  UINT32   MarkerHobCount;
  HOB_SEEN MarkerHobs[MAX_MARKER_HOBS];
  UINT32   ModulePpiCount;
  UINT32   ModulePpis[MAX_MODULE_PPIS];  // the vocabulary::PPI_ID of each
  // Where things were, for the reader of a fault report.
  UINT32 ModuleInterface;  // address of the first TUNING_CONTROL_PPI interface
  UINT32 PlatformImage;
  UINT32 DispatchImage[SEGMENTS + 1];
  UINT32 MemoryBeforeModule;  // 1: permanent memory was installed when the module's segment ran
  UINT32 HarnessProblems;     // the vocabulary::ProblemBit of each problem found
  UINT32 SegmentsRun;         // bit N: the dispatcher of segment N ran
  UINT32 PcdPutBack;          // bit N: segment N found another PPI at instance 0 of the PCD PPI
  UINT32 StatusHandler;       // 1: the harness's status-code handler is registered with the router
  // The machine as the platform PEIM found it, for the host to check what it presented.
  UINT32 SeenDeviceId;         // config 0x02 of 0:0:0
  UINT32 SeenSignature;        // CPUID.1:EAX
  UINT32 SeenThreadsPerCore;   // CPUID.0Bh sub-leaf 0, EBX[15:0]
  UINT32 SeenPowerUnit[2];     // MSR 0x606, low and high half
  UINT32 SeenPackagePower[2];  // MSR 0x614
  UINT32 SeenPlatformKind;     // config 0xFC of 0:0:0 after the harness wrote it
  // The variables as the firmware's variable PPI answers a size query, in the order of vocabulary::VARIABLES.
  UINT32 VariablesProbed;
  UINT32 VariableStatus[vocabulary::VARIABLE_COUNT];
  UINT32 VariableSize[vocabulary::VARIABLE_COUNT];
  UINT32 VariableAttributes[vocabulary::VARIABLE_COUNT];
  // The firmware's chipset and boot mode, kept while the module's world is entered.
  UINT32 WorldEntered;
  UINT32 SavedPciExpressBar[2];
  UINT32 SavedWindow;
  UINT32 SavedPlatformKind;
  UINT32 SavedPmBase;
  UINT32 SavedAcpiControl;
  UINT32 SavedBootMode;
  // The platform's PCDs, live.
  UINT32    PcdCount;
  PCD_ENTRY Pcds[MAX_PCDS];
  // The tuning service, live: everything its model holds (tuning_service/model.h asserts its layout).
  tuning_service::STATE Service;
  UINT32 FaultOp;      // the operation whose call broke the contract (the sub-interface of an unoffered slot)
  UINT32 FaultReason;  // SERVICE_FAULT
  // PPIs the dispatcher installs: the policy table's descriptor and interface, the signals.
  DESCRIPTOR PolicyDescriptor;
  UINT32     SignalCount;
  DESCRIPTOR Signals[MAX_SIGNALS];
  UINT8      Policy[MAX_POLICY_SIZE];
  // The log of the boot: EVENT records one after the other.
  UINT32 LogUsed;
  UINT32 LogLost;  // records that did not fit
  UINT8  Log[LOG_SIZE];
};
static_assert (sizeof (BOOT) == 0x37D00);
static_assert (__builtin_offsetof (BOOT, Started) == 0x00000);
static_assert (__builtin_offsetof (BOOT, Index) == 0x00004);
static_assert (__builtin_offsetof (BOOT, End) == 0x00008);
static_assert (__builtin_offsetof (BOOT, ResetType) == 0x0000C);
static_assert (__builtin_offsetof (BOOT, ResetStatus) == 0x00010);
static_assert (__builtin_offsetof (BOOT, BootMode) == 0x00014);
static_assert (__builtin_offsetof (BOOT, BootModeRead) == 0x00018);
static_assert (__builtin_offsetof (BOOT, ShownBootMode) == 0x0001C);
static_assert (__builtin_offsetof (BOOT, StrapsInForce) == 0x00020);
static_assert (__builtin_offsetof (BOOT, Reg1048) == 0x0002C);
static_assert (__builtin_offsetof (BOOT, Reg1094) == 0x00030);
static_assert (__builtin_offsetof (BOOT, StrapCommandSent) == 0x00034);
static_assert (__builtin_offsetof (BOOT, StrapCommand) == 0x00038);
static_assert (__builtin_offsetof (BOOT, MarkerHobCount) == 0x00044);
static_assert (__builtin_offsetof (BOOT, MarkerHobs) == 0x00048);
static_assert (__builtin_offsetof (BOOT, ModulePpiCount) == 0x000E8);
static_assert (__builtin_offsetof (BOOT, ModulePpis) == 0x000EC);
static_assert (__builtin_offsetof (BOOT, ModuleInterface) == 0x0016C);
static_assert (__builtin_offsetof (BOOT, PlatformImage) == 0x00170);
static_assert (__builtin_offsetof (BOOT, DispatchImage) == 0x00174);
static_assert (__builtin_offsetof (BOOT, MemoryBeforeModule) == 0x00184);
static_assert (__builtin_offsetof (BOOT, HarnessProblems) == 0x00188);
static_assert (__builtin_offsetof (BOOT, SegmentsRun) == 0x0018C);
static_assert (__builtin_offsetof (BOOT, PcdPutBack) == 0x00190);
static_assert (__builtin_offsetof (BOOT, StatusHandler) == 0x00194);
static_assert (__builtin_offsetof (BOOT, SeenDeviceId) == 0x00198);
static_assert (__builtin_offsetof (BOOT, SeenSignature) == 0x0019C);
static_assert (__builtin_offsetof (BOOT, SeenThreadsPerCore) == 0x001A0);
static_assert (__builtin_offsetof (BOOT, SeenPowerUnit) == 0x001A4);
static_assert (__builtin_offsetof (BOOT, SeenPackagePower) == 0x001AC);
static_assert (__builtin_offsetof (BOOT, SeenPlatformKind) == 0x001B4);
static_assert (__builtin_offsetof (BOOT, VariablesProbed) == 0x001B8);
static_assert (__builtin_offsetof (BOOT, VariableStatus) == 0x001BC);
static_assert (__builtin_offsetof (BOOT, VariableSize) == 0x001C8);
static_assert (__builtin_offsetof (BOOT, VariableAttributes) == 0x001D4);
static_assert (__builtin_offsetof (BOOT, WorldEntered) == 0x001E0);
static_assert (__builtin_offsetof (BOOT, SavedPciExpressBar) == 0x001E4);
static_assert (__builtin_offsetof (BOOT, SavedWindow) == 0x001EC);
static_assert (__builtin_offsetof (BOOT, SavedPlatformKind) == 0x001F0);
static_assert (__builtin_offsetof (BOOT, SavedPmBase) == 0x001F4);
static_assert (__builtin_offsetof (BOOT, SavedAcpiControl) == 0x001F8);
static_assert (__builtin_offsetof (BOOT, SavedBootMode) == 0x001FC);
static_assert (__builtin_offsetof (BOOT, PcdCount) == 0x00200);
static_assert (__builtin_offsetof (BOOT, Pcds) == 0x00204);
static_assert (__builtin_offsetof (BOOT, Service) == 0x00304);
static_assert (__builtin_offsetof (BOOT, FaultOp) == 0x07B60);
static_assert (__builtin_offsetof (BOOT, FaultReason) == 0x07B64);
static_assert (__builtin_offsetof (BOOT, PolicyDescriptor) == 0x07B68);
static_assert (__builtin_offsetof (BOOT, SignalCount) == 0x07B74);
static_assert (__builtin_offsetof (BOOT, Signals) == 0x07B78);
static_assert (__builtin_offsetof (BOOT, Policy) == 0x07CF8);
static_assert (__builtin_offsetof (BOOT, LogUsed) == 0x17CF8);
static_assert (__builtin_offsetof (BOOT, LogLost) == 0x17CFC);
static_assert (__builtin_offsetof (BOOT, Log) == 0x17D00);
static_assert (sizeof (BOOT) <= BOOT_SIZE);

}  // namespace realcore
