// SPDX-License-Identifier: BSD-2-Clause-Patent
// The DEBUG build's message: the data the platform's handlers decode, the module named as its caller,
// nothing built without the service, a service that fails changing nothing.
#include "module/platform/debug_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/world/debug_message.h"
#include "tests/support/platform_fixture.h"

namespace {

// Formats are checked as they compile: conversions counted, %% not one.
static_assert (DEBUG_FORMAT ("PTP: %u of %08X, 100%%\n").Arguments == 2);
static_assert (DEBUG_FORMAT ("PTP: nothing to say\n").Arguments == 0);
static_assert (DEBUG_FORMAT ("PTP: [%10u] [%08X]\n").Arguments == 2);

struct REPORTED {
  UINT32             Calls = 0;
  UINT32             Type = 0, Value = 0, Instance = 0;
  EFI_GUID           Caller {};
  std::vector<UINT8> Data;
  EFI_STATUS         Answer = EFI_SUCCESS;
};
REPORTED Reported;

EFI_STATUS EFIAPI CaptureStatusCode (PEI_SERVICES_POINTER, UINT32 Type, UINT32 Value, UINT32 Instance,
                                     const EFI_GUID *CallerId, const VOID *Data) {
  ++Reported.Calls;
  Reported.Type     = Type;
  Reported.Value    = Value;
  Reported.Instance = Instance;
  if (CallerId != nullptr) Reported.Caller = *CallerId;
  const auto *Header = static_cast<const EFI_STATUS_CODE_DATA *> (Data);
  const auto *Bytes  = static_cast<const UINT8 *> (Data);
  Reported.Data.assign (Bytes, Bytes + Header->HeaderSize + Header->Size);
  return Reported.Answer;
}

/// A platform whose PEI services pointer, below the IDT, leads to Table.
struct WithTable {
  sim::Platform           P { ptp_test::WithDispatch (sim::DefaultScenario (), {}) };
  EFI_PEI_SERVICES        Table {};
  const EFI_PEI_SERVICES *Services = &Table;
  WithTable () {
    Reported = {};
    P.Hardware ().SetPeiServicesSlot (&Services);
  }
};

TEST (ReportDebugMessage, BuildsTheDataTheHandlersDecodeWithTheModuleAsCaller) {
  WithTable T;
  T.Table.ReportStatusCode = CaptureStatusCode;
  const UINT32 Arguments[] = { 7, 0xBEEF };
  ReportDebugMessage (DEBUG_WARN, "PTP: %u and 0x%08X\n", Arguments, 2);
  ASSERT_EQ (1u, Reported.Calls);
  EXPECT_EQ (EFI_DEBUG_CODE, Reported.Type);
  EXPECT_EQ (EFI_SOFTWARE_PEI_MODULE | EFI_DC_UNSPECIFIED, Reported.Value);
  EXPECT_EQ (0u, Reported.Instance);
  const EFI_GUID FileGuid = GuidFromText (PTP_MODULE_FILE_GUID);
  EXPECT_EQ (0, std::memcmp (&FileGuid, &Reported.Caller, sizeof FileGuid)) << "the caller is the INF's FILE_GUID";

  // Header, level, the argument slots, zeros up to the format at its fixed offset, the format and its NUL.
  const char                Format[] = "PTP: %u and 0x%08X\n";
  const std::vector<UINT8> &D        = Reported.Data;
  ASSERT_EQ (DEBUG_MESSAGE_FORMAT_OFFSET + sizeof Format, D.size ());
  EXPECT_EQ (20u, D[0] | (D[1] << 8)) << "HeaderSize";
  EXPECT_EQ (D.size () - 20, size_t (D[2] | (D[3] << 8))) << "Size";
  EXPECT_EQ (0, std::memcmp (&D[4], &EFI_STATUS_CODE_DATA_TYPE_DEBUG_GUID, 16));
  EXPECT_EQ (DEBUG_WARN, UINT32 (sim::LoadLe (&D[20], 4)));
  EXPECT_EQ (7u, sim::LoadLe (&D[24], 4));
  EXPECT_EQ (0xBEEFu, sim::LoadLe (&D[28], 4));
  for (size_t I = 32; I < DEBUG_MESSAGE_FORMAT_OFFSET; ++I) EXPECT_EQ (0, D[I]) << "argument area byte " << I;
  EXPECT_EQ (0, std::memcmp (&D[DEBUG_MESSAGE_FORMAT_OFFSET], Format, sizeof Format));
  const std::optional<sim::DebugMessageText> M = sim::DecodeDebugMessage (Reported.Type, D.data (), D.size ());
  ASSERT_TRUE (M);
  EXPECT_EQ ("PTP: 7 and 0x0000BEEF", M->Text);
}

// However long a format or however many arguments a caller hands over, the data stays within its
// buffer: the format is cut at its longest, the arguments at the area's slots.
TEST (ReportDebugMessage, AnOverlongMessageStaysInItsBuffer) {
  WithTable T;
  T.Table.ReportStatusCode = CaptureStatusCode;
  const std::string Long (150, 'x');
  ReportDebugMessage (DEBUG_INFO, Long.c_str (), nullptr, 0);
  ASSERT_EQ (1u, Reported.Calls);
  EXPECT_EQ (DEBUG_MESSAGE_DATA_MAX, Reported.Data.size ());
  EXPECT_EQ (0, Reported.Data.back ()) << "the cut format still ends in its NUL";

  const std::vector<UINT32> Arguments (40, 0x11111111);
  ReportDebugMessage (DEBUG_INFO, "x\n", Arguments.data (), UINT32 (Arguments.size ()));
  ASSERT_EQ (2u, Reported.Calls);
  const std::vector<UINT8> Expected = { 'x', '\n', 0 };
  EXPECT_EQ (Expected, std::vector<UINT8> (Reported.Data.begin () + DEBUG_MESSAGE_FORMAT_OFFSET, Reported.Data.end ()))
      << "the arguments stop at the format";
  EXPECT_EQ (0x11, Reported.Data[DEBUG_MESSAGE_FORMAT_OFFSET - 1]) << "the area's last slot holds an argument";
}

TEST (ReportDebugMessage, NothingIsBuiltWithoutTheService) {
  WithTable    T;
  const UINT32 None[] = { 0 };
  ReportDebugMessage (DEBUG_ERROR, "PTP: nobody hears this\n", None, 0);  // the table has no ReportStatusCode
  T.Services = nullptr;                                                   // no table at all
  ReportDebugMessage (DEBUG_ERROR, "PTP: nor this\n", None, 0);
  T.P.Hardware ().SetPeiServicesSlot (nullptr);  // no services pointer
  ReportDebugMessage (DEBUG_ERROR, "PTP: nor this\n", None, 0);
  EXPECT_EQ (0u, Reported.Calls);
}

}  // namespace
