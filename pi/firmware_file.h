// SPDX-License-Identifier: BSD-2-Clause-Patent
// Firmware files as the PEI services describe them: the file information FfsGetFileInfo returns.
#pragma once

#include "pi/base.h"

typedef UINT8  EFI_FV_FILETYPE;
typedef UINT32 EFI_FV_FILE_ATTRIBUTES;

inline constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_PEIM = 0x06;

/// What FfsGetFileInfo fills in: the file's name and type, and where its data lies.
struct EFI_FV_FILE_INFO {
  EFI_GUID               FileName;
  EFI_FV_FILETYPE        FileType;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID                  *Buffer;  // the file's data, after its header
  UINT32                 BufferSize;
};
static_assert (sizeof (EFI_FV_FILE_INFO) == 32 && __builtin_offsetof (EFI_FV_FILE_INFO, FileAttributes) == 20 &&
               __builtin_offsetof (EFI_FV_FILE_INFO, Buffer) == 24 &&
               __builtin_offsetof (EFI_FV_FILE_INFO, BufferSize) == 28);
