// SPDX-License-Identifier: BSD-2-Clause-Patent
// The search of the silicon policy's shared table for a block: every bound of the table is kept.
#include "module/strap/policy_table.h"

#include "module/platform/guids.h"
#include "pi/guids.h"
#include "sim/ppis/ppis.h"
#include "tests/support/platform_fixture.h"

namespace {

std::vector<UINT8> Table (std::vector<std::pair<EFI_GUID, UINT32>> Blocks, INT32 LengthAdjust = 0,
                          INT32 CountAdjust = 0) {
  std::vector<sim::PolicyBlockConfig> Specs;
  for (const auto &[Guid, DataBytes] : Blocks) Specs.push_back ({ Guid, std::vector<UINT8> (DataBytes, 0x5A) });
  std::vector<UINT8> T      = sim::PolicyTable (Specs).Bytes ();
  const UINT32       Length = UINT32 (INT32 (T[2] | (T[3] << 8)) + LengthAdjust);
  const UINT32       Count  = UINT32 (INT32 (T[0x1E] | (T[0x1F] << 8)) + CountAdjust);
  T[2] = UINT8 (Length), T[3] = UINT8 (Length >> 8), T[0x1E] = UINT8 (Count), T[0x1F] = UINT8 (Count >> 8);
  return T;
}

/// T with the length field of the block at BlockAt set to Length.
std::vector<UINT8> WithBlockLength (std::vector<UINT8> T, size_t BlockAt, UINT16 Length) {
  T[BlockAt + 2] = UINT8 (Length), T[BlockAt + 3] = UINT8 (Length >> 8);
  return T;
}

TEST (FindPolicyBlock, BoundsOfTheTable) {
  constexpr EFI_GUID OTHER = GuidFromText ("11111111-2222-3333-4444-555555555555");
  const EFI_GUID     CTB   = CORE_THREAD_BLOCK_GUID;
  struct Case {
    const char        *Why;
    std::vector<UINT8> Bytes;
    EFI_STATUS         Status;
    UINT32             At;  // offset of the block found
  };
  const Case Cases[] = {
    { "found behind another block", Table ({ { OTHER, 0x10 }, { CTB, 4 } }), EFI_SUCCESS, 0x24 + 0x2C },
    { "first block", Table ({ { CTB, 4 }, { OTHER, 0x10 } }), EFI_SUCCESS, 0x24 },
    { "no blocks", Table ({}), EFI_NOT_FOUND, 0 },
    { "count of 0 despite a block", Table ({ { CTB, 4 } }, 0, -1), EFI_NOT_FOUND, 0 },
    { "block past the count", Table ({ { OTHER, 0x10 }, { CTB, 4 } }, 0, -1), EFI_NOT_FOUND, 0 },
    { "next block would start at the length", Table ({ { OTHER, 0x10 }, { CTB, 4 } }, -(0x1C + 4)), EFI_NOT_FOUND, 0 },
    { "next block would start beyond the length", Table ({ { OTHER, 0x10 }, { CTB, 4 } }, -(0x1C + 4 + 1)),
      EFI_NOT_FOUND, 0 },
    { "header straddles the end", Table ({ { OTHER, 0x10 }, { CTB, 4 } }, -(4 + 1)), EFI_NOT_FOUND, 0 },
    { "control word straddles the end", Table ({ { OTHER, 0x10 }, { CTB, 4 } }, -1), EFI_NOT_FOUND, 0 },
    { "block with no data word at the very end", Table ({ { CTB, 0 } }), EFI_NOT_FOUND, 0 },
    // A block's own length must cover its data word too, even where the table goes on behind it.
    { "block of 0x1C bytes passed over for the next", Table ({ { CTB, 0 }, { CTB, 4 } }), EFI_SUCCESS, 0x24 + 0x1C },
    { "block of 0x1F bytes passed over for the next", Table ({ { CTB, 3 }, { CTB, 4 } }), EFI_SUCCESS, 0x24 + 0x1F },
    { "short block of length 0 ends the search", WithBlockLength (Table ({ { CTB, 0 }, { CTB, 4 } }), 0x24, 0),
      EFI_NOT_FOUND, 0 },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    // The table sits alone in an allocation of its own length, so a read beyond it is caught.
    const size_t       Length = C.Bytes[2] | (C.Bytes[3] << 8);
    std::vector<UINT8> Memory (C.Bytes.begin (), C.Bytes.begin () + std::min (Length, C.Bytes.size ()));
    Memory.shrink_to_fit ();
    VOID *Block = nullptr;
    EXPECT_EQ (C.Status, FindPolicyBlock (Memory.data (), &CTB, &Block));
    EXPECT_EQ (C.Status == EFI_SUCCESS ? Memory.data () + C.At : nullptr, Block);
  }
}

}  // namespace
