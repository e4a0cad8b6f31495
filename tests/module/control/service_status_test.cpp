// SPDX-License-Identifier: BSD-2-Clause-Patent
// Acting on the service's status word: which bits set the domains, send command 5, reset cold, shut
// down or take the restart branch, and in which order.
#include "module/control/service_status.h"

#include "module/tuning/tuning_service.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ptp_test::CallNames;
using ptp_test::DomainsSet;
using ptp_test::RequestField;

const std::vector<std::string> INSTALLED = { "TUNING_SERVICE_PPI", "EFI_PEI_RESET2_PPI" };
constexpr UINT32               COMMAND_5 = TuningCommandWord (TUNING_COMMAND_FIVE);

struct Case {
  const char           *Why;
  UINT32                Word;
  std::optional<UINT8>  RestartControl;  // nullopt: NULL
  EFI_BOOT_MODE         Mode         = BOOT_WITH_FULL_CONFIGURATION;
  bool                  ResetReturns = false;
  std::optional<UINT32> HandleStatusResult;
  bool                  CommandFails = false;
  // Expected:
  bool                        Domains = false;  // set to 8 units
  std::vector<UINT32>         Commands;
  std::vector<EFI_RESET_TYPE> Resets;
  std::vector<std::string>    HandBack;  // HandleStatus / ProcessItem, in order
  UINT8                       Reg1094Before = 0x44;
  UINT8                       Reg1094       = 0x44;  // the register afterwards
};

ptp_test::OperationRun Act (const Case &C) {
  sim::Scenario S              = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  S.Service.StatusWords        = { C.Word };
  S.Service.HandleStatusResult = C.HandleStatusResult;
  S.Boot.Modes                 = { C.Mode };
  S.Boot.ResetReturns          = C.ResetReturns;
  S.Machine.Pmc.Reg1094        = C.Reg1094Before;
  if (C.CommandFails) S.Service.Fail["SendCommand"] = EFI_DEVICE_ERROR;
  return ptp_test::RunOperation (S, INSTALLED, [&] (PEI_SERVICES_POINTER Ps) {
    UINT8 Control = C.RestartControl.value_or (0);
    return ActOnServiceStatus (Ps, C.RestartControl ? &Control : nullptr);
  });
}

// Drops the other calls but keeps the order, so comparing the result also shows that ProcessItem
// came after HandleStatus.
std::vector<std::string> HandBackCalls (const sim::Trace &T) {
  std::vector<std::string> Out;
  for (const std::string &Call : CallNames (T))
    if (Call == "HandleStatus" || Call == "ProcessItem") Out.push_back (Call);
  return Out;
}

