// SPDX-License-Identifier: BSD-2-Clause-Patent
// The late tuning item list: command 8 on eleven settings of block 1, then fourteen items.
#include "module/platform/blocks.h"
#include "module/tuning/item_list.h"

namespace {

/// The settings of block 1 that the setting command is run on, in the order the service expects them. The
/// words at 0x440, 0x444 and 0x454 to 0x468 lie between them and are not settings of this kind.
constexpr UINT16 SETTING_OFFSETS[] = {
  tuning_block1::CLOCK_SETTING, 0x448, 0x44C, 0x450, 0x46C, 0x470, 0x474, 0x478, 0x47C, 0x480, 0x484
};
/// The late items, in submission order; 0xC94, 0xCF1 and 0xCF5 are also on the early list. Offsets and
/// items are below 0x10000 and held in 16 bits to keep the image small; each goes out as a 32-bit word.
constexpr UINT16 LATE_ITEM_LIST[] = { 0xC94, 0xD40, 0xD3E, 0xCF9, 0xD46, 0xD4C, 0xD4E,
                                      0xD49, 0xD4A, 0xD4B, 0xCF1, 0xD53, 0xCF5, 0xCF3 };

static_assert (sizeof (SETTING_OFFSETS) / sizeof (SETTING_OFFSETS[0]) == 11 &&
               sizeof (LATE_ITEM_LIST) / sizeof (LATE_ITEM_LIST[0]) == 14);
static_assert (SETTING_OFFSETS[10] + sizeof (UINT32) <= tuning_block1::SIZE);

/// Reads block 1, runs the setting command on each setting, then submits the items; every status is ignored.
NOINLINE void RunSettingsAndItems (TUNING_DATA_INTERFACE *Data) {
  // The block lives in this frame, which dies on return. It stays alive through the items because the
  // record, which sets only the fields each call names, still points at it.
  UINT8               Block[tuning_block1::SIZE];
  TUNING_DATA_REQUEST Request;
  // The setting command must never be given a value from a buffer the service did not fill: without the block
  // the commands are skipped, and the items, which do not depend on it, are still submitted.
  if (!EFI_ERROR (ReadTuningBlock (Data, &Request, tuning_block1::NUMBER, Block))) {
    for (UINT32 Offset : SETTING_OFFSETS) RunSettingCommand (Data, &Request, Block, Offset);
  }
  for (UINT32 Item : LATE_ITEM_LIST) SubmitTuningItem (Data, &Request, Item);
}

}  // namespace

void ApplyTuningItemList (PEI_SERVICES_POINTER PeiServices) {
  // The clock interface is asked for as part of the conversation the service sees; whatever the answer,
  // it is not called here.
  TuningInterfaceUnlessError<TUNING_CLOCK_INTERFACE> (PeiServices);
  TUNING_DATA_INTERFACE *Data = TuningInterfaceUnlessError<TUNING_DATA_INTERFACE> (PeiServices);
  if (Data != nullptr) RunSettingsAndItems (Data);
}
