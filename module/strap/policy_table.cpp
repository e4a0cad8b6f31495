// SPDX-License-Identifier: BSD-2-Clause-Patent
// The silicon policy's shared table: its header and block headers, and the search for a block by GUID.
#include "module/strap/policy_table.h"

#include "module/platform/base_lib.h"
#include "module/platform/blocks.h"

EFI_STATUS FindPolicyBlock (const VOID *Table, const EFI_GUID *BlockGuid, VOID **Block) {
  const UINT8 *Bytes  = static_cast<const UINT8 *> (Table);
  const UINT16 Count  = ReadUnaligned16 (Bytes + policy_table::BLOCK_COUNT);
  const UINT32 Length = ReadUnaligned16 (Bytes + policy_table::LENGTH);
  UINT32       Offset = 0;
  for (UINT16 Index = 0; Index < Count; ++Index) {
    const UINT32 Start = policy_table::HEADER_SIZE + Offset;
    // A block is read only where its header lies within the table, and accepted only when its
    // first data word does too: nothing outside the table is read or written.
    if (Start > Length || Length - Start < policy_table::BLOCK_HEADER_SIZE) return EFI_NOT_FOUND;
    const UINT8 *Candidate   = Bytes + Start;
    const UINT16 BlockLength = ReadUnaligned16 (Candidate + policy_table::BLOCK_LENGTH);
    // A block whose own length ends before its first data word has no data word: taken all the same,
    // the word written back would be the next block's header. Such a block is passed over as one of
    // another GUID (a length of 0 cannot advance the search, which then finds nothing).
    if (BlockLength >= policy_table::BLOCK_HEADER_SIZE + sizeof (UINT32) &&
        GuidsEqual (reinterpret_cast<const EFI_GUID *> (Candidate + policy_table::BLOCK_GUID), BlockGuid)) {
      if (Length - Start < policy_table::BLOCK_HEADER_SIZE + sizeof (UINT32)) return EFI_NOT_FOUND;
      *Block = const_cast<UINT8 *> (Candidate);
      return EFI_SUCCESS;
    }
    Offset += BlockLength;
  }
  return EFI_NOT_FOUND;
}
