// SPDX-License-Identifier: BSD-2-Clause-Patent
// The harness's EFI_PEI_PCD_PPI: the platform token space's Boolean PCDs, every other token space passed on.
//
// The firmware's PCD PEIM knows nothing of the platform token space, and what it does with an unknown
// token is undefined; this PPI is installed before it and answers the platform's PCDs as the simulated
// platform does. The firmware's own PEIMs reach this PPI too, once it is instance 0: every call for
// another token space goes on to the firmware's PPI when that is there, unrecorded.
#include "module/platform/guids.h"
#include "pi/guids.h"
#include "pi/ppis.h"
#include "realcore/harness.h"
#include "realcore/platform/platform.h"

namespace realcore {

namespace {

BOOLEAN PlatformSpace (const EFI_GUID *Space) {
  return Space != nullptr && SameGuid (Space, &PLATFORM_PCD_TOKEN_SPACE_GUID);
}

/// The firmware PCD PEIM's EFI_PEI_PCD_PPI, once that has run; NULL before.
const EFI_PEI_PCD_PPI *FirmwarePcd () {
  const PEI_SERVICES_POINTER PeiServices = CurrentServices ();
  for (UINTN Instance = 0;; ++Instance) {
    VOID *Ppi = nullptr;
    if ((*PeiServices)->LocatePpi (PeiServices, &EFI_PEI_PCD_PPI_GUID, Instance, nullptr, &Ppi) != EFI_SUCCESS)
      return nullptr;
    if (Ppi != PCD_PPI_DESCRIPTOR.Ppi) return static_cast<const EFI_PEI_PCD_PPI *> (Ppi);
  }
}

/// The firmware's PPI for a call on Space, or NULL when this PPI answers it.
const EFI_PEI_PCD_PPI *PassedOn (const EFI_GUID *Space) { return PlatformSpace (Space) ? nullptr : FirmwarePcd (); }

PCD_ENTRY *FindPcd (UINTN Token) {
  BOOT &B = CurrentBoot ();
  for (UINT32 I = 0; I < B.PcdCount; ++I)
    if (B.Pcds[I].Token == Token) return &B.Pcds[I];
  return nullptr;
}

void RecordPcd (UINT8 Call, UINTN Token, BOOLEAN Value, EFI_STATUS Status) {
  SamplePmc ();
  if (auto *E = static_cast<PCD_EVENT *> (LogRecord (EVENT_PCD, sizeof (PCD_EVENT)))) {
    E->Call   = Call;
    E->Token  = Token;
    E->Value  = Value;
    E->Status = Status;
  }
}

/// A member this PPI does not serve: recorded as the simulated platform records it.
EFI_STATUS Unsupported () {
  RecordPcd (PCD_UNSUPPORTED, 0, FALSE, EFI_UNSUPPORTED);
  return EFI_UNSUPPORTED;
}

BOOLEAN EFIAPI GetBool (const EFI_GUID *Space, UINTN Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->GetBool (Space, Token);
  // An unknown token has no error channel: FALSE, recorded as not found.
  const PCD_ENTRY *Pcd = PlatformSpace (Space) ? FindPcd (Token) : nullptr;
  RecordPcd (PCD_GET_BOOL, Token, Pcd != nullptr && Pcd->Value != 0, Pcd != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND);
  return Pcd != nullptr && Pcd->Value != 0 ? TRUE : FALSE;
}

EFI_STATUS EFIAPI SetBool (const EFI_GUID *Space, UINTN Token, BOOLEAN Value) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->SetBool (Space, Token, Value);
  PCD_ENTRY       *Pcd    = PlatformSpace (Space) ? FindPcd (Token) : nullptr;
  const EFI_STATUS Status = Pcd != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
  if (Pcd != nullptr) Pcd->Value = Value != 0;
  RecordPcd (PCD_SET_BOOL, Token, Value != 0, Status);
  return Status;
}

VOID EFIAPI SetSku (UINTN Sku) {
  if (const EFI_PEI_PCD_PPI *Firmware = FirmwarePcd ()) return Firmware->SetSku (Sku);
  Unsupported ();
}
UINT8 EFIAPI Get8 (const EFI_GUID *Space, UINTN Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Get8 (Space, Token);
  Unsupported ();
  return 0;
}
UINT16 EFIAPI Get16 (const EFI_GUID *Space, UINTN Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Get16 (Space, Token);
  Unsupported ();
  return 0;
}
UINT32 EFIAPI Get32 (const EFI_GUID *Space, UINTN Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Get32 (Space, Token);
  // UINT32 is EFI_STATUS's type: the simulated platform answers this member with EFI_UNSUPPORTED too.
  return Unsupported ();
}
UINT64 EFIAPI Get64 (const EFI_GUID *Space, UINTN Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Get64 (Space, Token);
  Unsupported ();
  return 0;
}
VOID *EFIAPI GetPtr (const EFI_GUID *Space, UINTN Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->GetPtr (Space, Token);
  Unsupported ();
  return nullptr;
}
UINTN EFIAPI GetSize (const EFI_GUID *Space, UINTN Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->GetSize (Space, Token);
  return Unsupported ();
}
EFI_STATUS EFIAPI Set8 (const EFI_GUID *Space, UINTN Token, UINT8 Value) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Set8 (Space, Token, Value);
  return Unsupported ();
}
EFI_STATUS EFIAPI Set16 (const EFI_GUID *Space, UINTN Token, UINT16 Value) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Set16 (Space, Token, Value);
  return Unsupported ();
}
EFI_STATUS EFIAPI Set32 (const EFI_GUID *Space, UINTN Token, UINT32 Value) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Set32 (Space, Token, Value);
  return Unsupported ();
}
EFI_STATUS EFIAPI Set64 (const EFI_GUID *Space, UINTN Token, UINT64 Value) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->Set64 (Space, Token, Value);
  return Unsupported ();
}
EFI_STATUS EFIAPI SetPtr (const EFI_GUID *Space, UINTN Token, UINTN *Size, VOID *Buffer) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->SetPtr (Space, Token, Size, Buffer);
  return Unsupported ();
}
EFI_STATUS EFIAPI CallbackOnSet (const EFI_GUID *Space, UINTN Token, EFI_PEI_PCD_PPI_CALLBACK Callback) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->CallbackOnSet (Space, Token, Callback);
  return Unsupported ();
}
EFI_STATUS EFIAPI CancelCallback (const EFI_GUID *Space, UINTN Token, EFI_PEI_PCD_PPI_CALLBACK Callback) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->CancelCallback (Space, Token, Callback);
  return Unsupported ();
}
EFI_STATUS EFIAPI GetNextToken (const EFI_GUID *Space, UINTN *Token) {
  if (const EFI_PEI_PCD_PPI *Firmware = PassedOn (Space)) return Firmware->GetNextToken (Space, Token);
  return Unsupported ();
}
EFI_STATUS EFIAPI GetNextTokenSpace (const EFI_GUID **Space) {
  if (const EFI_PEI_PCD_PPI *Firmware = FirmwarePcd ()) return Firmware->GetNextTokenSpace (Space);
  return Unsupported ();
}

constexpr EFI_PEI_PCD_PPI PCD_INTERFACE = {
  SetSku, Get8,  Get16, Get32,  Get64,   GetPtr,        GetBool,        GetSize,      Set8,
  Set16,  Set32, Set64, SetPtr, SetBool, CallbackOnSet, CancelCallback, GetNextToken, GetNextTokenSpace
};

}  // namespace

constexpr EFI_PEI_PPI_DESCRIPTOR PCD_PPI_DESCRIPTOR = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &EFI_PEI_PCD_PPI_GUID, &PCD_INTERFACE
};

}  // namespace realcore
