// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PEI core model: PPI database, notifications as the reference core runs them, HOB list, boot mode, resets.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pi/hob.h"
#include "pi/pei_services.h"
#include "pi/ppis.h"
#include "sim/machine/machine.h"
#include "sim/record/trace.h"
#include "sim/world/names.h"

namespace sim {

struct StateKey;

/// Thrown by a reset that does not return; the boot ends there.
struct PlatformReset {
  EFI_RESET_TYPE Type;
  EFI_STATUS     Status;
};

/// An answer the PEI core is made to give to one of the module's calls: its status and, for a list
/// (InstallPpi, NotifyPpi), how many of the list's entries the core keeps. A core that runs out of room
/// half-way through a list keeps the entries before that point, runs no matching for them and answers
/// EFI_OUT_OF_RESOURCES; a list it refuses whole keeps none. GetBootMode writes no mode with an error
/// and still writes it with a warning; CreateHob creates no HOB with an error and still creates it with
/// a warning.
struct PeiFailure {
  EFI_STATUS Status                                = EFI_OUT_OF_RESOURCES;
  UINT32     Kept                                  = 0;
  bool       operator== (const PeiFailure &) const = default;
};

/// LocatePpi of an installed PPI answering Status in place of EFI_SUCCESS, its outputs written or left alone.
struct LocateAnswer {
  EFI_STATUS Status                                  = EFI_WARN_BUFFER_TOO_SMALL;
  bool       Written                                 = true;
  bool       operator== (const LocateAnswer &) const = default;
};

/// Where the PEI core departs from the answers a healthy reference core gives. Only the module's calls
/// through the services table are affected: the platform's own installs and lookups get plain answers.
struct PeiFaults {
  std::map<std::string, PeiFailure> Fail;  // CreateHob, GetBootMode, InstallPpi, NotifyPpi, ReportStatusCode: every
                                           // call
  std::map<std::string, std::map<UINT32, PeiFailure>> FailCalls;  // the same -> 1-based number of the call in the boot
  std::map<std::string, LocateAnswer>                 Locate;  // PPI name -> how every LocatePpi that finds it answers
};

/// The names of the PEI services a PeiFailure can be given to.
const std::vector<std::string> &FailablePeiServices ();

struct PeiCoreConfig {
  EFI_BOOT_MODE BootMode       = BOOT_WITH_FULL_CONFIGURATION;
  UINT32        HobMemory      = 0x4000;  // bytes of free memory for new HOBs after the PHIT and end HOBs
  UINT8         FreeMemoryFill = 0xAF;    // what free memory holds: CreateHob does not clear a new HOB's body
  PeiFaults     Faults;
};

/// One HOB of the list, for inspection.
struct HobView {
  UINT16             Type;
  UINT16             Length;
  std::vector<UINT8> Bytes;  // the whole HOB, header included
};

class PeiCore {
 public:
  PeiCore (const PeiCoreConfig &Config, Machine &M, Trace &T);
  ~PeiCore ();
  PeiCore (const PeiCore &)            = delete;
  PeiCore &operator= (const PeiCore &) = delete;

  /// The services pointer the PEI core hands out and keeps below the IDT: the address of its own
  /// variable that holds the table pointer.
  PEI_SERVICES_POINTER    Services () const { return const_cast<PEI_SERVICES_POINTER> (&Block.Table); }
  const EFI_PEI_SERVICES &Table () const { return ServicesTable; }

  // The platform's side: other modules install PPIs through these; the calls are traced as the
  // dispatcher's. They behave exactly as the table's services do.
  EFI_STATUS InstallPpi (const EFI_PEI_PPI_DESCRIPTOR *List, bool ByPlatform);
  EFI_STATUS ReInstallPpi (const EFI_PEI_PPI_DESCRIPTOR *Old, const EFI_PEI_PPI_DESCRIPTOR *New, bool ByPlatform);
  EFI_STATUS NotifyPpi (const EFI_PEI_NOTIFY_DESCRIPTOR *List, bool ByPlatform);
  EFI_STATUS LocatePpi (const EFI_GUID *Guid, UINTN Instance, const EFI_PEI_PPI_DESCRIPTOR **Descriptor, VOID **Ppi);
  // The services as the module's calls reach them through the table: traced, and answering as the
  // configuration's faults say.
  EFI_STATUS ModuleLocatePpi (const EFI_GUID *Guid, UINTN Instance, const EFI_PEI_PPI_DESCRIPTOR **Descriptor,
                              VOID **Ppi);
  EFI_STATUS ModuleGetBootMode (EFI_BOOT_MODE *Mode);
  /// ReportStatusCode as the platform's status-code handlers take it: a debug code carrying a debug
  /// message is decoded and recorded as its line; any other code is traced. EFI_SUCCESS, or the
  /// failure the configuration gives the call.
  EFI_STATUS ReportStatusCode (UINT32 Type, UINT32 Value, UINT32 Instance, const EFI_GUID *CallerId, const VOID *Data);
  /// The reference core's CreateHob: length rounded up to 8, header written, body left as it was.
  EFI_STATUS CreateHob (UINT16 Type, UINT16 Length, VOID **Hob);
  VOID      *HobList () const;
  void       SetBootMode (EFI_BOOT_MODE Mode);
  /// Runs the dispatch-type notifications not yet run, as the dispatcher does after a PEIM returns.
  void RunDispatchNotifications ();
  /// The reset service: ResetSystem of the first EFI_PEI_RESET2_PPI, or a return when there is none.
  void ResetSystem2 (EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data);

