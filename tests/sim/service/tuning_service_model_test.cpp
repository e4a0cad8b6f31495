// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning service: its contract with callers, its fault knobs, what counts as delivered. The
// contract's cases run against both platforms' adapters: the simulation's and the real-core harness's,
// the latter built for the host over a stand-in for its log writer (tests/support/harness_stand_in.h).
#include "sim/service/tuning_service_model.h"

#include <memory>
#include <stdexcept>

#include "module/platform/blocks.h"
#include "module/tuning/tuning_service.h"
#include "realcore/platform/platform.h"
#include "tests/support/harness_stand_in.h"
#include "tests/support/platform_fixture.h"
#include "tools/realcore_pack/pack.h"
#include "tools/realcore_pack/view.h"

namespace {

using ::testing::HasSubstr;

// The service declares its blocks from the interface, the module from its own reading of it: they must
// be the same blocks of the same sizes.
namespace abi = tuning_service;
static_assert (abi::BLOCKS[0] == tuning_block0::NUMBER && abi::BLOCK_SIZES[0] == tuning_block0::SIZE &&
                   abi::BLOCKS[1] == tuning_block1::NUMBER && abi::BLOCK_SIZES[1] == tuning_block1::SIZE &&
                   abi::BLOCKS[2] == tuning_block4::NUMBER && abi::BLOCK_SIZES[2] == tuning_block4::SIZE &&
                   abi::BLOCKS[3] == tuning_block5::NUMBER && abi::BLOCK_SIZES[3] == tuning_block5::SIZE &&
                   std::size (abi::BLOCKS) == 4,
               "the module's data blocks are the service's");

/// The service's sub-interfaces as the module opens them, on either platform.
struct Opened {
  virtual ~Opened () = default;
  void Open (const EFI_PEI_PPI_DESCRIPTOR *Descriptor) {
    Ppi     = static_cast<const TUNING_SERVICE_PPI *> (Descriptor->Ppi);
    Data    = Open<TUNING_DATA_INTERFACE> (TUNING_DATA_INTERFACE_INDEX);
    Clock   = Open<TUNING_CLOCK_INTERFACE> (TUNING_CLOCK_INTERFACE_INDEX);
    Domain  = Open<TUNING_DOMAIN_INTERFACE> (TUNING_DOMAIN_INTERFACE_INDEX);
    Command = Open<TUNING_COMMAND_INTERFACE> (TUNING_COMMAND_INTERFACE_INDEX);
  }
  template <typename T> T *Open (UINT32 Index) {
    VOID *Found = nullptr;
    Ppi->GetInterface (Ppi, &Found, Index);
    return static_cast<T *> (Found);
  }
  /// Why the service ended the boot during Call, or empty when it took every call.
  virtual std::string       Refusal (const std::function<void ()> &Call) = 0;
  const TUNING_SERVICE_PPI *Ppi                                          = nullptr;
  TUNING_DATA_INTERFACE    *Data                                         = nullptr;
  TUNING_CLOCK_INTERFACE   *Clock                                        = nullptr;
  TUNING_DOMAIN_INTERFACE  *Domain                                       = nullptr;
  TUNING_COMMAND_INTERFACE *Command                                      = nullptr;
};

/// The simulated service called directly, as the module calls it. A contract violation throws with its reason.
struct Service : Opened {
  explicit Service (sim::ServiceConfig C = {})
      : Model (C, 0, T, [] (const std::string &What) { throw std::runtime_error (What); }) {
    Open (Model.Descriptor ());
  }
  std::string Refusal (const std::function<void ()> &Call) override {
    try {
      Call ();
    } catch (const std::runtime_error &E) {
      return E.what ();
    }
    return "";
  }
  EFI_STATUS GetBlock (UINT32 Block, UINT8 *Buffer) {
    TUNING_DATA_REQUEST R = { Block, 0, 0, Buffer };
    return Data->GetBlock (Data->Context, &R);
  }
  sim::ServiceEvent SetBlock (UINT32 Block, UINT8 *Buffer) {
    TUNING_DATA_REQUEST R = { Block, 0, 0, Buffer };
    Data->SetBlock (Data->Context, &R);
    return T.Service ("SetBlock").back ();
  }
  sim::Trace              T;
  sim::TuningServiceModel Model;
};

/// The harness's service as a boot of the real core starts it, from the scenario packed as the host
/// packs it. A contract violation ends the boot; the reason is the one the boot's record keeps.
struct Harness : Opened {
  explicit Harness (const sim::ServiceConfig &C = {}) {
    sim::Scenario S;
    S.Service = C;
    Boot      = &harness_stand_in::StartBoot (realcore_pack::PackSharedMemory (realcore_pack::ViewOf (S, 1)));
    realcore::StartTuningService (*Boot, 0);
    Open (&realcore::TUNING_SERVICE_PPI_DESCRIPTOR);
  }
  std::string Refusal (const std::function<void ()> &Call) override {
    try {
      Call ();
    } catch (const harness_stand_in::BootEnded &) {
      return harness_stand_in::FaultText (*Boot);
    }
    return "";
  }
  realcore::BOOT *Boot = nullptr;
};

using Make = std::unique_ptr<Opened> (*) (const sim::ServiceConfig &);
const struct {
  const char *Name;
  Make        New;
} PLATFORMS[] = {
  { "simulation",
    [] (const sim::ServiceConfig &C) -> std::unique_ptr<Opened> { return std::make_unique<Service> (C); } },
  { "harness", [] (const sim::ServiceConfig &C) -> std::unique_ptr<Opened> { return std::make_unique<Harness> (C); } },
};

TEST (TuningServiceModel, CallsTheInterfaceRulesOutEndTheBoot) {
  UINT8 Block[2784] = {}, HandBack[32] = {};
  struct Case {
    const char *Why;
    void (*Call) (Opened &, UINT8 *Block, UINT8 *HandBack);
    const char *Says;                   // in the simulation's words
    const char *Harness = "violation";  // the reason the harness's record keeps
  };
  const Case Cases[] = {
    { "a command number the service has no use for",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_COMMAND_REQUEST R = { 0, 0x50540006 }; S.Command->SendCommand (S.Command->Context, &R); },
      "command 6" },
    { "a command word without the signature",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_COMMAND_REQUEST R = { 0, 0x00000001 }; S.Command->SendCommand (S.Command->Context, &R); },
      "without the signature" },
    { "a clock nobody reads",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_CLOCK_REQUEST R = { 4 }; S.Clock->GetClock (S.Clock->Context, &R); }, "clock 4" },
    { "clock 3 written",
      [] (Opened &S, UINT8 *, UINT8 *) {
        TUNING_CLOCK_REQUEST R = { 3 };
        S.Clock->GetClock (S.Clock->Context, &R);
        S.Clock->SetClock (S.Clock->Context, &R);
      },
      "clocks written are 0, 11" },
    { "clock 11 written before it was read",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_CLOCK_REQUEST R = { 11, 5 }; S.Clock->SetClock (S.Clock->Context, &R); },
      "before any GetClock" },
    { "domain 1 set",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DOMAIN_REQUEST R = { 1, 6000 }; S.Domain->SetDomainValue (S.Domain->Context, &R); },
      "domain 1" },
    { "a refresh that carries a domain",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DOMAIN_REQUEST R = { 2, 0 }; S.Domain->RefreshDomains (S.Domain->Context, &R); },
      "takes no domain" },
    { "a probe that carries a value",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DOMAIN_REQUEST R = { 0, 6000 }; S.Domain->ProbeDomains (S.Domain->Context, &R); },
      "takes no domain" },
    { "Prepare with a result",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0, 1, nullptr }; S.Data->Prepare (S.Data->Context, &R); },
      "Prepare takes zeros" },
    { "Prepare with a value",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0xFFFFFFFF, 0, nullptr }; S.Data->Prepare (S.Data->Context, &R); },
      "Prepare takes zeros" },
    { "Prepare with a buffer",
      [] (Opened &S, UINT8 *B, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0, 0, B }; S.Data->Prepare (S.Data->Context, &R); },
      "does not take" },
    { "GetBlock without a buffer",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 1, 0, 0, nullptr }; S.Data->GetBlock (S.Data->Context, &R); },
      "no Buffer" },
    { "a block the service does not hold",
      [] (Opened &S, UINT8 *B, UINT8 *) { TUNING_DATA_REQUEST R = { 2, 0, 0, B }; S.Data->GetBlock (S.Data->Context, &R); },
      "block 2" },
    { "RunCommand of another command",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 9, 0, 0, nullptr }; S.Data->RunCommand (S.Data->Context, &R); },
      "command 8" },
    { "trigger 2",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 2, 0, 0, nullptr }; S.Data->Trigger (S.Data->Context, &R); },
      "trigger 2" },
    { "an item with selector 1",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 1, 0xC94, 0, nullptr }; S.Data->ProcessItem (S.Data->Context, &R); },
      "items go with" },
    { "a hand-back of another status word",
      [] (Opened &S, UINT8 *, UINT8 *H) {
        TUNING_DATA_REQUEST R = {};
        S.Data->GetStatus (S.Data->Context, &R);
        R.Selector = 13, R.Buffer = H, R.Result ^= 1;
        S.Data->HandleStatus (S.Data->Context, &R);
      },
      "not the status word" },
    { "a hand-back without its buffer",
      [] (Opened &S, UINT8 *, UINT8 *) {
        TUNING_DATA_REQUEST R = {};
        S.Data->GetStatus (S.Data->Context, &R);
        R.Selector = 13;
        S.Data->HandleStatus (S.Data->Context, &R);
      },
      "no Buffer for the hand-back" },
    { "GetStatus with a buffer",
      [] (Opened &S, UINT8 *B, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0, 0, B }; S.Data->GetStatus (S.Data->Context, &R); },
      "does not take" },
    { "the clock interface called with the data interface's Context",
      [] (Opened &S, UINT8 *, UINT8 *) { TUNING_CLOCK_REQUEST R = { 0 }; S.Clock->GetClock (S.Data->Context, &R); },
      "Context of sub-interface 6", "wrong context" },
    { "a slot the service does not offer",
      [] (Opened &S, UINT8 *, UINT8 *) {
        auto Slot = reinterpret_cast<TUNING_OPERATION<TUNING_DATA_REQUEST>> (S.Data->Unused2C);
        TUNING_DATA_REQUEST R = {};
        Slot (S.Data->Context, &R);
      },
      "does not offer", "unoffered slot" },
    { "no request record",
      [] (Opened &S, UINT8 *, UINT8 *) { S.Data->GetStatus (S.Data->Context, nullptr); }, "without a request record", "no request" },
  };
  for (const auto &P : PLATFORMS) {
    SCOPED_TRACE (P.Name);
    for (const Case &C : Cases) {
      SCOPED_TRACE (C.Why);
      const std::unique_ptr<Opened> S = P.New ({});
      EXPECT_THAT (S->Refusal ([&] { C.Call (*S, Block, HandBack); }),
                   HasSubstr (P.New == PLATFORMS[0].New ? C.Says : C.Harness));
    }
    // The calls the module makes are taken.
    const std::unique_ptr<Opened> S = P.New ({});
    TUNING_DATA_REQUEST           R = {};
    EXPECT_EQ ("", S->Refusal ([&] {
      S->Data->Prepare (S->Data->Context, &R);
      S->Data->GetStatus (S->Data->Context, &R);
      R.Selector = 13, R.Buffer = HandBack;
      S->Data->HandleStatus (S->Data->Context, &R);
      S->Data->ProcessItem (S->Data->Context, &R);
    }));
  }
}

