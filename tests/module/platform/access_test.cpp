// SPDX-License-Identifier: BSD-2-Clause-Patent
// PCI configuration addressing, CPUID outputs, the IDT slot, GUID comparison and the 64-bit shift.
#include "module/platform/base_lib.h"
#include "module/platform/cpu.h"
#include "module/platform/guids.h"
#include "module/platform/pci.h"
#include "module/platform/pei_access.h"
#include "pi/guids.h"
#include "tests/support/machine_fixture.h"

namespace {

using ptp_test::MachineTest;

TEST_F (MachineTest, HostBridgeWindowRegisterIsTheWordAt0x48) {
  Config.HostBridge.Window = 0xFEDC0001;
  Start ();
  EXPECT_EQ (0xFEDC0001u, PciCfgRead32 (HOST_BRIDGE_WINDOW_REG));
  const auto Mmio = T.All<sim::PciEvent> ();
  // One event of width 32 shows that the register was read in a single access, not put together
  // from narrower ones.
  ASSERT_EQ (1u, Mmio.size ());
  EXPECT_EQ (0x48, Mmio[0].Register);
  EXPECT_EQ (32, Mmio[0].Width);
  EXPECT_EQ (0u, Mmio[0].Segment);
}

// A segment's configuration space takes 256 MiB: 256 buses of 32 devices with 8 functions of 4 KiB
// each.
TEST_F (MachineTest, SegmentOneReads256MiBAboveTheBase) {
  Config.HostBridge.DeviceId = 0x4660;
  Start ();
  EXPECT_EQ (0x4660, PciCfgRead16 (HOST_BRIDGE_DEVICE_ID));
  EXPECT_EQ (0xFFFF, PciCfgRead16 (PciCfgAddress (0, 0, 0, 0x02, 1)));  // nothing answers there
  // Segment 2 has bit 0 clear, so the address is that of segment 0. The host bridge answers and
  // the trace records segment 0.
  EXPECT_EQ (0x4660, PciCfgRead16 (PciCfgAddress (0, 0, 0, 0x02, 2)));  // only segment bit 0 counts
  const auto Pci = T.All<sim::PciEvent> ();
  ASSERT_EQ (3u, Pci.size ());
  EXPECT_EQ (1u, Pci[1].Segment);
  EXPECT_EQ (0u, Pci[2].Segment);
}

TEST_F (MachineTest, PciByteReadOfThePlatformKind) {
  Config.HostBridge.PlatformKind = 4;
  Start ();
  EXPECT_EQ (4, PciCfgRead8 (HOST_BRIDGE_PLATFORM_KIND));
  // A read that no device answers gives all ones, here cut to one byte.
  EXPECT_EQ (0xFF, PciCfgRead8 (PciCfgAddress (0, 1, 0, 0)));  // absent device
}

TEST_F (MachineTest, CpuidStoresOnlyWhereAskedAndReturnsTheLeaf) {
  Config.Cpu.Signature = 0x90672;
  Start ();
  // Null outputs are allowed, and the return value is the leaf asked for, not a register.
  EXPECT_EQ (1u, ReadCpuid (1, nullptr, nullptr));
  EXPECT_EQ (0x0Bu, ReadCpuidEx (0x0B, 0, nullptr, nullptr, nullptr, nullptr));
  // The 0xDEAD start values show which outputs were stored; Ecx must become 0, not merely stay
  // unchanged.
  UINT32 Eax = 0xDEAD, Ecx = 0xDEAD;
  ReadCpuid (1, &Eax, &Ecx);
  EXPECT_EQ (0x90672u, Eax);
  EXPECT_EQ (0u, Ecx);
  UINT32 Ebx = 0xDEAD;
  ReadCpuidEx (0x0B, 0, nullptr, &Ebx, nullptr, nullptr);
  // The low 16 bits of EBX count the logical processors at this level of leaf 0x0B; subleaf 0 is
  // the thread level, so 2 means two threads per core.
  EXPECT_EQ (2u, Ebx & 0xFFFF);
}

TEST_F (MachineTest, ServicesPointerComesFromTheWordBelowTheIdt) {
  Start ();
  static const EFI_PEI_SERVICES *Table = nullptr;
  M->SetPeiServicesSlot (&Table);
  // The slot holds the address of the table pointer, so that address is compared. The pointer
  // itself is null and is not followed.
  EXPECT_EQ (&Table, GetPeiServicesPointer ());
}

TEST (GuidsEqual, EveryByteCounts) {
  const EFI_GUID A = SETUP_VARIABLE_GUID;
  EXPECT_TRUE (GuidsEqual (&A, &SETUP_VARIABLE_GUID));
  for (UINT32 Byte = 0; Byte < 16; ++Byte) {
    EFI_GUID B = A;
    // Flipping one bit in one byte at a time would expose a comparison that skips part of the 16
    // bytes.
    reinterpret_cast<UINT8 *> (&B)[Byte] ^= 0x01;
    EXPECT_FALSE (GuidsEqual (&A, &B)) << "byte " << Byte;
  }
}

TEST (GuidFromText, StoresTheRegistryByteOrder) {
  // Registry text 01F34D25-4DE2-23AD-3FF3-36353FF323F1 is this byte sequence in memory.
  const UINT8 Expected[16] = { 0x25, 0x4D, 0xF3, 0x01, 0xE2, 0x4D, 0xAD, 0x23,
                               0x3F, 0xF3, 0x36, 0x35, 0x3F, 0xF3, 0x23, 0xF1 };
  // The first three fields are stored little-endian, so 01F34D25 becomes 25 4D F3 01, while the
  // last eight bytes keep the order of the text.
  EXPECT_EQ (0, memcmp (Expected, &EFI_PEI_PCD_PPI_GUID, 16));
  const UINT8 Preboot[16] = { 0xB8, 0xCC, 0xC6, 0x35, 0x80, 0xE3, 0xEF, 0x41,
                              0x5B, 0xA7, 0x92, 0x85, 0x0D, 0x9A, 0x5A, 0x0A };
  EXPECT_EQ (0, memcmp (Preboot, &PREBOOT_CLOCK_DATA_VARIABLE_GUID, 16));
}

TEST (ShiftTwoLeft64, PowersOfTwoModulo64) {
  EXPECT_EQ (2ull, ShiftTwoLeft64 (0));
  EXPECT_EQ (1ull << 32, ShiftTwoLeft64 (31));
  // The value shifted is 2, not 1: a count of 31 gives bit 32, and 63 pushes the only bit out. A
  // count of 65 is taken modulo 64, so it shifts by 1 and gives 4.
  EXPECT_EQ (0ull, ShiftTwoLeft64 (63));
  EXPECT_EQ (4ull, ShiftTwoLeft64 (65));
}

TEST (DivU64x32Low32, MatchesTheLowWordOfNativeDivision) {
  // Quotients above 32 bits (the high word's own quotient dropped) and remainders of the high word up to
  // the divisor less one, the largest the processor's divide may take without overflowing.
  const UINT64 Dividends[] = { 0, 1, 999999, 1000000, 0x369E99ull * 0xFFFFFFFFull, ~0ull, 0x00000002FFFFFFFFull };
  const UINT32 Divisors[]  = { 1, 3, 1000000, 0x80000001, 0xFFFFFFFF };
  // The reference is the full 64-bit quotient cut to 32 bits. For 0x2FFFFFFFF divided by 1 the
  // upper 2 is dropped and 0xFFFFFFFF is expected.
  for (UINT64 N : Dividends)
    for (UINT32 D : Divisors) EXPECT_EQ (UINT32 (N / D), DivU64x32Low32 (N, D)) << N << " / " << D;
}

}  // namespace
