// SPDX-License-Identifier: BSD-2-Clause-Patent
// The real core's record read back from the shared memory: each boot's log and end state as a run of
// ptsim's shape, and the harness's own diagnostics of each boot.
#include "tools/realcore_pack/unpack.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "module/platform/pmc_regs.h"
#include "realcore/layout/boot_record.h"
#include "realcore/layout/log.h"
#include "sim/service/service_abi.h"
#include "sim/world/debug_message.h"
#include "sim/world/format.h"

namespace realcore_pack {

using namespace realcore;

namespace {

namespace abi = sim::service_abi;

/// The boot mode of a boot in which the harness never read one back: no boot mode the PEI core has.
constexpr UINT32      BOOT_MODE_NOT_READ = 0xFFFFFFFFu;

std::string Hex (UINT64 V) { return sim::HexText (V); }

const BOOT &BootIn (const std::vector<UINT8> &Shared, UINT32 Index) {
  return *reinterpret_cast<const BOOT *> (&Shared[BOOT_OFFSET + Index * BOOT_SIZE]);
}

UINT32 WordAt (const std::vector<UINT8> &Shared, UINT32 Offset) {
  UINT32 W;
  std::memcpy (&W, &Shared[Offset], sizeof W);
  return W;
}

/// The interface of an operation, and its request fields' names in the order the trace gives them (the
/// data request's Buffer is shown by what it points at).
INT32 InterfaceOf (UINT8 Op) { return Op > 0 && Op < OP_COUNT ? INT32 (abi::OPERATIONS[Op - 1].Interface) : -1; }

std::vector<const char *> FieldNames (UINT8 Op) {
  std::vector<const char *> Names;
  if (Op == 0 || Op >= OP_COUNT) return Names;
  const abi::RECORD &R = *abi::OPERATIONS[Op - 1].Record;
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
  Out.Interface                            = InterfaceOf (E.Op);
  const std::vector<const char *> Names    = FieldNames (E.Op);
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
        const char *Call = E.Call == PCD_GET_BOOL ? "GetBool" : E.Call == PCD_SET_BOOL ? "SetBool" : "unsupported member";
        R.Events.Record (sim::PcdEvent { Call, E.Token, E.Value != 0, E.Status });
        break;
      }
      case EVENT_RESET: {
        RESET_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        sim::ResetEvent Reset { EFI_RESET_TYPE (E.Type), E.Status, E.Via == VIA_RESET_SERVICE ? "ResetSystem2" : "EFI_PEI_RESET2_PPI",
                                E.DataSize, E.HasData != 0, {} };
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
        const char *Name = E.Ppi == MODULE_PPI_TUNING_READY ? "TUNING_READY_PPI" : "TUNING_CONTROL_PPI";
        R.Events.Record (sim::DispatchEvent { std::string ("the module installed ") + Name });
        break;
      }
      case EVENT_MESSAGE: {
        MESSAGE_EVENT E;
        std::memcpy (&E, Record, sizeof E);
        // Decoded as the platform's handlers decode it, by the simulation's own decoder.
        const std::optional<sim::DebugMessageText> M = sim::DecodeDebugMessage (E.Type, E.Data, std::min (E.DataSize, MESSAGE_DATA_KEPT));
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
      std::memcpy (&Word, &B.Blocks[Slot][At], 4);
      std::memcpy (&Was, &Initial[At], 4);
      if (Word != Was) S.BlockChanges[BLOCK_IDS[Slot]][At] = Word;
    }
  }
  for (UINT32 I = 0; I < B.ClockCount && I < MAX_CLOCKS; ++I) S.Clocks[B.Clocks[I].Selector] = B.Clocks[I].Value;
  for (UINT32 I = 0; I < B.DomainCount && I < MAX_DOMAINS; ++I) S.Domains[B.Domains[I].Domain] = B.Domains[I].Value;
  S.ServiceCommands.assign (B.Commands, B.Commands + std::min (B.CommandCount, MAX_COMMANDS));
}

/// Why the harness's tuning service ended the boot, as the simulated one would have.
std::string ServiceFaultText (const BOOT &B) {
  switch (B.FaultReason) {
    case FAULT_NO_REQUEST: return std::string (OpName (B.FaultOp)) + " called without a request record";
    case FAULT_WRONG_CONTEXT: return std::string (OpName (B.FaultOp)) + " called with a Context not its sub-interface's";
    case FAULT_VIOLATION: return std::string (OpName (B.FaultOp)) + ": a request the operation does not take";
    case FAULT_UNOFFERED_SLOT:
      return "a call through a slot of sub-interface " + std::to_string (B.FaultOp) + " that the service does not offer";
    default: return "the tuning service ended the boot";
  }
}

