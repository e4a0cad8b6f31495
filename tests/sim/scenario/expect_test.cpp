// SPDX-License-Identifier: BSD-2-Clause-Patent
// Expectations: each key compared with what the run did, and service calls named the way scenario files name them.
#include "sim/scenario/expect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Words  = std::map<UINT32, UINT32>;
using Blocks = std::map<UINT32, Words>;

/// The default desktop wanting six performance cores: a cold reset, then a boot that changes nothing.
const sim::RunResult &SixCoreRun () {
  // The lambda runs the scenario on the first call only. Later calls get a reference to that same
  // result, so the tests that compare against it do not simulate again, and it is const because
  // they share it.
  static const sim::RunResult R = [] {
    sim::Scenario S                   = sim::DefaultScenario ();
    S.Variables["Setup"].Bytes[0xD1A] = 6;
    S.Variables["Setup"].Bytes[0xD1B] = 0xFF;
    return sim::Run (S);
  }();
  return R;
}

/// Every key set to what that run does.
sim::ExpectConfig Met () {
  // Each value here has to agree with SixCoreRun. If the scenario or the simulation changes and
  // one of them no longer fits, it turns up as an extra mismatch in the KEY_CASES that leave that
  // key alone.
  sim::ExpectConfig X;
  X.Converged         = true;
  X.Enforced          = true;
  X.Boots             = 2;
  X.Ends              = { "reset", "completed" };
  X.Resets            = { "cold" };
  X.ResetStatuses     = { EFI_SUCCESS };
  X.PmcCommands       = { { 0x000410B1, 0x0010000C, 0, 0, 0 } };
  X.CoreThreadControl = 0x02060001;
  X.Pcds              = std::map<UINT32, bool> { { 0x31, false }, { 0x32, true } };
  X.Clocks            = Words { { 0, 10000 }, { 11, 4000 } };
  X.Domains           = Words { { 2, 6000 } };
  X.Ppis              = { { "TUNING_READY_PPI", "TUNING_CONTROL_PPI" } };
  X.Straps            = { { 0x0010000C, 0, 0 } };
  X.Reg1094           = { { 0, 0 } };
  X.ServiceCommands   = { { 1, 1 } };
  // Spelt with its type so that it means "no mailbox commands at all". A bare {} assigned to an
  // optional would clear it, and the key would then not be compared.
  X.MailboxCommands   = std::vector<UINT32> {};
  // Order counts: the "calls" case below names two of these the other way round, SetClock 11
  // before Prepare, and has to be reported.
  X.Calls             = { { "Prepare", "GetInterface 0", "SendCommand 1", "SetClock 0", "SetClock 11" } };
  X.NotCalls          = { { "SendCommand 5" } };
  X.Blocks            = Blocks { { 4, Words { { 0x8B4, 100 } } } };
  X.CoordinatorRuns   = { { 1, 1 } };
  X.BringUps          = { { 1, 1 } };
  return X;
}

TEST (CompareExpect, MetExpectationsGiveNoMismatch) {
  EXPECT_THAT (sim::CompareExpect (Met (), SixCoreRun ()), IsEmpty ());
}

// One deliberate disagreement with the run: Change spoils a single field of Met, and Key is the
// name the resulting mismatch must carry.
struct KEY_CASE {
  const char                               *Key;
  std::function<void (sim::ExpectConfig &)> Change;
};
// Keys that hold a map are reported by entry, the way a file spells them: tokens and offsets in
// hex, selectors in decimal, as in "blocks.4.0x8B4". An entry left out is not compared, so the
// "pcds.0x32" case may drop token 0x31 and still give one mismatch.
const KEY_CASE KEY_CASES[] = {
  { "converged", [] (sim::ExpectConfig &X) { X.Converged          = false; } },
  { "enforced", [] (sim::ExpectConfig &X) { X.Enforced = false; } },
  { "boots", [] (sim::ExpectConfig &X) { X.Boots = 1; } },
  { "ends", [] (sim::ExpectConfig &X) { X.Ends = { "completed" }; } },
  { "resets", [] (sim::ExpectConfig &X) { X.Resets = { "warm" }; } },
  { "reset_statuses", [] (sim::ExpectConfig &X) { X.ResetStatuses = { EFI_DEVICE_ERROR }; } },
  { "pmc_commands", [] (sim::ExpectConfig &X) { X.PmcCommands = { { 0x000410B1, 0x0010000E, 0, 0, 0 } }; } },
  { "core_thread_control", [] (sim::ExpectConfig &X) { X.CoreThreadControl = 0x02080001; } },
  { "pcds.0x32", [] (sim::ExpectConfig &X) { X.Pcds = std::map<UINT32, bool> { { 0x32, false } }; } },
  { "clocks.0", [] (sim::ExpectConfig &X) { X.Clocks = Words { { 0, 9997 } }; } },
  { "domains.2", [] (sim::ExpectConfig &X) { X.Domains = Words { { 2, 8000 } }; } },
  { "ppis", [] (sim::ExpectConfig &X) { X.Ppis = { { "TUNING_READY_PPI" } }; } },
  { "straps", [] (sim::ExpectConfig &X) { X.Straps = { { 0, 0, 0 } }; } },
  { "reg_1094", [] (sim::ExpectConfig &X) { X.Reg1094 = { { 0, 2 } }; } },
  { "service_commands", [] (sim::ExpectConfig &X) { X.ServiceCommands = { { 1, 5 } }; } },
  { "mailbox_commands", [] (sim::ExpectConfig &X) { X.MailboxCommands = { { 0x0001011F } }; } },
  { "calls", [] (sim::ExpectConfig &X) { X.Calls = { { "SetClock 11", "Prepare" } }; } },
  { "not_calls", [] (sim::ExpectConfig &X) { X.NotCalls = { { "SendCommand 1" } }; } },
  { "blocks.4.0x8B4", [] (sim::ExpectConfig &X) { X.Blocks = Blocks { { 4, Words { { 0x8B4, 99 } } } }; } },
  { "coordinator_runs", [] (sim::ExpectConfig &X) { X.CoordinatorRuns = { { 1, 2 } }; } },
  { "bring_ups", [] (sim::ExpectConfig &X) { X.BringUps = { { 0, 1 } }; } },
};

