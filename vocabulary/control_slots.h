// SPDX-License-Identifier: BSD-2-Clause-Patent
// The calls other modules make through the module's TUNING_CONTROL_PPI, by the names dispatch lists give
// them: the member called, and the control byte ActOnServiceStatus is handed.
#pragma once

#include "vocabulary/rows.h"

namespace vocabulary {

/// The members of TUNING_CONTROL_PPI, in the order of its slots.
enum CONTROL_MEMBER : UINT8 {
  MEMBER_ACT_ON_SERVICE_STATUS,
  MEMBER_RESERVED1,
  MEMBER_APPLY_PRESET,
  MEMBER_RESERVED3,
  MEMBER_RUN_COMMAND_ONE,
};

struct CONTROL_SLOT_ROW {
  const char    *Name;
  CONTROL_MEMBER Member;
  INT32          Control;  // the byte ActOnServiceStatus is pointed to; NO_CONTROL: a NULL pointer
};
inline constexpr INT32 NO_CONTROL = -1;

/// A call's number in the harness's records is its row's place here, from 0.
inline constexpr CONTROL_SLOT_ROW CONTROL_SLOTS[] = {
  { "ActOnServiceStatus", MEMBER_ACT_ON_SERVICE_STATUS, NO_CONTROL },
  { "ActOnServiceStatus(0)", MEMBER_ACT_ON_SERVICE_STATUS, 0 },
  { "ActOnServiceStatus(1)", MEMBER_ACT_ON_SERVICE_STATUS, 1 },
  { "Reserved1", MEMBER_RESERVED1, NO_CONTROL },
  { "ApplyPreset", MEMBER_APPLY_PRESET, NO_CONTROL },
  { "Reserved3", MEMBER_RESERVED3, NO_CONTROL },
  { "RunCommandOne", MEMBER_RUN_COMMAND_ONE, NO_CONTROL },
};
inline constexpr UINT32 CONTROL_SLOT_COUNT = sizeof CONTROL_SLOTS / sizeof CONTROL_SLOTS[0];
static_assert (NamesDistinct (CONTROL_SLOTS));

}  // namespace vocabulary
