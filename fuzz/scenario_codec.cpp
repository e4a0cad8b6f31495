// The fuzzers' input format: a scenario as a stream of tagged records laid over the default platform.
#include "fuzz/scenario_codec.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "pi/guids.h"
#include "sim/ppis/ppis.h"
#include "sim/platform/platform.h"

namespace ptp_fuzz {

namespace {

// Record kinds. A record is its tag byte and a fixed payload, except where a count or length leads.
enum TAG : uint8_t {
  CPU_SIGNATURE,           // u32
  CPU_THREADS,             // u16
  CPU_POWER_UNIT,          // u64
  CPU_PACKAGE_POWER,       // u64
  CPU_SMT_FOLLOWS,         // u8 bool
  HB_DEVICE_ID,            // u16
  HB_PLATFORM_KIND,        // u8
  HB_WINDOW,               // u32
  PMC_STRAPS_VALID,        // u8 bool
  PMC_STRAP,               // u8 word (mod 3), u32
  PMC_REG_1024,            // u16
  PMC_REG_1048,            // u32
  PMC_REG_1094,            // u8
  PMC_BUSY_US,             // u16, below 2000 (a command busy to the module's timeout is PMC_STUCK's)
  PMC_ERROR,               // u8 bool
  PMC_HONOUR,              // u8 bool
  MBX_BUSY_POLLS,          // u16: polls busy before the first command and while each runs
  MBX_UNSTABLE,            // u8 (mod 4)
  MBX_ANSWER,              // u32 command, u32 answer
  MBX_COMPLETION,          // u8
  TIMER_START,             // u32 (24 bits kept)
  BOOT_MODES,              // u8 count (mod 6), then per boot u8 kind (mod 3: full, S3, raw) and u8 raw mode
  BOOT_RESET_RETURNS,      // u8 bool
  BOOT_DISPATCH,           // u8 count (mod 33), then u8 entries (index into DISPATCH_ENTRIES)
  BOOT_HOB_MEMORY,         // u16
  VAR_PRESENT,             // u8 variable (mod 3), u8 bool
  VAR_SIZE,                // u8 variable, u16 (13 bits kept)
  VAR_BYTE,                // u8 variable, u16 offset, u8 value
  VAR_ATTRIBUTES,          // u8 variable, u32
  SETUP_FIELD,             // u8 field (index into SETUP_FIELDS), u8 value
  POLICY_CONTROL,          // u32 CoreThreadControl of the default table
  POLICY_RAW,              // u16 length (at most 0x2000), then the bytes
  POLICY_PATCH,            // u16 offset, u8 value: a byte of the table (the default one unless raw)
  SVC_PRESENT,             // u8 bool
  SVC_REFUSE,              // u8 bit mask of indices 0-7
  SVC_FAIL,                // u8 operation, status
  SVC_FAIL_CALL,           // u8 operation, u8 call number, status
  SVC_FAIL_ITEM,           // u32 item, status
  SVC_INTERFACE_STATUS,    // u8 index (mod 8), status
  SVC_BLOCK_BYTE,          // u8 block (mod 4), u16 offset, u8 value
  SVC_BLOCK_WORD,          // u8 block (mod 4), u16 offset, u32 value
  SVC_BLOCK_FIELD,         // u8 field (index into BLOCK_FIELDS), u32 value
  SVC_CLOCK,               // u8 selector (mod 16), u32 value, u32 divisor, u32 default
  SVC_DOMAIN,              // u8 domain (mod 8), u32 value
  SVC_STATUS_WORDS,        // u8 count (mod 6), then u32 per boot
  SVC_RUN_COMMAND_RESULT,  // u32
  SVC_PROBE_STATUS,        // status
  SVC_HANDLE_STATUS,       // u8 bool (set), u32 Result left by HandleStatus
  SVC_SCRIBBLE,            // u8 operation, u8 word (mod 6), u32 value
  SVC_CLEAR,               // u8 what (mod 6): block bytes, block words, clocks, domains, fail items, interface statuses
  PCD_VALUE,               // u8 token (0x30 + mod 6), u8: 0 false, 1 true, else the token is not in the database
  BOOT_NULL_INTERFACES,    // u8 bit mask over the platform's PPIs: those installed with a NULL interface
  MBX_BUSY_POLLS_AFTER,    // u16: polls busy while each command runs
  PMC_ERROR_WHILE_BUSY,    // u8 bool
  VAR_FAIL,                // u8 variable (mod 3), status: GetVariable of it answers the status
  SVC_CLOCK_VALUES,        // u8 selector (mod 16), u8 count (mod 6), then u32 per GetClock
  SVC_REWRITE_BUFFER,      // u8 operation, u8: even null, odd the service's own buffer
  PEI_FAIL,                // u8 service (index into the failable PEI services), status, u8 entries kept
  PEI_FAIL_CALL,           // u8 service, u8 call number, status, u8 entries kept
  PEI_LOCATE,              // u8 PPI (index into the PPIs the platform knows), status, u8 bool: outputs written
  PEI_SECOND_INSTANCES,    // u16 bit mask over the platform's PPIs: those installed a second time
  PEI_NOTIFY_CALL,         // u8 PPI (as PEI_LOCATE), u8 bool: after, u8 notification number (0: every), u8 control slot
  PEI_SERVICE_CALL,        // u8 operation (GetInterface left out), u8 call number less 1, u8 control slot
  PMC_STUCK,               // u8 bool: the boot's first command never completes, the module's wait timing out
  TAG_COUNT
};

const char *const VARIABLES[] = { "Setup", "CpuSetup", "PREBOOT CLOCK DATA" };

const char *const OPERATIONS[] = { "GetInterface", "SendCommand", "GetClock", "SetClock", "SetDomainValue", "GetDomainValue",
                                   "RefreshDomains", "ProbeDomains", "SetBlock", "GetBlock", "RunCommand", "Trigger",
                                   "Prepare", "ProcessItem", "HandleStatus", "GetStatus" };

const char *const DISPATCH_ENTRIES[] = {
  "EFI_PEI_READ_ONLY_VARIABLE2_PPI", "EFI_PEI_PCD_PPI", "TUNING_SERVICE_PPI", "module", "EFI_PEI_RESET2_PPI",
  "POLICY_TABLE_PPI", "GATE_SIGNAL_PPI", "EXTRA_TRIGGER_PPI", "WATCHED_PPI",
  "call:TUNING_CONTROL_PPI.ActOnServiceStatus", "call:TUNING_CONTROL_PPI.ActOnServiceStatus(0)",
  "call:TUNING_CONTROL_PPI.ActOnServiceStatus(1)", "call:TUNING_CONTROL_PPI.Reserved1",
  "call:TUNING_CONTROL_PPI.ApplyPreset", "call:TUNING_CONTROL_PPI.Reserved3", "call:TUNING_CONTROL_PPI.RunCommandOne",
  "pcd:0x31=true", "pcd:0x31=false", "pcd:0x32=true", "pcd:0x32=false", "pcd:0x33=true", "pcd:0x33=false",
  "pcd:0x34=true", "pcd:0x34=false",
  "reinstall:EFI_PEI_READ_ONLY_VARIABLE2_PPI", "reinstall:EFI_PEI_PCD_PPI", "reinstall:TUNING_SERVICE_PPI",
  "reinstall:EFI_PEI_RESET2_PPI", "reinstall:POLICY_TABLE_PPI", "reinstall:GATE_SIGNAL_PPI", "reinstall:EXTRA_TRIGGER_PPI",
  "reinstall:WATCHED_PPI",
};

// The bytes of "Setup" the module reads: the mode selectors, the counts, multithreading, and the
// efficient-core states (one per possible core).
constexpr UINT32 SETUP_FIXED_FIELDS[] = { 0xCA8, 0xCA9, 0xD1A, 0xD1B, 0xD36 };
constexpr UINT32 EFF_CORE_STATE = 0xD25, EFF_CORE_STATES = 64;
constexpr UINT32 SETUP_FIELDS   = 5 + EFF_CORE_STATES;

UINT32 SetupField (UINT8 Index) {
  const UINT32 I = Index % SETUP_FIELDS;
  return I < 5 ? SETUP_FIXED_FIELDS[I] : EFF_CORE_STATE + (I - 5);
}

struct BLOCK_FIELD {
  UINT32 Block, Offset;
};
// The words of the blocks the module reads or writes.
constexpr BLOCK_FIELD BLOCK_FIELDS[] = {
  { 0, 0x9D4 }, { 0, 0x9D5 }, { 0, 0x9D6 },
  { 1, 0x43C }, { 1, 0x448 }, { 1, 0x44C }, { 1, 0x450 }, { 1, 0x46C }, { 1, 0x470 }, { 1, 0x474 }, { 1, 0x478 },
  { 1, 0x47C }, { 1, 0x480 }, { 1, 0x484 },
  { 4, 0x8B4 }, { 4, 0x8CC }, { 4, 0x8E0 }, { 4, 0x8E4 }, { 4, 0x8F8 }, { 4, 0x8FC },
  { 5, 0x1C }, { 5, 0x20 }, { 5, 0x24 }, { 5, 0x28 }, { 5, 0x2C }, { 5, 0x30 },
};

constexpr UINT32 BLOCKS[] = { 0, 1, 4, 5 };

// Statuses by index; 0xFF is followed by a raw 32-bit status.
constexpr EFI_STATUS STATUSES[] = {
  EFI_SUCCESS, EFI_LOAD_ERROR, EFI_INVALID_PARAMETER, EFI_UNSUPPORTED, EFI_BAD_BUFFER_SIZE, EFI_BUFFER_TOO_SMALL,
  EFI_NOT_READY, EFI_DEVICE_ERROR, EFI_WRITE_PROTECTED, EFI_OUT_OF_RESOURCES, EFI_VOLUME_CORRUPTED, EFI_VOLUME_FULL,
  EFI_NO_MEDIA, EFI_MEDIA_CHANGED, EFI_NOT_FOUND, EFI_ACCESS_DENIED, EFI_NO_RESPONSE, EFI_NO_MAPPING, EFI_TIMEOUT,
  EFI_NOT_STARTED, EFI_ALREADY_STARTED, EFI_ABORTED, EFI_SECURITY_VIOLATION, EFI_NOT_AVAILABLE_YET,
  EFI_WARN_BUFFER_TOO_SMALL, 1, 2, 3, 5, 6, 0x80000000u, 0xFFFFFFFFu,
};
constexpr UINT8 RAW_STATUS = 0xFF;

constexpr UINT32 POLICY_RAW_MAX = 0x2000;
// A PMC command busy for a second at one tick a timer read costs millions of reads: busy times stay
// well below the module's timeout, which a stuck command reaches instead, time running in large steps.
// Each wait to the timeout still leaves 200,000 events in the trace: one stuck command a boot at most.
constexpr UINT32 PMC_BUSY_US_LIMIT = 2000;
constexpr UINT32 PCI_WINDOW_BASE = 0xC0000000u, PCI_WINDOW_SIZE = 0x20000000u;

template <typename T, size_t N> constexpr size_t Count (const T (&)[N]) { return N; }

class Reader {
 public:
  Reader (const uint8_t *D, size_t S) : Data (D), Size (S) {}
  bool   More () const { return At < Size; }
  UINT8  U8 () { return At < Size ? Data[At++] : 0; }
  UINT16 U16 () { return UINT16 (U8 () | (U8 () << 8)); }
  UINT32 U32 () { return UINT32 (U16 ()) | (UINT32 (U16 ()) << 16); }
  UINT64 U64 () { return UINT64 (U32 ()) | (UINT64 (U32 ()) << 32); }
  bool   Bool () { return (U8 () & 1) != 0; }
  EFI_STATUS Status () {
    const UINT8 I = U8 ();
    if (I == RAW_STATUS) return U32 ();
    return STATUSES[I % Count (STATUSES)];
  }

