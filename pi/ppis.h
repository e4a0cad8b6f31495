// SPDX-License-Identifier: BSD-2-Clause-Patent
// The standard PPIs the module uses: PCD, read-only variable (version 2) and reset (version 2).
#pragma once

#include "pi/base.h"

// EFI_PEI_PCD_PPI: eighteen members, none taking This or the PEI services.
typedef VOID (EFIAPI *EFI_PEI_PCD_PPI_SET_SKU) (UINTN SkuId);
typedef UINT8 (EFIAPI *EFI_PEI_PCD_PPI_GET8) (const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT16 (EFIAPI *EFI_PEI_PCD_PPI_GET16) (const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT32 (EFIAPI *EFI_PEI_PCD_PPI_GET32) (const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT64 (EFIAPI *EFI_PEI_PCD_PPI_GET64) (const EFI_GUID *Guid, UINTN TokenNumber);
typedef VOID *(EFIAPI *EFI_PEI_PCD_PPI_GET_POINTER) (const EFI_GUID *Guid, UINTN TokenNumber);
// A BOOLEAN result comes back in AL only, so both sides of this slot must use a one-byte type.
typedef BOOLEAN (EFIAPI *EFI_PEI_PCD_PPI_GET_BOOLEAN) (const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINTN (EFIAPI *EFI_PEI_PCD_PPI_GET_SIZE) (const EFI_GUID *Guid, UINTN TokenNumber);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_SET8) (const EFI_GUID *Guid, UINTN TokenNumber, UINT8 Value);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_SET16) (const EFI_GUID *Guid, UINTN TokenNumber, UINT16 Value);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_SET32) (const EFI_GUID *Guid, UINTN TokenNumber, UINT32 Value);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_SET64) (const EFI_GUID *Guid, UINTN TokenNumber, UINT64 Value);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_SET_POINTER) (const EFI_GUID *Guid, UINTN TokenNumber, UINTN *SizeOfValue,
                                                          VOID *Buffer);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_SET_BOOLEAN) (const EFI_GUID *Guid, UINTN TokenNumber, BOOLEAN Value);
typedef VOID (EFIAPI *EFI_PEI_PCD_PPI_CALLBACK) (const EFI_GUID *Guid, UINTN CallBackToken, VOID *TokenData,
                                                 UINTN TokenDataSize);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_CALLBACK_ON_SET) (const EFI_GUID *Guid, UINTN CallBackToken,
                                                              EFI_PEI_PCD_PPI_CALLBACK CallBackFunction);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_CANCEL_CALLBACK) (const EFI_GUID *Guid, UINTN CallBackToken,
                                                              EFI_PEI_PCD_PPI_CALLBACK CallBackFunction);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_GET_NEXT_TOKEN) (const EFI_GUID *Guid, UINTN *TokenNumber);
typedef EFI_STATUS (EFIAPI *EFI_PEI_PCD_PPI_GET_NEXT_TOKEN_SPACE) (const EFI_GUID **Guid);

// Callers reach a service by its offset alone, so the order of the members is the binary contract.
// Nothing may be inserted, removed or moved.
struct EFI_PEI_PCD_PPI {
  EFI_PEI_PCD_PPI_SET_SKU              SetSku;
  EFI_PEI_PCD_PPI_GET8                 Get8;
  EFI_PEI_PCD_PPI_GET16                Get16;
  EFI_PEI_PCD_PPI_GET32                Get32;
  EFI_PEI_PCD_PPI_GET64                Get64;
  EFI_PEI_PCD_PPI_GET_POINTER          GetPtr;
  EFI_PEI_PCD_PPI_GET_BOOLEAN          GetBool;
  EFI_PEI_PCD_PPI_GET_SIZE             GetSize;
  EFI_PEI_PCD_PPI_SET8                 Set8;
  EFI_PEI_PCD_PPI_SET16                Set16;
  EFI_PEI_PCD_PPI_SET32                Set32;
  EFI_PEI_PCD_PPI_SET64                Set64;
  EFI_PEI_PCD_PPI_SET_POINTER          SetPtr;
  EFI_PEI_PCD_PPI_SET_BOOLEAN          SetBool;
  EFI_PEI_PCD_PPI_CALLBACK_ON_SET      CallbackOnSet;
  EFI_PEI_PCD_PPI_CANCEL_CALLBACK      CancelCallback;
  EFI_PEI_PCD_PPI_GET_NEXT_TOKEN       GetNextToken;
  EFI_PEI_PCD_PPI_GET_NEXT_TOKEN_SPACE GetNextTokenSpace;
};
// Eighteen 4-byte pointers make 72; GetBool has six before it (6 * 4 = 24) and SetBool thirteen
// (13 * 4 = 52). The offsets catch what the size cannot: swapping GetBool with GetSize keeps 72
// but moves GetBool to 28.
static_assert (sizeof (EFI_PEI_PCD_PPI) == 72 && __builtin_offsetof (EFI_PEI_PCD_PPI, GetBool) == 24 &&
               __builtin_offsetof (EFI_PEI_PCD_PPI, SetBool) == 52);

// EFI_PEI_READ_ONLY_VARIABLE2_PPI.
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI;
typedef EFI_STATUS (EFIAPI *EFI_PEI_GET_VARIABLE2) (const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This,
                                                    const CHAR16 *VariableName, const EFI_GUID *VariableGuid,
                                                    UINT32 *Attributes, UINTN *DataSize, VOID *Data);
typedef EFI_STATUS (EFIAPI *EFI_PEI_GET_NEXT_VARIABLE_NAME2) (const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This,
                                                              UINTN *VariableNameSize, CHAR16 *VariableName,
                                                              EFI_GUID *VariableGuid);
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI {
  EFI_PEI_GET_VARIABLE2           GetVariable;
  EFI_PEI_GET_NEXT_VARIABLE_NAME2 NextVariableName;
};
static_assert (sizeof (EFI_PEI_READ_ONLY_VARIABLE2_PPI) == 8);

// EFI_PEI_RESET2_PPI: the same signature as the ResetSystem2 service, no This, no PEI services.
typedef VOID (EFIAPI *EFI_RESET_SYSTEM) (EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                                         const VOID *ResetData);
struct EFI_PEI_RESET2_PPI {
  EFI_RESET_SYSTEM ResetSystem;
};
static_assert (sizeof (EFI_PEI_RESET2_PPI) == 4);
