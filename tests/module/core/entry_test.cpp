// SPDX-License-Identifier: BSD-2-Clause-Patent
// The entry point: registrations in order, the early stage, the marker HOB and the four PCDs.
#include "module/core/entry.h"

#include <cstring>

#include "module/platform/guids.h"
#include "module/platform/pei_access.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;

// None of the PPIs the module registers for is in this list, not even the reset PPI, so a boot
// with it shows the entry point alone with no callback mixed in.
const std::vector<std::string> BEFORE_MODULE = { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI",
                                                 "TUNING_SERVICE_PPI", "module" };

sim::BootResult Boot (sim::Scenario S) { return sim::Platform (S).Boot (); }

/// Indices of events matching a predicate, to check relative order.
template <typename T, typename PRED> std::vector<size_t> Where (const sim::Trace &Tr, PRED Pred) {
  // Indices come out in ascending order, so front is the earliest match and back the latest.
  std::vector<size_t> Out;
  for (size_t I = 0; I < Tr.Events ().size (); ++I)
    if (const T *E = std::get_if<T> (&Tr.Events ()[I].Data); E && Pred (*E)) Out.push_back (I);
  return Out;
}

TEST (EntryPoint, WithNothingAwaitedInstalledRegistersRunsEarlyStageAndWritesPcds) {
  const sim::BootResult B = Boot (ptp_test::WithDispatch (sim::DefaultScenario (), BEFORE_MODULE));
  ASSERT_EQ (sim::BootEnd::Completed, B.End);
  const sim::Trace &T = B.Events;

  const auto Notifies = T.Pei ("NotifyPpi");
  ASSERT_EQ (3u, Notifies.size ());
  // One NotifyPpi call carries all four descriptors, so three calls register six PPIs in total.
  EXPECT_THAT (Notifies[0].Ppis,
               ElementsAre ("EFI_PEI_RESET2_PPI", "EXTRA_TRIGGER_PPI", "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI"));
  EXPECT_THAT (Notifies[1].Ppis, ElementsAre ("TUNING_READY_PPI"));
  EXPECT_THAT (Notifies[2].Ppis, ElementsAre ("WATCHED_PPI"));
  EXPECT_TRUE (T.All<sim::NotifyEvent> ().empty ()) << "no callback may run";
  // With no callback run, the first return in the trace is the entry point's own.
  EXPECT_EQ (EFI_SUCCESS, T.All<sim::ReturnEvent> ().at (0).Status);

  std::vector<std::pair<UINT32, bool>> Writes;
  for (const sim::PcdEvent &P : T.All<sim::PcdEvent> ()) {
    EXPECT_EQ ("SetBool", P.Call);
    Writes.emplace_back (P.Token, P.Value);
  }
  // This checks the order and number of the writes, while the map below checks what the platform
  // holds afterwards. A repeated write would pass the map but fail here.
  EXPECT_THAT (Writes, ElementsAre (std::pair { 0x31u, false }, std::pair { 0x32u, true }, std::pair { 0x33u, true },
                                    std::pair { 0x34u, false }));
  EXPECT_EQ ((std::map<UINT32, bool> { { 0x31, false }, { 0x32, true }, { 0x33, true }, { 0x34, false } }),
             B.State.Pcds);

  // The policy list comes before the early sequence, which comes before the HOB, the tuning-ready
  // registration, the PCDs and the watched registration.
  const auto Registrations =
      Where<sim::PeiEvent> (T, [] (const sim::PeiEvent &E) { return !E.ByPlatform && E.Call == "NotifyPpi"; });
  // The predicate accepts every service event, so front is the moment the early sequence first
  // reaches the service.
  const auto FirstService = Where<sim::ServiceEvent> (T, [] (const sim::ServiceEvent &) { return true; }).front ();
  const auto Hob  = Where<sim::PeiEvent> (T, [] (const sim::PeiEvent &E) { return E.Call == "CreateHob"; }).at (0);
  const auto Pcds = Where<sim::PcdEvent> (T, [] (const sim::PcdEvent &) { return true; });
  // The comparisons form one chain. Because the PCD writes are bracketed by their first and last
  // index, all four must fall between the second and the third registration.
  EXPECT_LT (Registrations[0], FirstService);
  EXPECT_LT (FirstService, Hob);
  EXPECT_LT (Hob, Registrations[1]);
  EXPECT_LT (Registrations[1], Pcds.front ());
  EXPECT_LT (Pcds.back (), Registrations[2]);
  EXPECT_EQ ("GetInterface", T.Service ().back ().Call) << "the early sequence ran to its end";
}

TEST (EntryPoint, MarkerHobIs0x20BytesWithItsNameAndUntouchedData) {
  const sim::BootResult     B = Boot (ptp_test::WithDispatch (sim::DefaultScenario (), BEFORE_MODULE));
  std::vector<sim::HobView> Guided;
  for (const sim::HobView &H : B.State.Hobs)
    if (H.Type == EFI_HOB_TYPE_GUID_EXTENSION) Guided.push_back (H);
  // The boot also leaves a PHIT, so only GUID extension HOBs are collected. Exactly one shows that
  // the module made no second one.
  ASSERT_EQ (1u, Guided.size ());
  const std::vector<UINT8> &Bytes = Guided[0].Bytes;
  // The size is an 8-byte header, the 16-byte GUID at offset 8 and 8 data bytes from 0x18 on.
  ASSERT_EQ (0x20u, Bytes.size ());
  EXPECT_EQ (0, std::memcmp (&Bytes[8], &ENTRY_MARKER_HOB_GUID, 16));
  // The simulated core fills new HOB memory with 0xAF, so any other value would mean the module
  // wrote to the data.
  for (UINT32 I = 0x18; I < 0x20; ++I) EXPECT_EQ (0xAF, Bytes[I]) << "data byte " << I << " as the core left it";
}