// The buffer a call left in the record is the service's own 32 bytes: a block read into it, or written
// from it, would run past its end.
TEST (TuningServiceModel, NoBlockGoesThroughTheBuffersOwnBuffer) {
  for (const char *Op : { "GetBlock", "SetBlock" }) {
    SCOPED_TRACE (Op);
    sim::ServiceConfig C;
    C.RewriteBuffer["Trigger"] = sim::BufferRewrite::ServiceOwn;
    Service             S (C);
    TUNING_DATA_REQUEST R = {};
    EXPECT_THAT (S.Refusal ([&] {
      S.Data->Trigger (S.Data->Context, &R);
      R.Selector = 0;
      auto Call  = std::string (Op) == "GetBlock" ? S.Data->GetBlock : S.Data->SetBlock;
      Call (S.Data->Context, &R);
    }),
                 HasSubstr ("the service's own buffer"));
  }
}

TEST (TuningServiceModel, SetClockWritesOnlyClocksTheServiceHas) {
  sim::ServiceConfig C;
  // Clock 11 is one that callers may write, so with it gone the write is answered EFI_NOT_FOUND
  // rather than refused as a violation.
  C.Clocks.erase (11);
  Service              S (C);
  TUNING_CLOCK_REQUEST R = { 11 };
  // The read has to come first, since a SetClock before any GetClock throws. A read that finds
  // nothing is enough to meet that rule.
  EXPECT_EQ (EFI_NOT_FOUND, S.Clock->GetClock (S.Clock->Context, &R));
  R.Value = 5;
  EXPECT_EQ (EFI_NOT_FOUND, S.Clock->SetClock (S.Clock->Context, &R));
  EXPECT_EQ (0u, S.Model.Clocks ().count (11)) << "no clock is made up";
}

