// SPDX-License-Identifier: BSD-2-Clause-Patent
// The DEBUG build's messages: the debug-message data built on the stack and reported through the PEI core.
#include "module/platform/debug_message.h"

#include "module/platform/base_lib.h"
#include "module/platform/pei_access.h"

namespace {
#ifndef PTP_MODULE_FILE_GUID
#error "PTP_MODULE_FILE_GUID: the build defines it as the INF's FILE_GUID"
#endif
/// The module's file name in the firmware volume, the caller its messages name.
constexpr EFI_GUID MODULE_FILE_GUID = GuidFromText (PTP_MODULE_FILE_GUID);
}  // namespace

void ReportDebugMessage (UINT32 Level, const CHAR8 *Format, const UINT32 *Arguments, UINT32 Count) {
  const PEI_SERVICES_POINTER PeiServices = GetPeiServicesPointer ();
  if (PeiServices == nullptr || *PeiServices == nullptr || (*PeiServices)->ReportStatusCode == nullptr) return;

  // Header, level, the argument area (each argument a 4-byte slot), then the format at its fixed
  // offset; what no field fills stays zero.
  UINT64 Buffer[(DEBUG_MESSAGE_DATA_MAX + 7) / 8];
  ZeroMem (Buffer, sizeof Buffer);
  UINT8 *const Data   = reinterpret_cast<UINT8 *> (Buffer);
  UINT32       Length = 0;
  while (Length < DEBUG_MESSAGE_FORMAT_MAX && Format[Length] != '\0') ++Length;
  if (Count > DEBUG_MESSAGE_ARGUMENT_BYTES / sizeof (UINT32)) Count = DEBUG_MESSAGE_ARGUMENT_BYTES / sizeof (UINT32);

  auto *Header       = reinterpret_cast<EFI_STATUS_CODE_DATA *> (Data);
  Header->HeaderSize = sizeof (EFI_STATUS_CODE_DATA);
  Header->Size       = UINT16 (DEBUG_MESSAGE_FORMAT_OFFSET - sizeof (EFI_STATUS_CODE_DATA) + Length + 1);
  CopyMem (&Header->Type, &EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID, sizeof (EFI_GUID));
  WriteUnaligned32 (Data + sizeof (EFI_STATUS_CODE_DATA), Level);
  UINT8 *const Slots = Data + sizeof (EFI_STATUS_CODE_DATA) + sizeof (EFI_DEBUG_INFO);
  for (UINT32 I = 0; I < Count; ++I) WriteUnaligned32 (Slots + I * sizeof (UINT32), Arguments[I]);
  CopyMem (Data + DEBUG_MESSAGE_FORMAT_OFFSET, Format, Length);

  (*PeiServices)
      ->ReportStatusCode (PeiServices, EFI_DEBUG_CODE, EFI_SOFTWARE_PEI_MODULE | EFI_DC_UNSPECIFIED, 0,
                          &MODULE_FILE_GUID, Header);
}
