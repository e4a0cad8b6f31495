// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PEI services table, PPI and notification descriptors and their flags, on IA32.
#pragma once

#include "pi/base.h"

// Describes the binary interface between a PEIM and the PEI core on IA32: a table of service
// pointers, plus the descriptor lists through which modules publish interfaces and wait for them.
// An entry point or callback receives the address of a pointer to the table, calls through it, and
// hands the same address back as the first argument of the services that ask for it. Installed PPI
// lists and registered notification lists meet by GUID, and a match leads to the Notify function
// being called. Offsets are fixed by the standard, so compile-time checks guard the layout.
struct EFI_PEI_SERVICES;
struct EFI_PEI_PPI_DESCRIPTOR;
struct EFI_PEI_NOTIFY_DESCRIPTOR;

typedef VOID *EFI_PEI_FV_HANDLE;

/// Notification callback: services pointer (from the IDT slot), the matching list entry, the PPI interface.
typedef EFI_STATUS (EFIAPI *EFI_PEIM_NOTIFY_ENTRY_POINT) (EFI_PEI_SERVICES               **PeiServices,
                                                          const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, VOID *Ppi);

/// A PEIM's entry point; the dispatcher discards its result.
typedef EFI_STATUS (EFIAPI *EFI_PEIM_ENTRY_POINT2) (EFI_PEI_FILE_HANDLE      FileHandle,
                                                    const EFI_PEI_SERVICES **PeiServices);

inline constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_PIC             = 0x00000001u;
inline constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_PPI             = 0x00000010u;
// A callback entry runs as soon as the PPI is installed, inside the installer's call; a dispatch
// entry is held until control is back in the PEI dispatcher.
inline constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK = 0x00000020u;
inline constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH = 0x00000040u;
// Mask for testing either kind of notification: 0x20 | 0x40 = 0x60.
inline constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES    = 0x00000060u;
// Combined with the entry's kind, not used alone: the last PPI entry has 0x80000010, the last
// callback entry 0x80000020. Without it the core would read past the end of the list.
inline constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST  = 0x80000000u;

/// One entry of a PPI list; the last entry carries TERMINATE_LIST.
struct EFI_PEI_PPI_DESCRIPTOR {
  UINTN           Flags;
  // The core records descriptors by address, so the descriptor, its GUID and its interface must
  // outlive the install call; a list in a stack frame would dangle.
  const EFI_GUID *Guid;
  const VOID     *Ppi;
};

/// One entry of a notification list; the last entry carries TERMINATE_LIST.
struct EFI_PEI_NOTIFY_DESCRIPTOR {
  UINTN                       Flags;
  const EFI_GUID             *Guid;
  EFI_PEIM_NOTIFY_ENTRY_POINT Notify;
};

// Lists are walked by stepping a descriptor pointer, so each entry must be exactly three 4-byte
// fields without padding.
static_assert (sizeof (EFI_PEI_PPI_DESCRIPTOR) == 12 && __builtin_offsetof (EFI_PEI_PPI_DESCRIPTOR, Guid) == 4 &&
               __builtin_offsetof (EFI_PEI_PPI_DESCRIPTOR, Ppi) == 8);
static_assert (sizeof (EFI_PEI_NOTIFY_DESCRIPTOR) == 12 && __builtin_offsetof (EFI_PEI_NOTIFY_DESCRIPTOR, Notify) == 8);

// The const covers the table, not the pointer to it. C++ does not convert the non-const double
// pointer to this type implicitly, hence the cast in ServicesOf.
typedef const EFI_PEI_SERVICES **PEI_SERVICES_POINTER;

/// Notification callbacks receive the services pointer without const; the services take it with.
inline PEI_SERVICES_POINTER ServicesOf (EFI_PEI_SERVICES **PeiServices) {
  return const_cast<PEI_SERVICES_POINTER> (PeiServices);
}

typedef EFI_STATUS (EFIAPI *EFI_PEI_INSTALL_PPI) (PEI_SERVICES_POINTER          PeiServices,
                                                  const EFI_PEI_PPI_DESCRIPTOR *PpiList);
typedef EFI_STATUS (EFIAPI *EFI_PEI_REINSTALL_PPI) (PEI_SERVICES_POINTER          PeiServices,
                                                    const EFI_PEI_PPI_DESCRIPTOR *OldPpi,
                                                    const EFI_PEI_PPI_DESCRIPTOR *NewPpi);
