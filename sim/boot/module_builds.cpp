// SPDX-License-Identifier: BSD-2-Clause-Patent
// The two builds of the module the simulation links, and the names it calls or shows of each.
#include "sim/boot/module_builds.h"

#include "module/control/tuning_control.h"
#include "module/core/coordinator.h"
#include "module/core/entry.h"

// The DEBUG build's twins of the module's names, with the same signatures (see CMakeLists.txt).
extern "C" EFI_STATUS EFIAPI PlatformTuningPeiEntryPointDebug (EFI_PEI_FILE_HANDLE      FileHandle,
                                                               const EFI_PEI_SERVICES **PeiServices);
EFI_STATUS EFIAPI            PolicyReadyCallbackDebug (EFI_PEI_SERVICES               **PeiServices,
                                                       const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi);
EFI_STATUS EFIAPI OnTuningReadyDebug (EFI_PEI_SERVICES **PeiServices, const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                      VOID *Ppi);
EFI_STATUS EFIAPI WatchedPpiCallbackDebug (EFI_PEI_SERVICES               **PeiServices,
                                           const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi);

namespace sim {

const MODULE_BUILD_ENTRIES &ModuleBuildEntries (ModuleBuild Build) {
  static const MODULE_BUILD_ENTRIES RELEASE = { PlatformTuningPeiEntryPoint, PolicyReadyCallback, OnTuningReady,
                                                WatchedPpiCallback };
  static const MODULE_BUILD_ENTRIES DEBUG   = { PlatformTuningPeiEntryPointDebug, PolicyReadyCallbackDebug,
                                                OnTuningReadyDebug, WatchedPpiCallbackDebug };
  return Build == ModuleBuild::Debug ? DEBUG : RELEASE;
}

const char *ModuleBuildName (ModuleBuild Build) { return Build == ModuleBuild::Debug ? "debug" : "release"; }

}  // namespace sim
