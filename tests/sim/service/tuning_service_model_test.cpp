// The tuning service model's fault knobs: failing single calls, answers in odd fields, what counts as delivered.
#include "sim/service/tuning_service_model.h"

#include "tests/support/platform_fixture.h"

namespace {

struct Service {
  explicit Service (sim::ServiceConfig C) : Model (C, 0, T) {
    VOID *Found = nullptr;
    const auto *Ppi = static_cast<const TUNING_SERVICE_PPI *> (Model.Descriptor ()->Ppi);
    Ppi->GetInterface (Ppi, &Found, TUNING_DATA_INTERFACE_INDEX);
    Data = static_cast<TUNING_DATA_INTERFACE *> (Found);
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
  TUNING_DATA_INTERFACE  *Data = nullptr;
};

TEST (TuningServiceModel, GetBlockAnsweringSuccessOrAWarningStillDeliversTheBlock) {
  for (EFI_STATUS Answer : { EFI_SUCCESS, EFI_WARN_BUFFER_TOO_SMALL }) {
    sim::ServiceConfig C;
    C.Fail["GetBlock"] = Answer;
    Service S (C);
    UINT8   Block[TUNING_BLOCK_0_SIZE] = {};
    EXPECT_EQ (Answer, S.GetBlock (0, Block));
    EXPECT_EQ (8, Block[0x9D5]) << "the block is there";
    EXPECT_FALSE (S.SetBlock (0, Block).Undelivered);
  }
}

TEST (TuningServiceModel, OneFailingCallOfAnOperation) {
  sim::ServiceConfig C;
  C.FailCalls["GetBlock"][2] = EFI_DEVICE_ERROR;
  Service S (C);
  UINT8   Block[TUNING_BLOCK_0_SIZE] = {};
  EXPECT_EQ (EFI_SUCCESS, S.GetBlock (0, Block));
  EXPECT_EQ (EFI_DEVICE_ERROR, S.GetBlock (0, Block));
  // After a failed read the caller holds nothing the service delivered, even with an earlier copy.
  EXPECT_TRUE (S.SetBlock (0, Block).Undelivered);
  EXPECT_EQ (EFI_SUCCESS, S.GetBlock (0, Block));
  EXPECT_FALSE (S.SetBlock (0, Block).Undelivered);
}

TEST (TuningServiceModel, AnswersInFieldsTheCallerDoesNotExpect) {
  sim::ServiceConfig C;
  C.StatusWords             = { 0x2 };
  C.Scribble["GetStatus"]   = { { 0, 0xAAAA }, { 1, 0xBBBB }, { 3, 0xCCCC } };   // word 3 is Buffer: left alone
  Service             S (C);
  UINT8               Buffer[4];
  TUNING_DATA_REQUEST R = { 0, 0, 0, Buffer };
  S.Data->GetStatus (S.Data->Context, &R);
  EXPECT_EQ (0xAAAAu, R.Selector);
  EXPECT_EQ (0xBBBBu, R.Value);
  EXPECT_EQ (0x2u, R.Result);
  EXPECT_EQ (static_cast<VOID *> (Buffer), R.Buffer);
}

}  // namespace
