// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning domain operations: fixed domain orders, the scale, the probe's timeout and an absent service.
#include "module/tuning/domains.h"

#include <functional>
#include <utility>

#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ptp_test::CallNames;
using ptp_test::RequestField;

using DomainValue = std::pair<UINT32, UINT32>;

// The empty dispatch list keeps other modules out of the trace, so the service calls found there
// come from the operation under test.
sim::Scenario ServiceOnly () { return ptp_test::WithDispatch (sim::DefaultScenario (), {}); }

// Copies taken before the simulated platform goes away, so a test can inspect them after
// RunOperation has returned.
struct Outcome {
  EFI_STATUS               Status;
  sim::Trace               Trace;
  std::map<UINT32, UINT32> Domains;  // as the service holds them afterwards
};

// Brings the platform up to the tuning service, runs one operation and returns its status with the
// whole trace. The trace is not cleared after the step, so exact expectations on it also cover the
// set-up. Operation takes the PEI services alone; SetTuningDomains needs a lambda to supply its
// units, while the other three operations fit as they are.
Outcome RunOperation (const sim::Scenario &S, const std::function<EFI_STATUS (PEI_SERVICES_POINTER)> &Operation) {
  sim::Platform P (S);
  P.Step ("TUNING_SERVICE_PPI");
  const EFI_STATUS Status = Operation (P.Services ());
  // Cases without a service have nothing to ask for its domains. They get an empty map instead of
  // a null dereference.
  return { Status, P.Events (), P.Service () != nullptr ? P.Service ()->Domains () : std::map<UINT32, UINT32> {} };
}

/// (Domain, Value) of every call of one operation, as the service received them.
std::vector<DomainValue> Requests (const sim::Trace &T, const std::string &Call) {
  // Keeps the order in which the calls arrived, so comparing the result checks the order of the
  // domains as well as their values.
  std::vector<DomainValue> Out;
  for (const sim::ServiceEvent &E : T.Service (Call))
    Out.emplace_back (RequestField (E, "Domain"), RequestField (E, "Value"));
  return Out;
}

// The thirteen calls of a complete set. SetTuningDomains gets the interface for itself, then the
// probe and the read each get it again, which accounts for the three GetInterface entries. The
// read refreshes before its four gets, and the four sets come last.
const std::vector<std::string> FULL_SET = { "GetInterface 3", "GetInterface 3", "ProbeDomains",   "GetInterface 3",
                                            "RefreshDomains", "GetDomainValue", "GetDomainValue", "GetDomainValue",
                                            "GetDomainValue", "SetDomainValue", "SetDomainValue", "SetDomainValue",
                                            "SetDomainValue" };

TEST (SetTuningDomains, ProbesReadsThenSetsInTheFixedOrdersLocatingEachTime) {
  const Outcome O = RunOperation (ServiceOnly (), [] (PEI_SERVICES_POINTER Ps) { return SetTuningDomains (Ps, 8); });
  EXPECT_EQ (EFI_SUCCESS, O.Status);
  EXPECT_THAT (CallNames (O.Trace), ElementsAreArray (FULL_SET));
  // LocatePpi is a PEI service, not a call on the tuning service, so it is missing from FULL_SET
  // and is counted separately.
  EXPECT_EQ (3u, O.Trace.Pei ("LocatePpi").size ()) << "set, probe and read each locate the service";
  EXPECT_THAT (Requests (O.Trace, "ProbeDomains"), ElementsAre (DomainValue { 0, 0 }));
  EXPECT_THAT (Requests (O.Trace, "RefreshDomains"), ElementsAre (DomainValue { 0, 0 }));
  std::vector<UINT32> Read;
  // Keeps the domain and drops Value, which in a read request is left over from the read before
  // and is covered by the ReadTuningDomains test.
  for (const DomainValue &R : Requests (O.Trace, "GetDomainValue")) Read.push_back (R.first);
  EXPECT_THAT (Read, ElementsAre (4, 3, 0, 2));
  // The sets run 2, 3, 4, 0, another order than the reads' 4, 3, 0, 2. Each carries 8 units × 1000
  // = 8000.
  EXPECT_THAT (Requests (O.Trace, "SetDomainValue"), ElementsAre (DomainValue { 2, 8000 }, DomainValue { 3, 8000 },
                                                                  DomainValue { 4, 8000 }, DomainValue { 0, 8000 }));
  // Domain 1 is never addressed: the service holds no value for it afterwards.
  EXPECT_EQ ((std::map<UINT32, UINT32> { { 0, 8000 }, { 2, 8000 }, { 3, 8000 }, { 4, 8000 } }), O.Domains);
}