TEST (ActOnServiceStatus, StatusBitsAndTheActionsTheyTake) {
  const Case Cases[] = {
    { .Why = "nothing pending", .Word = 0 },
    { .Why = "bits outside every mask are ignored", .Word = 0x80000080, .RestartControl = 0 },
    { .Why = "restart bit without a restart allowed: domains only", .Word = 0x2, .Domains = true },
    { .Why = "bit 4 sets the domains and nothing else", .Word = 0x10, .RestartControl = 0, .Domains = true },
    { .Why      = "bit 3: command 5, then a cold reset",
      .Word     = 0x8,
      .Domains  = true,
      .Commands = { COMMAND_5 },
      .Resets   = { EfiResetCold } },
    { .Why      = "bit 0: command 5, then shutdown",
      .Word     = 0x1,
      .Domains  = true,
      .Commands = { COMMAND_5 },
      .Resets   = { EfiResetShutdown } },
    { .Why      = "bit 6: command 5, then shutdown",
      .Word     = 0x40,
      .Domains  = true,
      .Commands = { COMMAND_5 },
      .Resets   = { EfiResetShutdown } },
    { .Why      = "cold reset comes before shutdown",
      .Word     = 0x9,
      .Domains  = true,
      .Commands = { COMMAND_5 },
      .Resets   = { EfiResetCold } },
    { .Why          = "a returning reset lets the shutdown test follow, the command sent again",
      .Word         = 0x9,
      .ResetReturns = true,
      .Domains      = true,
      .Commands     = { COMMAND_5, COMMAND_5 },
      .Resets       = { EfiResetCold, EfiResetShutdown } },
    { .Why          = "a failed command 5 is not sent again before the shutdown",
      .Word         = 0x9,
      .ResetReturns = true,
      .CommandFails = true,
      .Domains      = true,
      .Commands     = { COMMAND_5 },
      .Resets       = { EfiResetCold, EfiResetShutdown } },
    { .Why            = "cold reset comes before the hand-back",
      .Word           = 0xA,
      .RestartControl = 0,
      .Domains        = true,
      .Commands       = { COMMAND_5 },
      .Resets         = { EfiResetCold } },
    { .Why            = "all three in turn when resets return",
      .Word           = 0x4B,
      .RestartControl = 0,
      .ResetReturns   = true,
      .Domains        = true,
      .Commands       = { COMMAND_5, COMMAND_5 },
      .Resets         = { EfiResetCold, EfiResetShutdown, EfiResetWarm },
      .HandBack       = { "HandleStatus" } },
    { .Why            = "bit 20 alone: no domains; hand-back and ProcessItem as the service asks, warm reset",
      .Word           = 0x100000,
      .RestartControl = 0,
      .Resets         = { EfiResetWarm },
      .HandBack       = { "HandleStatus", "ProcessItem" } },
    { .Why                = "bit 20 cleared by HandleStatus: no ProcessItem",
      .Word               = 0x100000,
      .RestartControl     = 0,
      .HandleStatusResult = 0,
      .Resets             = { EfiResetWarm },
      .HandBack           = { "HandleStatus" } },
    { .Why                = "bit 20 set by HandleStatus: ProcessItem",
      .Word               = 0x2,
      .RestartControl     = 0,
      .HandleStatusResult = 0x100000,
      .Domains            = true,
      .Resets             = { EfiResetWarm },
      .HandBack           = { "HandleStatus", "ProcessItem" } },
    { .Why            = "restart control non-zero skips the hand-back",
      .Word           = 0x2000,
      .RestartControl = 1,
      .Domains        = true,
      .Resets         = { EfiResetWarm } },
    { .Why            = "any non-zero restart control skips the hand-back",
      .Word           = 0x100000,
      .RestartControl = 0x80,
      .Resets         = { EfiResetWarm } },
    { .Why = "restart bit without a restart allowed never warm-resets", .Word = 0x102002, .Domains = true },
    { .Why            = "S3 resume: the marker is set, the other bits kept",
      .Word           = 0x2,
      .RestartControl = 1,
      .Mode           = BOOT_ON_S3_RESUME,
      .Domains        = true,
      .Resets         = { EfiResetWarm },
      .Reg1094        = 0x46 },
    { .Why            = "S3 resume with the marker already set: it stays set",
      .Word           = 0x2,
      .RestartControl = 1,
      .Mode           = BOOT_ON_S3_RESUME,
      .Domains        = true,
      .Resets         = { EfiResetWarm },
      .Reg1094Before  = 0x46,
      .Reg1094        = 0x46 },
    { .Why            = "a flash update shares bits with S3 resume, yet sets no marker",
      .Word           = 0x2,
      .RestartControl = 1,
      .Mode           = BOOT_ON_FLASH_UPDATE,
      .Domains        = true,
      .Resets         = { EfiResetWarm } },
    { .Why      = "S3 resume without restart: the register is not touched",
      .Word     = 0x8,
      .Mode     = BOOT_ON_S3_RESUME,
      .Domains  = true,
      .Commands = { COMMAND_5 },
      .Resets   = { EfiResetCold } },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    const ptp_test::OperationRun R = Act (C);
    // A reset that does not return ends the call; otherwise the word comes back.
    const bool EndsInReset = !C.Resets.empty () && !C.ResetReturns;
    EXPECT_EQ (EndsInReset ? std::nullopt : std::optional<UINT32> (C.Word), ptp_test::Returned (R));
    using DOMAIN_VALUES            = std::vector<std::pair<UINT32, UINT32>>;
    const DOMAIN_VALUES EightUnits = { { 2, 8000 }, { 3, 8000 }, { 4, 8000 }, { 0, 8000 } };
    EXPECT_EQ (C.Domains ? EightUnits : DOMAIN_VALUES {}, DomainsSet (R.Trace));
    std::vector<UINT32> Commands;
    for (const sim::ServiceEvent &E : R.Trace.Service ("SendCommand")) Commands.push_back (RequestField (E, "Command"));
    EXPECT_THAT (Commands, ElementsAreArray (C.Commands));
    EXPECT_THAT (R.Trace.Resets (), ElementsAreArray (C.Resets));
    for (const sim::ResetEvent &E : R.Trace.All<sim::ResetEvent> ())
      EXPECT_TRUE (E.DataSize == 0 && !E.HasData) << "a reset with reset data of " << E.DataSize << " bytes";
    EXPECT_THAT (HandBackCalls (R.Trace), ElementsAreArray (C.HandBack));
    EXPECT_EQ (C.Reg1094, R.State.Reg1094);
    // The command interface is asked for whatever the word holds, once the reset PPI is there.
    EXPECT_THAT (CallNames (R.Trace), ::testing::Contains ("GetInterface 0"));
  }
}

