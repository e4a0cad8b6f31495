// SPDX-License-Identifier: BSD-2-Clause-Patent
// Processor classification: every device ID of every signature, the signature mask, the platform-kind test.
#include "module/sku/processor_class.h"

#include <string>
#include <vector>

#include "tests/module/sku/sku_reference.h"
#include "tests/support/machine_fixture.h"

namespace {

// The fixture adds nothing of its own. It names the suite for tests that read processor or host
// bridge registers, while tests of the pure function ClassifyProcessor need no machine and use
// plain TEST.
class ProcessorClassTest : public ptp_test::MachineTest {};

using reference::Hex;

TEST (ClassifyProcessor, NoDeviceIdIsMisclassifiedUnderAnySignature) {
  // Range ends, IDs listed under one signature only and IDs shared between signatures are where a
  // transcription goes wrong; all 65,536 IDs of each signature cover them all.
  std::vector<UINT32> Signatures (std::begin (reference::LISTED_SIGNATURES), std::end (reference::LISTED_SIGNATURES));
  Signatures.push_back (reference::UNLISTED_SIGNATURE);
  for (UINT32 Signature : Signatures) {
    std::vector<std::string> Wrong;
    for (UINT32 Id = 0; Id <= 0xFFFF; ++Id) {
      const UINT8 Expected = reference::ClassOf (Signature, UINT16 (Id));
      const UINT8 Actual   = ClassifyProcessor (Signature, UINT16 (Id));
      if (Actual != Expected)
        Wrong.push_back (Hex (Id) + " gives " + std::to_string (Actual) + ", not " + std::to_string (Expected));
    }
    EXPECT_TRUE (Wrong.empty ()) << "signature " << Hex (Signature) << ": " << Wrong.size () << " IDs wrong, first "
                                 << (Wrong.empty () ? "" : Wrong.front ());
  }
}

TEST (ClassifyProcessor, UnmaskedOrPartialSignaturesAreNotRecognised) {
  // Masking is the reader's job: a signature that still carries a stepping is not a listed one.
  struct {
    UINT32      Signature;
    UINT16      DeviceId;
    const char *Why;
  } const Cases[] = {
    { 0x90672, 0x4610, "stepping left in" },
    { 0x93670, 0x4610, "processor-type bits left in" },
    { 0x10090670, 0x4610, "bit 28 left in" },
    { 0x00000670, 0x4610, "extended model dropped" },
  };
  for (const auto &C : Cases) EXPECT_EQ (PROCESSOR_CLASS_UNKNOWN, ClassifyProcessor (C.Signature, C.DeviceId)) << C.Why;
}

TEST_F (ProcessorClassTest, SignatureDropsSteppingTypeAndReservedBitsOnly) {
  struct {
    UINT32      Eax, Signature;
    const char *Why;
  } const Cases[] = {
    { 0x00090672, 0x90670, "stepping 2" },
    { 0x00093672, 0x90670, "processor type bits set" },
    { 0xF009F67F, 0x90670, "every dropped bit set" },
    { 0x0FF90670, 0x0FF90670, "extended family kept" },
    { 0x000B06F5, 0xB06F0, "another family, stepping 5" },
  };
  for (const auto &C : Cases) {
    Config.Cpu.Signature = C.Eax;
    Start ();
    EXPECT_EQ (C.Signature, GetProcessorSignature ()) << C.Why;
  }
}

TEST_F (ProcessorClassTest, ClassUsesTheMaskedSignatureAndTheHostBridgeDeviceId) {
  struct {
    UINT32         Eax;
    UINT16         DeviceId;
    ProcessorClass Class;
  } const Cases[] = {
    { 0x00093672, 0x4610, 1 }, { 0x000906A5, 0x4601, 0 }, { 0x000B06E2, 0x4614, 2 },
    { 0x000B0671, 0xA72B, 1 }, { 0x000B0671, 0xA72C, 4 }, { 0x000906C0, 0x4610, 4 },
  };
  for (const auto &C : Cases) {
    Config.Cpu.Signature       = C.Eax;
    Config.HostBridge.DeviceId = C.DeviceId;
    Start ();
    EXPECT_EQ (C.Class, GetProcessorClass ()) << Hex (C.Eax) << " with " << Hex (C.DeviceId);
  }
}

TEST_F (ProcessorClassTest, OnlyAKindByteOfExactlyFourIsKind4) {
  struct {
    UINT8   Kind;
    BOOLEAN Is4;
  } const Cases[] = { { 4, TRUE }, { 0, FALSE }, { 3, FALSE }, { 5, FALSE }, { 0xFF, FALSE }, { 0x84, FALSE } };
  for (const auto &C : Cases) {
    Config.HostBridge.PlatformKind = C.Kind;
    Start ();
    EXPECT_EQ (C.Is4, IsPlatformKind4 ()) << "kind " << Hex (C.Kind);
  }
}

}  // namespace
