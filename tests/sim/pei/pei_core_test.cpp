// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PEI core model runs notifications, HOBs and variables as the reference PEI core does.
#include <algorithm>
#include <cstring>

#include "module/platform/guids.h"
#include "module/tuning/tuning_service.h"
#include "pi/guids.h"
#include "tests/support/platform_fixture.h"

namespace {

using ::testing::ElementsAre;

constexpr EFI_GUID GUID_A = GuidFromText ("A0000000-0000-4000-8000-00000000000A");
constexpr EFI_GUID GUID_B = GuidFromText ("B0000000-0000-4000-8000-00000000000B");
constexpr EFI_GUID GUID_C = GuidFromText ("C0000000-0000-4000-8000-00000000000C");
// Letter () returns "D" for whatever is not A, B or C, so a test that uses another GUID should
// look at the descriptor or the PPI pointer instead.
constexpr EFI_GUID GUID_D = GuidFromText ("D0000000-0000-4000-8000-00000000000D");

constexpr UINTN PPI      = EFI_PEI_PPI_DESCRIPTOR_PPI;
// Lists carry no length: the core walks entries until it meets this flag, so the last entry of
// each array needs it or the walk runs past the end.
constexpr UINTN LAST     = EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
constexpr UINTN CALLBACK = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK;

// What the test callbacks saw, in call order.
struct Call {
  std::string                      What;
  // Compared by address, which tells apart registrations that share a GUID and a callback.
  const EFI_PEI_NOTIFY_DESCRIPTOR *Descriptor;
  // The interface passed to the callback, except in LocatesB, which stores what its own lookup
  // found.
  const VOID                      *Ppi;
  EFI_PEI_SERVICES               **Services;
};
// Shared by the callbacks, which have no other way to reach a test. The PeiCoreTest constructor
// empties it; a plain TEST that registers Record has to clear it itself. Two tests declare a local
// Calls that hides this one.
std::vector<Call> Calls;

bool SameGuid (const EFI_GUID *X, const EFI_GUID *Y) { return std::memcmp (X, Y, sizeof *X) == 0; }

std::string Letter (const EFI_GUID *G) {
  return SameGuid (G, &GUID_A) ? "A" : SameGuid (G, &GUID_B) ? "B" : SameGuid (G, &GUID_C) ? "C" : "D";
}

// Returns success after logging and calls no service, so it adds no nested notifications to the
// order under test.
EFI_STATUS EFIAPI Record (EFI_PEI_SERVICES **Ps, const EFI_PEI_NOTIFY_DESCRIPTOR *N, VOID *Ppi) {
  Calls.push_back ({ Letter (N->Guid), N, Ppi, Ps });
  return EFI_SUCCESS;
}

// Lives at namespace scope because the core holds descriptors by pointer: a local in InstallsC
// would be gone while the core still refers to it.
const EFI_PEI_PPI_DESCRIPTOR C_PPI = { PPI | LAST, &GUID_C, nullptr };

// Logs on both sides of the install, so a callback that runs during InstallPpi lands between "A
// begins" and "A ends", and one that was put off would land after them.
EFI_STATUS EFIAPI InstallsC (EFI_PEI_SERVICES **Ps, const EFI_PEI_NOTIFY_DESCRIPTOR *N, VOID *Ppi) {
  Calls.push_back ({ "A begins", N, Ppi, Ps });
  (*Ps)->InstallPpi (ServicesOf (Ps), &C_PPI);
  Calls.push_back ({ "A ends", N, Ppi, Ps });
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocatesB (EFI_PEI_SERVICES **Ps, const EFI_PEI_NOTIFY_DESCRIPTOR *N, VOID *) {
  VOID *B = nullptr;
  // The members of a braced list are initialised from left to right, so the lookup has already
  // filled B when B is copied into the third member. Moving the lookup behind it would log null.
  Calls.push_back (
      { (*Ps)->LocatePpi (ServicesOf (Ps), &GUID_B, 0, nullptr, &B) == EFI_SUCCESS ? "A sees B" : "A misses B", N, B,
        Ps });
  return EFI_SUCCESS;
}

// Gives each test a platform with an empty dispatch list, so the PPIs and notifications it sees
// are those the test adds. Googletest builds a new fixture for each test, which also empties the
// shared log.
class PeiCoreTest : public ::testing::Test {
 protected:
  PeiCoreTest () : P (ptp_test::WithDispatch (sim::DefaultScenario (), {})) { Calls.clear (); }
  std::vector<std::string> Order () const {
    std::vector<std::string> Out;
    for (const Call &C : Calls) Out.push_back (C.What);
    return Out;
  }
  // The true argument marks the call as the platform's own. Failures configured in the scenario
  // apply to calls made through the services table and leave these alone.
  EFI_STATUS Install (const EFI_PEI_PPI_DESCRIPTOR *D) { return P.Pei ().InstallPpi (D, true); }
  EFI_STATUS Notify (const EFI_PEI_NOTIFY_DESCRIPTOR *N) { return P.Pei ().NotifyPpi (N, true); }

  sim::Platform P;
};

TEST_F (PeiCoreTest, RegistrationReportsEveryInstalledInstanceInInstallOrder) {
  // The values do not matter; the two variables supply distinct addresses by which the instances
  // are recognised.
  int                             First = 1, Second = 2;
  const EFI_PEI_PPI_DESCRIPTOR    A1 = { PPI | LAST, &GUID_A, &First }, A2 = { PPI | LAST, &GUID_A, &Second };
  const EFI_PEI_NOTIFY_DESCRIPTOR N = { CALLBACK | LAST, &GUID_A, Record };
  Install (&A1);
  Install (&A2);
  // Registered after both installs, so the two callbacks come from the registration itself, one
  // for each instance already present.
  Notify (&N);
  ASSERT_EQ (2u, Calls.size ());
  EXPECT_EQ (&First, Calls[0].Ppi);
  EXPECT_EQ (&Second, Calls[1].Ppi);
  // Locate sees both instances, in install order, and no third.
  VOID *Ppi = nullptr;
  EXPECT_EQ (EFI_SUCCESS, P.Pei ().LocatePpi (&GUID_A, 1, nullptr, &Ppi));
  EXPECT_EQ (&Second, Ppi);
  // Preset to the other instance's address, so that a lookup that writes null or leaves the result
  // of the previous one would be noticed.
  Ppi = &First;
  EXPECT_EQ (EFI_NOT_FOUND, P.Pei ().LocatePpi (&GUID_A, 2, nullptr, &Ppi));
  EXPECT_EQ (&First, Ppi) << "outputs stay untouched on EFI_NOT_FOUND";
}

TEST_F (PeiCoreTest, NotificationsInRegistrationOrderOutsidePpisInListOrderInside) {
  const EFI_PEI_NOTIFY_DESCRIPTOR OnB     = { CALLBACK | LAST, &GUID_B, Record };
  const EFI_PEI_NOTIFY_DESCRIPTOR OnA     = { CALLBACK | LAST, &GUID_A, LocatesB };
  const EFI_PEI_PPI_DESCRIPTOR    List[2] = { { PPI, &GUID_A, nullptr }, { PPI | LAST, &GUID_B, nullptr } };
  // With the whole list in place, matching takes OnB first: it skips A and runs for B. Then OnA
  // runs for A, and its lookup finds B. Taking the PPIs in the outer loop would put A's callback
  // first.
  Notify (&OnB);
  Notify (&OnA);
  Install (List);
  // B's notification was registered first, so it runs first; A's callback already sees B.
  EXPECT_THAT (Order (), ElementsAre ("B", "A sees B"));
}

TEST_F (PeiCoreTest, CallbackThatInstallsNestsAFullRoundInsideItself) {
  const EFI_PEI_NOTIFY_DESCRIPTOR OnA = { CALLBACK | LAST, &GUID_A, InstallsC };
  const EFI_PEI_NOTIFY_DESCRIPTOR OnC = { CALLBACK | LAST, &GUID_C, Record };
  const EFI_PEI_PPI_DESCRIPTOR    A   = { PPI | LAST, &GUID_A, nullptr };
  Notify (&OnA);
  // OnC has to be registered before A is installed. Registered later, it would run for C at its
  // own registration, outside A's callback.
  Notify (&OnC);
  Install (&A);
  EXPECT_THAT (Order (), ElementsAre ("A begins", "C", "A ends"));
  // The trace nests C's callback one level deeper than A's.
  std::vector<UINT32> Depths;
  // Depth is counted per trace event: the notification for A is at 0 and the one for C, raised
  // from inside A's callback, at 1.
  for (const sim::Event &E : P.Events ().Events ())
    if (std::holds_alternative<sim::NotifyEvent> (E.Data)) Depths.push_back (E.Depth);
  EXPECT_THAT (Depths, ElementsAre (0u, 1u));
}

TEST_F (PeiCoreTest, EveryPairFiresOnceWhenTheLaterOfTheTwoIsAdded) {
  const EFI_PEI_NOTIFY_DESCRIPTOR N1 = { CALLBACK | LAST, &GUID_A, Record }, N2 = { CALLBACK | LAST, &GUID_A, Record };
  const EFI_PEI_PPI_DESCRIPTOR    A1 = { PPI | LAST, &GUID_A, nullptr }, A2 = { PPI | LAST, &GUID_A, nullptr };
  Notify (&N1);   // nothing yet
  Install (&A1);  // (N1, A1)
  Notify (&N2);   // (N2, A1)
  Install (&A2);  // (N1, A2), (N2, A2)
  // Two registrations and two instances make four pairs. A fifth call would mean that a later
  // addition ran an old pair again. The descriptors tell N1 from N2, since the logged letter is
  // "A" each time.
  ASSERT_EQ (4u, Calls.size ());
  EXPECT_EQ (&N1, Calls[0].Descriptor);
  EXPECT_EQ (&N2, Calls[1].Descriptor);
  EXPECT_EQ (&N1, Calls[2].Descriptor);
  EXPECT_EQ (&N2, Calls[3].Descriptor);
}

TEST_F (PeiCoreTest, FourEntryListWithThreeInstalledRunsThreeTimesInEntryOrder) {
  const EFI_PEI_PPI_DESCRIPTOR D = { PPI | LAST, &GUID_D, nullptr }, A = { PPI | LAST, &GUID_A, nullptr },
                               C = { PPI | LAST, &GUID_C, nullptr }, B = { PPI | LAST, &GUID_B, nullptr };
  const EFI_PEI_NOTIFY_DESCRIPTOR List[4] = { { CALLBACK, &GUID_A, Record },
                                              { CALLBACK, &GUID_B, Record },
                                              { CALLBACK, &GUID_C, Record },
                                              { CALLBACK | LAST, &GUID_D, Record } };
  // Installed as D, A, C while the list names A, B, C, D, so that following the install order
  // would give a different result from following the entry order.
  Install (&D);
  Install (&A);
  Install (&C);
  Notify (List);
  // Each entry is its own registration and the matching entry is what the callback receives.
  ASSERT_EQ (3u, Calls.size ());
  EXPECT_EQ (&List[0], Calls[0].Descriptor);
  EXPECT_EQ (&List[2], Calls[1].Descriptor);
  EXPECT_EQ (&List[3], Calls[2].Descriptor);
  // The entry for B found nothing when the list was registered, but it stays in force, so this
  // install runs it alone and adds a fourth call.
  Install (&B);
  ASSERT_EQ (4u, Calls.size ());
  EXPECT_EQ (&List[1], Calls[3].Descriptor);
}

TEST_F (PeiCoreTest, ReInstallKeepsThePlaceAndFiresAgain) {
  int                             Old = 1, New = 2;
  const EFI_PEI_PPI_DESCRIPTOR    A = { PPI | LAST, &GUID_A, &Old }, A2 = { PPI | LAST, &GUID_A, &New };
  const EFI_PEI_NOTIFY_DESCRIPTOR N = { CALLBACK | LAST, &GUID_A, Record };
  Install (&A);
  // Makes the first call, with Old. The reinstall below makes the second, with New, although
  // nothing is registered again.
  Notify (&N);
  EXPECT_EQ (EFI_SUCCESS, P.Pei ().ReInstallPpi (&A, &A2, true));
  ASSERT_EQ (2u, Calls.size ());
  EXPECT_EQ (&New, Calls[1].Ppi);
  VOID *Ppi = nullptr;
  P.Pei ().LocatePpi (&GUID_A, 0, nullptr, &Ppi);
  EXPECT_EQ (&New, Ppi);
  // The first reinstall put A2 in A's place, so the core no longer holds A and has nothing to
  // replace. The old descriptor is looked up by its identity, not by the GUID it shares with A2.
  EXPECT_EQ (EFI_NOT_FOUND, P.Pei ().ReInstallPpi (&A, &A2, true));
}

TEST_F (PeiCoreTest, AnInvalidEntryRollsBackTheWholeList) {
  const EFI_PEI_NOTIFY_DESCRIPTOR OnA     = { CALLBACK | LAST, &GUID_A, Record };
  // The second entry of each bad list ends the list but lacks the flag that says what kind of
  // entry it is. The first entries are valid, so they are the ones that must be taken back.
  const EFI_PEI_PPI_DESCRIPTOR    Bad[2]  = { { PPI, &GUID_A, nullptr }, { LAST, &GUID_B, nullptr } };
  const EFI_PEI_NOTIFY_DESCRIPTOR BadN[2] = { { CALLBACK, &GUID_C, Record }, { LAST, &GUID_D, Record } };
  // Registered first so that it would log a call if the valid entry for A were matched before the
  // rollback.
  Notify (&OnA);
  EXPECT_EQ (EFI_INVALID_PARAMETER, Install (Bad));
  EXPECT_EQ (EFI_INVALID_PARAMETER, Install (nullptr));
  VOID *Ppi = nullptr;
  EXPECT_EQ (EFI_NOT_FOUND, P.Pei ().LocatePpi (&GUID_A, 0, nullptr, &Ppi));
  // Nothing for C is installed yet, so whether its valid first entry was taken back shows only
  // when C is installed below.
  EXPECT_EQ (EFI_INVALID_PARAMETER, Notify (BadN));
  const EFI_PEI_PPI_DESCRIPTOR C = { PPI | LAST, &GUID_C, nullptr };
  Install (&C);  // the rolled-back registration on C must not fire
  EXPECT_TRUE (Calls.empty ());
}

TEST_F (PeiCoreTest, CallbacksReceiveThePointerFromTheIdtSlot) {
  const EFI_PEI_NOTIFY_DESCRIPTOR N = { CALLBACK | LAST, &GUID_A, Record };
  const EFI_PEI_PPI_DESCRIPTOR    A = { PPI | LAST, &GUID_A, nullptr };
  Notify (&N);
  Install (&A);
  ASSERT_EQ (1u, Calls.size ());
  // The callback gets the services pointer in its non-const form. ServicesOf gives it the type
  // that the services take, so the two can be compared as addresses.
  EXPECT_EQ (P.Services (), ServicesOf (Calls[0].Services));
}

TEST_F (PeiCoreTest, ServicesRefuseAPointerThatIsNotTheServicesPointer) {
  // Both pointers lead to the same table; what differs is the address of the pointer itself.
  // Passing &Copy therefore fails even though a call through it would reach the right functions.
  const EFI_PEI_SERVICES *Copy = &P.Pei ().Table ();  // a pointer to a copy of the table pointer
  EXPECT_THROW (P.Pei ().Table ().NotifyPpi (&Copy, nullptr), sim::MachineFault);
}

TEST_F (PeiCoreTest, CreateHobRoundsUpAndLeavesTheBodyAsFreeMemoryHeldIt) {
  VOID *Hob = nullptr;
  // Lengths are rounded up to a multiple of 8: 0x1D is 29 bytes, which becomes 32, or 0x20, in the
  // header.
  ASSERT_EQ (EFI_SUCCESS, P.Pei ().CreateHob (EFI_HOB_TYPE_GUID_EXTENSION, 0x1D, &Hob));
  const auto *Header = static_cast<const EFI_HOB_GENERIC_HEADER *> (Hob);
  EXPECT_EQ (EFI_HOB_TYPE_GUID_EXTENSION, Header->HobType);
  EXPECT_EQ (0x20, Header->HobLength);
  EXPECT_EQ (0u, Header->Reserved);
  // The header takes the first 8 bytes: type, length and the reserved word. The other 24 still
  // hold the model's fill value, so a caller that leaves part of the body unwritten passes on
  // whatever was there.
  for (UINT32 I = 8; I < 0x20; ++I) EXPECT_EQ (0xAF, static_cast<const UINT8 *> (Hob)[I]) << "byte " << I;
  const std::vector<sim::HobView> Hobs = P.Pei ().Hobs ();
  ASSERT_EQ (2u, Hobs.size ());  // the PHIT, then the new HOB; the end-of-list HOB follows it
  EXPECT_EQ (0x20, Hobs[1].Length);
}

TEST (PeiCoreHob, FailuresLeaveTheHobPointerAtTheListHead) {
  sim::Scenario S  = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  // Leaves 24 bytes for new HOBs, so a request for 0x20 does not fit and one for 0x18 just does.
  S.Boot.HobMemory = 0x18;
  sim::Platform P (S);
  VOID         *Hob = nullptr;
  EXPECT_EQ (EFI_OUT_OF_RESOURCES, P.Pei ().CreateHob (4, 0x20, &Hob));
  EXPECT_EQ (P.Pei ().HobList (), Hob);
  // Cleared so that the next check cannot pass on the value left by the failure before.
  Hob = nullptr;
  // 0xFFF9 would round up to 0x10000, which the 16-bit length field cannot hold. That is an
  // invalid parameter, not a lack of memory, although this platform has far too little for it.
  EXPECT_EQ (EFI_INVALID_PARAMETER, P.Pei ().CreateHob (4, 0xFFF9, &Hob));
  EXPECT_EQ (P.Pei ().HobList (), Hob);
  EXPECT_EQ (EFI_INVALID_PARAMETER, P.Pei ().CreateHob (4, 0x10, nullptr));
  // Also shows that the three refused requests used up none of the free memory.
  EXPECT_EQ (EFI_SUCCESS, P.Pei ().CreateHob (4, 0x18, &Hob));  // exactly the free memory
}

TEST (PeiCoreReset, ResetServiceReturnsWithoutAResetPpiAndEndsTheBootWithOne) {
  sim::Platform P (ptp_test::WithDispatch (sim::DefaultScenario (), {}));
  // With no reset PPI to carry it out, the service comes back to its caller, so code after a reset
  // request can still run.
  P.Pei ().Table ().ResetSystem2 (EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  EXPECT_TRUE (P.Events ().Resets ().empty ());
  P.Step ("EFI_PEI_RESET2_PPI");
  // The simulated reset is an exception that unwinds out of the service, in place of a call that
  // would not return on hardware.
  EXPECT_THROW (P.Pei ().Table ().ResetSystem2 (EfiResetWarm, EFI_SUCCESS, 0, nullptr), sim::PlatformReset);
  const auto Resets = P.Events ().All<sim::ResetEvent> ();
  // One event for two requests: the one that found no reset PPI leaves no reset in the trace.
  ASSERT_EQ (1u, Resets.size ());
  EXPECT_EQ (EfiResetWarm, Resets[0].Type);
  EXPECT_EQ ("ResetSystem2", Resets[0].Via);
}

// ---- Faults of the PEI core, as the module's calls through the services table meet them -------------

TEST (PeiCoreFaults, GetBootModeAnswersAsToldAndWritesNoModeWithAnError) {
  sim::Scenario S                = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  S.Boot.Modes                   = { BOOT_ON_S3_RESUME };
  // Fail holds the answer for calls in general, and FailCalls overrides it for single calls
  // counted from 1. Calls 2 and 3 therefore differ from calls 1 and 4.
  S.Pei.Fail["GetBootMode"]      = { EFI_DEVICE_ERROR };
  S.Pei.FailCalls["GetBootMode"] = { { 2, { EFI_WARN_BUFFER_TOO_SMALL } }, { 3, { EFI_SUCCESS } } };
  sim::Platform P (S);
  struct {
    EFI_STATUS    Status;
    EFI_BOOT_MODE Mode;
  } const Calls[] = {
    { EFI_DEVICE_ERROR, 0x77 },                        // every call fails ...
    { EFI_WARN_BUFFER_TOO_SMALL, BOOT_ON_S3_RESUME },  // ... but the second, whose warning comes with the mode,
    { EFI_SUCCESS, BOOT_ON_S3_RESUME },                // and the third
    { EFI_DEVICE_ERROR, 0x77 },
  };
  for (const auto &C : Calls) {
    // Set again for each call to a value the scenario does not use. Still finding 0x77 afterwards
    // proves that nothing was written, while a mode carried over from the call before would look
    // like an answer.
    EFI_BOOT_MODE Mode = 0x77;
    EXPECT_EQ (C.Status, P.Pei ().Table ().GetBootMode (P.Services (), &Mode));
    EXPECT_EQ (C.Mode, Mode);
  }
  // The trace shows each answer, and a mode only where one was delivered.
  const std::vector<sim::PeiEvent> Traced = P.Events ().Pei ("GetBootMode");
  ASSERT_EQ (4u, Traced.size ());
  EXPECT_EQ (EFI_DEVICE_ERROR, Traced[0].Status);
  EXPECT_TRUE (Traced[0].Args.empty ());
  // A warning has the top status bit clear, so it is no error: the mode is delivered, and traced,
  // along with it.
  EXPECT_EQ ((std::vector<sim::Field> { { "mode", BOOT_ON_S3_RESUME } }), Traced[1].Args);
}

// The reference core grows its arrays entry by entry: out of room half-way through a list, it keeps
// the entries before, runs no matching for them and answers EFI_OUT_OF_RESOURCES.
TEST (PeiCoreFaults, AListOutOfRoomKeepsTheEntriesBeforeAndMatchesNone) {
  // There is no fixture here to empty the shared log, and the counts below start from zero.
  Calls.clear ();
  sim::Scenario S                  = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  // The second member is how many entries stay: the second NotifyPpi call keeps 2 of its 3, the
  // first InstallPpi call keeps 1 of its 2.
  S.Pei.FailCalls["NotifyPpi"][2]  = { EFI_OUT_OF_RESOURCES, 2 };
  S.Pei.FailCalls["InstallPpi"][1] = { EFI_OUT_OF_RESOURCES, 1 };
  sim::Platform                P (S);
  const EFI_PEI_SERVICES      &T   = P.Pei ().Table ();
  int                          One = 1, Two = 2;
  const EFI_PEI_PPI_DESCRIPTOR A = { PPI | LAST, &GUID_A, &One };
  // Not counted as a call either: the failure set for InstallPpi call 1 is still waiting when the
  // table is used further down.
  EXPECT_EQ (EFI_SUCCESS, P.Pei ().InstallPpi (&A, true)) << "the platform's own calls are not failed";

  const EFI_PEI_NOTIFY_DESCRIPTOR OnA     = { CALLBACK | LAST, &GUID_A, Record };
  const EFI_PEI_NOTIFY_DESCRIPTOR List[3] = { { CALLBACK, &GUID_A, Record },
                                              { CALLBACK, &GUID_B, Record },
                                              { CALLBACK | LAST, &GUID_C, Record } };
  // NotifyPpi call 1, which succeeds and runs at once for A. The failing list has to be the second
  // call.
  EXPECT_EQ (EFI_SUCCESS, T.NotifyPpi (P.Services (), &OnA));
  EXPECT_EQ (EFI_OUT_OF_RESOURCES, T.NotifyPpi (P.Services (), List));
  ASSERT_EQ (1u, Calls.size ()) << "the first registration ran for A at once; the kept entry on A did not";

  const EFI_PEI_PPI_DESCRIPTOR Pair[2] = { { PPI, &GUID_B, &One }, { PPI | LAST, &GUID_C, &Two } };
  EXPECT_EQ (EFI_OUT_OF_RESOURCES, T.InstallPpi (P.Services (), Pair));
  EXPECT_EQ (1u, Calls.size ()) << "B is kept but not matched";
  VOID *Ppi = nullptr;
  // B was stored before the room ran out and can be located, although no notification ran for it.
  // C, the entry that failed, cannot.
  EXPECT_EQ (EFI_SUCCESS, P.Pei ().LocatePpi (&GUID_B, 0, nullptr, &Ppi));
  EXPECT_EQ (EFI_NOT_FOUND, P.Pei ().LocatePpi (&GUID_C, 0, nullptr, &Ppi));

  // The kept registrations stay in force for later installs; the dropped one never runs.
  const EFI_PEI_PPI_DESCRIPTOR Later[3] = { { PPI, &GUID_A, &Two },
                                            { PPI, &GUID_B, &Two },
                                            { PPI | LAST, &GUID_C, &Two } };
  P.Pei ().InstallPpi (Later, true);
  std::vector<const EFI_PEI_NOTIFY_DESCRIPTOR *> Ran;
  for (const Call &C : Calls) Ran.push_back (C.Descriptor);
  // The first OnA is from its own registration. The later install then runs OnA and List[0] for
  // the new A and List[1] for the new B. The B kept earlier is not matched belatedly, and List[2]
  // was dropped, so C runs nothing.
  EXPECT_THAT (Ran, ElementsAre (&OnA, &OnA, &List[0], &List[1]));

  // The trace says what failed and how much of each list stayed.
  EXPECT_EQ (EFI_OUT_OF_RESOURCES, P.Events ().Pei ("NotifyPpi").at (1).Status);
  EXPECT_EQ ((std::vector<sim::Field> { { "kept", 2 } }), P.Events ().Pei ("NotifyPpi").at (1).Args);
  // Index 0 is the failed call, the first InstallPpi made through the table.
  EXPECT_EQ ((std::vector<sim::Field> { { "kept", 1 } }), P.Events ().Pei ("InstallPpi").at (0).Args);
}

TEST (PeiCoreFaults, LocatePpiAnswersAsToldWhereItFindsThePpi) {
  sim::Scenario S                   = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  // The flag says whether the outputs are written along with the configured status. The three
  // entries cover a warning with them, a warning without them, and an error for a PPI that is left
  // uninstalled.
  S.Pei.Locate["POLICY_TABLE_PPI"]  = { EFI_WARN_BUFFER_TOO_SMALL, true };
  S.Pei.Locate["GATE_SIGNAL_PPI"]   = { EFI_WARN_BUFFER_TOO_SMALL, false };
  S.Pei.Locate["EXTRA_TRIGGER_PPI"] = { EFI_DEVICE_ERROR, true };
  sim::Platform P (S);
  // Installed first, so that Ppis ()[0] in the table below is the policy table's descriptor.
  // EXTRA_TRIGGER_PPI gets no step on purpose.
  P.Step ("POLICY_TABLE_PPI");
  P.Step ("GATE_SIGNAL_PPI");
  const EFI_PEI_PPI_DESCRIPTOR  Sentinel {};
  const EFI_PEI_PPI_DESCRIPTOR *Untouched = &Sentinel;  // no answer gives it
  struct {
    const char                   *Why;
    const EFI_GUID               *Guid;
    EFI_STATUS                    Status;
    // Null means that neither output may be written.
    const EFI_PEI_PPI_DESCRIPTOR *Written;
  } const Cases[] = {
    { "a warning with both outputs", &POLICY_TABLE_PPI_GUID, EFI_WARN_BUFFER_TOO_SMALL, P.Pei ().Ppis ()[0] },
    { "a warning with neither", &GATE_SIGNAL_PPI_GUID, EFI_WARN_BUFFER_TOO_SMALL, nullptr },
    { "not installed: EFI_NOT_FOUND, whatever the answer given", &EXTRA_TRIGGER_PPI_GUID, EFI_NOT_FOUND, nullptr },
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE (C.Why);
    // Both outputs start at known addresses that no lookup would give, so an output that was left
    // alone can be told from one set to null.
    const EFI_PEI_PPI_DESCRIPTOR *Descriptor = Untouched;
    VOID                         *Ppi        = &P;
    EXPECT_EQ (C.Status, P.Pei ().Table ().LocatePpi (P.Services (), C.Guid, 0, &Descriptor, &Ppi));
    EXPECT_EQ (C.Written ? C.Written : Untouched, Descriptor);
    EXPECT_EQ (C.Written ? C.Written->Ppi : &P, Ppi);
  }
  // The trace shows which answers were given and whether they came with the outputs.
  const std::vector<sim::PeiEvent> Traced = P.Events ().Pei ("LocatePpi");
  // A configured answer that withholds the outputs is traced with "written" 0. The lookup that
  // found nothing has no such field, because the configured answer never came into play.
  EXPECT_EQ ((std::vector<sim::Field> { { "instance", 0 }, { "written", 0 } }), Traced.at (1).Args);
  EXPECT_EQ ((std::vector<sim::Field> { { "instance", 0 } }), Traced.at (2).Args);
  // The platform's own lookups get the plain answer.
  VOID *Ppi = nullptr;
  EXPECT_EQ (EFI_SUCCESS, P.Pei ().LocatePpi (&POLICY_TABLE_PPI_GUID, 0, nullptr, &Ppi));
}

TEST (PeiCoreFaults, ASecondInstanceFaultsTheMachineWhenCalledThrough) {
  sim::Scenario S       = ptp_test::WithDispatch (sim::DefaultScenario (), {});
  // One dispatch step then installs two instances: the working service as instance 0 and, as
  // instance 1, one whose functions fault.
  S.Pei.SecondInstances = { "TUNING_SERVICE_PPI" };
  sim::Platform P (S);
  P.Step ("TUNING_SERVICE_PPI");
  VOID *First = nullptr, *Second = nullptr;
  EXPECT_EQ (EFI_SUCCESS, P.Pei ().LocatePpi (&TUNING_SERVICE_PPI_GUID, 0, nullptr, &First));
  EXPECT_EQ (P.Service ()->Descriptor ()->Ppi, First);
  // Locating the second instance is harmless and succeeds; the fault comes with the first call
  // through it. Code that lists instances without calling them is therefore not stopped.
  ASSERT_EQ (EFI_SUCCESS, P.Pei ().LocatePpi (&TUNING_SERVICE_PPI_GUID, 1, nullptr, &Second));
  const auto *Service   = static_cast<const TUNING_SERVICE_PPI *> (Second);
  VOID       *Interface = nullptr;
  EXPECT_THROW (Service->GetInterface (Service, &Interface, TUNING_DATA_INTERFACE_INDEX), sim::MachineFault);
}

TEST (PlatformDispatch, AReinstallReplacesInstanceZerosDescriptorAndNotifiesAgain) {
  Calls.clear ();
  sim::Platform P (ptp_test::WithDispatch (sim::DefaultScenario (), {}));
  P.Step ("POLICY_TABLE_PPI");
  const EFI_PEI_NOTIFY_DESCRIPTOR OnTable = { CALLBACK | LAST, &POLICY_TABLE_PPI_GUID, Record };
  // The table is already installed, so registering runs Record at once as Calls[0]. The reinstall
  // adds Calls[1].
  P.Pei ().NotifyPpi (&OnTable, true);
  P.Step ("reinstall:POLICY_TABLE_PPI");
  ASSERT_EQ (2u, Calls.size ());
  const EFI_PEI_PPI_DESCRIPTOR *Now = nullptr;
  VOID                         *Ppi = nullptr;
  ASSERT_EQ (EFI_SUCCESS, P.Pei ().LocatePpi (&POLICY_TABLE_PPI_GUID, 0, &Now, &Ppi));
  // Descriptor () still gives the one from the first install, so code that has to know the current
  // descriptor must ask the core.
  EXPECT_NE (P.Policy ().Descriptor (), Now) << "a new descriptor";
  EXPECT_EQ (P.Policy ().Descriptor ()->Ppi, Ppi) << "the same table behind it";
  EXPECT_EQ (Ppi, Calls[1].Ppi);
  EXPECT_EQ (EFI_NOT_FOUND, P.Pei ().LocatePpi (&POLICY_TABLE_PPI_GUID, 1, nullptr, &Ppi)) << "still one instance";
  // A PPI not installed cannot be reinstalled; the trace says so.
  P.Step ("reinstall:GATE_SIGNAL_PPI");
  EXPECT_EQ ("reinstall:GATE_SIGNAL_PPI: GATE_SIGNAL_PPI is not installed",
             P.Events ().All<sim::DispatchEvent> ().back ().What);
}

// Another module's slot calls come in just before or after the n-th notification for a PPI, or inside
// the n-th call of a service operation before it acts: the trace shows each where it happened.
TEST (PlatformDispatch, SlotCallsComeInAroundNotificationsAndInsideOperations) {
  sim::Scenario S            = ptp_test::Settled ();
  // The flag selects after (true) or before (false) the notification, and the number says which
  // one, counted from 1. The entry with 0 comes in at notification 1.
  S.Pei.NotifyCalls          = { { "GATE_SIGNAL_PPI", false, 1, "Reserved1" },
                                 { "TUNING_READY_PPI", true, 0, "Reserved3" },
                                 { "POLICY_TABLE_PPI", true, 2, "Reserved1" } };
  S.Pei.ServiceCalls         = { { "GetStatus", 2, "Reserved1" } };
  const sim::BootResult    B = sim::Platform (S).Boot ();
  std::vector<std::string> Seen;  // notifications, their returns, the slot calls and GetStatus, in order
  // Flattens the trace to plain strings so that runs can be searched for. An event holds one kind
  // of data, so it adds at most one string, and events of other kinds are left out.
  for (const sim::Event &E : B.Events.Events ()) {
    if (const auto *N = std::get_if<sim::NotifyEvent> (&E.Data)) Seen.push_back ("notify " + N->Ppi);
    if (std::holds_alternative<sim::ReturnEvent> (E.Data)) Seen.push_back ("return");
    if (const auto *D = std::get_if<sim::DispatchEvent> (&E.Data)) Seen.push_back (D->What);
    if (const auto *V = std::get_if<sim::ServiceEvent> (&E.Data); V && V->Call == "GetStatus")
      Seen.push_back ("GetStatus");
  }
  // Looks for the strings as one unbroken run, so anything else recorded between two of them makes
  // the check fail. Order alone is not enough.
  const auto Then = [&] (std::vector<std::string> Run) {
    return std::search (Seen.begin (), Seen.end (), Run.begin (), Run.end ()) != Seen.end ();
  };
  // The slot call is recorded before it is found that its PPI is not there yet, and both records
  // precede the notification.
  EXPECT_TRUE (Then ({ "call:TUNING_CONTROL_PPI.Reserved1 before notification 1 for GATE_SIGNAL_PPI",
                       "TUNING_CONTROL_PPI is not installed", "notify GATE_SIGNAL_PPI" }));
  // OnTuningReady's own status call comes first; the second, the coordinator's, has the slot call inside.
  EXPECT_TRUE (Then ({ "GetStatus", "return",
                       "call:TUNING_CONTROL_PPI.Reserved3 after notification 1 for TUNING_READY_PPI", "return" }));
  // The slot call and its return come before the "GetStatus" entry because the operation is
  // recorded once it acts, after the call placed inside it.
  EXPECT_TRUE (Then ({ "call:TUNING_CONTROL_PPI.Reserved1 inside GetStatus call 2", "return", "GetStatus" }));
  EXPECT_EQ (
      3, std::count_if (Seen.begin (), Seen.end (), [] (const std::string &X) { return X.rfind ("call:", 0) == 0; }))
      << "the policy table has one notification only, so its second never comes";
}

TEST (PlatformDispatch, SlotCallsDoNotComeInInsideOneAnother) {
  sim::Scenario S = ptp_test::Settled ();
  // The first GetStatus's slot call makes the second GetStatus itself; the call meant for that one
  // does not come in.
  S.Pei.ServiceCalls         = { { "GetStatus", 1, "ActOnServiceStatus" }, { "GetStatus", 2, "Reserved1" } };
  const sim::BootResult    B = sim::Platform (S).Boot ();
  // Hides the file-wide log. This one gathers what the dispatch events say.
  std::vector<std::string> Calls;
  for (const sim::DispatchEvent &D : B.Events.All<sim::DispatchEvent> ()) Calls.push_back (D.What);
  EXPECT_THAT (Calls, ElementsAre ("call:TUNING_CONTROL_PPI.ActOnServiceStatus inside GetStatus call 1"));
  // GetStatus call 2 did take place, nested in the slot call of call 1. The missing Reserved1 call
  // is therefore due to the nesting, not to a count that was never reached.
  EXPECT_EQ (3u, B.Events.Service ("GetStatus").size ());
}

// ---- The variable PPI's GetVariable contract ------------------------------------------------------

TEST (VariablePpi, GetVariableContract) {
  sim::Trace       T;
  sim::VariablePpi V (T);
  // Five data bytes with the values 1 to 5, and attributes 3. The byte check below relies on each
  // value being its index plus one.
  V.Put (u"Five", SETUP_VARIABLE_GUID, { { 1, 2, 3, 4, 5 }, 3 });
  struct Case {
    const char     *Why;
    const CHAR16   *Name;
    const EFI_GUID *Vendor;
    UINTN           SizeIn;
    // When false, a null data pointer is passed, whatever SizeIn says.
    bool            WithData;
    EFI_STATUS      Status;
    UINTN           SizeOut;
    // 0xEE is the value set before the call, so expecting it means that the attributes must not be
    // written.
    UINT32          AttributesOut;
    UINT32          BytesCopied;
  };
  // The cases also fix the order of the checks. Without a buffer, size 0 gives
  // EFI_BUFFER_TOO_SMALL and the needed size, whereas size 5, which would be enough, goes on to
  // the data pointer and gives EFI_INVALID_PARAMETER.
  const Case Cases[] = {
    { "found, exact size", u"Five", &SETUP_VARIABLE_GUID, 5, true, EFI_SUCCESS, 5, 3, 5 },
    { "found, larger buffer: only the variable's bytes", u"Five", &SETUP_VARIABLE_GUID, 9, true, EFI_SUCCESS, 5, 3, 5 },
    { "too small: size and attributes, no data", u"Five", &SETUP_VARIABLE_GUID, 4, true, EFI_BUFFER_TOO_SMALL, 5, 3,
      0 },
    { "size query", u"Five", &SETUP_VARIABLE_GUID, 0, false, EFI_BUFFER_TOO_SMALL, 5, 3, 0 },
    { "no data buffer", u"Five", &SETUP_VARIABLE_GUID, 5, false, EFI_INVALID_PARAMETER, 5, 0xEE, 0 },
    { "other vendor", u"Five", &CPU_SETUP_VARIABLE_GUID, 5, true, EFI_NOT_FOUND, 5, 0xEE, 0 },
    { "empty name", u"", &SETUP_VARIABLE_GUID, 5, true, EFI_NOT_FOUND, 5, 0xEE, 0 },
    { "no name", nullptr, &SETUP_VARIABLE_GUID, 5, true, EFI_INVALID_PARAMETER, 5, 0xEE, 0 },
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE (C.Why);
    UINT8  Data[16];
    UINT32 Attributes = 0xEE;
    UINTN  Size       = C.SizeIn;
    // Fills the whole buffer with a value the variable does not contain, so that a byte written
    // past the variable's end shows up.
    std::memset (Data, 0xCC, sizeof Data);
    EXPECT_EQ (C.Status, V.Get (C.Name, C.Vendor, &Attributes, &Size, C.WithData ? Data : nullptr));
    EXPECT_EQ (C.SizeOut, Size);
    EXPECT_EQ (C.AttributesOut, Attributes);
    // With 5 bytes copied, indexes 0 to 4 must hold 1 to 5 and the other 11 bytes 0xCC. With 0
    // copied, all 16 must still be 0xCC.
    for (UINT32 I = 0; I < sizeof Data; ++I) EXPECT_EQ (I < C.BytesCopied ? I + 1 : 0xCC, Data[I]) << "byte " << I;
  }
  V.SetDeviceError (true);
  UINTN Size = 5;
  // The same size and null buffer gave EFI_INVALID_PARAMETER in the table, so the device error
  // takes precedence over that check.
  EXPECT_EQ (EFI_DEVICE_ERROR, V.Get (u"Five", &SETUP_VARIABLE_GUID, nullptr, &Size, nullptr));
}

}  // namespace