TEST (ActOnServiceStatus, DomainsComeBeforeTheCommandAndTheHandBackCarriesTheWord) {
  const ptp_test::OperationRun   R = Act ({ .Why = "", .Word = 0x102008, .RestartControl = 0, .ResetReturns = true });
  const std::vector<std::string> Calls = CallNames (R.Trace);
  const auto                     At    = [&] (const std::string &Call) {
    return std::find (Calls.begin (), Calls.end (), Call) - Calls.begin ();
  };
  EXPECT_EQ ("GetStatus", Calls.at (1)) << "the status word is read first, right after the data interface";
  EXPECT_LT (At ("SetDomainValue"), At ("SendCommand"));
  EXPECT_LT (At ("SendCommand"), At ("HandleStatus"));

  // One record serves GetStatus, HandleStatus and ProcessItem; nothing unset reaches the service.
  const sim::ServiceEvent Get = R.Trace.Service ("GetStatus").at (0);
  EXPECT_EQ ((std::vector<sim::Field> { { "Selector", 0 }, { "Value", 0 }, { "Result", 0 } }), Get.Request);
  EXPECT_FALSE (Get.Buffer.has_value ());
  const sim::ServiceEvent Hand = R.Trace.Service ("HandleStatus").at (0);
  EXPECT_EQ ((std::vector<sim::Field> { { "Selector", 13 }, { "Value", 0 }, { "Result", 0x102008 } }), Hand.Request);
  EXPECT_EQ ("buffer", Hand.Buffer.value_or (""));
  EXPECT_EQ (std::vector<UINT8> (32, 0), Hand.Received) << "the 32-byte buffer reaches the service zero-filled";
  const sim::ServiceEvent Process = R.Trace.Service ("ProcessItem").at (0);
  EXPECT_EQ (13u, RequestField (Process, "Selector"));
  EXPECT_EQ (0u, RequestField (R.Trace.Service ("SendCommand").at (0), "Reserved"));
  EXPECT_EQ (EFI_SUCCESS, R.Trace.All<sim::ResetEvent> ().back ().Status)
      << "the warm reset carries GetBootMode's status";
}

// The restart branch reads the boot mode itself: only a mode read with EFI_SUCCESS marks an S3 resume,
// and the warm reset carries GetBootMode's status, whatever it is.
TEST (ActOnServiceStatus, TheWarmResetCarriesGetBootModesStatus) {
  struct {
    const char *Why;
    EFI_STATUS  Answer;
    UINT8       Reg1094;
  } const Cases[] = {
    { "read: the S3 marker", EFI_SUCCESS, 0x46 },
    { "unreadable: no marker", EFI_DEVICE_ERROR, 0x44 },
    { "delivered with a warning: no marker", EFI_WARN_BUFFER_TOO_SMALL, 0x44 },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S                           = ptp_test::WithDispatch (sim::DefaultScenario (), {});
    S.Service.StatusWords                     = { 0x100000 };
    S.Boot.Modes                              = { BOOT_ON_S3_RESUME };
    S.Machine.Pmc.Reg1094                     = 0x44;
    S.Pei.Fail["GetBootMode"]                 = { C.Answer };
    const ptp_test::OperationRun       R      = ptp_test::RunOperation (S, INSTALLED, [] (PEI_SERVICES_POINTER Ps) {
      UINT8 Control = 1;
      return ActOnServiceStatus (Ps, &Control);
    });
    const std::vector<sim::ResetEvent> Resets = R.Trace.All<sim::ResetEvent> ();
    ASSERT_EQ (1u, Resets.size ());
    EXPECT_EQ (EfiResetWarm, Resets[0].Type);
    EXPECT_EQ (C.Answer, Resets[0].Status);
    EXPECT_EQ (C.Reg1094, R.State.Reg1094);
  }
}

