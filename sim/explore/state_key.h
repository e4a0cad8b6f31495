// SPDX-License-Identifier: BSD-2-Clause-Patent
// The merge key of exploring: the whole state of a boot between two steps of its dispatch list.
#pragma once

#include <string>

namespace sim {

class Platform;

/// Two boots of the same start (boot index and straps in force) whose keys are equal after the same
/// arrivals behave alike from there on, whatever order brought them there, and are judged alike.
/// Every part of the world writes its fields into the key from one table (state_key.cpp); pointers
/// are written as the object and offset they reach, so that keys of separate runs compare.
struct StateKey {
  /// The key of the platform's boot as it stands between two dispatch steps.
  static std::string Of (const Platform &P);

 private:
  struct FIELDS;
};

}  // namespace sim
