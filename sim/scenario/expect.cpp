// SPDX-License-Identifier: BSD-2-Clause-Patent
// Expectations: what a run is compared with ([expect] of a scenario file), and the facts they are read
// from. Each expectation's comparison is declared with its key (scenario_keys.cpp).
#include "sim/scenario/expect.h"

#include "sim/scenario/schema_kinds.h"
#include "tuning_service/interface.h"

namespace sim {

namespace {

std::optional<UINT32> CallArgument (const ServiceEvent &E) {
  if (E.Index >= 0) return UINT32 (E.Index);
  using namespace tuning_service;
  if (E.Call == Named (OP_SEND_COMMAND)) {
    for (const Field &F : E.Request)
      if (F.Name == "Command") return F.Value & 0xFFFF;
  }
  if (!E.Request.empty () && (E.Request[0].Name == "Selector" || E.Request[0].Name == "Domain")) {
    // Operations that take no argument of their own get a zero-filled record; naming them plain is clearer.
    if (E.Call == Named (OP_REFRESH_DOMAINS) || E.Call == Named (OP_PROBE_DOMAINS) || E.Call == Named (OP_GET_STATUS))
      return std::nullopt;
    return E.Request[0].Value;
  }
  return std::nullopt;
}

const char *Truth (bool B) { return B ? "true" : "false"; }

}  // namespace

const char *EndName (const BootResult &Boot) {
  switch (Boot.End) {
    case BootEnd::Completed: return "completed";
    case BootEnd::Reset: return "reset";
    case BootEnd::Fault: return "fault";
  }
  return "unknown";
}

UINT32 CoordinatorRuns (const BootResult &Boot) {
  UINT32 Runs = 0;
  for (const PeiEvent &P : Boot.Events.Pei ("InstallPpi"))
    for (const std::string &Name : P.Ppis) Runs += Name == "TUNING_READY_PPI" ? 1 : 0;
  return Runs;
}

UINT32 BringUps (const BootResult &Boot) {
  // By the name the platform gives the OnTuningReady of the build that booted, RELEASE or DEBUG.
  UINT32 Runs = 0;
  for (const Event &E : Boot.Events.Events ())
    if (const NotifyEvent *N = std::get_if<NotifyEvent> (&E.Data)) Runs += N->Callback == "OnTuningReady" ? 1 : 0;
  return Runs;
}

std::string CallLabel (const ServiceEvent &E) {
  const std::optional<UINT32> Arg = CallArgument (E);
  return Arg ? E.Call + " " + (*Arg > 0xFF ? HexText (*Arg) : std::to_string (*Arg)) : E.Call;
}

bool CallMatches (const std::string &Expected, const ServiceEvent &E) {
  const size_t Space = Expected.find (' ');
  if (Expected.substr (0, Space) != E.Call) return false;
  if (Space == std::string::npos) return true;
  const std::optional<UINT64> Want = ParseNumber (Expected.substr (Space + 1));
  const std::optional<UINT32> Arg  = CallArgument (E);
  return Want && Arg && *Want == *Arg;
}

std::vector<Mismatch> CompareExpect (const ExpectConfig &X, const RunResult &Run) {
  std::vector<Mismatch> Out;
  for (const BootResult &B : Run.Boots)
    if (B.End == BootEnd::Fault)
      Out.push_back ({ "boot " + std::to_string (B.Index), "no fault", "fault: " + B.Fault });
  if (Run.Boots.empty ()) {
    Out.push_back ({ "boots", "at least one boot", "none" });
    return Out;
  }
  // Without a word on it, a scenario is expected to converge, as `ptsim run` expects; a fault is
  // reported as such above.
  if (X.Converged && *X.Converged != Run.Converged)
    Out.push_back ({ "converged", Truth (*X.Converged), Truth (Run.Converged) });
  if (!X.Converged && !Run.Converged && Run.Boots.back ().End != BootEnd::Fault)
    Out.push_back ({ "converged", "true (the default)", "false" });
  // So is it expected to enforce the choices, unless it is expected not to converge; a file that
  // means otherwise says enforced = false.
  const std::string Verdict = Truth (Run.Enforced) + std::string (" (") + Run.Verdict + ")";
  if (X.Enforced && *X.Enforced != Run.Enforced) Out.push_back ({ "enforced", Truth (*X.Enforced), Verdict });
  if (!X.Enforced && X.Converged.value_or (true) && !Run.Enforced && Run.Boots.back ().End != BootEnd::Fault)
    Out.push_back ({ "enforced", "true (the default)", Verdict });
  Scenario S;
  S.Expect = X;
  schema::CompareExpectations (S, Run, Out);
  return Out;
}

}  // namespace sim
