// SPDX-License-Identifier: BSD-2-Clause-Patent
// The fixed preset of data block 5, and command 1 between domain settings.
#pragma once

#include "module/tuning/tuning_service.h"

// Words of data block 5 that the preset sets; every other byte goes back as the service delivered it.
// The offsets lie in the block's first 256 bytes: packed, a word takes 5 bytes of flash instead of 8.
struct __attribute__ ((packed)) PRESET_WORD {
  UINT8  Offset;
  UINT32 Value;
};
inline constexpr PRESET_WORD BLOCK5_PRESET[] = {
  { 0x1C, 0xA4 },                        // 164
  { 0x20, 0 },    { 0x24, 0x27BC86AA },  // 666666666
  { 0x2C, 1 },    { 0x30, 0x535 },       // 1333
};
static_assert (BLOCK5_PRESET[2].Value == 666666666u && BLOCK5_PRESET[4].Value == 1333u);

inline constexpr UINT8 COMMAND_ONE_DOMAIN_UNITS = 6;

/// Slot 2 of TUNING_CONTROL_PPI: writes the preset into block 5. The locate's status when it is not
/// EFI_SUCCESS, a warning included (EFI_NOT_FOUND for a service without an interface); GetInterface's
/// status when it is not EFI_SUCCESS; GetBlock's error, with nothing written back; else the status of SetBlock.
EFI_STATUS EFIAPI ApplyPreset (PEI_SERVICES_POINTER PeiServices);
/// Slot 4 of TUNING_CONTROL_PPI: domains to 6 units, command 1, the domains read back. The locate's
/// status when it is not EFI_SUCCESS, a warning included (EFI_NOT_FOUND for a service without an
/// interface); GetInterface's error; else EFI_SUCCESS.
EFI_STATUS EFIAPI RunCommandOne (PEI_SERVICES_POINTER PeiServices);