TEST (ActOnServiceStatus, MissingPiecesAndTheResetStatus) {
  struct Missing {
    const char              *Why;
    std::vector<std::string> Installed;
    void (*Setup) (sim::ServiceConfig &);
    std::optional<UINT32>    Result;  // nullopt: the cold reset ends the call
    std::vector<std::string> Calls;
    std::vector<EFI_STATUS>  ResetStatus;  // of the cold reset, when one is requested
  };
  // Word 0x8 asks for the domains and a cold reset: the data interface, the status word, the domain
  // setting (its probe times out), the command interface, and command 5 when that is handed out.
  const std::vector<std::string> UP_TO_THE_COMMAND = { "GetInterface 6", "GetStatus",    "GetInterface 3",
                                                       "GetInterface 3", "ProbeDomains", "GetInterface 0" };
  std::vector<std::string>       WITH_THE_COMMAND  = UP_TO_THE_COMMAND;
  WITH_THE_COMMAND.push_back ("SendCommand");
  const Missing Cases[] = {
    { "no service: nothing happens, 0", { "EFI_PEI_RESET2_PPI" }, [] (sim::ServiceConfig &) {}, 0, {}, {} },
    { "no data interface: nothing happens, 0",
      INSTALLED,
      [] (sim::ServiceConfig &C) { C.Refuse = { 6 }; },
      0,
      { "GetInterface 6" },
      {} },
    { "no reset PPI: the word only",
      { "TUNING_SERVICE_PPI" },
      [] (sim::ServiceConfig &) {},
      0x8,
      { "GetInterface 6", "GetStatus" },
      {} },
    { "no command interface: no command, the reset carries the refusal",
      INSTALLED,
      [] (sim::ServiceConfig &C) { C.Refuse = { 0 }; },
      std::nullopt,
      UP_TO_THE_COMMAND,
      { EFI_NOT_FOUND } },
    { "a failing command: the reset carries its status",
      INSTALLED,
      [] (sim::ServiceConfig &C) { C.Fail["SendCommand"] = EFI_DEVICE_ERROR; },
      std::nullopt,
      WITH_THE_COMMAND,
      { EFI_DEVICE_ERROR } },
    { "the command interface handed out with an error: no command, the reset carries that error",
      INSTALLED,
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[0] = EFI_DEVICE_ERROR; },
      std::nullopt,
      UP_TO_THE_COMMAND,
      { EFI_DEVICE_ERROR } },
    // GetInterface 6, the two of the domain setting, then the command interface's.
    { "the command interface's request failing: its own status goes with the reset",
      INSTALLED,
      [] (sim::ServiceConfig &C) { C.FailCalls["GetInterface"][4] = EFI_NOT_READY; },
      std::nullopt,
      UP_TO_THE_COMMAND,
      { EFI_NOT_READY } },
    { "a warning with the command interface: the command is sent",
      INSTALLED,
      [] (sim::ServiceConfig &C) { C.InterfaceStatus[0] = EFI_WARN_BUFFER_TOO_SMALL; },
      std::nullopt,
      WITH_THE_COMMAND,
      { EFI_SUCCESS } },
  };
  for (const Missing &C : Cases) {
    SCOPED_TRACE (C.Why);
    sim::Scenario S       = ptp_test::WithDispatch (sim::DefaultScenario (), {});
    S.Service.StatusWords = { 0x8 };
    S.Service.ProbeStatus = EFI_TIMEOUT;  // keeps the domain calls out of the picture
    C.Setup (S.Service);
    const ptp_test::OperationRun R = ptp_test::RunOperation (
        S, C.Installed, [] (PEI_SERVICES_POINTER Ps) { return ActOnServiceStatus (Ps, nullptr); });
    EXPECT_THAT (CallNames (R.Trace), ElementsAreArray (C.Calls));
    std::vector<EFI_STATUS> Statuses;
    for (const sim::ResetEvent &E : R.Trace.All<sim::ResetEvent> ()) Statuses.push_back (E.Status);
    EXPECT_THAT (Statuses, ElementsAreArray (C.ResetStatus));
    EXPECT_EQ (C.Result, ptp_test::Returned (R));
  }
}

}  // namespace