 private:
  const uint8_t *Data;
  size_t         Size;
  size_t         At = 0;
};

class Writer {
 public:
  Writer &Tag (TAG T) { return U8 (T); }
  Writer &U8 (UINT32 V) { Out.push_back (uint8_t (V)); return *this; }
  Writer &U16 (UINT32 V) { return U8 (V).U8 (V >> 8); }
  Writer &U32 (UINT32 V) { return U16 (V).U16 (V >> 16); }
  Writer &U64 (UINT64 V) { return U32 (UINT32 (V)).U32 (UINT32 (V >> 32)); }
  Writer &Status (EFI_STATUS S) {
    for (size_t I = 0; I < Count (STATUSES); ++I)
      if (STATUSES[I] == S) return U8 (UINT32 (I));
    return U8 (RAW_STATUS).U32 (S);
  }
  std::vector<uint8_t> Out;
};

template <typename T, size_t N> size_t IndexOf (const T (&Table)[N], const std::string &Name) {
  for (size_t I = 0; I < N; ++I)
    if (Name == Table[I]) return I;
  return N;
}

UINT32 Get16 (const std::vector<uint8_t> &B, size_t At) { return B[At] | (B[At + 1] << 8); }

/// The host-bridge window as hardware decodes it: 32 KiB aligned, and not over another device's range.
UINT32 SaneWindow (UINT32 Register) {
  const UINT32 Window = Register & 0xFFFF8000u;
  const UINT32 Low = Window + 0x5DA0u, High = Window + 0x5DA7u;
  auto Inside = [&] (UINT32 Base, UINT32 Size) { return Low - Base < Size || High - Base < Size; };
  if (Inside (PCI_WINDOW_BASE, PCI_WINDOW_SIZE) || Inside (sim::PmcModel::BASE, sim::PmcModel::SIZE) || High < Low)
    return sim::HostBridgeConfig {}.Window;
  return Window | (Register & 1u);
}

std::vector<uint8_t> DefaultTable (UINT32 CoreThreadControl) {
  return sim::PolicyTable (sim::DefaultPolicyBlocks (CoreThreadControl)).Bytes ();
}

const std::string &Indexed (const std::vector<std::string> &Names, UINT8 Index) { return Names[Index % Names.size ()]; }
const std::string &PeiService (UINT8 Index) { return Indexed (sim::FailablePeiServices (), Index); }

UINT32 IndexIn (const std::vector<std::string> &Names, const std::string &Name) {
  return UINT32 (std::find (Names.begin (), Names.end (), Name) - Names.begin ());
}
UINT32 PeiServiceIndex (const std::string &Name) { return IndexIn (sim::FailablePeiServices (), Name); }

/// The names whose bits Mask sets, in the order of Names.
std::vector<std::string> Masked (const std::vector<std::string> &Names, UINT32 Mask) {
  std::vector<std::string> Out;
  for (size_t I = 0; I < Names.size () && I < 32; ++I)
    if (Mask & (1u << I)) Out.push_back (Names[I]);
  return Out;
}
UINT32 MaskOf (const std::vector<std::string> &Names, const std::vector<std::string> &Chosen) {
  UINT32 Mask = 0;
  for (const std::string &Name : Chosen)
    if (const UINT32 I = IndexIn (Names, Name); I < 32) Mask |= 1u << I;
  return Mask;
}

}  // namespace

std::vector<uint8_t> TableAsPublished (std::vector<uint8_t> Raw) {
  if (Raw.size () < sim::PolicyTable::TABLE_HEADER) Raw.resize (sim::PolicyTable::TABLE_HEADER, 0);
  Raw.resize (std::max<size_t> (sim::PolicyTable::TABLE_HEADER, Get16 (Raw, 0x02)), 0);
  return Raw;
}

sim::Scenario DecodeScenario (const uint8_t *Data, size_t Size) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Name          = "fuzz";
  Reader R (Data, Size);
  std::optional<std::vector<uint8_t>>          Raw;
  std::vector<std::pair<UINT32, UINT8>>         Patches;
  bool                                          ModuleDispatched = false;
  while (R.More ()) {
    switch (TAG (R.U8 () % TAG_COUNT)) {
      case CPU_SIGNATURE: S.Machine.Cpu.Signature = R.U32 (); break;
      case CPU_THREADS: S.Machine.Cpu.ThreadsPerCore = R.U16 (); break;
      case CPU_POWER_UNIT: S.Machine.Cpu.PowerUnit = R.U64 (); break;
      case CPU_PACKAGE_POWER: S.Machine.Cpu.PackagePower = R.U64 (); break;
      case CPU_SMT_FOLLOWS: S.Machine.Cpu.SmtFollowsStrap = R.Bool (); break;
      case HB_DEVICE_ID: S.Machine.HostBridge.DeviceId = R.U16 (); break;
      case HB_PLATFORM_KIND: S.Machine.HostBridge.PlatformKind = R.U8 (); break;
      case HB_WINDOW: S.Machine.HostBridge.Window = SaneWindow (R.U32 ()); break;
      case PMC_STRAPS_VALID: S.Machine.Pmc.StrapsValid = R.Bool (); break;
      case PMC_STRAP: {
        const UINT8 Word           = R.U8 () % 3;
        S.Machine.Pmc.Straps[Word] = R.U32 ();
        break;
      }
      case PMC_REG_1024: S.Machine.Pmc.Reg1024 = R.U16 (); break;
      case PMC_REG_1048: S.Machine.Pmc.Reg1048 = R.U32 (); break;
      case PMC_REG_1094: S.Machine.Pmc.Reg1094 = R.U8 (); break;
      case PMC_BUSY_US: S.Machine.Pmc.BusyUs = R.U16 () % PMC_BUSY_US_LIMIT; break;
      case PMC_ERROR: S.Machine.Pmc.Error = R.Bool (); break;
      case PMC_HONOUR: S.Machine.Pmc.HonourStraps = R.Bool (); break;
      case MBX_BUSY_POLLS: S.Machine.Mailbox.BusyPollsBefore = S.Machine.Mailbox.BusyPollsAfter = R.U16 (); break;
      case MBX_BUSY_POLLS_AFTER: S.Machine.Mailbox.BusyPollsAfter = R.U16 (); break;
      case PMC_ERROR_WHILE_BUSY: S.Machine.Pmc.ErrorWhileBusy = R.Bool (); break;
      case VAR_FAIL: {
        const char *Name        = VARIABLES[R.U8 () % 3];
        S.Variables[Name].Fail = R.Status ();
        break;
      }
      case SVC_CLOCK_VALUES: {
        std::vector<UINT32> &Values = S.Service.ClockValues[R.U8 () % 16];
        Values.clear ();
        for (UINT32 N = R.U8 () % 6; N > 0; --N) Values.push_back (R.U32 ());
        break;
      }
      case SVC_REWRITE_BUFFER: {
        const char *Op              = OPERATIONS[R.U8 () % Count (OPERATIONS)];
        S.Service.RewriteBuffer[Op] = (R.U8 () & 1) ? sim::BufferRewrite::ServiceOwn : sim::BufferRewrite::Null;
        break;
      }
      case MBX_UNSTABLE: S.Machine.Mailbox.Unstable = sim::Instability (R.U8 () % 4); break;
      case MBX_ANSWER: {
        const UINT32 Command               = R.U32 ();
        S.Machine.Mailbox.Answers[Command] = R.U32 ();
        break;
      }
      case MBX_COMPLETION: S.Machine.Mailbox.Completion = R.U8 (); break;
      case TIMER_START: S.Machine.TimerStart = R.U32 () & 0xFFFFFF; break;
      case BOOT_MODES: {
        S.Boot.Modes.clear ();
        for (UINT32 N = R.U8 () % 6; N > 0; --N) {
          const UINT8 Kind = R.U8 () % 3, Mode = R.U8 ();
          S.Boot.Modes.push_back (Kind == 0 ? BOOT_WITH_FULL_CONFIGURATION : Kind == 1 ? BOOT_ON_S3_RESUME : Mode);
        }
        break;
      }
      case BOOT_RESET_RETURNS: S.Boot.ResetReturns = R.Bool (); break;
      case BOOT_DISPATCH: {
        S.Boot.Dispatch.clear ();
        ModuleDispatched = false;
        for (UINT32 N = R.U8 () % 33; N > 0; --N) {
          const std::string Entry = DISPATCH_ENTRIES[R.U8 () % Count (DISPATCH_ENTRIES)];
          // The dispatcher calls a module's entry point once.
          if (Entry == "module" && std::exchange (ModuleDispatched, true)) continue;
          S.Boot.Dispatch.push_back (Entry);
        }
        break;
      }
      case BOOT_HOB_MEMORY: S.Boot.HobMemory = R.U16 (); break;
      case VAR_PRESENT: {
        const char *Name        = VARIABLES[R.U8 () % 3];
        S.Variables[Name].Present = R.Bool ();
        break;
      }
      case VAR_SIZE: {
        const char *Name     = VARIABLES[R.U8 () % 3];
        S.Variables[Name].Size = R.U16 () & 0x1FFF;
        break;
      }
      case VAR_BYTE: {
        const char  *Name            = VARIABLES[R.U8 () % 3];
        const UINT32 Offset          = R.U16 ();
        S.Variables[Name].Bytes[Offset] = R.U8 ();
        break;
      }
      case VAR_ATTRIBUTES: {
        const char *Name           = VARIABLES[R.U8 () % 3];
        S.Variables[Name].Attributes = R.U32 ();
        break;
      }
      case SETUP_FIELD: {
        const UINT32 Offset               = SetupField (R.U8 ());
        S.Variables["Setup"].Bytes[Offset] = R.U8 ();
        break;
      }
      case POLICY_CONTROL: S.Policy.CoreThreadControl = R.U32 (); break;
      case POLICY_RAW: {
        Raw.emplace (std::min<UINT32> (R.U16 (), POLICY_RAW_MAX));
        for (uint8_t &B : *Raw) B = R.U8 ();
        Patches.clear ();
        break;
      }
      case POLICY_PATCH: {
        const UINT32 Offset = R.U16 () % POLICY_RAW_MAX;
        Patches.emplace_back (Offset, R.U8 ());
        break;
      }
      case SVC_PRESENT: S.Service.Present = R.Bool (); break;
      case SVC_REFUSE: {
        const UINT8 Mask = R.U8 ();
        S.Service.Refuse.clear ();
        for (UINT32 I = 0; I < 8; ++I)
          if (Mask & (1u << I)) S.Service.Refuse.insert (I);
        break;
      }
      case SVC_FAIL: {
        const char *Op      = OPERATIONS[R.U8 () % Count (OPERATIONS)];
        S.Service.Fail[Op] = R.Status ();
        break;
      }
      case SVC_FAIL_CALL: {
        const char  *Op                  = OPERATIONS[R.U8 () % Count (OPERATIONS)];
        const UINT32 Number              = R.U8 ();
        S.Service.FailCalls[Op][Number] = R.Status ();
        break;
      }
      case SVC_FAIL_ITEM: {
        const UINT32 Item          = R.U32 ();
        S.Service.FailItems[Item] = R.Status ();
        break;
      }
      case SVC_INTERFACE_STATUS: {
        const UINT32 Index                = R.U8 () % 8;
        S.Service.InterfaceStatus[Index] = R.Status ();
        break;
      }
      case SVC_BLOCK_BYTE: {
        const UINT32 Block                     = BLOCKS[R.U8 () % 4];
        const UINT32 Offset                    = R.U16 () % sim::BlockSize (Block);
        S.Service.BlockBytes[Block][Offset] = R.U8 ();
        break;
      }
      case SVC_BLOCK_WORD: {
        const UINT32 Block                     = BLOCKS[R.U8 () % 4];
        const UINT32 Offset                    = R.U16 () % sim::BlockSize (Block);
        S.Service.BlockWords[Block][Offset] = R.U32 ();
        break;
      }
      case SVC_BLOCK_FIELD: {
        const BLOCK_FIELD F                         = BLOCK_FIELDS[R.U8 () % Count (BLOCK_FIELDS)];
        S.Service.BlockWords[F.Block][F.Offset] = R.U32 ();
        break;
      }
      case SVC_CLOCK: {
        const UINT32    Selector = R.U8 () % 16;
        sim::ClockState C;
        C.Value                      = R.U32 ();
        C.Divisor                    = R.U32 ();
        C.DefaultValue               = R.U32 ();
        S.Service.Clocks[Selector] = C;
        break;
      }
      case SVC_DOMAIN: {
        const UINT32 Domain         = R.U8 () % 8;
        S.Service.Domains[Domain] = R.U32 ();
        break;
      }
      case SVC_STATUS_WORDS: {
        S.Service.StatusWords.clear ();
        for (UINT32 N = R.U8 () % 6; N > 0; --N) S.Service.StatusWords.push_back (R.U32 ());
        break;
      }
      case SVC_RUN_COMMAND_RESULT: S.Service.RunCommandResult = R.U32 (); break;
      case SVC_PROBE_STATUS: S.Service.ProbeStatus = R.Status (); break;
      case SVC_HANDLE_STATUS: {
        const bool   Set    = R.Bool ();
        const UINT32 Result = R.U32 ();
        S.Service.HandleStatusResult = Set ? std::optional<UINT32> (Result) : std::nullopt;
        break;
      }
      case SVC_SCRIBBLE: {
        const char  *Op                   = OPERATIONS[R.U8 () % Count (OPERATIONS)];
        const UINT32 Word                 = R.U8 () % 6;
        S.Service.Scribble[Op][Word] = R.U32 ();
        break;
      }
      case SVC_CLEAR: {
        switch (R.U8 () % 6) {
          case 0: S.Service.BlockBytes.clear (); break;
          case 1: S.Service.BlockWords.clear (); break;
          case 2: S.Service.Clocks.clear (); break;
          case 3: S.Service.Domains.clear (); break;
          case 4: S.Service.FailItems.clear (); break;
          default: S.Service.InterfaceStatus.clear (); break;
        }
        break;
      }
      case PCD_VALUE: {
        const UINT32 Token = 0x30 + R.U8 () % 6;
        const UINT8  Value = R.U8 ();
        if (Value <= 1) S.Pcds[Token] = Value == 1;
        else S.Pcds.erase (Token);
        break;
      }
      case BOOT_NULL_INTERFACES: {
        const UINT8 Mask = R.U8 ();
        S.Boot.NullInterfaces.clear ();
        const std::vector<std::string> &Ppis = sim::PlatformPpiNames ();
        for (size_t I = 0; I < Ppis.size () && I < 8; ++I)
          if (Mask & (1u << I)) S.Boot.NullInterfaces.push_back (Ppis[I]);
        break;
      }
      case PEI_FAIL: {
        const std::string &Service = PeiService (R.U8 ());
        const EFI_STATUS   Status  = R.Status ();
        S.Pei.Fail[Service]        = { Status, R.U8 () };
        break;
      }
      case PEI_FAIL_CALL: {
        const std::string &Service         = PeiService (R.U8 ());
        const UINT32       Number          = R.U8 ();
        const EFI_STATUS   Status          = R.Status ();
        S.Pei.FailCalls[Service][Number] = { Status, R.U8 () };
        break;
      }
      case PEI_LOCATE: {
        const std::string &Ppi    = Indexed (sim::KnownPpiNames (), R.U8 ());
        const EFI_STATUS   Status = R.Status ();
        S.Pei.Locate[Ppi]         = { Status, R.Bool () };
        break;
      }
      case PEI_SECOND_INSTANCES: S.Pei.SecondInstances = Masked (sim::PlatformPpiNames (), R.U16 ()); break;
      case PEI_NOTIFY_CALL: {
        sim::NotifySlotCall C;
        C.Ppi   = Indexed (sim::KnownPpiNames (), R.U8 ());
        C.After = R.Bool ();
        C.Call  = R.U8 ();
        C.Slot  = Indexed (sim::ControlSlotNames (), R.U8 ());
        S.Pei.NotifyCalls.push_back (std::move (C));
        break;
      }
      case PEI_SERVICE_CALL: {
        sim::ServiceSlotCall C;
        C.Operation = OPERATIONS[1 + R.U8 () % (Count (OPERATIONS) - 1)];
        C.Call      = 1 + R.U8 ();
        C.Slot      = Indexed (sim::ControlSlotNames (), R.U8 ());
        S.Pei.ServiceCalls.push_back (std::move (C));
        break;
      }
      case PMC_STUCK: S.Machine.Pmc.StuckCommands = R.Bool () ? 1 : 0; break;
      case TAG_COUNT: break;
    }
  }
  if (Raw || !Patches.empty ()) {
    std::vector<uint8_t> Table = Raw ? *Raw : DefaultTable (S.Policy.CoreThreadControl);
    for (const auto &[Offset, Value] : Patches) {
      if (Offset >= Table.size ()) Table.resize (Offset + 1, 0);
      Table[Offset] = Value;
    }
    S.Policy.Raw = TableAsPublished (std::move (Table));
  }
  return S;
}