TEST (CompareExpect, EachKeyReportsItsOwnMismatch) {
  for (const KEY_CASE &C : KEY_CASES) {
    SCOPED_TRACE (C.Key);
    // A fresh copy for each case, so that one case's change does not carry over into the next.
    sim::ExpectConfig X = Met ();
    C.Change (X);
    // ElementsAre with a single matcher also demands that there is exactly one mismatch, so a
    // change that upsets a second key fails here.
    EXPECT_THAT (sim::CompareExpect (X, SixCoreRun ()), ElementsAre (Field (&sim::Mismatch::Key, C.Key)));
  }
}

TEST (CompareExpect, MismatchShowsExpectedAndActual) {
  sim::ExpectConfig X;
  // Only two keys are set. The run converges and enforces its choices, so the demands that hold
  // without being written add nothing to the list.
  X.Resets                           = { "warm", "cold" };
  X.CoreThreadControl                = 0x02080001;
  const std::vector<sim::Mismatch> M = sim::CompareExpect (X, SixCoreRun ());
  // An ASSERT, because the lines below index M and would read past its end if a mismatch were
  // absent.
  ASSERT_EQ (2u, M.size ());
  EXPECT_EQ ("[\"warm\", \"cold\"]", M[0].Expected);
  EXPECT_EQ ("[\"cold\"]", M[0].Actual);
  // Words are shown as eight hex digits with their leading zero, and lists of names in brackets
  // and quotes, much as a scenario file writes them.
  EXPECT_EQ ("0x02080001", M[1].Expected);
  EXPECT_EQ ("0x02060001", M[1].Actual);
}

TEST (CompareExpect, AFaultedBootIsAlwaysAMismatch) {
  sim::RunResult R;
  R.Boots.emplace_back ();
  R.Boots.back ().End                = sim::BootEnd::Fault;
  R.Boots.back ().Fault              = "32-bit read of 0x00005DA0, which no device claims";
  // Even an expectation with no key set has to report the fault. The key counts boots from 1, so
  // the first element of Boots is "boot 1".
  const std::vector<sim::Mismatch> M = sim::CompareExpect (sim::ExpectConfig {}, R);
  ASSERT_EQ (1u, M.size ());
  EXPECT_EQ ("boot 1", M[0].Key);
  EXPECT_THAT (M[0].Actual, HasSubstr ("which no device claims"));
}