TEST (SetTuningDomains, UnitsAreScaledByOneThousandWithoutTruncation) {
  // 255 is the largest UINT8, and 255 × 1000 = 255000 needs 18 bits. A product cut to 16 bits
  // would arrive as 58392, so this row shows that the scaling is done in a wider type. The row
  // with 0 shows that zero units are still sent as a value and not skipped.
  const std::pair<UINT8, UINT32> Cases[] = { { 0, 0 }, { 1, 1000 }, { 6, 6000 }, { 8, 8000 }, { 255, 255000 } };
  for (const auto &[Units, Value] : Cases) {
    SCOPED_TRACE (Units);
    // Captured by a copy of its own: clang 14, which builds the coverage, captures no structured binding.
    const Outcome O =
        RunOperation (ServiceOnly (), [U = Units] (PEI_SERVICES_POINTER Ps) { return SetTuningDomains (Ps, U); });
    EXPECT_EQ ((std::vector<DomainValue> { { 2, Value }, { 3, Value }, { 4, Value }, { 0, Value } }),
               Requests (O.Trace, "SetDomainValue"));
  }
}

// A timeout ends the operation before the read, yet the caller still gets EFI_SUCCESS. Other probe
// results, errors included, change nothing in the sequence.
TEST (SetTuningDomains, OnlyAProbeTimeoutLeavesTheDomainsAlone) {
  struct Case {
    const char              *Why;
    EFI_STATUS               Probe;
    std::vector<std::string> Calls;
  };
  // EFI_TIMEOUT is code 18, 0x12, with the top bit set to mark an error. The third row passes the
  // bare 0x12, so the status has to be compared as a whole and not by its low bits.
  const Case Cases[] = {
    { "timeout: nothing read, nothing set", EFI_TIMEOUT, { "GetInterface 3", "GetInterface 3", "ProbeDomains" } },
    { "device error: goes on as after a success", EFI_DEVICE_ERROR, FULL_SET },
    { "the timeout's code without the error bit is no timeout", 0x00000012, FULL_SET },
    { "success", EFI_SUCCESS, FULL_SET },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S       = ServiceOnly ();
    S.Service.ProbeStatus = C.Probe;
    const Outcome O       = RunOperation (S, [] (PEI_SERVICES_POINTER Ps) { return SetTuningDomains (Ps, 6); });
    EXPECT_EQ (EFI_SUCCESS, O.Status);
    EXPECT_THAT (CallNames (O.Trace), ElementsAreArray (C.Calls));
  }
}

TEST (SetTuningDomains, FailingDomainCallsStopNothing) {
  sim::Scenario S = ServiceOnly ();
  // The probe is left out of this list, because its timeout is the one failure that does stop the
  // sequence. Here it succeeds, so the run gets as far as the failing calls.
  S.Service.Fail  = { { "RefreshDomains", EFI_DEVICE_ERROR },
                      { "GetDomainValue", EFI_DEVICE_ERROR },
                      { "SetDomainValue", EFI_DEVICE_ERROR } };
  const Outcome O = RunOperation (S, [] (PEI_SERVICES_POINTER Ps) { return SetTuningDomains (Ps, 6); });
  EXPECT_EQ (EFI_SUCCESS, O.Status);
  // The complete list is expected, so an error from one domain does not keep the next from being
  // read or set.
  EXPECT_THAT (CallNames (O.Trace), ElementsAreArray (FULL_SET));
}

TEST (ProbeTuningDomains, PassesTheProbeStatusBackUnchanged) {
  // Covers success, two errors and a code without the error bit. SetTuningDomains has to recognise
  // the timeout in this result, so the probe may not fold the codes into one.
  for (EFI_STATUS Probe : { EFI_SUCCESS, EFI_TIMEOUT, EFI_DEVICE_ERROR, EFI_STATUS (0x00000012) }) {
    SCOPED_TRACE (Probe);
    sim::Scenario S       = ServiceOnly ();
    S.Service.ProbeStatus = Probe;
    // The function is passed as it is, without a lambda, since it takes the PEI services and
    // nothing else.
    const Outcome O       = RunOperation (S, ProbeTuningDomains);
    EXPECT_EQ (Probe, O.Status);
    EXPECT_THAT (CallNames (O.Trace), ElementsAre ("GetInterface 3", "ProbeDomains"));
  }
}

TEST (ReadTuningDomains, SetsOnlyTheDomainOfEachRead) {
  sim::Scenario S   = ServiceOnly ();
  // Four different values, so the Value of a later request tells which domain was read before it.
  // Domain 4 is read first and its 0x4444 goes out with the request for domain 3, whose 0x3333
  // then goes out with domain 0. The 0x2222 of domain 2 appears in no request, because that domain
  // is read last.
  S.Service.Domains = { { 0, 0x1000 }, { 2, 0x2222 }, { 3, 0x3333 }, { 4, 0x4444 } };
  const Outcome O   = RunOperation (S, ReadTuningDomains);
  EXPECT_EQ (EFI_SUCCESS, O.Status);
  EXPECT_THAT (CallNames (O.Trace), ElementsAre ("GetInterface 3", "RefreshDomains", "GetDomainValue", "GetDomainValue",
                                                 "GetDomainValue", "GetDomainValue"));
  // Value carries what the previous read left in the record; the module neither clears nor uses it.
  EXPECT_THAT (Requests (O.Trace, "GetDomainValue"),
               ElementsAre (DomainValue { 4, 0 }, DomainValue { 3, 0x4444 }, DomainValue { 0, 0x3333 },
                            DomainValue { 2, 0x1000 }));
  EXPECT_EQ (S.Service.Domains, O.Domains) << "reading changes no domain";
}

