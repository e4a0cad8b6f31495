// SPDX-License-Identifier: BSD-2-Clause-Patent
// The boot's log in the shared memory, and the problems the harness notes in it.
#include "realcore/harness.h"

namespace realcore {

VOID *LogRecord (EVENT_KIND Kind, UINT32 Size) {
  BOOT        &B       = CurrentBoot ();
  const UINT32 Rounded = (Size + 3u) & ~3u;
  if (Rounded > 0xFFFF || B.LogUsed + Rounded > LOG_SIZE) {
    ++B.LogLost;
    B.HarnessProblems |= ProblemBit (PROBLEM_LOG_FULL);
    return nullptr;
  }
  UINT8 *Record = &B.Log[B.LogUsed];
  ZeroBytes (Record, Rounded);
  auto *Header = reinterpret_cast<EVENT_HEADER *> (Record);
  Header->Kind = Kind;
  Header->Size = UINT16 (Rounded);
  B.LogUsed += Rounded;
  return Record;
}

void NoteProblem (HARNESS_PROBLEM Problem) { CurrentBoot ().HarnessProblems |= ProblemBit (Problem); }

}  // namespace realcore