TEST (TuningServiceModel, EachReadOfAClockMayAnswerAValueOfItsOwn) {
  sim::ServiceConfig C;
  // The answers are used up in order: the first read gives 0, the second 7777, and the third 7777
  // again because the list has run out.
  C.ClockValues[0] = { 0, 7777 };
  Service              S (C);
  std::vector<UINT32>  Values;
  TUNING_CLOCK_REQUEST R = { 0 };
  for (int I = 0; I < 3; ++I) {
    S.Clock->GetClock (S.Clock->Context, &R);
    Values.push_back (R.Value);
  }
  EXPECT_THAT (Values, ::testing::ElementsAre (0u, 7777u, 7777u)) << "the last answer repeats";
  EXPECT_EQ (100u, R.Divisor);
  // After the write the read answers 5, not the 7777 that the list would go on repeating.
  R.Value = 5;
  S.Clock->SetClock (S.Clock->Context, &R);
  S.Clock->GetClock (S.Clock->Context, &R);
  EXPECT_EQ (5u, R.Value) << "a written value stands";
}

TEST (TuningServiceModel, GetBlockAnsweringSuccessOrAWarningStillDeliversTheBlock) {
  for (EFI_STATUS Answer : { EFI_SUCCESS, EFI_WARN_BUFFER_TOO_SMALL }) {
    sim::ServiceConfig C;
    C.Fail["GetBlock"] = Answer;
    Service S (C);
    UINT8   Block[tuning_block0::SIZE] = {};
    EXPECT_EQ (Answer, S.GetBlock (0, Block));
    EXPECT_EQ (8, Block[0x9D5]) << "the block is there";
    EXPECT_FALSE (S.SetBlock (0, Block).Undelivered);
  }
}

