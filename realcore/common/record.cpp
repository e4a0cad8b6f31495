// SPDX-License-Identifier: BSD-2-Clause-Patent
// The boot's record in the shared memory: the PMC's commands as the module leaves them, the end of the boot.
#include "module/core/entry.h"
#include "module/platform/guids.h"
#include "module/platform/pmc_regs.h"
#include "pi/hob.h"
#include "realcore/common/io.h"
#include "realcore/harness.h"

namespace realcore {

namespace {

constexpr UINT16 RESET_CONTROL_PORT = 0xCF9;
constexpr UINT8  RESET_WARM         = 0x06;  // CPU reset, system reset
constexpr UINT8  RESET_COLD         = 0x0E;  // and a full power cycle
constexpr UINT32 PM1_CONTROL_OFFSET = 4;
constexpr UINT16 SLEEP_ENABLE       = 1u << 13;  // with sleep type 0, which q35's LPC bridge takes for soft-off

template <typename T> volatile T &Register (UINT32 Address) {
  return *reinterpret_cast<volatile T *> (UINTN (Address));
}

/// Keeps the marker HOBs the module left in the PEI core's HOB list.
void RecordMarkerHobs (BOOT &B) {
  const PEI_SERVICES_POINTER PeiServices = CurrentServices ();
  VOID                      *List        = nullptr;
  if (EFI_ERROR ((*PeiServices)->GetHobList (PeiServices, &List)) || List == nullptr) return;
  for (const UINT8 *Hob = static_cast<const UINT8 *> (List);;) {
    const auto *Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *> (Hob);
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Header->HobLength < sizeof (EFI_HOB_GENERIC_HEADER)) return;
    const auto *Guided = reinterpret_cast<const EFI_HOB_GUID_TYPE *> (Hob);
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION && SameGuid (&Guided->Name, &ENTRY_MARKER_HOB_GUID)) {
      if (B.MarkerHobCount == MAX_MARKER_HOBS) {
        NoteProblem (PROBLEM_TOO_MANY);
        return;
      }
      HOB_SEEN &Seen = B.MarkerHobs[B.MarkerHobCount++];
      Seen.Type      = Header->HobType;
      Seen.Length    = Header->HobLength;
      CopyBytes (Seen.Name, &Guided->Name, sizeof Seen.Name);
    }
    Hob += Header->HobLength;
  }
}

[[noreturn]] void PowerOff () {
  EnableAcpiDecode ();
  Out16 (UINT16 (AcpiIoBase () + PM1_CONTROL_OFFSET), SLEEP_ENABLE);
  // Should the sleep request not take, QEMU is told directly.
  DebugExit (EXIT_POWER_OFF);
}

}  // namespace

void SamplePmc () {
  volatile UINT32 &Command = Register<UINT32> (pmc::PMC_BASE + pmc::COMMAND.Offset);
  const UINT32     Word    = Command;
  if (Word == 0) return;
  BOOT  &B = CurrentBoot ();
  UINT32 Data[4];
  for (UINT32 I = 0; I < 4; ++I) Data[I] = Register<UINT32> (pmc::PMC_BASE + pmc::WRITE_DATA[I].Offset);
  if (auto *E = static_cast<PMC_COMMAND_EVENT *> (LogRecord (EVENT_PMC_COMMAND, sizeof (PMC_COMMAND_EVENT)))) {
    E->Word = Word;
    CopyBytes (E->Data, Data, sizeof Data);
  }
  // The last strap command of the boot is what the PMC applies at the next reset.
  if (Word == pmc::PmcCommandWord (pmc::SUB_COMMAND_STRAPS)) {
    B.StrapCommandSent = 1;
    CopyBytes (B.StrapCommand, Data, sizeof B.StrapCommand);
  }
  Command = 0;
}

void EndBoot (BOOT_END End, EFI_RESET_TYPE Type, EFI_STATUS Status) {
  SamplePmc ();
  BOOT           &B = CurrentBoot ();
  const SCENARIO &S = Scenario ();
  B.ResetType       = Type;
  B.ResetStatus     = Status;
  B.Reg1048         = Register<UINT32> (pmc::PMC_BASE + pmc::REG_1048.Offset);
  B.Reg1094         = Register<UINT8> (pmc::PMC_BASE + pmc::REG_1094.Offset);
  RecordMarkerHobs (B);
  const BOOLEAN Honoured = B.StrapCommandSent && S.HonourStraps;
  CopyBytes (Run ().NextStraps, Honoured ? B.StrapCommand : B.StrapsInForce, sizeof Run ().NextStraps);
  // Last, so that the host never reads a boot marked ended whose record is not yet complete.
  B.End = End;

  if (End == END_COMPLETED) DebugExit (EXIT_BOOT_COMPLETED);
  if (End == END_FAULT) DebugExit (EXIT_SERVICE_FAULT);
  if (Type == EfiResetShutdown) PowerOff ();
  // QEMU runs with -no-reboot: the reset ends the process, and the host starts the next boot.
  Out8 (RESET_CONTROL_PORT, Type == EfiResetWarm ? RESET_WARM : RESET_COLD);
  Halt ();
}

// ---- Small helpers -----------------------------------------------------------------------------------

void CopyBytes (VOID *Destination, const VOID *Source, UINTN Length) {
  auto       *To   = static_cast<volatile UINT8 *> (Destination);
  const auto *From = static_cast<const volatile UINT8 *> (Source);
  for (UINTN I = 0; I < Length; ++I) To[I] = From[I];
}

void ZeroBytes (VOID *Buffer, UINTN Length) {
  auto *To = static_cast<volatile UINT8 *> (Buffer);
  for (UINTN I = 0; I < Length; ++I) To[I] = 0;
}

BOOLEAN SameGuid (const EFI_GUID *A, const EFI_GUID *B) {
  const auto *X = reinterpret_cast<const UINT8 *> (A);
  const auto *Y = reinterpret_cast<const UINT8 *> (B);
  for (UINT32 I = 0; I < sizeof (EFI_GUID); ++I)
    if (X[I] != Y[I]) return FALSE;
  return TRUE;
}

}  // namespace realcore

// The compiler may turn structure copies and fills into calls to these two.
extern "C" void *memset (void *Buffer, int Value, unsigned int Length) {
  auto *To = static_cast<volatile UINT8 *> (Buffer);
  for (unsigned int I = 0; I < Length; ++I) To[I] = UINT8 (Value);
  return Buffer;
}

extern "C" void *memcpy (void *Destination, const void *Source, unsigned int Length) {
  realcore::CopyBytes (Destination, Source, Length);
  return Destination;
}
