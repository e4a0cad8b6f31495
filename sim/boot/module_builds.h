// SPDX-License-Identifier: BSD-2-Clause-Patent
// The two builds of the module the simulation links: RELEASE under the module's own names, DEBUG (the
// same sources with its messages) under the same names with the suffix Debug.
#pragma once

#include <string>

#include "pi/pei_services.h"

namespace sim {

enum class ModuleBuild { Release, Debug };

/// The names the simulation calls or shows of one build: its entry point and the callbacks the trace
/// names.
struct MODULE_BUILD_ENTRIES {
  EFI_PEIM_ENTRY_POINT2       Entry;
  EFI_PEIM_NOTIFY_ENTRY_POINT PolicyReady;
  EFI_PEIM_NOTIFY_ENTRY_POINT TuningReady;
  EFI_PEIM_NOTIFY_ENTRY_POINT Watched;
};

/// The entries of a build.
const MODULE_BUILD_ENTRIES &ModuleBuildEntries (ModuleBuild Build);
/// "release" or "debug", as ptsim's --image option and the JSON trace write them.
const char *ModuleBuildName (ModuleBuild Build);

}  // namespace sim
