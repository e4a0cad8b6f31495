// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning service model: its contract with callers, its fault knobs, what counts as delivered.
#include "sim/service/tuning_service_model.h"

#include <stdexcept>

#include "module/platform/blocks.h"
#include "module/tuning/tuning_service.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::HasSubstr;

// The service declares its blocks from the interface, the module from its own reading of it: they must
// be the same blocks of the same sizes.
namespace abi = sim::service_abi;
static_assert (abi::BLOCKS[0] == tuning_block0::NUMBER && abi::BLOCK_SIZES[0] == tuning_block0::SIZE &&
               abi::BLOCKS[1] == tuning_block1::NUMBER && abi::BLOCK_SIZES[1] == tuning_block1::SIZE &&
               abi::BLOCKS[2] == tuning_block4::NUMBER && abi::BLOCK_SIZES[2] == tuning_block4::SIZE &&
               abi::BLOCKS[3] == tuning_block5::NUMBER && abi::BLOCK_SIZES[3] == tuning_block5::SIZE &&
               std::size (abi::BLOCKS) == 4,
               "the module's data blocks are the service's");

/// A service called directly, as the module calls it. A contract violation throws with its reason.
struct Service {
  explicit Service (sim::ServiceConfig C = {})
      : Model (C, 0, T, [] (const std::string &What) { throw std::runtime_error (What); }) {
    Ppi = static_cast<const TUNING_SERVICE_PPI *> (Model.Descriptor ()->Ppi);
    Data   = Open<TUNING_DATA_INTERFACE> (TUNING_DATA_INTERFACE_INDEX);
    Clock  = Open<TUNING_CLOCK_INTERFACE> (TUNING_CLOCK_INTERFACE_INDEX);
    Domain = Open<TUNING_DOMAIN_INTERFACE> (TUNING_DOMAIN_INTERFACE_INDEX);
    Command = Open<TUNING_COMMAND_INTERFACE> (TUNING_COMMAND_INTERFACE_INDEX);
  }
  template <typename T> T *Open (UINT32 Index) {
    VOID *Found = nullptr;
    Ppi->GetInterface (Ppi, &Found, Index);
    return static_cast<T *> (Found);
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
  sim::Trace                T;
  sim::TuningServiceModel   Model;
  const TUNING_SERVICE_PPI *Ppi     = nullptr;
  TUNING_DATA_INTERFACE    *Data    = nullptr;
  TUNING_CLOCK_INTERFACE   *Clock   = nullptr;
  TUNING_DOMAIN_INTERFACE  *Domain  = nullptr;
  TUNING_COMMAND_INTERFACE *Command = nullptr;
};

/// The reason a call was refused, or empty when it was taken.
std::string Refusal (const std::function<void ()> &Call) {
  try {
    Call ();
  } catch (const std::runtime_error &E) {
    return E.what ();
  }
  return "";
}

TEST (TuningServiceModel, CallsTheInterfaceRulesOutEndTheBoot) {
  UINT8 Block[2784] = {}, HandBack[32] = {};
  struct Case {
    const char *Why;
    void (*Call) (Service &, UINT8 *Block, UINT8 *HandBack);
    const char *Says;
  };
  const Case Cases[] = {
    { "a command number the service has no use for",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_COMMAND_REQUEST R = { 0, 0x50540006 }; S.Command->SendCommand (S.Command->Context, &R); },
      "command 6" },
    { "a command word without the signature",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_COMMAND_REQUEST R = { 0, 0x00000001 }; S.Command->SendCommand (S.Command->Context, &R); },
      "without the signature" },
    { "a clock nobody reads",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_CLOCK_REQUEST R = { 4 }; S.Clock->GetClock (S.Clock->Context, &R); }, "clock 4" },
    { "clock 3 written",
      [] (Service &S, UINT8 *, UINT8 *) {
        TUNING_CLOCK_REQUEST R = { 3 };
        S.Clock->GetClock (S.Clock->Context, &R);
        S.Clock->SetClock (S.Clock->Context, &R);
      },
      "clocks written are 0, 11" },
    { "clock 11 written before it was read",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_CLOCK_REQUEST R = { 11, 5 }; S.Clock->SetClock (S.Clock->Context, &R); },
      "before any GetClock" },
    { "domain 1 set",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DOMAIN_REQUEST R = { 1, 6000 }; S.Domain->SetDomainValue (S.Domain->Context, &R); },
      "domain 1" },
    { "a refresh that carries a domain",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DOMAIN_REQUEST R = { 2, 0 }; S.Domain->RefreshDomains (S.Domain->Context, &R); },
      "takes no domain" },
    { "a probe that carries a value",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DOMAIN_REQUEST R = { 0, 6000 }; S.Domain->ProbeDomains (S.Domain->Context, &R); },
      "takes no domain" },
    { "Prepare with a result",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0, 1, nullptr }; S.Data->Prepare (S.Data->Context, &R); },
      "Prepare takes zeros" },
    { "Prepare with a value",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0xFFFFFFFF, 0, nullptr }; S.Data->Prepare (S.Data->Context, &R); },
      "Prepare takes zeros" },
    { "Prepare with a buffer",
      [] (Service &S, UINT8 *B, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0, 0, B }; S.Data->Prepare (S.Data->Context, &R); },
      "does not take" },
    { "GetBlock without a buffer",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 1, 0, 0, nullptr }; S.Data->GetBlock (S.Data->Context, &R); },
      "no Buffer" },
    { "a block the service does not hold",
      [] (Service &S, UINT8 *B, UINT8 *) { TUNING_DATA_REQUEST R = { 2, 0, 0, B }; S.Data->GetBlock (S.Data->Context, &R); },
      "block 2" },
    { "RunCommand of another command",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 9, 0, 0, nullptr }; S.Data->RunCommand (S.Data->Context, &R); },
      "command 8" },
    { "trigger 2",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 2, 0, 0, nullptr }; S.Data->Trigger (S.Data->Context, &R); },
      "trigger 2" },
    { "an item with selector 1",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_DATA_REQUEST R = { 1, 0xC94, 0, nullptr }; S.Data->ProcessItem (S.Data->Context, &R); },
      "items go with" },
    { "a hand-back of another status word",
      [] (Service &S, UINT8 *, UINT8 *H) {
        TUNING_DATA_REQUEST R = {};
        S.Data->GetStatus (S.Data->Context, &R);
        R.Selector = 13, R.Buffer = H, R.Result ^= 1;
        S.Data->HandleStatus (S.Data->Context, &R);
      },
      "not the status word" },
    { "a hand-back without its buffer",
      [] (Service &S, UINT8 *, UINT8 *) {
        TUNING_DATA_REQUEST R = {};
        S.Data->GetStatus (S.Data->Context, &R);
        R.Selector = 13;
        S.Data->HandleStatus (S.Data->Context, &R);
      },
      "no Buffer for the hand-back" },
    { "GetStatus with a buffer",
      [] (Service &S, UINT8 *B, UINT8 *) { TUNING_DATA_REQUEST R = { 0, 0, 0, B }; S.Data->GetStatus (S.Data->Context, &R); },
      "does not take" },
    { "the clock interface called with the data interface's Context",
      [] (Service &S, UINT8 *, UINT8 *) { TUNING_CLOCK_REQUEST R = { 0 }; S.Clock->GetClock (S.Data->Context, &R); },
      "Context of sub-interface 6" },
    { "a slot the service does not offer",
      [] (Service &S, UINT8 *, UINT8 *) {
        auto Slot = reinterpret_cast<TUNING_OPERATION<TUNING_DATA_REQUEST>> (S.Data->Unused2C);
        TUNING_DATA_REQUEST R = {};
        Slot (S.Data->Context, &R);
      },
      "does not offer" },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    Service S;
    EXPECT_THAT (Refusal ([&] { C.Call (S, Block, HandBack); }), HasSubstr (C.Says));
  }
  // The calls the module makes are taken.
  Service             S;
  TUNING_DATA_REQUEST R = {};
  EXPECT_EQ ("", Refusal ([&] {
    S.Data->Prepare (S.Data->Context, &R);
    S.Data->GetStatus (S.Data->Context, &R);
    R.Selector = 13, R.Buffer = HandBack;
    S.Data->HandleStatus (S.Data->Context, &R);
    S.Data->ProcessItem (S.Data->Context, &R);
  }));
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
    EXPECT_THAT (Refusal ([&] {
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
  C.Clocks.erase (11);
  Service              S (C);
  TUNING_CLOCK_REQUEST R = { 11 };
  EXPECT_EQ (EFI_NOT_FOUND, S.Clock->GetClock (S.Clock->Context, &R));
  R.Value = 5;
  EXPECT_EQ (EFI_NOT_FOUND, S.Clock->SetClock (S.Clock->Context, &R));
  EXPECT_EQ (0u, S.Model.Clocks ().count (11)) << "no clock is made up";
}

TEST (TuningServiceModel, EachReadOfAClockMayAnswerAValueOfItsOwn) {
  sim::ServiceConfig C;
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
  C.FailCalls["GetInterface"][5] = EFI_NOT_READY;   // the four of the fixture, then this one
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

TEST (TuningServiceModel, AnswersInFieldsTheCallerDoesNotExpect) {
  sim::ServiceConfig C;
  C.StatusWords             = { 0x2 };
  C.Scribble["GetStatus"]   = { { 0, 0xAAAA }, { 1, 0xBBBB }, { 3, 0xCCCC } };   // word 3 is Buffer: left alone
  C.RewriteBuffer["GetBlock"] = sim::BufferRewrite::Null;
  C.RewriteBuffer["Trigger"]  = sim::BufferRewrite::ServiceOwn;
  Service             S (C);
  TUNING_DATA_REQUEST R = {};
  S.Data->GetStatus (S.Data->Context, &R);
  EXPECT_EQ (0xAAAAu, R.Selector);
  EXPECT_EQ (0xBBBBu, R.Value);
  EXPECT_EQ (0x2u, R.Result);
  EXPECT_EQ (nullptr, R.Buffer);
  UINT8 Block[tuning_block1::SIZE] = {};
  R = { 1, 0, 0, Block };
  S.Data->GetBlock (S.Data->Context, &R);
  EXPECT_EQ (nullptr, R.Buffer) << "GetBlock left no buffer in the record";
  R.Selector = 0, R.Buffer = Block;
  S.Data->Trigger (S.Data->Context, &R);
  EXPECT_NE (nullptr, R.Buffer);
  EXPECT_NE (static_cast<VOID *> (Block), R.Buffer) << "Trigger left a buffer of its own";
}

}  // namespace
