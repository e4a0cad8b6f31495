// SPDX-License-Identifier: BSD-2-Clause-Patent
// Helpers for tests that run the module on a whole simulated platform.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/boot/platform.h"

namespace ptp_test {

/// The scenario's dispatch list with only the given entries, in order.
inline sim::Scenario WithDispatch (sim::Scenario S, const std::vector<std::string> &Dispatch) {
  S.Boot.Dispatch.assign (Dispatch.begin (), Dispatch.end ());
  return S;
}

/// The default platform with "Setup" asking for every core: the straps in force already match, so a
/// boot completes without a strap reset.
inline sim::Scenario Settled () {
  sim::Scenario S                   = sim::DefaultScenario ();
  S.Variables["Setup"].Bytes[0xD1B] = 0xFF;
  return S;
}

/// Service calls as "Call" or "Call Index" for GetInterface, in order.
inline std::vector<std::string> CallNames (const sim::Trace &T) {
  std::vector<std::string> Out;
  for (const sim::ServiceEvent &E : T.Service ())
    Out.push_back (E.Index >= 0 ? E.Call + " " + std::to_string (E.Index) : E.Call);
  return Out;
}

/// The value of a field of a service event's request.
inline UINT32 RequestField (const sim::ServiceEvent &E, const std::string &Name) {
  for (const sim::Field &F : E.Request)
    if (F.Name == Name) return F.Value;
  ADD_FAILURE () << E.Call << " has no request field " << Name;
  return 0;
}

/// The Value of every ProcessItem call, in order.
inline std::vector<UINT32> ItemsSubmitted (const sim::Trace &T) {
  std::vector<UINT32> Out;
  for (const sim::ServiceEvent &E : T.Service ("ProcessItem")) Out.push_back (RequestField (E, "Value"));
  return Out;
}

/// One module operation called on a platform that has the given PPIs installed.
struct OperationRun {
  UINT32                            Result = 0;
  std::optional<sim::PlatformReset> Reset;  // a reset that did not return ended the call
  sim::Trace                        Trace;
  sim::BootState                    State;
};

/// What the operation returned; nullopt when a reset that does not return ended it.
inline std::optional<UINT32> Returned (const OperationRun &R) {
  return R.Reset ? std::nullopt : std::optional<UINT32> (R.Result);
}

inline OperationRun RunOperation (const sim::Scenario &S, const std::vector<std::string> &Installed,
                                  const std::function<UINT32 (PEI_SERVICES_POINTER)> &Operation) {
  sim::Platform P (S);
  for (const std::string &Ppi : Installed) P.Step (Ppi);
  OperationRun R;
  try {
    R.Result = Operation (P.Services ());
  } catch (const sim::PlatformReset &Reset) {
    R.Reset = Reset;
  }
  R.Trace = P.Events ();
  R.State = P.Snapshot ();
  return R;
}

/// The Domain and Value of every SetDomainValue call, in order.
inline std::vector<std::pair<UINT32, UINT32>> DomainsSet (const sim::Trace &T) {
  std::vector<std::pair<UINT32, UINT32>> Out;
  for (const sim::ServiceEvent &E : T.Service ("SetDomainValue"))
    Out.emplace_back (RequestField (E, "Domain"), RequestField (E, "Value"));
  return Out;
}

}  // namespace ptp_test
