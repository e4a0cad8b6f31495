// SPDX-License-Identifier: BSD-2-Clause-Patent
// A scenario: the simulated platform the module boots on, boot after boot, and what is expected of it.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine/machine_config.h"
#include "sim/boot/dispatch.h"
#include "sim/pei/pei_core.h"
#include "sim/service/tuning_service_model.h"

namespace sim {

struct VariableConfig {
  bool                      Present = true;
  UINT32                    Size    = 0;
  std::map<UINT32, UINT8>   Bytes;  // unlisted bytes are 0
  UINT32                    Attributes = 0x7;
  std::optional<EFI_STATUS> Fail;  // GetVariable of it returns this, writing nothing
};

struct PolicyConfig {
  UINT32                            CoreThreadControl = 0x00000001;
  std::optional<std::vector<UINT8>> Raw;  // a whole table as bytes, for malformed tables
};

struct BootConfig {
  std::vector<EFI_BOOT_MODE> Modes        = { BOOT_WITH_FULL_CONFIGURATION };  // per boot; the last repeats
  bool                       ResetReturns = false;
  std::vector<DispatchEntry> Dispatch     = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI",
                                              "EFI_PEI_PCD_PPI",
                                              "TUNING_SERVICE_PPI",
                                              "module",
                                              "EFI_PEI_RESET2_PPI",
                                              "POLICY_TABLE_PPI",
                                              "GATE_SIGNAL_PPI" };
  UINT32                     HobMemory    = 0x4000;  // free memory for new HOBs
  // PPIs installed with a NULL interface pointer, as the PEI core lets a module install any PPI.
  std::vector<std::string> NullInterfaces;
};

/// Another module's call of a TUNING_CONTROL_PPI slot, as "call:TUNING_CONTROL_PPI.<Slot>" makes one,
/// made while the core runs a notification for Ppi: just before it, or just after it returns.
struct NotifySlotCall {
  std::string Ppi;
  bool        After = false;
  UINT32      Call  = 1;  // around the n-th notification for Ppi in the boot, from 1; 0: around every one
  std::string Slot;
  bool        operator== (const NotifySlotCall &) const = default;
};

/// The same, made from inside the n-th call of a tuning-service operation in the boot, before it acts.
struct ServiceSlotCall {
  std::string Operation;
  UINT32      Call = 1;  // from 1
  std::string Slot;
  bool        operator== (const ServiceSlotCall &) const = default;
};

/// The PEI core's faults (PeiFaults: what its services answer the module) and the other modules' doings
/// around it.
struct PeiConfig : PeiFaults {
  // PPIs that another module installs as well, right after the platform's install: the same GUID, as
  // instance 1, behind an interface every member of which faults the machine when called.
  std::vector<std::string> SecondInstances;
  // Control-slot calls that come in while the module's own code waits on the core or the service.
  std::vector<NotifySlotCall>  NotifyCalls;
  std::vector<ServiceSlotCall> ServiceCalls;
};

struct ExpectConfig {
  std::optional<bool>                               Converged;
  std::optional<bool>                               Enforced;           // the verdict on the job (verdict.h)
  std::optional<std::vector<std::string>>           Resets;             // per boot: cold, warm, shutdown
  std::optional<std::vector<std::array<UINT32, 5>>> PmcCommands;        // word then data, over all boots
  std::optional<UINT32>                             CoreThreadControl;  // after the last boot
  std::optional<std::map<UINT32, bool>>             Pcds;
  std::optional<std::vector<std::string>>           Calls;  // service calls, as a subsequence
  // Beyond the basic keys: each optional, each compared only when given.
  std::optional<UINT32>                   Boots;             // number of boots run
  std::optional<std::vector<std::string>> Ends;              // per boot: completed, reset, fault
  std::optional<std::vector<EFI_STATUS>>  ResetStatuses;     // the ResetStatus of each reset, as resets lists them
  std::optional<std::vector<std::string>> NotCalls;          // service calls that must not appear
  std::optional<std::vector<UINT32>>      ServiceCommands;   // commands the service received, over all boots
  std::optional<std::vector<UINT32>>      MailboxCommands;   // over all boots
  std::optional<std::map<UINT32, UINT32>> Clocks;            // after the last boot: clock -> Value
  std::optional<std::map<UINT32, UINT32>> Domains;           // after the last boot
  std::optional<std::vector<std::string>> Ppis;              // installed by the module in the last boot
  std::optional<std::array<UINT32, 3>>    Straps;            // in force during the last boot
  std::optional<std::vector<UINT32>>      Reg1048, Reg1094;  // per boot, as each boot left them
  std::optional<std::vector<UINT32>>      ModuleTimeUs;      // per boot: the module's time in virtual microseconds
  std::optional<bool>                     PolicyChanged;     // whether the last boot changed a byte of the policy table
  std::optional<std::map<UINT32, std::map<UINT32, UINT32>>> Blocks;  // last boot: block -> offset -> word that changed
  std::optional<std::vector<UINT32>>                        CoordinatorRuns;  // per boot: full runs of the coordinator
  std::optional<std::vector<UINT32>>                        BringUps;         // per boot: runs of the tuning bring-up
};

/// Where a key was written in a scenario file: 1-based line and column.
struct SourcePosition {
  UINT32 Line = 0, Column = 0;
};

struct Scenario {
  std::string                           Name = "default";
  MachineConfig                         Machine;
  BootConfig                            Boot;
  std::map<std::string, VariableConfig> Variables = { { "Setup", { true, 0x11BE, {}, 0x7, {} } },
                                                      { "CpuSetup", { true, 0x3C1, {}, 0x7, {} } },
                                                      { "PREBOOT CLOCK DATA", { false, 24, {}, 0x7, {} } } };
  PolicyConfig                          Policy;
  ServiceConfig                         Service;
  PeiConfig                             Pei;
  std::map<UINT32, bool>                Pcds = { { 0x31, false }, { 0x32, false }, { 0x33, false }, { 0x34, false } };
  ExpectConfig                          Expect;
  // Loaded from a file: the file, and where each key was found in it ("expect.resets" -> its line).
  std::string                           File;
  std::map<std::string, SourcePosition> Where;
};

/// Every setting at its default: an 8+8 desktop whose zero-filled "Setup" asks for every performance
/// core, no efficient core and multithreading, so its first boot programs the straps.
Scenario DefaultScenario ();

/// The variables the platform knows by name, and the vendor GUID of each.
const std::vector<std::string> &VariableNames ();
std::optional<EFI_GUID>         VariableVendor (const std::string &Name);

}  // namespace sim
