// SPDX-License-Identifier: BSD-2-Clause-Patent
// The platform's own GUIDs, none of them standard: the PPIs of the module, the tuning service and the
// other platform modules, the policy block, the token space, the variables' vendors, the marker HOB.
#pragma once

#include "pi/guids.h"

// PPIs of the tuning service, of the module, and of the other platform modules.
inline constexpr EFI_GUID TUNING_SERVICE_PPI_GUID = GuidFromText ("8D5339E3-05C5-4B2A-B930-184853DE6057");
inline constexpr EFI_GUID TUNING_CONTROL_PPI_GUID = GuidFromText ("A19538E1-CD19-4D9D-2982-8AE092FD3B19");
inline constexpr EFI_GUID TUNING_READY_PPI_GUID   = GuidFromText ("F0A45ACD-51D9-4191-0981-3288EDFE18ED");
inline constexpr EFI_GUID POLICY_TABLE_PPI_GUID   = GuidFromText ("C133FE57-17C7-4B09-8B3C-97C189D0AB8D");
inline constexpr EFI_GUID CORE_THREAD_BLOCK_GUID  = GuidFromText ("FC1C0EC2-C6B4-4F05-BB85-C8008D5B4AB7");
inline constexpr EFI_GUID GATE_SIGNAL_PPI_GUID    = GuidFromText ("D14319E2-407A-9580-8DE5-51A8FFC6D7D7");
inline constexpr EFI_GUID EXTRA_TRIGGER_PPI_GUID  = GuidFromText ("AEBFFA01-7EDC-49FF-8D88-CB848C5E8670");
inline constexpr EFI_GUID WATCHED_PPI_GUID        = GuidFromText ("85270BEF-6984-4375-A6EA-B5AA906EDD4A");

// Token space, variable vendors, HOB name.
inline constexpr EFI_GUID PLATFORM_PCD_TOKEN_SPACE_GUID    = GuidFromText ("914AEBE7-4635-459B-AA1C-11E219B03A10");
inline constexpr EFI_GUID SETUP_VARIABLE_GUID              = GuidFromText ("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9");
inline constexpr EFI_GUID CPU_SETUP_VARIABLE_GUID          = GuidFromText ("B08F97FF-E6E8-4193-A997-5E9E9B0ADB32");
inline constexpr EFI_GUID PREBOOT_CLOCK_DATA_VARIABLE_GUID = GuidFromText ("35C6CCB8-E380-41EF-5BA7-92850D9A5A0A");
inline constexpr EFI_GUID ENTRY_MARKER_HOB_GUID            = GuidFromText ("4C8716A6-71F3-4135-882D-F9A7E403308B");