typedef EFI_STATUS (EFIAPI *EFI_PEI_LOCATE_PPI) (PEI_SERVICES_POINTER PeiServices, const EFI_GUID *Guid, UINTN Instance,
                                                 const EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, VOID **Ppi);
typedef EFI_STATUS (EFIAPI *EFI_PEI_NOTIFY_PPI) (PEI_SERVICES_POINTER             PeiServices,
                                                 const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
typedef EFI_STATUS (EFIAPI *EFI_PEI_GET_BOOT_MODE) (PEI_SERVICES_POINTER PeiServices, EFI_BOOT_MODE *BootMode);
typedef EFI_STATUS (EFIAPI *EFI_PEI_SET_BOOT_MODE) (PEI_SERVICES_POINTER PeiServices, EFI_BOOT_MODE BootMode);
typedef EFI_STATUS (EFIAPI *EFI_PEI_GET_HOB_LIST) (PEI_SERVICES_POINTER PeiServices, VOID **HobList);
typedef EFI_STATUS (EFIAPI *EFI_PEI_CREATE_HOB) (PEI_SERVICES_POINTER PeiServices, UINT16 Type, UINT16 Length,
                                                 VOID **Hob);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_NEXT_VOLUME2) (PEI_SERVICES_POINTER PeiServices, UINTN Instance,
                                                            EFI_PEI_FV_HANDLE *VolumeHandle);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_NEXT_FILE2) (PEI_SERVICES_POINTER PeiServices, UINT8 SearchType,
                                                          EFI_PEI_FV_HANDLE    VolumeHandle,
                                                          EFI_PEI_FILE_HANDLE *FileHandle);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_SECTION_DATA2) (PEI_SERVICES_POINTER PeiServices, UINT8 SectionType,
                                                             EFI_PEI_FILE_HANDLE FileHandle, VOID **SectionData);
typedef EFI_STATUS (EFIAPI *EFI_PEI_INSTALL_PEI_MEMORY) (PEI_SERVICES_POINTER PeiServices,
                                                         EFI_PHYSICAL_ADDRESS MemoryBegin, UINT64 MemoryLength);
typedef EFI_STATUS (EFIAPI *EFI_PEI_ALLOCATE_PAGES) (PEI_SERVICES_POINTER PeiServices, UINT32 MemoryType, UINTN Pages,
                                                     EFI_PHYSICAL_ADDRESS *Memory);
typedef EFI_STATUS (EFIAPI *EFI_PEI_ALLOCATE_POOL) (PEI_SERVICES_POINTER PeiServices, UINTN Size, VOID **Buffer);
typedef VOID (EFIAPI *EFI_PEI_COPY_MEM) (VOID *Destination, const VOID *Source, UINTN Length);
typedef VOID (EFIAPI *EFI_PEI_SET_MEM) (VOID *Buffer, UINTN Size, UINT8 Value);
typedef EFI_STATUS (EFIAPI *EFI_PEI_REPORT_STATUS_CODE) (PEI_SERVICES_POINTER PeiServices, UINT32 Type, UINT32 Value,
                                                         UINT32 Instance, const EFI_GUID *CallerId, const VOID *Data);
typedef EFI_STATUS (EFIAPI *EFI_PEI_RESET_SYSTEM) (PEI_SERVICES_POINTER PeiServices);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_BY_NAME) (const EFI_GUID *FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                                       EFI_PEI_FILE_HANDLE *FileHandle);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_GET_FILE_INFO) (EFI_PEI_FILE_HANDLE FileHandle, VOID *FileInfo);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_GET_VOLUME_INFO) (EFI_PEI_FV_HANDLE VolumeHandle, VOID *VolumeInfo);
typedef EFI_STATUS (EFIAPI *EFI_PEI_REGISTER_FOR_SHADOW) (EFI_PEI_FILE_HANDLE FileHandle);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_FIND_SECTION_DATA3) (PEI_SERVICES_POINTER PeiServices, UINT8 SectionType,
                                                             UINTN SectionInstance, EFI_PEI_FILE_HANDLE FileHandle,
                                                             VOID **SectionData, UINT32 *AuthenticationStatus);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FFS_GET_FILE_INFO2) (EFI_PEI_FILE_HANDLE FileHandle, VOID *FileInfo);
typedef VOID (EFIAPI *EFI_PEI_RESET2_SYSTEM) (EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                                              const VOID *ResetData);
typedef EFI_STATUS (EFIAPI *EFI_PEI_FREE_PAGES) (PEI_SERVICES_POINTER PeiServices, EFI_PHYSICAL_ADDRESS Memory,
                                                 UINTN Pages);

