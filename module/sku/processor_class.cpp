// SPDX-License-Identifier: BSD-2-Clause-Patent
// Processor class from the processor signature and the host bridge's device ID, and the platform-kind test.
#include "module/sku/processor_class.h"

#include "module/platform/cpu.h"
#include "module/platform/pci.h"

namespace {

// Checks on the classification table, made once by the compiler.

constexpr UINT32 ListedIds () {
  UINT32 Sum = 0;
  for (const CLASSIFICATION_ROW &Row : CLASSIFICATION_TABLE) Sum += Row.DeviceIds;
  return Sum;
}

// No device ID appears twice under one signature, so a class never depends on the order of the rows.
constexpr bool IdsUniquePerSignature () {
  UINT32 FirstA = 0;
  for (const CLASSIFICATION_ROW &A : CLASSIFICATION_TABLE) {
    for (UINT32 I = FirstA; I < FirstA + A.DeviceIds; ++I) {
      UINT32 Seen = 0, FirstB = 0;
      for (const CLASSIFICATION_ROW &B : CLASSIFICATION_TABLE) {
        for (UINT32 J = FirstB; J < FirstB + B.DeviceIds; ++J) {
          if (B.Signature == A.Signature && CLASSIFICATION_DEVICE_IDS[J] == CLASSIFICATION_DEVICE_IDS[I]) ++Seen;
        }
        FirstB += B.DeviceIds;
      }
      if (Seen != 1) return false;
    }
    FirstA += A.DeviceIds;
  }
  return true;
}

// Every device ID from First to Last inclusive has Class under Signature.
constexpr bool RangeIs (UINT32 Signature, UINT16 First, UINT16 Last, ProcessorClass Class) {
  for (UINT32 Id = First; Id <= Last; ++Id) {
    if (ClassifyProcessor (Signature, UINT16 (Id)) != Class) return false;
  }
  return true;
}

}  // namespace

static_assert (sizeof (CLASSIFICATION_TABLE) / sizeof (CLASSIFICATION_TABLE[0]) == 6);
static_assert (CLASSIFICATION_TABLE[0].DeviceIds == 21 && CLASSIFICATION_TABLE[1].DeviceIds == 10 &&
               CLASSIFICATION_TABLE[2].DeviceIds == 8 && CLASSIFICATION_TABLE[3].DeviceIds == 15 &&
               CLASSIFICATION_TABLE[4].DeviceIds == 5 && CLASSIFICATION_TABLE[5].DeviceIds == 11);
static_assert (ListedIds () == sizeof (CLASSIFICATION_DEVICE_IDS) / sizeof (CLASSIFICATION_DEVICE_IDS[0]));
static_assert (IdsUniquePerSignature ());

// The ranges of signature 0xB0670, written out ID by ID, end exactly where the ranges end.
static_assert (RangeIs (0xB0670, 0xA700, 0xA705, 1) && RangeIs (0xB0670, 0xA706, 0xA716, 4) &&
               RangeIs (0xB0670, 0xA717, 0xA71A, 1) && RangeIs (0xB0670, 0xA71B, 0xA727, 4) &&
               RangeIs (0xB0670, 0xA728, 0xA72B, 1) && RangeIs (0xB0670, 0xA72C, 0xA73F, 4) &&
               RangeIs (0xB0670, 0xA740, 0xA740, 1) && RangeIs (0xB0670, 0xA741, 0xA741, 4));

// An ID listed under several signatures takes each signature's class; under any other it is unknown.
static_assert (ClassifyProcessor (0x906A0, 0x4614) == 2 && ClassifyProcessor (0xB06E0, 0x4614) == 2 &&
               ClassifyProcessor (0x90670, 0x4614) == 4 && ClassifyProcessor (0x90670, 0x4601) == 4 &&
               ClassifyProcessor (0x90670, 0x4610) == 1 && ClassifyProcessor (0xB06F0, 0x4610) == 1 &&
               ClassifyProcessor (0x906A0, 0x4610) == 4 && ClassifyProcessor (0x906C0, 0x4610) == 4);

UINT32 GetProcessorSignature () {
  UINT32 Eax = 0;
  ReadCpuid (CPUID_VERSION_INFO, &Eax, nullptr);
  return Eax & PROCESSOR_SIGNATURE_MASK;
}

ProcessorClass GetProcessorClass () {
  const UINT32 Signature = GetProcessorSignature ();
  return ClassifyProcessor (Signature, PciCfgRead16 (HOST_BRIDGE_DEVICE_ID));
}

BOOLEAN IsPlatformKind4 () { return PciCfgRead8 (HOST_BRIDGE_PLATFORM_KIND) == PLATFORM_KIND_4 ? TRUE : FALSE; }
