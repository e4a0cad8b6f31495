// SPDX-License-Identifier: BSD-2-Clause-Patent
// Processor class from the processor signature and the host bridge's device ID, and the platform-kind test.
#pragma once

#include "pi/base.h"

// The class of a processor family: 0, 1 or 2 for the families the module knows, 4 for any other. Only
// class 1 processors have SKU keys, and through them core counts of their own.
typedef UINT8                   ProcessorClass;
inline constexpr ProcessorClass PROCESSOR_CLASS_UNKNOWN = 4;
inline constexpr ProcessorClass PROCESSOR_CLASS_KEYED   = 1;  // the class with SKU keys

// CPUID leaf 1 EAX bits that name the model: model, family, extended model and extended family. The
// stepping, the processor type and the reserved bits are dropped, so every stepping shares a class.
inline constexpr UINT32 PROCESSOR_SIGNATURE_MASK = 0x0FFF0FF0u;

// The platform-kind byte of the platforms that assume one core of each kind for a SKU without a key, and
// that read the rated power in whole watts when the power-unit exponent overflows the 8-bit divisor.
inline constexpr UINT8 PLATFORM_KIND_4 = 4;

// One row of the classification table: a signature, its class, and how many device IDs of
// CLASSIFICATION_DEVICE_IDS belong to the row. The rows take their IDs from that list in order.
struct CLASSIFICATION_ROW {
  UINT32         Signature;
  ProcessorClass Class;
  UINT8          DeviceIds;
};
static_assert (sizeof (CLASSIFICATION_ROW) == 8);

// clang-format off
inline constexpr CLASSIFICATION_ROW CLASSIFICATION_TABLE[] = {
  //  Signature  Class  IDs
  { 0x90670,     1,     21 },
  { 0x906A0,     0,     10 },
  { 0x906A0,     2,      8 },
  { 0xB0670,     1,     15 },
  { 0xB06E0,     2,      5 },
  { 0xB06F0,     1,     11 },
};

// The host-bridge device IDs of the rows above, row after row.
inline constexpr UINT16 CLASSIFICATION_DEVICE_IDS[] = {
  // 0x90670, class 1
  0x4610, 0x4623, 0x462B, 0x4630, 0x4633, 0x4637, 0x463B, 0x4640, 0x4644, 0x4648, 0x464C,
  0x4650, 0x4653, 0x4660, 0x4663, 0x4664, 0x4668, 0x466B, 0x466C, 0x4670, 0x4673,
  // 0x906A0, class 0
  0x4601, 0x4609, 0x4619, 0x4621, 0x4629, 0x4641, 0x4645, 0x4649, 0x4659, 0x4661,
  // 0x906A0, class 2
  0x4602, 0x460A, 0x4614, 0x4617, 0x461A, 0x461B, 0x461C, 0x4622,
  // 0xB0670, class 1: 0xA700 to 0xA705, 0xA717 to 0xA71A, 0xA728 to 0xA72B, 0xA740
  0xA700, 0xA701, 0xA702, 0xA703, 0xA704, 0xA705,
  0xA717, 0xA718, 0xA719, 0xA71A,
  0xA728, 0xA729, 0xA72A, 0xA72B,
  0xA740,
  // 0xB06E0, class 2
  0x4614, 0x4617, 0x4618, 0x461B, 0x461C,
  // 0xB06F0, class 1
  0x4610, 0x4623, 0x462B, 0x4630, 0x4637, 0x463B, 0x4640, 0x4647, 0x4648, 0x4650, 0x4660,
};
// clang-format on

/// Returns the class of a signature and host-bridge device ID: the listed row's class, else 4 (unknown).
constexpr ProcessorClass ClassifyProcessor (UINT32 Signature, UINT16 DeviceId) {
  UINT32 First = 0;
  for (const CLASSIFICATION_ROW &Row : CLASSIFICATION_TABLE) {
    if (Row.Signature == Signature) {
      for (UINT32 I = First; I < First + Row.DeviceIds; ++I) {
        if (CLASSIFICATION_DEVICE_IDS[I] == DeviceId) return Row.Class;
      }
    }
    First += Row.DeviceIds;
  }
  return PROCESSOR_CLASS_UNKNOWN;
}

/// Returns the processor signature: CPUID leaf 1 EAX with stepping, processor type and reserved bits cleared.
UINT32 GetProcessorSignature ();
/// Returns the class of the running processor from its signature and the host bridge's device ID.
ProcessorClass GetProcessorClass ();
/// Returns TRUE when the host bridge's platform-kind byte (register 0xFC) is 4, else FALSE.
BOOLEAN IsPlatformKind4 ();