// A refresh that fails still gives EFI_SUCCESS, whereas ProbeTuningDomains hands its status on. A
// caller cannot learn from this result whether the domains were refreshed.
TEST (RefreshTuningDomains, FailingRefreshIsNotReported) {
  sim::Scenario S                  = ServiceOnly ();
  S.Service.Fail["RefreshDomains"] = EFI_DEVICE_ERROR;
  const Outcome O                  = RunOperation (S, RefreshTuningDomains);
  EXPECT_EQ (EFI_SUCCESS, O.Status);
  EXPECT_THAT (CallNames (O.Trace), ElementsAre ("GetInterface 3", "RefreshDomains"));
  EXPECT_THAT (Requests (O.Trace, "RefreshDomains"), ElementsAre (DomainValue { 0, 0 }));
}

TEST (TuningDomains, WithoutTheDomainInterfaceNothingIsCalled) {
  struct Case {
    const char *Why;
    // A plain function pointer is enough, because the lambdas in the table capture nothing. Each
    // changes the service's configuration before the platform is built from it.
    void (*Setup) (sim::ServiceConfig &);
    EFI_STATUS               Probe;  // what ProbeTuningDomains returns; the other three return EFI_SUCCESS
    std::vector<std::string> Calls;  // per operation
  };
  // Expected calls are the same for all four operations. SetTuningDomains gets the interface
  // before it probes, so a refusal ends it after one GetInterface, without a second try by the
  // probe or the read. The last row gives a warning but no interface: the missing pointer decides,
  // and the probe reports EFI_NOT_FOUND in place of the warning.
  const Case Cases[] = {
    { "no service: the locate's error", [] (sim::ServiceConfig &C) { C.Present = false; }, EFI_NOT_FOUND, {} },
    { "domain interface refused",
      [] (sim::ServiceConfig &C) { C.Refuse = { 3 }; },
      EFI_NOT_FOUND,
      { "GetInterface 3" } },
    { "GetInterface's own error is passed back",
      [] (sim::ServiceConfig &C) { C.Fail["GetInterface"] = EFI_ACCESS_DENIED; },
      EFI_ACCESS_DENIED,
      { "GetInterface 3" } },
    { "an interface handed out with an error is not used",
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[3] = EFI_DEVICE_ERROR; },
      EFI_DEVICE_ERROR,
      { "GetInterface 3" } },
    { "a warning without an interface: nothing to call",
      [] (sim::ServiceConfig &C) { C.Fail["GetInterface"] = EFI_WARN_BUFFER_TOO_SMALL; },
      EFI_NOT_FOUND,
      { "GetInterface 3" } },
  };
  // The signatures are brought to one type so that the loop below can run five cases on four
  // operations, twenty runs in total.
  const std::pair<const char *, std::function<EFI_STATUS (PEI_SERVICES_POINTER)>> Operations[] = {
    { "Refresh", RefreshTuningDomains },
    { "Probe", ProbeTuningDomains },
    { "Read", ReadTuningDomains },
    { "Set", [] (PEI_SERVICES_POINTER Ps) { return SetTuningDomains (Ps, 8); } },
  };
  for (const Case &C : Cases) {
    for (const auto &[Name, Operation] : Operations) {
      SCOPED_TRACE (std::string (C.Why) + ", " + Name);
      // Built anew for each pair, so a setting made by one case does not carry over into the next.
      sim::Scenario S = ServiceOnly ();
      C.Setup (S.Service);
      const Outcome O = RunOperation (S, Operation);
      // Name is a character pointer; turning it into a std::string makes this a comparison of text
      // and not of addresses.
      EXPECT_EQ (std::string (Name) == "Probe" ? C.Probe : EFI_SUCCESS, O.Status);
      EXPECT_THAT (CallNames (O.Trace), ElementsAreArray (C.Calls));
    }
  }
}

TEST (TuningDomains, AWarningWithTheInterfaceIsNoRefusal) {
  sim::Scenario S              = ServiceOnly ();
  // InterfaceStatus hands the interface out together with the warning, whereas Fail in the table
  // above withholds it. With a usable interface in hand, a warning must not stop the sequence, so
  // the complete list of calls is expected.
  S.Service.InterfaceStatus[3] = EFI_WARN_BUFFER_TOO_SMALL;
  const Outcome O              = RunOperation (S, [] (PEI_SERVICES_POINTER Ps) { return SetTuningDomains (Ps, 6); });
  EXPECT_EQ (EFI_SUCCESS, O.Status);
  EXPECT_THAT (CallNames (O.Trace), ElementsAreArray (FULL_SET));
}

}  // namespace
