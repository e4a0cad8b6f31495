// SPDX-License-Identifier: BSD-2-Clause-Patent
// A simulated machine for tests that run module code against the hardware models directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "sim/machine/machine.h"

namespace ptp_test {

class MachineTest : public ::testing::Test {
 protected:
  /// Builds the machine from Config (adjust Config first) and makes it the one the seam reaches.
  sim::Machine &Start () {
    Active.reset ();
    M = std::make_unique<sim::Machine> (Config, T);
    Active.emplace (*M);
    return *M;
  }
  void TearDown () override { Active.reset (); }

  sim::MachineConfig                      Config;
  sim::Trace                              T;
  std::unique_ptr<sim::Machine>           M;
  std::optional<sim::Machine::Activation> Active;
};

}  // namespace ptp_test
