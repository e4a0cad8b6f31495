// SPDX-License-Identifier: BSD-2-Clause-Patent
// One boot of the simulated platform, and a run of boots that follows resets into the next boot.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine/machine.h"
#include "sim/pei/pei_core.h"
#include "sim/ppis/ppis.h"
#include "sim/boot/module_builds.h"
#include "sim/boot/scenario.h"
#include "sim/service/tuning_service_model.h"
#include "sim/record/trace.h"
#include "sim/world/format.h"
#include "sim/world/names.h"

namespace sim {

struct StateKey;

enum class BootEnd { Completed, Reset, Fault };

/// What a boot left behind.
struct BootState {
  std::vector<PmcCommandRecord>              PmcCommands;
  std::array<UINT32, 3>                      Straps {};  // in force during this boot
  UINT32                                     Reg1048 = 0;
  UINT8                                      Reg1094 = 0;
  std::vector<UINT32>                        MailboxCommands;
  std::optional<UINT32>                      CoreThreadBefore, CoreThreadAfter;
  bool                                       PolicyChanged = false;  // any byte of the policy table
  std::map<UINT32, bool>                     Pcds;
  std::vector<HobView>                       Hobs;
  std::vector<std::string>                   Ppis;  // installed by the module, in order
  bool                                       ServicePresent = false;
  std::map<UINT32, std::map<UINT32, UINT32>> BlockChanges;  // block -> offset -> word unlike the initial block
  std::map<UINT32, UINT32>                   Clocks;        // clock -> Value
  std::map<UINT32, UINT32>                   Domains;
  std::vector<UINT32>                        ServiceCommands;
  UINT32                                     StackHighWater = 0;
  // The module's time on the boot path, in virtual time: the ACPI timer advances only as the module
  // reads it, so this is the time its waits take. The worst case puts every busy-wait of the boot at its
  // bound: a PMC that never clears busy, a mailbox that times out before and after each command.
  UINT64 ModuleTimeUs      = 0;
  UINT64 ModuleTimeWorstUs = 0;
};

/// The longest the module waits on one PMC command and on one mailbox read (its polls before and after
/// the command, and the settle between the two reads of the answer), from the module's own limits,
/// each wait at its nominal length.
extern const UINT64 PMC_COMMAND_WAIT_BOUND_US;
extern const UINT64 MAILBOX_READ_WAIT_BOUND_US;

struct BootResult {
  UINT32         Index       = 1;  // 1-based
  EFI_BOOT_MODE  BootMode    = BOOT_WITH_FULL_CONFIGURATION;
  BootEnd        End         = BootEnd::Completed;
  EFI_RESET_TYPE ResetType   = EfiResetCold;
  EFI_STATUS     ResetStatus = EFI_SUCCESS;
  std::string    Fault;
  Trace          Events;
  BootState      State;
};

/// A setting of the scenario that never acts: the key it is about, and why.
struct Warning {
  std::string    Key;
  std::string    Text;
  SourcePosition At;  // where the file wrote the key; line 0 when it did not
};

struct RunResult {
  std::string             Scenario;
  ModuleBuild             Build = ModuleBuild::Release;  // the build of the module that ran
  std::vector<BootResult> Boots;
  bool                    Converged = false;  // the last boot completed
  // The verdict on the job (verdict.h): the choices in force at the end of the last boot, and why.
  bool                 Enforced = false;
  std::string          Verdict;
  std::vector<Warning> Warnings;  // the scenario's settings that never acted
};

/// The platform of one boot: machine, PEI core, the other modules' PPIs, the tuning service. While it
/// lives it is the platform the module's seam and services reach.
class Platform {
 public:
  /// BootIndex counts from 0; Straps are the words in force (by default the scenario's); Build is the
  /// build of the module that boots.
  explicit Platform (const Scenario &S, UINT32 BootIndex = 0,
                     std::optional<std::array<UINT32, 3>> Straps = std::nullopt,
                     ModuleBuild                          Build  = ModuleBuild::Release);
  ~Platform ();
  Platform (const Platform &)            = delete;
  Platform &operator= (const Platform &) = delete;