  /// Called just before the core runs a notification and just after it returns, with the name of the
  /// PPI that woke it and the notification's number among those for that PPI in this boot (from 1):
  /// where another module's code comes in between.
  using NotifyHook = std::function<void (const std::string &Ppi, UINT32 Number, bool After)>;
  void SetNotifyHook (NotifyHook Hook) { AroundNotify = std::move (Hook); }

  /// Names shown in the trace for the module's callbacks.
  void NameCallback (EFI_PEIM_NOTIFY_ENTRY_POINT Callback, std::string Name) {
    CallbackNames[Callback] = std::move (Name);
  }

  // Inspection.
  std::vector<HobView>                               Hobs () const;
  const std::vector<const EFI_PEI_PPI_DESCRIPTOR *> &Ppis () const { return PpiDatabase; }
  /// The PPIs the module installed, in order.
  const std::vector<const EFI_PEI_PPI_DESCRIPTOR *> &ModulePpis () const { return ModuleInstalls; }
  EFI_BOOT_MODE                                      BootMode () const;
  Trace                                             &Events () { return Recorder; }
  Machine                                           &Hardware () { return Hw; }
  /// True while the reset service is calling the reset PPI, so the PPI can tell how it was reached.
  bool InResetService () const { return ResettingThroughService; }

  /// The core behind a services pointer: a container-of on that exact address, as the reference does.
  static PeiCore &From (PEI_SERVICES_POINTER PeiServices);

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  struct ServicesBlock {
    const EFI_PEI_SERVICES *Table;
    PeiCore                *Owner;
  };

  /// The failure given to this call of a service by the module, if any; counts the call.
  std::optional<PeiFailure> Forced (const std::string &Call);
  /// Ends the call of event Index with the failure, Kept entries of its list kept.
  EFI_STATUS                  Fail (size_t Index, const PeiFailure &Failure, size_t Kept);
  void                        Match (size_t PpiBegin, size_t PpiEnd, size_t NotifyBegin, size_t NotifyEnd);
  void                        Invoke (const EFI_PEI_NOTIFY_DESCRIPTOR *Notify, const EFI_PEI_PPI_DESCRIPTOR *Ppi);
  EFI_HOB_HANDOFF_INFO_TABLE *Phit () const;
  std::vector<std::string>    Names (const EFI_PEI_PPI_DESCRIPTOR *List) const;
  std::vector<std::string>    Names (const EFI_PEI_NOTIFY_DESCRIPTOR *List) const;
  PeiEvent                   &Event (size_t Index);

  static void InstallServices (EFI_PEI_SERVICES &Table);

  PeiCoreConfig                                      Config;
  Machine                                           &Hw;
  Trace                                             &Recorder;
  EFI_PEI_SERVICES                                   ServicesTable {};
  ServicesBlock                                      Block;
  std::unique_ptr<UINT64[]>                          HobStorage;
  UINT32                                             HobStorageSize;
  std::vector<const EFI_PEI_PPI_DESCRIPTOR *>        PpiDatabase;
  std::vector<const EFI_PEI_PPI_DESCRIPTOR *>        ModuleInstalls;
  std::vector<const EFI_PEI_NOTIFY_DESCRIPTOR *>     Callbacks;
  std::vector<const EFI_PEI_NOTIFY_DESCRIPTOR *>     Dispatches;
  std::vector<std::vector<bool>>                     DispatchRun;  // [notification][ppi] already run
  std::map<EFI_PEIM_NOTIFY_ENTRY_POINT, std::string> CallbackNames;
  bool                                               ResettingThroughService = false;
  std::map<std::string, UINT32>                      ModuleCalls;  // the module's calls of each failable service so far
  NotifyHook                                         AroundNotify;
  std::map<std::string, UINT32>                      Notifications;  // per PPI name, run so far
};

}  // namespace sim
