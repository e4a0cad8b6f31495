// SPDX-License-Identifier: BSD-2-Clause-Patent
// What the harness PEIMs share: their file names, the platform PEIM's PPI, the shared record and its helpers.
#pragma once

#include "pi/guids.h"
#include "pi/pei_services.h"
#include "realcore/common/io.h"
#include "realcore/layout/boot_record.h"
#include "realcore/layout/log.h"
#include "realcore/layout/scenario.h"
#include "vocabulary/control_slots.h"
#include "vocabulary/harness_problems.h"
#include "vocabulary/ppis.h"
#include "vocabulary/variables.h"

namespace realcore {

// The PPIs, control slots, variables and problems by the names both platforms and the host share.
using namespace vocabulary;

// The harness's files in the PEI volume. The dispatcher's image is there three times, once per segment
// of the dispatch list; each copy tells its segment from its own file name.
inline constexpr EFI_GUID PLATFORM_FILE_GUID           = GuidFromText ("3FB0D1CF-4793-4EDC-A6C2-111756229109");
inline constexpr EFI_GUID SEGMENT_FILE_GUIDS[SEGMENTS] = {
  GuidFromText ("05FBD5A2-354F-4623-9D2C-A5D9004C01C0"),
  GuidFromText ("F2B75C0C-0614-46D1-8745-A96DF7361414"),
  GuidFromText ("881356FD-7ED3-4534-BE16-7D3A9002A649"),
};
/// The module's own file name: the FILE_GUID of packaging/PlatformTuningPei.inf.in, which the build passes.
#ifndef PTP_MODULE_FILE_GUID
#error "PTP_MODULE_FILE_GUID: the build defines it as the INF's FILE_GUID"
#endif
inline constexpr EFI_GUID MODULE_FILE_GUID = GuidFromText (PTP_MODULE_FILE_GUID);

/// Published by the platform PEIM: the PPIs it owns, for the dispatcher to install where the list says.
inline constexpr EFI_GUID HARNESS_PPI_GUID = GuidFromText ("795A64F3-C566-4E25-9ED0-6EFFEC8C4303");
struct HARNESS_PPI {
  const EFI_PEI_PPI_DESCRIPTOR *Pcd;
  const EFI_PEI_PPI_DESCRIPTOR *Reset2;
  const EFI_PEI_PPI_DESCRIPTOR *TuningService;
};

// Codes written to the isa-debug-exit port; QEMU exits with (code << 1) | 1.
inline constexpr UINT8 EXIT_BOOT_COMPLETED   = 0x10;
inline constexpr UINT8 EXIT_NO_SHARED_MEMORY = 0x11;
inline constexpr UINT8 EXIT_NO_SCENARIO      = 0x12;
inline constexpr UINT8 EXIT_TOO_MANY_BOOTS   = 0x13;
inline constexpr UINT8 EXIT_POWER_OFF        = 0x14;
inline constexpr UINT8 EXIT_SERVICE_FAULT    = 0x15;

// ---- The shared record ---------------------------------------------------------------------------

inline SCENARIO &Scenario () { return *reinterpret_cast<SCENARIO *> (ScenarioAddress ()); }
inline RUN      &Run () { return *reinterpret_cast<RUN *> (RunAddress ()); }
/// The record of the boot the platform PEIM started last.
inline BOOT &CurrentBoot () { return *reinterpret_cast<BOOT *> (BootAddress (Run ().BootsStarted - 1)); }

/// Appends a record of Size bytes (rounded up to 4) to the boot's log and returns it, its header
/// filled in; NULL when the log is full, which the record counts.
VOID *LogRecord (EVENT_KIND Kind, UINT32 Size);
/// Notes a problem of the harness's own setup in the boot's record.
void NoteProblem (HARNESS_PROBLEM Problem);

/// Takes the command the module left in the PMC's command register, as the PMC would: logs it with its
/// data words, keeps a strap command for the next boot, and clears the register. Every entry into the
/// harness calls it, so that each command is seen before the module can send another.
void SamplePmc ();

/// Ends the boot: what the record keeps of its end state, then a reset, a power-off or QEMU's exit.
[[noreturn]] void EndBoot (BOOT_END End, EFI_RESET_TYPE Type, EFI_STATUS Status);

// ---- The machine -----------------------------------------------------------------------------------

/// Maps the shared memory (ivshmem's BAR 2) at SHARED_BASE and the host bridge's configuration space
/// at the module's ECAM. FALSE when a device is not there.
BOOLEAN MapSharedMemory ();
/// Maps the shared-memory device F at Base. FALSE when the device is not there.
BOOLEAN MapSharedDevice (const PCI_FUNCTION &F, UINT32 Base);
/// Records the host bridge's device ID, the processor's signature, threads and power MSRs as they are.
void ObserveMachine (BOOT &Boot);
/// Prepares the PMC and mailbox registers as the boot's module must find them.
void PrepareDevices (const BOOT &Boot);
/// Starts the boot's mailbox and PMC models: the mailbox's page mapped where the scenario's window puts
/// it, every watched register holding what its first read finds.
void PrepareHardware ();
/// Points the #DB vector at the harness's handler and sets the breakpoints on the mailbox's and the PMC's
/// registers and, where the scenario gives it a start or a stop, on the ACPI timer's port; DisarmHardware
/// clears them.
void ArmHardware ();
void DisarmHardware ();
/// Keeps CoreThreadControl of the installed policy table as the module is about to find it.
void RecordCoreThreadBefore ();
/// Moves q35's ACPI timer where the module expects it, arms the device models and shows the module the
/// scenario's boot mode; the firmware's values are kept for LeaveModuleWorld. Entering twice changes
/// nothing more.
void EnterModuleWorld (PEI_SERVICES_POINTER PeiServices);
/// Gives the firmware's own PEIMs their chipset and boot mode back.
void LeaveModuleWorld (PEI_SERVICES_POINTER PeiServices);

/// The ACPI I/O base the LPC bridge is set to, and its decoding switched on: for a power-off.
UINT16 AcpiIoBase ();
void   EnableAcpiDecode ();

/// The PEI services pointer the PEI core keeps below the IDT.
PEI_SERVICES_POINTER CurrentServices ();
/// This image's load address.
UINT32 ImageBase ();

// ---- Small helpers -----------------------------------------------------------------------------------

void                     CopyBytes (VOID *Destination, const VOID *Source, UINTN Length);
void                     ZeroBytes (VOID *Buffer, UINTN Length);
BOOLEAN                  SameGuid (const EFI_GUID *A, const EFI_GUID *B);
inline UINT32            Address (const VOID *P) { return UINT32 (reinterpret_cast<UINTN> (P)); }
template <typename T> T *At (UINT32 Address) { return reinterpret_cast<T *> (UINTN (Address)); }

}  // namespace realcore
