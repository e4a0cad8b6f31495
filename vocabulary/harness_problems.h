// SPDX-License-Identifier: BSD-2-Clause-Patent
// Things the real-core harness can find wrong with its own setup, each a bit of a boot record, and what
// the host says of each; any of them makes the run's result unusable.
#pragma once

#include "pi/base.h"

namespace vocabulary {

/// A problem's bit in the boot record is 1 << its number, which is its row's place in HARNESS_PROBLEMS.
enum HARNESS_PROBLEM : UINT32 {
  PROBLEM_VARIABLE_PPI_EARLY,
  PROBLEM_VARIABLE_PPI_LATE,
  PROBLEM_SEGMENT_TWICE,
  PROBLEM_SEGMENT_MISSING,
  PROBLEM_TOO_MANY,
  PROBLEM_LOG_FULL,
  PROBLEM_INSTALL_FAILED,
  PROBLEM_PCD_NOT_PUT_BACK,
  PROBLEM_BOOT_MODE,
  PROBLEM_STATUS_HANDLER,
  HARNESS_PROBLEM_COUNT
};

/// The bit of the boot record's HarnessProblems that says Problem was found.
constexpr UINT32 ProblemBit (HARNESS_PROBLEM Problem) { return 1u << Problem; }

struct HARNESS_PROBLEM_ROW {
  HARNESS_PROBLEM Problem;
  const char     *Text;
};

inline constexpr HARNESS_PROBLEM_ROW HARNESS_PROBLEMS[] = {
  { PROBLEM_VARIABLE_PPI_EARLY, "the firmware's variable PPI was there before its place in the dispatch list" },
  { PROBLEM_VARIABLE_PPI_LATE, "the firmware's variable PPI was not there where the dispatch list puts it" },
  { PROBLEM_SEGMENT_TWICE, "a dispatcher file ran twice" },
  { PROBLEM_SEGMENT_MISSING, "the last segment ran before another one" },
  { PROBLEM_TOO_MANY, "a table of the boot's record ran full" },
  { PROBLEM_LOG_FULL, "the boot's log ran full" },
  { PROBLEM_INSTALL_FAILED,
    "the platform PEIM could not install its PCD PPI or HARNESS_PPI, or register its notification" },
  { PROBLEM_PCD_NOT_PUT_BACK, "the harness's PCD PPI could not be re-installed at instance 0" },
  { PROBLEM_BOOT_MODE, "the PEI core's GetBootMode or SetBootMode failed" },
  { PROBLEM_STATUS_HANDLER, "the status-code router refused the harness's handler" },
};

/// Whether every problem has its row, in the order of the numbers, and all fit the record's one word.
constexpr bool ProblemRowsHold () {
  if (sizeof HARNESS_PROBLEMS / sizeof HARNESS_PROBLEMS[0] != HARNESS_PROBLEM_COUNT || HARNESS_PROBLEM_COUNT > 32)
    return false;
  for (UINT32 I = 0; I < HARNESS_PROBLEM_COUNT; ++I)
    if (HARNESS_PROBLEMS[I].Problem != I) return false;
  return true;
}
static_assert (ProblemRowsHold ());

}  // namespace vocabulary