TEST (TuningServiceModel, OneFailingCallOfAnOperation) {
  sim::ServiceConfig C;
  C.FailCalls["GetBlock"][2]     = EFI_DEVICE_ERROR;
  C.FailCalls["GetInterface"][5] = EFI_NOT_READY;  // the four of the fixture, then this one
  Service S (C);
  UINT8   Block[tuning_block0::SIZE] = {};
  EXPECT_EQ (EFI_SUCCESS, S.GetBlock (0, Block));
  EXPECT_EQ (EFI_DEVICE_ERROR, S.GetBlock (0, Block));
  // After a failed read the caller holds nothing the service delivered, even with an earlier copy.
  EXPECT_TRUE (S.SetBlock (0, Block).Undelivered);
  EXPECT_EQ (EFI_SUCCESS, S.GetBlock (0, Block));
  EXPECT_FALSE (S.SetBlock (0, Block).Undelivered);
  VOID *Found = nullptr;
  EXPECT_EQ (EFI_NOT_READY, S.Ppi->GetInterface (S.Ppi, &Found, 6));
  EXPECT_EQ (nullptr, Found) << "nothing handed out";
  EXPECT_EQ (EFI_SUCCESS, S.Ppi->GetInterface (S.Ppi, &Found, 6));
}

// The service keeps a fixed number of commands a boot; one more is not dropped unnoticed.
TEST (TuningServiceModel, ACommandPastTheServicesRoomIsReported) {
  auto SendOneTooMany = [] (Opened &S) {
    TUNING_COMMAND_REQUEST R = { 0, 0x50540001 };
    for (UINT32 I = 0; I <= tuning_service::MAX_COMMANDS; ++I) S.Command->SendCommand (S.Command->Context, &R);
  };
  Service Simulated;
  EXPECT_THAT (Simulated.Refusal ([&] { SendOneTooMany (Simulated); }), HasSubstr ("more clocks, domains or commands"));
  Harness Real;
  EXPECT_EQ ("", Real.Refusal ([&] { SendOneTooMany (Real); })) << "the harness goes on, and says its record is short";
  EXPECT_EQ (tuning_service::MAX_COMMANDS, Real.Boot->Service.CommandCount);
  EXPECT_NE (0u, Real.Boot->HarnessProblems & realcore::ProblemBit (realcore::PROBLEM_TOO_MANY));
}

