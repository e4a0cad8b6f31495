// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated world's names, each declared once: statuses, boot modes, reset types and PPIs, as the
// trace shows them and scenario files write them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pi/base.h"

namespace sim {

/// A status's name; nullptr when the status has none.
const char *StatusName (EFI_STATUS Status);
/// The status's name, or its value in hex when it has none.
std::string               StatusText (EFI_STATUS Status);
std::optional<EFI_STATUS> StatusFromName (const std::string &Name);
/// Every named status, in the order of their codes.
const std::vector<EFI_STATUS> &NamedStatuses ();

/// A boot mode as scenario files name it ("full", "s3", ...); nullptr when it has no name.
const char                     *BootModeName (EFI_BOOT_MODE Mode);
std::optional<EFI_BOOT_MODE>    BootModeFromName (const std::string &Name);
const std::vector<std::string> &BootModeNames ();

/// A reset type's name: "cold", "warm", "shutdown", "platform-specific".
const char                     *ResetTypeName (EFI_RESET_TYPE Type);
const std::vector<std::string> &ResetTypeNames ();

/// The PPIs the platform knows by name. Those it installs from a dispatch list come first; the module's
/// own follow.
const std::vector<std::string> &PlatformPpiNames ();
const std::vector<std::string> &KnownPpiNames ();
/// The GUID of a known PPI (the constant itself, which lives as long as the program); nullptr for none.
const EFI_GUID *PpiGuid (const std::string &Name);

/// A GUID's name when the platform knows it (PPIs, the PCD token space, the marker HOB), else its text.
std::string GuidName (const EFI_GUID &Guid);
std::string GuidText (const EFI_GUID &Guid);

}  // namespace sim
