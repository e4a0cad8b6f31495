// SPDX-License-Identifier: BSD-2-Clause-Patent
// A service may leave anything in the request record it was handed: before each call the module sets
// again the fields that say what the call is about (the selector, the domain, the command word) and
// the values it hands over.
#include "tests/support/platform_fixture.h"

namespace {

constexpr UINT32 LEFT_BY_THE_SERVICE = 0xA5A5A5A5u;

TEST (RequestRewrite, EveryCallSetsItsFieldsAgain) {
  // Operation -> the words of its record the module sets before every call of it.
  const std::map<std::string, std::vector<UINT32>> SetBeforeEveryCall = {
    { "Prepare", { 0 } },        { "GetBlock", { 0 } },          { "SetBlock", { 0 } },       { "Trigger", { 0 } },
    { "ProcessItem", { 0 } },    { "RunCommand", { 0, 1 } },     { "GetStatus", { 0 } },      { "HandleStatus", { 0 } },
    { "GetClock", { 0 } },       { "SetClock", { 0 } },          { "RefreshDomains", { 0 } }, { "ProbeDomains", { 0 } },
    { "GetDomainValue", { 0 } }, { "SetDomainValue", { 0, 1 } }, { "SendCommand", { 1 } },
  };
  // Cold reset, shutdown and a restart whose hand-back goes on to ProcessItem, and the resets return:
  // each of the two status calls sends command 5 twice on one record.
  sim::Scenario Plain       = ptp_test::Settled ();
  Plain.Service.StatusWords = { 0x10000B };
  Plain.Boot.ResetReturns   = true;
  sim::Scenario Rewriting   = Plain;
  for (const auto &[Operation, Words] : SetBeforeEveryCall)
    for (UINT32 Word : Words) Rewriting.Service.Scribble[Operation][Word] = LEFT_BY_THE_SERVICE;
  const sim::BootResult Expected = sim::Platform (Plain).Boot ();
  const sim::BootResult Got      = sim::Platform (Rewriting).Boot ();
  ASSERT_EQ (sim::BootEnd::Completed, Got.End);
  size_t CommandFive = 0;
  for (const sim::ServiceEvent &E : Got.Events.Service ("SendCommand"))
    CommandFive += (ptp_test::RequestField (E, "Command") & 0xFFFFu) == 5;
  EXPECT_EQ (4u, CommandFive);
  // Call by call, those fields carry what they carry when the service leaves the record alone.
  for (const auto &[Operation, Words] : SetBeforeEveryCall) {
    SCOPED_TRACE (Operation);
    // The bindings are captured by copies of their own: clang 14, which builds the coverage, captures
    // no structured binding.
    const auto Fields = [Op = Operation, W = Words] (const sim::BootResult &B) {
      std::vector<std::vector<UINT32>> Out;
      for (const sim::ServiceEvent &E : B.Events.Service (Op)) {
        Out.emplace_back ();
        for (UINT32 Word : W) Out.back ().push_back (Word < E.Request.size () ? E.Request[Word].Value : 0);
      }
      return Out;
    };
    EXPECT_FALSE (Fields (Expected).empty ()) << "called in the boot";
    EXPECT_EQ (Fields (Expected), Fields (Got));
  }
}

// What the module does not set again stays as the service left it: the coordinator's block-0 read keeps
// the Value its item left, the hand-back the Value of GetStatus, each domain read the Value of the one
// before.
TEST (RequestRewrite, WhatIsNotSetAgainCarriesWhatTheServiceLeft) {
  constexpr UINT32 AFTER_ITEM = 0x1111CB6u, AFTER_STATUS = 0x2222u, AFTER_READ = 0x3333u;
  sim::Scenario    S                      = ptp_test::Settled ();
  S.Service.StatusWords                   = { 0x2 };  // a restart: the coordinator's status call hands the word back
  S.Boot.ResetReturns                     = true;
  S.Service.Scribble["ProcessItem"][1]    = AFTER_ITEM;
  S.Service.Scribble["GetStatus"][1]      = AFTER_STATUS;
  S.Service.Scribble["GetDomainValue"][1] = AFTER_READ;
  const sim::BootResult B                 = sim::Platform (S).Boot ();
  ASSERT_EQ (sim::BootEnd::Completed, B.End);
  const auto Count = [&B] (const char *Call, UINT32 Value) {
    size_t N = 0;
    for (const sim::ServiceEvent &E : B.Events.Service (Call)) N += ptp_test::RequestField (E, "Value") == Value;
    return N;
  };
  EXPECT_EQ (1u, Count ("GetBlock", AFTER_ITEM)) << "the coordinator's block-0 read after its item";
  EXPECT_EQ (1u, Count ("HandleStatus", AFTER_STATUS));
  const size_t Reads = B.Events.Service ("GetDomainValue").size ();
  ASSERT_EQ (0u, Reads % 4);
  EXPECT_EQ (Reads / 4 * 3, Count ("GetDomainValue", AFTER_READ)) << "every read of four but the first";
}

}  // namespace
