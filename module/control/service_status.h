// SPDX-License-Identifier: BSD-2-Clause-Patent
// Acting on the tuning service's pending status word: domains, command 5, resets and shutdown.
#pragma once

#include "pi/pei_services.h"

// Bits of the service's status word and the actions they ask for.
namespace service_status {
inline constexpr UINT32 SET_DOMAINS           = 0x285F;    // bits 0-4, 6, 11, 13: domains to 8 units first
inline constexpr UINT32 COLD_RESET            = 0x8;       // bit 3: command 5, then a cold reset
inline constexpr UINT32 SHUTDOWN              = 0x41;      // bits 0 and 6: command 5, then shutdown
inline constexpr UINT32 RESTART               = 0x102002;  // bits 1, 13 and 20: hand-back, S3 marker, warm reset
inline constexpr UINT32 PROCESS               = 0x100000;  // bit 20 of Result after HandleStatus: ProcessItem too
inline constexpr UINT8  DOMAIN_UNITS          = 8;
inline constexpr UINT32 HAND_BACK_SELECTOR    = 13;
inline constexpr UINT32 HAND_BACK_BUFFER_SIZE = 32;  // the service uses no more of it
static_assert ((SET_DOMAINS & PROCESS) == 0 && (RESTART & PROCESS) == PROCESS);
}  // namespace service_status

/// Slot 0 of TUNING_CONTROL_PPI. Reads the service's status word and carries out what it asks for; a
/// NULL RestartControl never takes the restart branch, one pointing to 0 hands the word back first.
/// The status word, or 0 when the service or its data interface is not there.
UINT32 EFIAPI ActOnServiceStatus (PEI_SERVICES_POINTER PeiServices, UINT8 *RestartControl);
