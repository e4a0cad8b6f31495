// SPDX-License-Identifier: BSD-2-Clause-Patent
// Status codes on IA32: the code types and values a debug message goes out as, the extended-data header,
// the debug-message data the platform's status-code handlers decode, and the router's handler PPI.
#pragma once

#include "pi/base.h"
#include "pi/guids.h"
#include "pi/pei_services.h"

typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

/// The code type's low byte says what kind of code it is; a debug code carries a message.
inline constexpr EFI_STATUS_CODE_TYPE EFI_STATUS_CODE_TYPE_MASK = 0x000000FFu;
inline constexpr EFI_STATUS_CODE_TYPE EFI_PROGRESS_CODE         = 0x00000001u;
inline constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_CODE            = 0x00000002u;
inline constexpr EFI_STATUS_CODE_TYPE EFI_DEBUG_CODE            = 0x00000003u;

/// The value: class in bits 31:24, subclass in 23:16, operation in 15:0. A PEIM's own messages are of
/// the software class, PEI-module subclass, with no particular operation.
inline constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE            = 0x03000000u;
inline constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE_PEI_MODULE = EFI_SOFTWARE | 0x00030000u;
inline constexpr EFI_STATUS_CODE_VALUE EFI_DC_UNSPECIFIED      = 0x00000000u;

/// The header of a status code's extended data: the data follows HeaderSize bytes from its start and is
/// Size bytes long; Type names its format.
struct EFI_STATUS_CODE_DATA {
  UINT16   HeaderSize;
  UINT16   Size;
  EFI_GUID Type;
};
static_assert (sizeof (EFI_STATUS_CODE_DATA) == 20 && __builtin_offsetof (EFI_STATUS_CODE_DATA, Type) == 4);

/// Extended data of this type is a debug message.
inline constexpr EFI_GUID EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID = GuidFromText ("9A4E9246-D553-11D5-87E2-00062945C3B9");

/// A debug message's data, after the header: the error level, then an argument area of a fixed size,
/// then the format string (NUL-terminated ASCII), which always starts at the end of the argument area.
/// The arguments lie in the area one after the other, each in as many 4-byte slots as its conversion
/// takes (an integer 1, a 64-bit integer with the l flag 2), in the order the format names them.
struct EFI_DEBUG_INFO {
  UINT32 ErrorLevel;
};
inline constexpr UINT32 DEBUG_MESSAGE_ARGUMENT_BYTES = 12 * 8;
inline constexpr UINT32 DEBUG_MESSAGE_FORMAT_OFFSET =
    sizeof (EFI_STATUS_CODE_DATA) + sizeof (EFI_DEBUG_INFO) + DEBUG_MESSAGE_ARGUMENT_BYTES;
static_assert (DEBUG_MESSAGE_FORMAT_OFFSET == 120);

/// Error levels a message is reported at, as the platform's filters know them.
inline constexpr UINT32 DEBUG_ERROR = 0x80000000u;
inline constexpr UINT32 DEBUG_WARN  = 0x00000002u;
inline constexpr UINT32 DEBUG_INFO  = 0x00000040u;

/// The status-code router's handler PPI: a handler registered there is called with every status code
/// reported through the PEI service, with the service's own parameters.
inline constexpr EFI_GUID EFI_PEI_RSC_HANDLER_PPI_GUID = GuidFromText ("0065D394-9951-4144-82A3-0AFC8579C251");
typedef EFI_STATUS (EFIAPI *EFI_PEI_RSC_HANDLER_CALLBACK) (PEI_SERVICES_POINTER PeiServices, EFI_STATUS_CODE_TYPE Type,
                                                           EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                                           const EFI_GUID *CallerId, const EFI_STATUS_CODE_DATA *Data);
typedef EFI_STATUS (EFIAPI *EFI_PEI_RSC_HANDLER_REGISTER) (EFI_PEI_RSC_HANDLER_CALLBACK Callback);
typedef EFI_STATUS (EFIAPI *EFI_PEI_RSC_HANDLER_UNREGISTER) (EFI_PEI_RSC_HANDLER_CALLBACK Callback);
struct EFI_PEI_RSC_HANDLER_PPI {
  EFI_PEI_RSC_HANDLER_REGISTER   Register;
  EFI_PEI_RSC_HANDLER_UNREGISTER Unregister;
};
static_assert (sizeof (EFI_PEI_RSC_HANDLER_PPI) == 8);