// A file that says nothing of them expects a run to converge and to enforce the choices; one that
// means otherwise says so. A fault is reported as itself alone.
TEST (CompareExpect, WithoutAWordOnThemARunMustConvergeAndEnforce) {
  struct CASE {
    const char              *Why;
    sim::BootEnd             End;
    bool                     Enforced;
    // Empty stands for a file that does not mention the key. Both are then demanded, except that a
    // file expecting no convergence is not held to enforcement unless it asks for it: a reset loop
    // with false and empty gives no mismatch, with false and true it gives "enforced".
    std::optional<bool>      ExpectConverged, ExpectEnforced;
    std::vector<std::string> Keys;
  } const CASES[] = {
    { "a reset loop", sim::BootEnd::Reset, false, {}, {}, { "converged", "enforced" } },
    { "converged without the choices in force", sim::BootEnd::Completed, false, {}, {}, { "enforced" } },
    { "converged, the choices in force", sim::BootEnd::Completed, true, {}, {}, {} },
    { "a file that means the choices not to be in force", sim::BootEnd::Completed, false, {}, false, {} },
    { "a file that means them in force, and a run that leaves them out",
      sim::BootEnd::Completed,
      false,
      {},
      true,
      { "enforced" } },
    { "a file that means them out, and a run that enforces them",
      sim::BootEnd::Completed,
      true,
      {},
      false,
      { "enforced" } },
    { "a loop the file expects, and so no job done", sim::BootEnd::Reset, false, false, {}, {} },
    { "a loop the file expects, with the job done", sim::BootEnd::Reset, false, false, true, { "enforced" } },
    { "a fault", sim::BootEnd::Fault, false, {}, {}, { "boot 1" } },
  };
  for (const CASE &C : CASES) {
    SCOPED_TRACE (C.Why);
    sim::RunResult R;
    R.Boots.emplace_back ();
    R.Boots.back ().End = C.End;
    // Derived from the end of the only boot, so that a case cannot describe a run that completed
    // without converging.
    R.Converged         = C.End == sim::BootEnd::Completed;
    R.Enforced          = C.Enforced;
    // The verdict has to come back in parentheses in the actual value of an "enforced" mismatch,
    // so that the reader learns why and not just that it failed.
    R.Verdict           = "the reason";
    sim::ExpectConfig X;
    X.Converged = C.ExpectConverged;
    X.Enforced  = C.ExpectEnforced;
    std::vector<std::string> Keys;
    for (const sim::Mismatch &M : sim::CompareExpect (X, R)) {
      Keys.push_back (M.Key);
      if (M.Key == "enforced") {
        EXPECT_THAT (M.Actual, HasSubstr ("(the reason)"));
      }
    }
    // Compares the order as well: "converged" comes before "enforced" when both are reported.
    EXPECT_EQ (C.Keys, Keys);
  }
}

// Builds an event without running a simulation. Index is given for GetInterface, whose number is
// not among its request fields; the other cases leave it at -1 and put their numbers in Request.
sim::ServiceEvent Call (const char *Name, std::vector<sim::Field> Request, INT32 Index = -1) {
  sim::ServiceEvent E;
  E.Call    = Name;
  E.Index   = Index;
  E.Request = std::move (Request);
  return E;
}

struct CALL_CASE {
  const char       *Expected;
  sim::ServiceEvent E;
  bool              Matches;
  const char       *Label;
};
// The number comes from a field that depends on the call: for SendCommand it is the low part of
// Command, so 0x50540005 gives 5 and the 7 in Reserved is ignored. Numbers compare by value, so
// 0xB matches 11, and labels print decimal. An expectation without a number matches any, yet the
// name must match whole: "Process" does not match ProcessItem. ProbeDomains is labelled without a
// number although it has a Domain field.
const CALL_CASE CALL_CASES[] = {
  { "GetInterface 6", Call ("GetInterface", {}, 6), true, "GetInterface 6" },
  { "GetInterface 2", Call ("GetInterface", {}, 6), false, "GetInterface 6" },
  { "SendCommand 5", Call ("SendCommand", { { "Reserved", 7 }, { "Command", 0x50540005 } }), true, "SendCommand 5" },
  { "GetClock 0xB", Call ("GetClock", { { "Selector", 11 }, { "Value", 0 } }), true, "GetClock 11" },
  { "GetBlock", Call ("GetBlock", { { "Selector", 4 }, { "Value", 0 }, { "Result", 0 } }), true, "GetBlock 4" },
  { "GetBlock 0", Call ("GetBlock", { { "Selector", 4 }, { "Value", 0 }, { "Result", 0 } }), false, "GetBlock 4" },
  { "SetDomainValue 3", Call ("SetDomainValue", { { "Domain", 3 }, { "Value", 8000 } }), true, "SetDomainValue 3" },
  { "ProbeDomains", Call ("ProbeDomains", { { "Domain", 0 }, { "Value", 0 } }), true, "ProbeDomains" },
  { "ProcessItem 13", Call ("ProcessItem", { { "Selector", 0 }, { "Value", 0xCB6 }, { "Result", 0 } }), false,
    "ProcessItem 0" },
  { "Process", Call ("ProcessItem", { { "Selector", 0 }, { "Value", 0xCB6 }, { "Result", 0 } }), false,
    "ProcessItem 0" },
};

TEST (CallMatches, NameAndNumber) {
  for (const CALL_CASE &C : CALL_CASES) {
    SCOPED_TRACE (C.Expected);
    EXPECT_EQ (C.Matches, sim::CallMatches (C.Expected, C.E));
    // The label depends on the event alone, so it is checked for the cases that do not match too.
    EXPECT_EQ (C.Label, sim::CallLabel (C.E));
  }
}

}  // namespace