  /// Runs one dispatch entry. A reset that does not return throws PlatformReset; a forbidden
  /// access throws MachineFault.
  void Step (const DispatchEntry &Entry);
  /// Runs the whole dispatch list and reports how the boot ended.
  BootResult Boot ();
  /// Calls the module's entry point as the dispatcher does.
  EFI_STATUS RunModuleEntry ();

  PEI_SERVICES_POINTER Services () const { return Core->Services (); }
  PeiCore             &Pei () { return *Core; }
  Machine             &Hardware () { return *Hw; }
  Trace               &Events () { return Recorder; }
  PcdPpi              &Pcd () { return *Pcds; }
  VariablePpi         &Variables () { return *Vars; }
  PolicyTable         &Policy () { return *Table; }
  TuningServiceModel  *Service () { return Tuning.get (); }
  const Scenario      &Description () const { return S; }
  BootState            Snapshot () const;

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  const EFI_PEI_PPI_DESCRIPTOR *DescriptorFor (const std::string &Name);
  const EFI_PEI_PPI_DESCRIPTOR *InstalledDescriptor (const std::string &Name);
  /// Another module calls a slot of the control PPI; Where, when given, says what it comes in during.
  void CallControlSlot (const std::string &Slot, const std::string &Where = "");
  /// The control-slot calls of the scenario that come in around a notification or inside an operation.
  void SlotCallsAroundNotify (const std::string &Ppi, UINT32 Number, bool After);
  void SlotCallsInsideOperation (const std::string &Op, UINT32 Number);
  /// CallControlSlot for those, unless one of them is running already.
  void CallSlotOnce (const std::string &Slot, const std::string &Where);
  /// Another module installs the PPI just installed as Name again, when the scenario says so.
  void InstallSecondInstance (const std::string &Name, const EFI_PEI_PPI_DESCRIPTOR &First);
  /// Another module reinstalls a PPI: instance 0's descriptor gives way to a new one, same interface.
  void Reinstall (const std::string &Name);

  Scenario                            S;
  UINT32                              BootIndex;
  const MODULE_BUILD_ENTRIES         &Module;
  EFI_BOOT_MODE                       Mode;
  Trace                               Recorder;
  std::unique_ptr<Machine>            Hw;
  std::optional<Machine::Activation>  Active;
  std::unique_ptr<PeiCore>            Core;
  std::unique_ptr<PcdPpi>             Pcds;
  std::unique_ptr<VariablePpi>        Vars;
  std::unique_ptr<ResetPpi>           Reset;
  std::unique_ptr<PolicyTable>        Table;
  std::unique_ptr<TuningServiceModel> Tuning;
  SignalPpis                          Signals;
  std::deque<EFI_PEI_PPI_DESCRIPTOR>  WithoutInterface;  // descriptors installed with a NULL interface
  std::deque<EFI_PEI_PPI_DESCRIPTOR>  SecondInstances;   // the same PPIs again, behind the trap interface
  std::deque<EFI_PEI_PPI_DESCRIPTOR>  Reinstalled;       // the descriptors that reinstalls put in place
  std::optional<UINT32>               CoreThreadBefore;
  std::vector<UINT8>                  PolicyBefore;
  bool                                InSlotCall = false;  // a slot call of NotifyCalls or ServiceCalls is running
};

/// The straps in force at the boot after this one: those the PMC was sent, when it honours them.
std::array<UINT32, 3> NextStraps (const Scenario &S, const BootResult &Boot);

/// Boots until a boot ends without a reset (or with a shutdown or a fault), at most MaxBoots boots,
/// each with the Build of the module.
RunResult Run (const Scenario &S, UINT32 MaxBoots = 4, ModuleBuild Build = ModuleBuild::Release);

}  // namespace sim