TEST (TuningServiceModel, AnswersInFieldsTheCallerDoesNotExpect) {
  sim::ServiceConfig C;
  C.StatusWords               = { 0x2 };
  C.Scribble["GetStatus"]     = { { 0, 0xAAAA }, { 1, 0xBBBB }, { 3, 0xCCCC } };  // word 3 is Buffer: left alone
  C.Scribble["GetClock"]      = { { 4, 0xDEAD }, { 5, 0xBEEF } };
  C.RewriteBuffer["GetBlock"] = sim::BufferRewrite::Null;
  C.RewriteBuffer["Trigger"]  = sim::BufferRewrite::ServiceOwn;
  C.RunCommandWritesResult    = false;
  for (const auto &P : PLATFORMS) {
    SCOPED_TRACE (P.Name);
    const std::unique_ptr<Opened> S = P.New (C);
    TUNING_DATA_REQUEST           R = {};
    S->Data->GetStatus (S->Data->Context, &R);
    EXPECT_EQ (0xAAAAu, R.Selector);
    EXPECT_EQ (0xBBBBu, R.Value);
    EXPECT_EQ (0x2u, R.Result);
    EXPECT_EQ (nullptr, R.Buffer);
    TUNING_CLOCK_REQUEST Clock = { 0 };
    S->Clock->GetClock (S->Clock->Context, &Clock);
    EXPECT_EQ (100u, Clock.Divisor) << "the answer stands";
    EXPECT_EQ (0xDEADu, Clock.Reserved[0]);
    EXPECT_EQ (0xBEEFu, Clock.Reserved[1]);
    UINT8 Block[tuning_block1::SIZE] = {};
    R                                = { 1, 0, 0, Block };
    S->Data->GetBlock (S->Data->Context, &R);
    EXPECT_EQ (nullptr, R.Buffer) << "GetBlock left no buffer in the record";
    R.Selector = 0, R.Buffer = Block;
    S->Data->Trigger (S->Data->Context, &R);
    EXPECT_NE (nullptr, R.Buffer);
    EXPECT_NE (static_cast<VOID *> (Block), R.Buffer) << "Trigger left a buffer of its own";
    R = { 8, 0, 0x77, nullptr };
    S->Data->RunCommand (S->Data->Context, &R);
    EXPECT_EQ (0x77u, R.Result) << "RunCommand left Result as the caller set it";
  }
}

}  // namespace
