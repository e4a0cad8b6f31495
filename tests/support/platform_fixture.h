// Helpers for tests that run the module on a whole simulated platform.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/scenario/platform.h"

namespace ptp_test {

/// The scenario's dispatch list with only the given entries, in order.
inline sim::Scenario WithDispatch (sim::Scenario S, std::vector<std::string> Dispatch) {
  S.Boot.Dispatch = std::move (Dispatch);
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

}  // namespace ptp_test