std::vector<uint8_t> EncodeScenario (const sim::Scenario &S) {
  Writer W;
  const sim::MachineConfig &M = S.Machine;
  W.Tag (CPU_SIGNATURE).U32 (M.Cpu.Signature);
  W.Tag (CPU_THREADS).U16 (M.Cpu.ThreadsPerCore);
  W.Tag (CPU_POWER_UNIT).U64 (M.Cpu.PowerUnit);
  W.Tag (CPU_PACKAGE_POWER).U64 (M.Cpu.PackagePower);
  W.Tag (CPU_SMT_FOLLOWS).U8 (M.Cpu.SmtFollowsStrap);
  W.Tag (HB_DEVICE_ID).U16 (M.HostBridge.DeviceId);
  W.Tag (HB_PLATFORM_KIND).U8 (M.HostBridge.PlatformKind);
  W.Tag (HB_WINDOW).U32 (M.HostBridge.Window);
  W.Tag (PMC_STRAPS_VALID).U8 (M.Pmc.StrapsValid);
  for (UINT32 I = 0; I < 3; ++I) W.Tag (PMC_STRAP).U8 (I).U32 (M.Pmc.Straps[I]);
  W.Tag (PMC_REG_1024).U16 (M.Pmc.Reg1024);
  W.Tag (PMC_REG_1048).U32 (M.Pmc.Reg1048);
  W.Tag (PMC_REG_1094).U8 (M.Pmc.Reg1094);
  W.Tag (PMC_BUSY_US).U16 (std::min<UINT32> (M.Pmc.BusyUs, PMC_BUSY_US_LIMIT - 1));
  W.Tag (PMC_ERROR).U8 (M.Pmc.Error);
  W.Tag (PMC_ERROR_WHILE_BUSY).U8 (M.Pmc.ErrorWhileBusy);
  W.Tag (PMC_STUCK).U8 (M.Pmc.StuckCommands != 0);
  W.Tag (PMC_HONOUR).U8 (M.Pmc.HonourStraps);
  W.Tag (MBX_BUSY_POLLS).U16 (std::min<UINT32> (M.Mailbox.BusyPollsBefore, 0xFFFF));
  W.Tag (MBX_BUSY_POLLS_AFTER).U16 (std::min<UINT32> (M.Mailbox.BusyPollsAfter, 0xFFFF));
  W.Tag (MBX_UNSTABLE).U8 (UINT32 (M.Mailbox.Unstable));
  for (const auto &[Command, Answer] : M.Mailbox.Answers) W.Tag (MBX_ANSWER).U32 (Command).U32 (Answer);
  W.Tag (MBX_COMPLETION).U8 (M.Mailbox.Completion);
  W.Tag (TIMER_START).U32 (M.TimerStart);

  W.Tag (BOOT_MODES).U8 (UINT32 (std::min<size_t> (S.Boot.Modes.size (), 5)));
  for (size_t I = 0; I < S.Boot.Modes.size () && I < 5; ++I) {
    const EFI_BOOT_MODE Mode = S.Boot.Modes[I];
    W.U8 (Mode == BOOT_WITH_FULL_CONFIGURATION ? 0 : Mode == BOOT_ON_S3_RESUME ? 1 : 2).U8 (Mode);
  }
  W.Tag (BOOT_RESET_RETURNS).U8 (S.Boot.ResetReturns);
  std::vector<UINT32> Entries;
  for (const std::string &E : S.Boot.Dispatch)
    if (const size_t I = IndexOf (DISPATCH_ENTRIES, E); I < Count (DISPATCH_ENTRIES)) Entries.push_back (UINT32 (I));
  if (Entries.size () > 32) Entries.resize (32);
  W.Tag (BOOT_DISPATCH).U8 (UINT32 (Entries.size ()));
  for (UINT32 I : Entries) W.U8 (I);
  W.Tag (BOOT_HOB_MEMORY).U16 (std::min<UINT32> (S.Boot.HobMemory, 0xFFFF));
  UINT32 NullMask = 0;
  for (const std::string &Name : S.Boot.NullInterfaces)
    if (const size_t I = std::find (sim::PlatformPpiNames ().begin (), sim::PlatformPpiNames ().end (), Name) -
                         sim::PlatformPpiNames ().begin ();
        I < 8)
      NullMask |= 1u << I;
  W.Tag (BOOT_NULL_INTERFACES).U8 (NullMask);

  for (UINT32 V = 0; V < 3; ++V) {
    const auto It = S.Variables.find (VARIABLES[V]);
    if (It == S.Variables.end ()) {
      W.Tag (VAR_PRESENT).U8 (V).U8 (0);
      continue;
    }
    W.Tag (VAR_PRESENT).U8 (V).U8 (It->second.Present);
    W.Tag (VAR_SIZE).U8 (V).U16 (std::min<UINT32> (It->second.Size, 0x1FFF));
    W.Tag (VAR_ATTRIBUTES).U8 (V).U32 (It->second.Attributes);
    if (It->second.Fail) W.Tag (VAR_FAIL).U8 (V).Status (*It->second.Fail);
    for (const auto &[Offset, Byte] : It->second.Bytes)
      if (Offset <= 0xFFFF) W.Tag (VAR_BYTE).U8 (V).U16 (Offset).U8 (Byte);
  }

  W.Tag (POLICY_CONTROL).U32 (S.Policy.CoreThreadControl);
  if (S.Policy.Raw) {
    const std::vector<uint8_t> Table = TableAsPublished (*S.Policy.Raw);
    const UINT32               Size  = UINT32 (std::min<size_t> (Table.size (), POLICY_RAW_MAX));
    W.Tag (POLICY_RAW).U16 (Size);
    for (UINT32 I = 0; I < Size; ++I) W.U8 (Table[I]);
  }

  const sim::ServiceConfig &C = S.Service;
  W.Tag (SVC_PRESENT).U8 (C.Present);
  UINT32 Mask = 0;
  for (UINT32 I : C.Refuse)
    if (I < 8) Mask |= 1u << I;
  W.Tag (SVC_REFUSE).U8 (Mask);
  for (const auto &[Op, Status] : C.Fail)
    if (const size_t I = IndexOf (OPERATIONS, Op); I < Count (OPERATIONS)) W.Tag (SVC_FAIL).U8 (UINT32 (I)).Status (Status);
  for (const auto &[Op, Calls] : C.FailCalls)
    if (const size_t I = IndexOf (OPERATIONS, Op); I < Count (OPERATIONS))
      for (const auto &[Number, Status] : Calls)
        if (Number <= 0xFF) W.Tag (SVC_FAIL_CALL).U8 (UINT32 (I)).U8 (Number).Status (Status);
  W.Tag (SVC_CLEAR).U8 (4);
  for (const auto &[Item, Status] : C.FailItems) W.Tag (SVC_FAIL_ITEM).U32 (Item).Status (Status);
  W.Tag (SVC_CLEAR).U8 (5);
  for (const auto &[Index, Status] : C.InterfaceStatus)
    if (Index < 8) W.Tag (SVC_INTERFACE_STATUS).U8 (Index).Status (Status);
  auto BlockIndex = [] (UINT32 Block) {
    for (UINT32 I = 0; I < 4; ++I)
      if (BLOCKS[I] == Block) return I;
    return 4u;
  };
  W.Tag (SVC_CLEAR).U8 (0);
  for (const auto &[Block, Bytes] : C.BlockBytes)
    if (BlockIndex (Block) < 4)
      for (const auto &[Offset, Byte] : Bytes)
        if (Offset < sim::BlockSize (Block)) W.Tag (SVC_BLOCK_BYTE).U8 (BlockIndex (Block)).U16 (Offset).U8 (Byte);
  W.Tag (SVC_CLEAR).U8 (1);
  for (const auto &[Block, Words] : C.BlockWords)
    if (BlockIndex (Block) < 4)
      for (const auto &[Offset, Word] : Words)
        if (Offset < sim::BlockSize (Block)) W.Tag (SVC_BLOCK_WORD).U8 (BlockIndex (Block)).U16 (Offset).U32 (Word);
  W.Tag (SVC_CLEAR).U8 (2);
  for (const auto &[Selector, Clock] : C.Clocks)
    if (Selector < 16) W.Tag (SVC_CLOCK).U8 (Selector).U32 (Clock.Value).U32 (Clock.Divisor).U32 (Clock.DefaultValue);
  W.Tag (SVC_CLEAR).U8 (3);
  for (const auto &[Domain, Value] : C.Domains)
    if (Domain < 8) W.Tag (SVC_DOMAIN).U8 (Domain).U32 (Value);
  for (const auto &[Selector, Values] : C.ClockValues) {
    if (Selector >= 16) continue;
    W.Tag (SVC_CLOCK_VALUES).U8 (Selector).U8 (UINT32 (std::min<size_t> (Values.size (), 5)));
    for (size_t I = 0; I < Values.size () && I < 5; ++I) W.U32 (Values[I]);
  }
  for (const auto &[Op, Rewrite] : C.RewriteBuffer)
    if (const size_t I = IndexOf (OPERATIONS, Op); I < Count (OPERATIONS))
      W.Tag (SVC_REWRITE_BUFFER).U8 (UINT32 (I)).U8 (Rewrite == sim::BufferRewrite::ServiceOwn ? 1 : 0);
  W.Tag (SVC_STATUS_WORDS).U8 (UINT32 (std::min<size_t> (C.StatusWords.size (), 5)));
  for (size_t I = 0; I < C.StatusWords.size () && I < 5; ++I) W.U32 (C.StatusWords[I]);
  W.Tag (SVC_RUN_COMMAND_RESULT).U32 (C.RunCommandResult);
  W.Tag (SVC_PROBE_STATUS).Status (C.ProbeStatus);
  W.Tag (SVC_HANDLE_STATUS).U8 (C.HandleStatusResult.has_value ()).U32 (C.HandleStatusResult.value_or (0));
  for (const auto &[Op, Words] : C.Scribble)
    if (const size_t I = IndexOf (OPERATIONS, Op); I < Count (OPERATIONS))
      for (const auto &[Word, Value] : Words)
        if (Word < 6) W.Tag (SVC_SCRIBBLE).U8 (UINT32 (I)).U8 (Word).U32 (Value);

  for (UINT32 Token = 0x30; Token < 0x36; ++Token) {
    const auto It = S.Pcds.find (Token);
    W.Tag (PCD_VALUE).U8 (Token - 0x30).U8 (It == S.Pcds.end () ? 2 : It->second ? 1 : 0);
  }

  const sim::PeiSpec &P = S.Pei;
  // The module's lists are short: keeping 255 entries or more keeps each of them whole.
  for (const auto &[Service, F] : P.Fail)
    W.Tag (PEI_FAIL).U8 (PeiServiceIndex (Service)).Status (F.Status).U8 (std::min<UINT32> (F.Kept, 0xFF));
  for (const auto &[Service, Calls] : P.FailCalls)
    for (const auto &[Number, F] : Calls)
      if (Number <= 0xFF)
        W.Tag (PEI_FAIL_CALL).U8 (PeiServiceIndex (Service)).U8 (Number).Status (F.Status).U8 (std::min<UINT32> (F.Kept, 0xFF));
  for (const auto &[Ppi, A] : P.Locate) W.Tag (PEI_LOCATE).U8 (IndexIn (sim::KnownPpiNames (), Ppi)).Status (A.Status).U8 (A.Written);
  // Only whether a PPI is listed counts, not where or how often.
  W.Tag (PEI_SECOND_INSTANCES).U16 (MaskOf (sim::PlatformPpiNames (), P.SecondInstances));
  for (const sim::NotifySlotCall &C : P.NotifyCalls)
    if (C.Call <= 0xFF)
      W.Tag (PEI_NOTIFY_CALL).U8 (IndexIn (sim::KnownPpiNames (), C.Ppi)).U8 (C.After).U8 (C.Call).U8 (IndexIn (sim::ControlSlotNames (), C.Slot));
  for (const sim::ServiceSlotCall &C : P.ServiceCalls)
    if (const size_t Op = IndexOf (OPERATIONS, C.Operation); Op > 0 && Op < Count (OPERATIONS) && C.Call >= 1 && C.Call <= 0x100)
      W.Tag (PEI_SERVICE_CALL).U8 (UINT32 (Op - 1)).U8 (C.Call - 1).U8 (IndexIn (sim::ControlSlotNames (), C.Slot));
  return W.Out;
}

}  // namespace ptp_fuzz