TEST (EntryPoint, WithoutHobRoomTheRestStillHappens) {
  sim::Scenario S         = ptp_test::WithDispatch (sim::DefaultScenario (), BEFORE_MODULE);
  // 0x10 bytes are fewer than the 0x20 the marker needs, so CreateHob must fail.
  S.Boot.HobMemory        = 0x10;
  const sim::BootResult B = Boot (S);
  EXPECT_EQ (EFI_OUT_OF_RESOURCES, B.Events.Pei ("CreateHob").at (0).Status);
  ASSERT_EQ (1u, B.State.Hobs.size ()) << "only the PHIT";
  // A failed CreateHob leaves its output at the PHIT: no name may be written there.
  const std::vector<UINT8> &Phit = B.State.Hobs[0].Bytes;
  // The PHIT keeps its version at offset 8 and its boot mode at offset 12, both little-endian. A
  // GUID written at offset 8, as in a guided HOB, would overwrite both.
  EXPECT_EQ (EFI_HOB_HANDOFF_TABLE_VERSION, Phit[8] | (Phit[9] << 8) | (Phit[10] << 16) | (UINT32 (Phit[11]) << 24));
  EXPECT_EQ (BOOT_WITH_FULL_CONFIGURATION, Phit[12] | (Phit[13] << 8) | (Phit[14] << 16) | (UINT32 (Phit[15]) << 24));
  // The steps after the failed HOB still run: four PCD writes and all three registrations.
  EXPECT_EQ (4u, B.Events.All<sim::PcdEvent> ().size ());
  EXPECT_EQ (3u, B.Events.Pei ("NotifyPpi").size ());
}

TEST (EntryPoint, AHobCreatedWithAWarningStillGetsItsName) {
  sim::Scenario S         = ptp_test::WithDispatch (sim::DefaultScenario (), BEFORE_MODULE);
  // A warning status has its top bit clear, so it is not an error and the HOB exists. Naming it
  // only on EFI_SUCCESS would leave it without its GUID.
  S.Pei.Fail["CreateHob"] = { EFI_WARN_BUFFER_TOO_SMALL };
  const sim::BootResult B = Boot (S);
  ASSERT_EQ (EFI_WARN_BUFFER_TOO_SMALL, B.Events.Pei ("CreateHob").at (0).Status);
  ASSERT_EQ (2u, B.State.Hobs.size ()) << "the PHIT and the marker";
  EXPECT_EQ (0, std::memcmp (&B.State.Hobs[1].Bytes[8], &ENTRY_MARKER_HOB_GUID, 16));
}

// The dispatch leaves out EFI_PEI_PCD_PPI. The entry point must still return success and make its
// third registration, which comes after the skipped writes.
TEST (EntryPoint, WithoutThePcdPpiTheWritesAreSkipped) {
  const sim::BootResult B = Boot (ptp_test::WithDispatch (
      sim::DefaultScenario (), { "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "TUNING_SERVICE_PPI", "module" }));
  EXPECT_EQ (sim::BootEnd::Completed, B.End);
  EXPECT_TRUE (B.Events.All<sim::PcdEvent> ().empty ());
  EXPECT_EQ (EFI_SUCCESS, B.Events.All<sim::ReturnEvent> ().at (0).Status);
  EXPECT_EQ (3u, B.Events.Pei ("NotifyPpi").size ());
}

TEST (EntryPoint, SmtColdResetPcdReadsFalseWithoutThePcdPpi) {
  // The platform is built with nothing dispatched, so the first reads find no PCD PPI and the same
  // platform can gain it later.
  sim::Platform P (ptp_test::WithDispatch (sim::DefaultScenario (), {}));
  EXPECT_EQ (nullptr, LocatePcdPpi ());
  EXPECT_EQ (FALSE, ReadSmtColdResetPcd ());
  P.Step ("EFI_PEI_PCD_PPI");
  // Token 0x32 is set to true because FALSE is also the answer without the PPI; only TRUE proves
  // the value was read.
  P.Pcd ().Set (0x32, true);
  EXPECT_EQ (TRUE, ReadSmtColdResetPcd ());
}

TEST (EntryPoint, WatchedPpiRunsAnEmptyCallback) {
  std::vector<std::string> Dispatch = BEFORE_MODULE;
  // The PPI is installed after the module has registered for it, so the install itself starts the
  // callback.
  Dispatch.push_back ("WATCHED_PPI");
  const sim::BootResult B      = Boot (ptp_test::WithDispatch (sim::DefaultScenario (), Dispatch));
  const auto           &Events = B.Events.Events ();
  size_t                At     = 0;
  while (At < Events.size () && !std::holds_alternative<sim::NotifyEvent> (Events[At].Data)) ++At;
  // This fails both when no callback ran and when nothing follows it, so the two accesses below
  // stay in range.
  ASSERT_LT (At + 1, Events.size ());
  EXPECT_EQ ("WatchedPpiCallback", std::get<sim::NotifyEvent> (Events[At].Data).Callback);
  // A traced action of the callback would sit between its notify event and its return, so the
  // return must be the very next event.
  const auto *Return = std::get_if<sim::ReturnEvent> (&Events[At + 1].Data);
  ASSERT_NE (nullptr, Return) << "the callback does nothing between its call and its return";
  EXPECT_EQ (EFI_SUCCESS, Return->Status);
}

}  // namespace
