// SPDX-License-Identifier: BSD-2-Clause-Patent
// Base UEFI types for IA32: fixed-width integers, EFIAPI, EFI_STATUS and its codes, EFI_GUID.
#pragma once

typedef unsigned char      UINT8;
typedef unsigned short     UINT16;
typedef unsigned int       UINT32;
typedef unsigned long long UINT64;
typedef signed char        INT8;
typedef short              INT16;
typedef int                INT32;
typedef long long          INT64;
typedef UINT32             UINTN;
typedef INT32              INTN;
typedef UINT8              BOOLEAN;
typedef char16_t           CHAR16;
typedef char               CHAR8;
typedef void               VOID;

static_assert (sizeof (void *) == 4, "the module and its simulator are built for IA32 (-m32)");
static_assert (sizeof (UINT64) == 8 && sizeof (UINTN) == 4 && sizeof (CHAR16) == 2 && sizeof (BOOLEAN) == 1);

inline constexpr BOOLEAN TRUE  = 1;
inline constexpr BOOLEAN FALSE = 0;

// On IA32 the UEFI calling convention is plain cdecl: arguments pushed right to left, the caller
// pops them, results in EAX (EDX:EAX for 64 bits). It is the default of -m32, spelled out so that
// the function types of interface tables say what they are.
#define EFIAPI __attribute__ ((cdecl))

// The module's helpers that hold a large stack buffer stay out of line, so that their frames are
// separate and die on return instead of being merged into the caller's frame.
#define NOINLINE __attribute__ ((noinline))

// UEFI wants 64-bit members naturally aligned; the i386 System V ABI aligns them to 4 inside
// structs, so every UINT64 member of our own layouts carries this.
#define ALIGN64 alignas (8)

typedef UINTN  EFI_STATUS;
typedef UINT32 EFI_BOOT_MODE;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef VOID  *EFI_PEI_FILE_HANDLE;

inline constexpr UINTN EFI_ERROR_BIT    = 0x80000000u;
inline constexpr UINTN EFI_PI_ERROR_BIT = 0x20000000u;

/// TRUE when a status is an error (high bit set).
constexpr bool EFI_ERROR (EFI_STATUS Status) { return (Status & EFI_ERROR_BIT) != 0; }

inline constexpr EFI_STATUS EFI_SUCCESS               = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR            = EFI_ERROR_BIT | 1;
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER     = EFI_ERROR_BIT | 2;
inline constexpr EFI_STATUS EFI_UNSUPPORTED           = EFI_ERROR_BIT | 3;
inline constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE       = EFI_ERROR_BIT | 4;
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL      = EFI_ERROR_BIT | 5;
inline constexpr EFI_STATUS EFI_NOT_READY             = EFI_ERROR_BIT | 6;
inline constexpr EFI_STATUS EFI_DEVICE_ERROR          = EFI_ERROR_BIT | 7;
inline constexpr EFI_STATUS EFI_WRITE_PROTECTED       = EFI_ERROR_BIT | 8;
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES      = EFI_ERROR_BIT | 9;
inline constexpr EFI_STATUS EFI_VOLUME_CORRUPTED      = EFI_ERROR_BIT | 10;
inline constexpr EFI_STATUS EFI_VOLUME_FULL           = EFI_ERROR_BIT | 11;
inline constexpr EFI_STATUS EFI_NO_MEDIA              = EFI_ERROR_BIT | 12;
inline constexpr EFI_STATUS EFI_MEDIA_CHANGED         = EFI_ERROR_BIT | 13;
inline constexpr EFI_STATUS EFI_NOT_FOUND             = EFI_ERROR_BIT | 14;
inline constexpr EFI_STATUS EFI_ACCESS_DENIED         = EFI_ERROR_BIT | 15;
inline constexpr EFI_STATUS EFI_NO_RESPONSE           = EFI_ERROR_BIT | 16;
inline constexpr EFI_STATUS EFI_NO_MAPPING            = EFI_ERROR_BIT | 17;
inline constexpr EFI_STATUS EFI_TIMEOUT               = EFI_ERROR_BIT | 18;
inline constexpr EFI_STATUS EFI_NOT_STARTED           = EFI_ERROR_BIT | 19;
inline constexpr EFI_STATUS EFI_ALREADY_STARTED       = EFI_ERROR_BIT | 20;
inline constexpr EFI_STATUS EFI_ABORTED               = EFI_ERROR_BIT | 21;
inline constexpr EFI_STATUS EFI_SECURITY_VIOLATION    = EFI_ERROR_BIT | 26;
inline constexpr EFI_STATUS EFI_NOT_AVAILABLE_YET     = EFI_ERROR_BIT | EFI_PI_ERROR_BIT | 2;
inline constexpr EFI_STATUS EFI_WARN_BUFFER_TOO_SMALL = 4;

static_assert (EFI_NOT_FOUND == 0x8000000Eu && EFI_TIMEOUT == 0x80000012u && EFI_NOT_AVAILABLE_YET == 0xA0000002u);

/// A GUID: three little-endian fields, then eight bytes in written order.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8  Data4[8];
};
static_assert (sizeof (EFI_GUID) == 16 && alignof (EFI_GUID) == 4);

/// Header of the UEFI and PI service tables.
struct EFI_TABLE_HEADER {
  ALIGN64 UINT64 Signature;
  UINT32         Revision;
  UINT32         HeaderSize;
  UINT32         CRC32;
  UINT32         Reserved;
};
static_assert (sizeof (EFI_TABLE_HEADER) == 24 && __builtin_offsetof (EFI_TABLE_HEADER, Revision) == 8 &&
               __builtin_offsetof (EFI_TABLE_HEADER, Reserved) == 20);

// Boot modes.
inline constexpr EFI_BOOT_MODE BOOT_WITH_FULL_CONFIGURATION                  = 0x00;
inline constexpr EFI_BOOT_MODE BOOT_WITH_MINIMAL_CONFIGURATION               = 0x01;
inline constexpr EFI_BOOT_MODE BOOT_ASSUMING_NO_CONFIGURATION_CHANGES        = 0x02;
inline constexpr EFI_BOOT_MODE BOOT_WITH_FULL_CONFIGURATION_PLUS_DIAGNOSTICS = 0x03;
inline constexpr EFI_BOOT_MODE BOOT_WITH_DEFAULT_SETTINGS                    = 0x04;
inline constexpr EFI_BOOT_MODE BOOT_ON_S4_RESUME                             = 0x05;
inline constexpr EFI_BOOT_MODE BOOT_ON_S5_RESUME                             = 0x06;
inline constexpr EFI_BOOT_MODE BOOT_WITH_MFG_MODE_SETTINGS                   = 0x07;
inline constexpr EFI_BOOT_MODE BOOT_ON_S2_RESUME                             = 0x10;
inline constexpr EFI_BOOT_MODE BOOT_ON_S3_RESUME                             = 0x11;
inline constexpr EFI_BOOT_MODE BOOT_ON_FLASH_UPDATE                          = 0x12;
inline constexpr EFI_BOOT_MODE BOOT_IN_RECOVERY_MODE                         = 0x20;

/// Reset types of ResetSystem2 and of EFI_PEI_RESET2_PPI.
enum EFI_RESET_TYPE : UINT32 {
  EfiResetCold             = 0,
  EfiResetWarm             = 1,
  EfiResetShutdown         = 2,
  EfiResetPlatformSpecific = 3,
};
static_assert (sizeof (EFI_RESET_TYPE) == 4);
