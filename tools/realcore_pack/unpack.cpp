// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real core's record read back from the shared memory: each boot's log and end state as a run of
// ptsim's shape, and the harness's own diagnostics of each boot.
#include "tools/realcore_pack/unpack.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "module/platform/pmc_regs.h"
#include "realcore/layout/boot_record.h"
#include "realcore/layout/hardware.h"
#include "realcore/layout/log.h"
#include "sim/world/debug_message.h"
#include "sim/world/format.h"
#include "tuning_service/interface.h"
#include "vocabulary/harness_problems.h"
#include "vocabulary/ppis.h"
#include "vocabulary/variables.h"

namespace realcore_pack {

using namespace realcore;

namespace {

namespace abi = tuning_service;

/// The boot mode of a boot in which the harness never read one back (null in the trace): no boot mode
/// the PEI core has.
constexpr UINT32 BOOT_MODE_NOT_READ = 0xFFFFFFFFu;

std::string Hex (UINT64 V) { return sim::HexText (V); }

/// The name of a PPI the harness's records give by number.
const char *PpiNameOf (UINT32 Id) {
  const vocabulary::PPI_ROW *Row = vocabulary::PpiNumbered (Id);
  return Row != nullptr ? Row->Name : "a PPI of no known number";
}

const BOOT &BootIn (const std::vector<UINT8> &Shared, UINT32 Index) {
  return *reinterpret_cast<const BOOT *> (&Shared[BOOT_OFFSET + Index * BOOT_SIZE]);
}

const HARDWARE_RECORD &HardwareIn (const std::vector<UINT8> &Shared, UINT32 Index) {
  return *reinterpret_cast<const HARDWARE_RECORD *> (&Shared[HardwareRecordOffset (Index)]);
}

UINT32 WordAt (const std::vector<UINT8> &Shared, UINT32 Offset) {
  UINT32 W;
  std::memcpy (&W, &Shared[Offset], sizeof W);
  return W;
}

/// The interface of an operation, and its request fields' names in the order the trace gives them (the
/// data request's Buffer is shown by what it points at).
INT32 InterfaceOf (UINT8 Op) {
  return Op >= abi::FIRST_SUB_OPERATION && Op < OP_COUNT ? INT32 (abi::OPERATIONS[Op].Interface) : -1;
}

std::vector<const char *> FieldNames (UINT8 Op) {
  std::vector<const char *> Names;
  if (Op < abi::FIRST_SUB_OPERATION || Op >= OP_COUNT) return Names;
  const abi::RECORD &R = *abi::OPERATIONS[Op].Record;
  for (UINT32 I = 0; I < R.Count; ++I)
    if (!(&R == &abi::DATA_RECORD && std::strcmp (R.Fields[I].Name, "Buffer") == 0)) Names.push_back (R.Fields[I].Name);
  return Names;
}

sim::ServiceEvent ServiceEventOf (const SERVICE_EVENT &E, const UINT8 *Record) {
  sim::ServiceEvent Out;
  Out.Call   = OpName (E.Op);
  Out.Status = E.Status;
  if (E.Op == OP_GET_INTERFACE) {
    Out.Index = INT32 (E.Index);
    return Out;
  }
  Out.Interface                         = InterfaceOf (E.Op);
  const std::vector<const char *> Names = FieldNames (E.Op);
  for (UINT32 I = 0; I < E.FieldCount && I < Names.size (); ++I) Out.Request.push_back ({ Names[I], E.Fields[I] });
  if (E.Buffer == BUFFER_BLOCK) Out.Buffer = "block";
  if (E.Buffer == BUFFER_HANDLE_STATUS) Out.Buffer = "buffer";
  if (E.Buffer == BUFFER_SERVICE_OWN) Out.Buffer = "service";
  Out.Undelivered = E.Undelivered != 0;
  for (UINT32 I = 0; I < E.ChangedCount; ++I) {
    UINT32 Pair[2];
    std::memcpy (Pair, Record + sizeof (SERVICE_EVENT) + 8 * I, sizeof Pair);
    Out.Changed[Pair[0]] = Pair[1];
  }
  return Out;
}

std::string StepText (const RealCoreView &V, const STEP_EVENT &E) {
  const std::string Name = E.Step < V.StepNames.size () ? V.StepNames[E.Step] : "step " + std::to_string (E.Step);
  if (E.Status == STEP_NOT_INSTALLED) return Name + " is not on this platform";
  if (E.Status == STEP_NO_CONTROL_PPI) return Name + ": TUNING_CONTROL_PPI is not installed";
  return Name + ": " + sim::StatusText (E.Status);
}

/// The boot's events and PMC commands from its log.
void ReadLog (const RealCoreView &V, const BOOT &B, sim::BootResult &R) {
  for (UINT32 At = 0; At + sizeof (EVENT_HEADER) <= B.LogUsed && At < LOG_SIZE;) {
    const UINT8 *Record = &B.Log[At];
    EVENT_HEADER Header;
    std::memcpy (&Header, Record, sizeof Header);
    if (Header.Size < sizeof Header || At + Header.Size > B.LogUsed) break;
    At += Header.Size;
    switch (Header.Kind) {
      case EVENT_SERVICE: {
        SERVICE_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        R.Events.Record (ServiceEventOf (E, Record));
        break;
      }
      case EVENT_PCD: {
        PCD_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        const char *Call = E.Call == PCD_GET_BOOL   ? "GetBool"
                           : E.Call == PCD_SET_BOOL ? "SetBool"
                                                    : "unsupported member";
        R.Events.Record (sim::PcdEvent { Call, E.Token, E.Value != 0, E.Status });
        break;
      }
      case EVENT_RESET: {
        RESET_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        sim::ResetEvent Reset { EFI_RESET_TYPE (E.Type),
                                E.Status,
                                E.Via == VIA_RESET_SERVICE ? "ResetSystem2" : PpiNameOf (vocabulary::PPI_RESET2),
                                E.DataSize,
                                E.HasData != 0,
                                {} };
        if (E.HasData) Reset.Data.assign (E.Data, E.Data + std::min (E.DataSize, RESET_DATA_KEPT));
        R.Events.Record (std::move (Reset));
        break;
      }
      case EVENT_PMC_COMMAND: {
        PMC_COMMAND_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        R.State.PmcCommands.push_back ({ E.Word, { E.Data[0], E.Data[1], E.Data[2], E.Data[3] } });
        R.Events.Record (sim::DispatchEvent { "PMC command " + sim::HexText (E.Word, 8) });
        break;
      }
      case EVENT_MODULE_PPI: {
        MODULE_PPI_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        R.Events.Record (sim::DispatchEvent { std::string ("the module installed ") + PpiNameOf (E.Ppi) });
        break;
      }
      case EVENT_MESSAGE: {
        MESSAGE_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        // Decoded as the platform's handlers decode it, by the simulation's own decoder.
        const std::optional<sim::DebugMessageText> M =
            sim::DecodeDebugMessage (E.Type, E.Data, std::min (E.DataSize, MESSAGE_DATA_KEPT));
        EFI_GUID Caller;
        std::memcpy (&Caller, E.Caller, sizeof Caller);
        if (M) R.Events.Record (sim::MessageEvent { M->Level, M->Text, sim::GuidText (Caller), E.Value, E.Instance });
        else R.Events.Record (sim::DispatchEvent { "a debug code of the module without a readable message" });
        break;
      }
      case EVENT_STEP: {
        STEP_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        R.Events.Record (sim::DispatchEvent { StepText (V, E) });
        break;
      }
      default: break;
    }
  }
}

void ReadService (const RealCoreView &V, const BOOT &B, sim::BootState &S) {
  const sim::ServiceConfig &C = V.Adapted.Service;
  S.ServicePresent            = C.Present;
  if (!C.Present) return;
  for (UINT32 Slot = 0; Slot < BLOCKS; ++Slot) {
    const std::vector<UINT8> Initial = sim::InitialBlock (C, BLOCK_IDS[Slot]);
    for (UINT32 At = 0; At + 4 <= BLOCK_SIZES[Slot]; At += 4) {
      UINT32 Word, Was;
      std::memcpy (&Word, &B.Service.Blocks[Slot][At], 4);
      std::memcpy (&Was, &Initial[At], 4);
      if (Word != Was) S.BlockChanges[BLOCK_IDS[Slot]][At] = Word;
    }
  }
  const tuning_service::STATE &Held = B.Service;
  for (UINT32 I = 0; I < Held.ClockCount && I < MAX_CLOCKS; ++I)
    S.Clocks[Held.Clocks[I].Selector] = Held.Clocks[I].Value;
  for (UINT32 I = 0; I < Held.DomainCount && I < MAX_DOMAINS; ++I)
    S.Domains[Held.Domains[I].Domain] = Held.Domains[I].Value;
  S.ServiceCommands.assign (Held.Commands, Held.Commands + std::min (Held.CommandCount, MAX_COMMANDS));
}

/// Why the harness's tuning service ended the boot, as the simulated one would have.
std::string ServiceFaultText (const BOOT &B) {
  switch (B.FaultReason) {
    case FAULT_NO_REQUEST: return std::string (OpName (B.FaultOp)) + " called without a request record";
    case FAULT_WRONG_CONTEXT:
      return std::string (OpName (B.FaultOp)) + " called with a Context not its sub-interface's";
    case FAULT_VIOLATION: return std::string (OpName (B.FaultOp)) + ": a request the operation does not take";
    case FAULT_UNOFFERED_SLOT:
      return "a call through a slot of sub-interface " + std::to_string (B.FaultOp) +
             " that the service does not offer";
    default: return "the tuning service ended the boot";
  }
}

/// What the harness saw of a boot, from the marks it leaves as it goes.
BootSeen SeenOf (const BOOT &B, const HARDWARE_RECORD &H) {
  BootSeen Seen;
  Seen.BootMode = B.BootModeRead != 0;
  // A full list may have lost commands: the harness keeps no count beyond it.
  Seen.MailboxCommands = H.Armed != 0 && H.CommandCount < MAX_MAILBOX_WRITES;
  // The marker HOBs are read from the HOB list as the harness ends the boot.
  Seen.Hobs = B.End != END_OPEN;
  // Dispatched from APRIORI, the module runs before the firmware's status-code router exists.
  Seen.Messages = B.StatusHandler != 0 && B.MemoryBeforeModule != 0;
  return Seen;
}

sim::BootResult BootResultOf (const RealCoreView &V, const std::vector<UINT8> &Shared, UINT32 Index,
                              const std::vector<HostEnd> &Ends) {
  const BOOT     &B = BootIn (Shared, Index);
  sim::BootResult R;
  R.Index = Index + 1;
  // What the PEI core answered once the harness had set the mode; the scenario's mode is only what was asked.
  R.BootMode = B.BootModeRead ? B.ShownBootMode : BOOT_MODE_NOT_READ;
  ReadLog (V, B, R);
  sim::BootState &S = R.State;
  std::copy (std::begin (B.StrapsInForce), std::end (B.StrapsInForce), S.Straps.begin ());
  S.Reg1048 = B.Reg1048;
  S.Reg1094 = UINT8 (B.Reg1094);
  switch (B.End) {
    case END_COMPLETED: R.End = sim::BootEnd::Completed; break;
    case END_RESET:
      R.End         = sim::BootEnd::Reset;
      R.ResetType   = EFI_RESET_TYPE (B.ResetType);
      R.ResetStatus = B.ResetStatus;
      break;
    case END_FAULT:
      R.End   = sim::BootEnd::Fault;
      R.Fault = ServiceFaultText (B);
      break;
    default: {
      // The harness never ended this boot: what the host saw is all there is. The PMC's registers are
      // still those of this boot, the last one.
      R.End = sim::BootEnd::Fault;
      for (const HostEnd &E : Ends)
        if (E.Boot == Index) R.Fault = E.What;
      if (R.Fault.empty ()) R.Fault = "the boot did not end in the harness";
      S.Reg1048 = WordAt (Shared, pmc::REG_1048.Offset);
      S.Reg1094 = Shared[pmc::REG_1094.Offset];
      break;
    }
  }
  const sim::PolicyTable Table = PolicyOf (V.Adapted);
  const HARDWARE_RECORD &H     = HardwareIn (Shared, Index);
  // What the harness read in the installed table just before the module ran, not what the scenario says.
  if (H.CoreThreadBeforeSeen) S.CoreThreadBefore = H.CoreThreadBefore;
  S.MailboxCommands.assign (H.Commands, H.Commands + std::min (H.CommandCount, MAX_MAILBOX_WRITES));
  if (const std::optional<size_t> At = Table.CoreThreadControlOffset ()) {
    UINT32 After;
    std::memcpy (&After, &B.Policy[*At], sizeof After);
    S.CoreThreadAfter = After;
  }
  for (UINT32 I = 0; I < B.PcdCount && I < MAX_PCDS; ++I) S.Pcds[B.Pcds[I].Token] = B.Pcds[I].Value != 0;
  for (UINT32 I = 0; I < B.MarkerHobCount && I < MAX_MARKER_HOBS; ++I) {
    const HOB_SEEN    &H = B.MarkerHobs[I];
    std::vector<UINT8> Bytes (std::max<size_t> (H.Length, 24), 0);
    Bytes[0] = UINT8 (H.Type);
    Bytes[1] = UINT8 (H.Type >> 8);
    Bytes[2] = UINT8 (H.Length);
    Bytes[3] = UINT8 (H.Length >> 8);
    std::memcpy (&Bytes[8], H.Name, sizeof H.Name);
    S.Hobs.push_back ({ H.Type, H.Length, std::move (Bytes) });
  }
  for (UINT32 I = 0; I < B.ModulePpiCount && I < MAX_MODULE_PPIS; ++I) S.Ppis.push_back (PpiNameOf (B.ModulePpis[I]));
  ReadService (V, B, S);
  return R;
}

/// The member Key of an object, or nullptr.
sim::Json *Member (sim::Json &Object, const std::string &Key) {
  if (sim::Json::Object *O = Object.AsObject ())
    for (auto &[Name, Value] : *O)
      if (Name == Key) return &Value;
  return nullptr;
}

/// Makes the member Key of an object null, when the object has it.
void Unseen (sim::Json *Object, const std::string &Key) {
  if (sim::Json *Value = Object ? Member (*Object, Key) : nullptr) *Value = sim::Json ();
}

}  // namespace

sim::RunResult Unpack (const RealCoreView &V, const std::vector<UINT8> &Shared, const std::vector<HostEnd> &Ends) {
  sim::RunResult R;
  R.Scenario = V.Adapted.Name;
  if (Shared.size () < SHARED_SIZE) return R;
  const UINT32 Started = std::min (WordAt (Shared, RUN_OFFSET + offsetof (RUN, BootsStarted)), MAX_BOOTS);
  for (UINT32 I = 0; I < Started; ++I) {
    if (!BootIn (Shared, I).Started) break;
    R.Boots.push_back (BootResultOf (V, Shared, I, Ends));
  }
  R.Converged = !R.Boots.empty () && R.Boots.back ().End == sim::BootEnd::Completed;
  return R;
}

std::vector<BootSeen> SeenIn (const std::vector<UINT8> &Shared) {
  std::vector<BootSeen> Seen;
  if (Shared.size () < SHARED_SIZE) return Seen;
  const UINT32 Started = std::min (WordAt (Shared, RUN_OFFSET + offsetof (RUN, BootsStarted)), MAX_BOOTS);
  for (UINT32 I = 0; I < Started && BootIn (Shared, I).Started; ++I)
    Seen.push_back (SeenOf (BootIn (Shared, I), HardwareIn (Shared, I)));
  return Seen;
}

sim::Json TraceJson (const sim::RunResult &Real, const std::vector<BootSeen> &Seen) {
  sim::Json Out = sim::RunJson (Real);
  // The settings that never act are the simulation's reading of the scenario, not something a boot shows.
  Unseen (&Out, "warnings");
  sim::Json::Array *Boots = Member (Out, "boots") ? Member (Out, "boots")->AsArray () : nullptr;
  for (size_t I = 0; Boots && I < Boots->size () && I < Seen.size (); ++I) {
    sim::Json      &Boot  = (*Boots)[I];
    sim::Json      *State = Member (Boot, "state");
    const BootSeen &Saw   = Seen[I];
    for (const char *Key : STATE_NEVER_OBSERVED) Unseen (State, Key);
    if (!Saw.BootMode) Unseen (&Boot, "boot_mode");
    if (!Saw.Messages) Unseen (&Boot, "messages");
    if (!Saw.Hobs) Unseen (State, "hobs");
    if (!Saw.MailboxCommands) Unseen (State ? Member (*State, "pmc") : nullptr, "mailbox_commands");
  }
  return Out;
}

sim::Json Diagnostics (const RealCoreView &V, const std::vector<UINT8> &Shared) {
  sim::Json                 Boots   = sim::Json::Array {};
  const UINT32              Started = Shared.size () < SHARED_SIZE
                                          ? 0
                                          : std::min (WordAt (Shared, RUN_OFFSET + offsetof (RUN, BootsStarted)), MAX_BOOTS);
  const sim::MachineConfig &M       = V.Adapted.Machine;
  for (UINT32 I = 0; I < Started; ++I) {
    const BOOT &B        = BootIn (Shared, I);
    sim::Json   Problems = sim::Json::Array {};
    for (const vocabulary::HARNESS_PROBLEM_ROW &P : vocabulary::HARNESS_PROBLEMS)
      if (B.HarnessProblems & vocabulary::ProblemBit (P.Problem)) Problems.Push (P.Text);
    // What the real core showed must be what ptsim was given.
    auto Check = [&] (const char *What, UINT64 Seen, UINT64 Given) {
      if (Seen != Given)
        Problems.Push (std::string (What) + ": the real core showed " + Hex (Seen) + ", ptsim was given " +
                       Hex (Given));
    };
    Check ("host bridge device ID", B.SeenDeviceId, M.HostBridge.DeviceId);
    Check ("processor signature", B.SeenSignature, M.Cpu.Signature);
    Check ("threads per core", B.SeenThreadsPerCore, ThreadsFor (M.Cpu, B.StrapsInForce[0]));
    Check ("MSR 0x606", (UINT64 (B.SeenPowerUnit[1]) << 32) | B.SeenPowerUnit[0], M.Cpu.PowerUnit);
    Check ("MSR 0x614", (UINT64 (B.SeenPackagePower[1]) << 32) | B.SeenPackagePower[0], M.Cpu.PackagePower);
    if (B.WorldEntered || B.SegmentsRun) Check ("platform kind", B.SeenPlatformKind, M.HostBridge.PlatformKind);
    const HARDWARE_RECORD &H = HardwareIn (Shared, I);
    if (B.SegmentsRun && !H.Armed) Problems.Push ("the data breakpoints on the mailbox and the PMC were never set");
    sim::Json Writes = sim::Json::Array {};
    for (UINT32 W = 0; W < H.InterfaceWriteCount && W < MAX_MAILBOX_WRITES; ++W)
      Writes.Push (sim::Json::Hex32 (H.InterfaceWrites[W]));
    // The mailbox as the boot left it: its registers as the next read finds them, and every write.
    const sim::Json Mailbox = sim::Json (sim::Json::Object {})
                                  .Set ("page", sim::Json::Hex32 (H.MailboxPage))
                                  .Set ("interface", sim::Json::Hex32 (H.PlacedInterface))
                                  .Set ("data", sim::Json::Hex32 (H.PlacedData))
                                  .Set ("interface_writes", Writes)
                                  .Set ("data_writes", sim::Json (H.DataWriteCount))
                                  .Set ("traps", sim::Json (H.Traps));
    // A timer stopped from its first reading answers every reading alike: how many the module made is
    // then the machine's own count, the same on both platforms.
    const HARDWARE_SCENARIO &Given   = *reinterpret_cast<const HARDWARE_SCENARIO *> (&Shared[HARDWARE_OFFSET]);
    const bool               Stopped = Given.TimerStops && Given.TimerStopAt == Given.TimerStart;
    sim::Json                Images = sim::Json::Array {}, PutBack = sim::Json::Array {};
    for (UINT32 S = 1; S <= SEGMENTS; ++S) {
      Images.Push (sim::Json::Hex32 (B.DispatchImage[S]));
      if (B.PcdPutBack & (1u << S)) PutBack.Push (sim::Json (S));
    }
    sim::Json Variables = sim::Json::Object {};
    for (UINT32 N = 0; B.VariablesProbed && N < vocabulary::VARIABLE_COUNT; ++N)
      Variables.Set (vocabulary::VARIABLES[N].Name, sim::Json (sim::Json::Object {})
                                                        .Set ("status", sim::Json::Status (B.VariableStatus[N]))
                                                        .Set ("size", sim::Json (B.VariableSize[N]))
                                                        .Set ("attributes", sim::Json (B.VariableAttributes[N])));
    sim::Json Boot = sim::Json (sim::Json::Object {}).Set ("index", sim::Json (I + 1));
    if (Stopped) Boot.Set ("timer_reads", sim::Json (H.TimerReads));
    Boots.Push (Boot.Set ("variables", Variables)
                    .Set ("mailbox", Mailbox)
                    .Set ("problems", Problems)
                    .Set ("log_lost", sim::Json (B.LogLost))
                    .Set ("memory_before_module", B.MemoryBeforeModule != 0)
                    .Set ("status_handler", B.StatusHandler != 0)
                    .Set ("pcd_ppi_put_back_in_segments", PutBack)
                    .Set ("module_control_interface", sim::Json::Hex32 (B.ModuleInterface))
                    .Set ("platform_image", sim::Json::Hex32 (B.PlatformImage))
                    .Set ("segment_images", Images));
  }
  return sim::Json (sim::Json::Object {}).Set ("boots", Boots);
}

}  // namespace realcore_pack
