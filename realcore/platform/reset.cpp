// SPDX-License-Identifier: BSD-2-Clause-Patent
// The recording EFI_PEI_RESET2_PPI: the firmware's PEI phase has none, and the run must know every reset.
#include "pi/guids.h"
#include "pi/ppis.h"
#include "realcore/harness.h"
#include "realcore/platform/platform.h"

namespace realcore {

namespace {

/// The PEI core's ResetSystem2 calls the first reset PPI within this many bytes of its own start; a
/// return address anywhere else belongs to a module that called the PPI itself.
constexpr UINT32 RESET_SERVICE_SPAN = 0x100;

VOID EFIAPI ResetSystem (EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *ResetData) {
  SamplePmc ();
  const PEI_SERVICES_POINTER PeiServices = CurrentServices ();
  const UINT32               Caller      = Address (__builtin_return_address (0));
  const UINT32               Service     = Address (reinterpret_cast<const VOID *> ((*PeiServices)->ResetSystem2));
  if (auto *E = static_cast<RESET_EVENT *> (LogRecord (EVENT_RESET, sizeof (RESET_EVENT)))) {
    E->Type    = Type;
    E->Status  = Status;
    E->Via     = Caller - Service < RESET_SERVICE_SPAN ? VIA_RESET_SERVICE : VIA_RESET_PPI;
    E->Caller  = Caller;
    E->Service = Service;
    // The reset data as the simulated platform shows it: its size, and its first bytes when there are any.
    E->DataSize = DataSize;
    E->HasData  = ResetData != nullptr;
    if (ResetData != nullptr) CopyBytes (E->Data, ResetData, DataSize < RESET_DATA_KEPT ? DataSize : RESET_DATA_KEPT);
  }
  // As the scenario may say of the platform: the reset returns and the module goes on.
  if (Scenario ().ResetReturns) return;
  EndBoot (END_RESET, Type, Status);
}

constexpr EFI_PEI_RESET2_PPI RESET2_INTERFACE = { ResetSystem };

}  // namespace

constexpr EFI_PEI_PPI_DESCRIPTOR RESET2_PPI_DESCRIPTOR = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &EFI_PEI_RESET2_PPI_GUID, &RESET2_INTERFACE
};

}  // namespace realcore