sim::BootResult BootResultOf (const RealCoreView &V, const std::vector<UINT8> &Shared, UINT32 Index, const std::vector<HostEnd> &Ends) {
  const BOOT      &B = BootIn (Shared, Index);
  sim::BootResult  R;
  R.Index    = Index + 1;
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
  S.CoreThreadBefore           = Table.CoreThreadControl ();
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
  for (UINT32 I = 0; I < B.ModulePpiCount && I < MAX_MODULE_PPIS; ++I)
    S.Ppis.push_back (B.ModulePpis[I] == MODULE_PPI_TUNING_READY ? "TUNING_READY_PPI" : "TUNING_CONTROL_PPI");
  ReadService (V, B, S);
  return R;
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

sim::Json Diagnostics (const RealCoreView &V, const std::vector<UINT8> &Shared) {
  struct NamedProblem {
    UINT32      Bit;
    const char *Text;
  };
  constexpr NamedProblem PROBLEMS[] = {
    { PROBLEM_VARIABLE_PPI_EARLY, "the firmware's variable PPI was there before its place in the dispatch list" },
    { PROBLEM_VARIABLE_PPI_LATE, "the firmware's variable PPI was not there where the dispatch list puts it" },
    { PROBLEM_SEGMENT_TWICE, "a dispatcher file ran twice" },
    { PROBLEM_SEGMENT_MISSING, "the last segment ran before another one" },
    { PROBLEM_TOO_MANY, "a table of the boot's record ran full" },
    { PROBLEM_LOG_FULL, "the boot's log ran full" },
    { PROBLEM_INSTALL_FAILED, "the platform PEIM could not install its PCD PPI or HARNESS_PPI, or register its notification" },
    { PROBLEM_PCD_NOT_PUT_BACK, "the harness's PCD PPI could not be re-installed at instance 0" },
    { PROBLEM_BOOT_MODE, "the PEI core's GetBootMode or SetBootMode failed" },
    { PROBLEM_STATUS_HANDLER, "the status-code router refused the harness's handler" },
  };
  sim::Json    Boots   = sim::Json::Array {};
  const UINT32 Started = Shared.size () < SHARED_SIZE ? 0 : std::min (WordAt (Shared, RUN_OFFSET + offsetof (RUN, BootsStarted)), MAX_BOOTS);
  const sim::MachineConfig &M = V.Adapted.Machine;
  for (UINT32 I = 0; I < Started; ++I) {
    const BOOT &B        = BootIn (Shared, I);
    sim::Json   Problems = sim::Json::Array {};
    for (const NamedProblem &P : PROBLEMS)
      if (B.HarnessProblems & P.Bit) Problems.Push (P.Text);
    // What the real core showed must be what ptsim was given.
    auto Check = [&] (const char *What, UINT64 Seen, UINT64 Given) {
      if (Seen != Given) Problems.Push (std::string (What) + ": the real core showed " + Hex (Seen) + ", ptsim was given " + Hex (Given));
    };
    Check ("host bridge device ID", B.SeenDeviceId, M.HostBridge.DeviceId);
    Check ("processor signature", B.SeenSignature, M.Cpu.Signature);
    Check ("threads per core", B.SeenThreadsPerCore, ThreadsFor (M.Cpu, B.StrapsInForce[0]));
    Check ("MSR 0x606", (UINT64 (B.SeenPowerUnit[1]) << 32) | B.SeenPowerUnit[0], M.Cpu.PowerUnit);
    Check ("MSR 0x614", (UINT64 (B.SeenPackagePower[1]) << 32) | B.SeenPackagePower[0], M.Cpu.PackagePower);
    if (B.WorldEntered || B.SegmentsRun) Check ("platform kind", B.SeenPlatformKind, M.HostBridge.PlatformKind);
    sim::Json Images = sim::Json::Array {}, PutBack = sim::Json::Array {};
    for (UINT32 S = 1; S <= SEGMENTS; ++S) {
      Images.Push (sim::Json::Hex32 (B.DispatchImage[S]));
      if (B.PcdPutBack & (1u << S)) PutBack.Push (sim::Json (S));
    }
    sim::Json Variables = sim::Json::Object {};
    const char *NAMES[3] = { "Setup", "CpuSetup", "PREBOOT CLOCK DATA" };
    for (UINT32 N = 0; B.VariablesProbed && N < 3; ++N)
      Variables.Set (NAMES[N], sim::Json (sim::Json::Object {})
                                   .Set ("status", sim::Json::Status (B.VariableStatus[N]))
                                   .Set ("size", sim::Json (B.VariableSize[N]))
                                   .Set ("attributes", sim::Json (B.VariableAttributes[N])));
    Boots.Push (sim::Json (sim::Json::Object {})
                    .Set ("index", sim::Json (I + 1))
                    .Set ("variables", Variables)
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