inline constexpr UINT64 PEI_SERVICES_SIGNATURE = 0x5652455320494550ull;  // "PEI SERV"
inline constexpr UINT32 PEI_SERVICES_REVISION  = (1u << 16) | 80u;       // PI 1.80

/// The PEI services table. Every member is listed, in PI order, so that the IA32 layout is the PI one.
struct EFI_PEI_SERVICES {
  // Takes 24 bytes, which puts the first service at 0x18.
  EFI_TABLE_HEADER               Hdr;
  EFI_PEI_INSTALL_PPI            InstallPpi;
  EFI_PEI_REINSTALL_PPI          ReInstallPpi;
  EFI_PEI_LOCATE_PPI             LocatePpi;
  EFI_PEI_NOTIFY_PPI             NotifyPpi;
  EFI_PEI_GET_BOOT_MODE          GetBootMode;
  EFI_PEI_SET_BOOT_MODE          SetBootMode;
  EFI_PEI_GET_HOB_LIST           GetHobList;
  EFI_PEI_CREATE_HOB             CreateHob;
  EFI_PEI_FFS_FIND_NEXT_VOLUME2  FfsFindNextVolume;
  EFI_PEI_FFS_FIND_NEXT_FILE2    FfsFindNextFile;
  EFI_PEI_FFS_FIND_SECTION_DATA2 FfsFindSectionData;
  EFI_PEI_INSTALL_PEI_MEMORY     InstallPeiMemory;
  EFI_PEI_ALLOCATE_PAGES         AllocatePages;
  EFI_PEI_ALLOCATE_POOL          AllocatePool;
  EFI_PEI_COPY_MEM               CopyMem;
  EFI_PEI_SET_MEM                SetMem;
  EFI_PEI_REPORT_STATUS_CODE     ReportStatusCode;
  EFI_PEI_RESET_SYSTEM           ResetSystem;
  const VOID                    *CpuIo;   // data pointer to the CPU I/O PPI, not a function
  const VOID                    *PciCfg;  // data pointer to the PCI configuration PPI, not a function
  EFI_PEI_FFS_FIND_BY_NAME       FfsFindFileByName;
  EFI_PEI_FFS_GET_FILE_INFO      FfsGetFileInfo;
  EFI_PEI_FFS_GET_VOLUME_INFO    FfsGetVolumeInfo;
  EFI_PEI_REGISTER_FOR_SHADOW    RegisterForShadow;
  EFI_PEI_FFS_FIND_SECTION_DATA3 FindSectionData3;
  EFI_PEI_FFS_GET_FILE_INFO2     FfsGetFileInfo2;
  EFI_PEI_RESET2_SYSTEM          ResetSystem2;
  EFI_PEI_FREE_PAGES             FreePages;
};

// Expected offsets are 0x18 plus 4 per preceding slot: LocatePpi has two before it, giving 0x20.
// The member's name becomes the error text.
#define PEI_SLOT_AT(Member, Offset) static_assert (__builtin_offsetof (EFI_PEI_SERVICES, Member) == (Offset), #Member)
PEI_SLOT_AT (InstallPpi, 0x18);
PEI_SLOT_AT (ReInstallPpi, 0x1C);
PEI_SLOT_AT (LocatePpi, 0x20);
PEI_SLOT_AT (NotifyPpi, 0x24);
PEI_SLOT_AT (GetBootMode, 0x28);
PEI_SLOT_AT (SetBootMode, 0x2C);
PEI_SLOT_AT (GetHobList, 0x30);
PEI_SLOT_AT (CreateHob, 0x34);
PEI_SLOT_AT (InstallPeiMemory, 0x44);
PEI_SLOT_AT (CopyMem, 0x50);
PEI_SLOT_AT (ResetSystem, 0x5C);
PEI_SLOT_AT (CpuIo, 0x60);
PEI_SLOT_AT (PciCfg, 0x64);
PEI_SLOT_AT (FindSectionData3, 0x78);
PEI_SLOT_AT (ResetSystem2, 0x80);
PEI_SLOT_AT (FreePages, 0x84);
#undef PEI_SLOT_AT
// 24 header bytes plus 28 slots of 4 bytes; adding or dropping a slot breaks this.
static_assert (sizeof (EFI_PEI_SERVICES) == 136);
