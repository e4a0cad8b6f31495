// SPDX-License-Identifier: BSD-2-Clause-Patent
// The harness's tuning service: sub-interfaces 0, 2, 3 and 6 answering as the scenario says, every call logged.
//
// It behaves as the simulated platform's service model does (sim/service/), from the same interface
// declarations (sim/service/service_abi.h): the same answers, the same failures on the same calls, the
// same record of each request as it was at the call, and a call that breaks the service's contract ends
// the boot, as it ends the simulated one. Its state lives in the boot's record in the shared memory, so
// that the host reads the blocks, clocks, domains and commands the boot left behind.
#include "module/platform/guids.h"
#include "realcore/harness.h"
#include "realcore/platform/platform.h"
#include "sim/service/service_abi.h"

namespace realcore {

namespace {

namespace abi = sim::service_abi;

// The operations by their place in abi::OPERATIONS; the record's SERVICE_OP of each is one more.
enum OPERATION_INDEX : UINT32 {
  SEND_COMMAND, GET_CLOCK, SET_CLOCK, SET_DOMAIN_VALUE, GET_DOMAIN_VALUE, REFRESH_DOMAINS, PROBE_DOMAINS,
  SET_BLOCK, GET_BLOCK, RUN_COMMAND, TRIGGER, PREPARE, PROCESS_ITEM, HANDLE_STATUS, GET_STATUS,
};

constexpr bool Same (const char *A, const char *B) {
  while (*A != 0 && *A == *B) ++A, ++B;
  return *A == *B;
}
static_assert (GET_STATUS + 1 == abi::OPERATION_COUNT && abi::OPERATION_COUNT + 1 == OP_COUNT);
static_assert (Same (abi::OPERATIONS[SEND_COMMAND].Name, "SendCommand") && Same (abi::OPERATIONS[SET_BLOCK].Name, "SetBlock") &&
               Same (abi::OPERATIONS[PROCESS_ITEM].Name, "ProcessItem") && Same (abi::OPERATIONS[GET_STATUS].Name, "GetStatus"));
static_assert (abi::InterfaceSize (abi::DATA_INTERFACE) / 4 == SERVICE_TABLE_WORDS);

constexpr SERVICE_OP OpOf (UINT32 Index) { return SERVICE_OP (Index + 1); }

BOOT                   &Live () { return CurrentBoot (); }
const SERVICE_SCENARIO &Config () { return Scenario ().Service; }

template <UINT32 N> constexpr bool OneOf (const UINT32 (&Values)[N], UINT32 V) { return abi::OneOf (Values, V); }

/// Index of a data block in the record's tables; the block is one of abi::BLOCKS.
UINT32 BlockSlot (UINT32 Selector) {
  for (UINT32 I = 0; I < BLOCKS; ++I)
    if (BLOCK_IDS[I] == Selector) return I;
  return 0;
}

template <typename ENTRY> ENTRY *Find (ENTRY *Table, UINT32 Count, UINT32 Key) {
  for (UINT32 I = 0; I < Count; ++I)
    if (*reinterpret_cast<const UINT32 *> (&Table[I]) == Key) return &Table[I];
  return nullptr;
}

/// The status a call of Op fails with, if it does: the operation's own, or that of this one call.
BOOLEAN Failing (SERVICE_OP Op, UINT32 Number, EFI_STATUS *Status) {
  const SERVICE_SCENARIO &C     = Config ();
  BOOLEAN                 Fails = C.Fails[Op] != 0;
  *Status                       = C.FailStatus[Op];
  for (UINT32 I = 0; I < C.FailCallCount; ++I) {
    if (C.FailCalls[I].Op != Op || C.FailCalls[I].Number != Number) continue;
    Fails   = TRUE;
    *Status = C.FailCalls[I].Status;
  }
  return Fails;
}

// ---- The record of a call ----------------------------------------------------------------------------

void Record (const SERVICE_EVENT &E) {
  BOOT        &B       = Live ();
  const UINT32 Changes = E.Op == OP_SET_BLOCK ? B.ChangedCount : 0;
  auto        *Out     = static_cast<UINT8 *> (LogRecord (EVENT_SERVICE, sizeof (SERVICE_EVENT) + 8 * Changes));
  if (Out == nullptr) return;
  CopyBytes (Out + sizeof (EVENT_HEADER), reinterpret_cast<const UINT8 *> (&E) + sizeof (EVENT_HEADER),
             sizeof (SERVICE_EVENT) - sizeof (EVENT_HEADER));
  reinterpret_cast<SERVICE_EVENT *> (Out)->ChangedCount = Changes;
  CopyBytes (Out + sizeof (SERVICE_EVENT), B.Changed, 8 * Changes);
}

/// The request's fields as they are at the call, in the order the interface declares them (the data
/// request's Buffer is told by what it points at, not by its value).
void Snapshot (UINT32 Index, const VOID *Request, SERVICE_EVENT &E) {
  const abi::RECORD &R     = *abi::OPERATIONS[Index].Record;
  const UINT8       *Bytes = static_cast<const UINT8 *> (Request);
  for (UINT32 I = 0; I < R.Count && E.FieldCount < MAX_REQUEST_FIELDS; ++I) {
    if (&R == &abi::DATA_RECORD && Same (R.Fields[I].Name, "Buffer")) continue;
    CopyBytes (&E.Fields[E.FieldCount++], Bytes + R.Fields[I].Offset, 4);
  }
  if (&R != &abi::DATA_RECORD) return;
  const VOID *Buffer = static_cast<const abi::DataRequest *> (Request)->Buffer;
  if (Buffer == nullptr) return;
  E.Buffer = Index == HANDLE_STATUS ? BUFFER_HANDLE_STATUS : Buffer == Live ().OwnBuffer ? BUFFER_SERVICE_OWN : BUFFER_BLOCK;
}

/// Ends the boot for a call that breaks the service's contract, its record written first.
[[noreturn]] void Fault (SERVICE_EVENT &E, SERVICE_FAULT Reason) {
  Record (E);
  Live ().FaultOp     = E.Op;
  Live ().FaultReason = Reason;
  EndBoot (END_FAULT, EfiResetCold, EFI_SUCCESS);
}

/// Whether the request breaks the operation's contract, as the interface declares what each takes.
BOOLEAN Violates (UINT32 Index, const VOID *Request) {
  BOOT &B = Live ();
  switch (Index) {
    case SEND_COMMAND: {
      const UINT32 Command = static_cast<const abi::CommandRequest *> (Request)->Command;
      return (Command >> 16) != abi::COMMAND_SIGNATURE || !OneOf (abi::COMMANDS, Command & 0xFFFF);
    }
    case GET_CLOCK: return !OneOf (abi::CLOCKS_READ, static_cast<const abi::ClockRequest *> (Request)->Selector);
    case SET_CLOCK: {
      // A clock is written only after it has been read.
      const UINT32 Clock = static_cast<const abi::ClockRequest *> (Request)->Selector;
      return !OneOf (abi::CLOCKS_WRITTEN, Clock) || Find (B.ClockReads, B.ClockReadCount, Clock) == nullptr;
    }
    case SET_DOMAIN_VALUE:
    case GET_DOMAIN_VALUE: return !OneOf (abi::DOMAINS, static_cast<const abi::DomainRequest *> (Request)->Domain);
    case REFRESH_DOMAINS:
    case PROBE_DOMAINS: {
      const auto &R = *static_cast<const abi::DomainRequest *> (Request);
      return R.Domain != 0 || R.Value != 0;
    }
    default: break;
  }
  const auto &R = *static_cast<const abi::DataRequest *> (Request);
  switch (Index) {
    case SET_BLOCK:
    // The service's own buffer holds 32 bytes, not a block.
    case GET_BLOCK: return !OneOf (abi::BLOCKS, R.Selector) || R.Buffer == nullptr || R.Buffer == B.OwnBuffer;
    case RUN_COMMAND: return R.Selector != abi::RUN_COMMAND;
    case TRIGGER: return !OneOf (abi::TRIGGERS, R.Selector);
    case PREPARE: return R.Selector != 0 || R.Value != 0 || R.Result != 0 || R.Buffer != nullptr;
    case PROCESS_ITEM: return !OneOf (abi::ITEM_SELECTORS, R.Selector);
    // The hand-back carries the status word GetStatus gave.
    case HANDLE_STATUS: return R.Selector != abi::HAND_BACK || R.Buffer == nullptr || !B.StatusResultGiven || R.Result != B.StatusResult;
    case GET_STATUS: return R.Buffer != nullptr;
    default: return FALSE;
  }
}

// ---- What the operations do ----------------------------------------------------------------------------

/// Counts a read of a clock, also of one the service does not have; the reads before this one.
UINT32 CountClockRead (UINT32 Selector) {
  BOOT        &B    = Live ();
  COUNT_ENTRY *Seen = Find (B.ClockReads, B.ClockReadCount, Selector);
  if (Seen == nullptr) {
    if (B.ClockReadCount == MAX_CLOCKS) {
      NoteProblem (PROBLEM_TOO_MANY);
      return 0;
    }
    Seen = &(B.ClockReads[B.ClockReadCount++] = { Selector, 0 });
  }
  return Seen->Count++;
}

EFI_STATUS GetClock (abi::ClockRequest &R) {
  BOOT        &B     = Live ();
  const UINT32 Read  = CountClockRead (R.Selector);
  CLOCK_ENTRY *Clock = Find (B.Clocks, B.ClockCount, R.Selector);
  if (Clock == nullptr) return EFI_NOT_FOUND;
  UINT32 Value = Clock->Value;
  const CLOCK_VALUES *Values = Find (Config ().ClockValues, Config ().ClockValueListCount, R.Selector);
  // Until the clock is written, its reads may answer a value of their own each.
  if (Values != nullptr && Values->Count != 0 && !Clock->Written) Value = Values->Values[Read < Values->Count ? Read : Values->Count - 1];
  R.Value        = Value;
  R.Divisor      = Clock->Divisor;
  R.DefaultValue = Clock->DefaultValue;
  return EFI_SUCCESS;
}

EFI_STATUS SetBlock (abi::DataRequest &R, SERVICE_EVENT &E) {
  BOOT        &B    = Live ();
  const UINT32 Slot = BlockSlot (R.Selector);
  const UINT8 *New  = static_cast<const UINT8 *> (R.Buffer);
  UINT8       *Held = B.Blocks[Slot];
  // The words that changed, against what GetBlock delivered (or the block held, if it delivered none).
  E.Undelivered     = B.Delivered[Slot] ? 0 : 1;
  const UINT8 *Base = B.Delivered[Slot] ? B.DeliveredBlocks[Slot] : Held;
  for (UINT32 Offset = 0; Offset + 4 <= BLOCK_SIZES[Slot]; Offset += 4) {
    UINT32 Word, Was;
    CopyBytes (&Word, New + Offset, 4);
    CopyBytes (&Was, Base + Offset, 4);
    if (Word == Was) continue;
    B.Changed[B.ChangedCount][0] = Offset;
    B.Changed[B.ChangedCount][1] = Word;
    ++B.ChangedCount;
  }
  CopyBytes (Held, New, BLOCK_SIZES[Slot]);
  return EFI_SUCCESS;
}

EFI_STATUS GetBlock (abi::DataRequest &R) {
  BOOT        &B    = Live ();
  const UINT32 Slot = BlockSlot (R.Selector);
  CopyBytes (R.Buffer, B.Blocks[Slot], BLOCK_SIZES[Slot]);
  CopyBytes (B.DeliveredBlocks[Slot], B.Blocks[Slot], BLOCK_SIZES[Slot]);
  B.Delivered[Slot] = 1;
  return EFI_SUCCESS;
}

EFI_STATUS Act (UINT32 Index, VOID *Request, SERVICE_EVENT &E) {
  BOOT                   &B = Live ();
  const SERVICE_SCENARIO &C = Config ();
  switch (Index) {
    case SEND_COMMAND:
      if (B.CommandCount < MAX_COMMANDS) B.Commands[B.CommandCount++] = static_cast<abi::CommandRequest *> (Request)->Command & 0xFFFF;
      else NoteProblem (PROBLEM_TOO_MANY);
      return EFI_SUCCESS;
    case GET_CLOCK: return GetClock (*static_cast<abi::ClockRequest *> (Request));
    case SET_CLOCK: {
      const auto  &R     = *static_cast<abi::ClockRequest *> (Request);
      CLOCK_ENTRY *Clock = Find (B.Clocks, B.ClockCount, R.Selector);
      // The service writes the clocks it has; it makes none up for a caller.
      if (Clock == nullptr) return EFI_NOT_FOUND;
      Clock->Value   = R.Value;
      Clock->Written = 1;
      return EFI_SUCCESS;
    }
    case SET_DOMAIN_VALUE: {
      const auto   &R      = *static_cast<abi::DomainRequest *> (Request);
      DOMAIN_ENTRY *Domain = Find (B.Domains, B.DomainCount, R.Domain);
      if (Domain == nullptr && B.DomainCount < MAX_DOMAINS) Domain = &(B.Domains[B.DomainCount++] = { R.Domain, 0 });
      if (Domain != nullptr) Domain->Value = R.Value;
      return EFI_SUCCESS;
    }
    case GET_DOMAIN_VALUE: {
      auto               &R      = *static_cast<abi::DomainRequest *> (Request);
      const DOMAIN_ENTRY *Domain = Find (B.Domains, B.DomainCount, R.Domain);
      if (Domain == nullptr) return EFI_NOT_FOUND;
      R.Value = Domain->Value;
      return EFI_SUCCESS;
    }
    case REFRESH_DOMAINS: return EFI_SUCCESS;
    case PROBE_DOMAINS: return C.ProbeStatus;
    default: break;
  }
  auto &R = *static_cast<abi::DataRequest *> (Request);
  switch (Index) {
    case SET_BLOCK: return SetBlock (R, E);
    case GET_BLOCK: return GetBlock (R);
    case RUN_COMMAND: R.Result = C.RunCommandResult; return EFI_SUCCESS;
    case TRIGGER:
    case PREPARE: return EFI_SUCCESS;
    case PROCESS_ITEM: {
      const STATUS_ENTRY *Fail = Find (C.FailItems, C.FailItemCount, R.Value);
      return Fail != nullptr ? EFI_STATUS (Fail->Status) : EFI_SUCCESS;
    }
    case HANDLE_STATUS: {
      // The service writes its answer into the buffer, never beyond it.
      UINT8 *Buffer = static_cast<UINT8 *> (R.Buffer);
      for (UINT32 I = 0; I < abi::HAND_BACK_BUFFER; ++I) Buffer[I] = UINT8 (R.Result >> (8 * (I % 4)));
      if (C.HandleStatusResultGiven) R.Result = C.HandleStatusResult;
      return EFI_SUCCESS;
    }
    case GET_STATUS: R.Result = B.StatusWord; return EFI_SUCCESS;
    default: return EFI_UNSUPPORTED;
  }
}

/// What the operation leaves in the record after acting, besides its answer.
void AfterAct (UINT32 Index, VOID *Request) {
  if (abi::OPERATIONS[Index].Record != &abi::DATA_RECORD) return;
  BOOT &B = Live ();
  auto &R = *static_cast<abi::DataRequest *> (Request);
  switch (Config ().RewriteBuffer[OpOf (Index)]) {
    case REWRITE_NULL: R.Buffer = nullptr; break;
    case REWRITE_SERVICE_OWN: R.Buffer = B.OwnBuffer; break;
    default: break;
  }
  if (Index == GET_STATUS) {
    B.StatusResult      = R.Result;
    B.StatusResultGiven = 1;
  }
}

/// One call: the Context and the record checked, the request recorded as it was, the operation acted
/// (or made to fail), its status. A failing GetBlock writes nothing; any other failing operation acts first.
EFI_STATUS Call (UINT32 Index, VOID *Context, VOID *Request) {
  SamplePmc ();
  BOOT                 &B = Live ();
  const abi::OPERATION &O = abi::OPERATIONS[Index];
  const SERVICE_OP      Op = OpOf (Index);
  SERVICE_EVENT         E;
  ZeroBytes (&E, sizeof E);
  E.Op           = Op;
  B.ChangedCount = 0;
  if (Request == nullptr) Fault (E, FAULT_NO_REQUEST);
  Snapshot (Index, Request, E);
  if (Context != &B.Contexts[O.Interface]) Fault (E, FAULT_WRONG_CONTEXT);
  if (Violates (Index, Request)) Fault (E, FAULT_VIOLATION);

  EFI_STATUS    With  = EFI_SUCCESS;
  const BOOLEAN Fails = Failing (Op, ++B.CallCount[Op], &With);
  if (Fails && EFI_ERROR (With) && Index == GET_BLOCK) {
    B.Delivered[BlockSlot (static_cast<abi::DataRequest *> (Request)->Selector)] = 0;
    E.Status = With;
  } else {
    E.Status = Act (Index, Request, E);
    if (Fails) E.Status = With;
  }
  AfterAct (Index, Request);
  Record (E);
  return E.Status;
}

template <UINT32 INDEX> EFI_STATUS EFIAPI Operation (VOID *Context, VOID *Request) { return Call (INDEX, Context, Request); }

/// A slot of sub-interface INTERFACE that the service does not offer: calling it ends the boot.
template <UINT32 INTERFACE> EFI_STATUS EFIAPI Unoffered (VOID *, VOID *) {
  Live ().FaultOp     = INTERFACE;
  Live ().FaultReason = FAULT_UNOFFERED_SLOT;
  EndBoot (END_FAULT, EfiResetCold, EFI_SUCCESS);
}

typedef EFI_STATUS (EFIAPI *OPERATION_ENTRY) (VOID *Context, VOID *Request);
constexpr OPERATION_ENTRY OPERATION_ENTRIES[] = {
  Operation<0>, Operation<1>, Operation<2>,  Operation<3>,  Operation<4>,  Operation<5>,  Operation<6>, Operation<7>,
  Operation<8>, Operation<9>, Operation<10>, Operation<11>, Operation<12>, Operation<13>, Operation<14>,
};
static_assert (sizeof (OPERATION_ENTRIES) / sizeof (OPERATION_ENTRIES[0]) == abi::OPERATION_COUNT);

struct SUB_INTERFACE {
  UINT32          Index;
  OPERATION_ENTRY Unoffered;
};
constexpr SUB_INTERFACE SUB_INTERFACES[] = {
  { abi::COMMAND_INTERFACE, Unoffered<abi::COMMAND_INTERFACE> },
  { abi::CLOCK_INTERFACE, Unoffered<abi::CLOCK_INTERFACE> },
  { abi::DOMAIN_INTERFACE, Unoffered<abi::DOMAIN_INTERFACE> },
  { abi::DATA_INTERFACE, Unoffered<abi::DATA_INTERFACE> },
};

BOOLEAN Offered (UINT32 Index) {
  for (const SUB_INTERFACE &S : SUB_INTERFACES)
    if (S.Index == Index) return TRUE;
  return FALSE;
}

/// Each sub-interface's table: its own Context first, every slot the service does not offer leading
/// to the stub that ends the boot, the operations in their slots.
void BuildTables (BOOT &B) {
  for (const SUB_INTERFACE &S : SUB_INTERFACES) {
    B.Contexts[S.Index]  = S.Index;
    B.Tables[S.Index][0] = Address (&B.Contexts[S.Index]);
    for (UINT32 Slot = 1; Slot < abi::InterfaceSize (S.Index) / 4; ++Slot)
      B.Tables[S.Index][Slot] = Address (reinterpret_cast<const VOID *> (S.Unoffered));
  }
  for (UINT32 I = 0; I < abi::OPERATION_COUNT; ++I)
    B.Tables[abi::OPERATIONS[I].Interface][abi::OPERATIONS[I].Offset / 4] = Address (reinterpret_cast<const VOID *> (OPERATION_ENTRIES[I]));
}

EFI_STATUS EFIAPI GetInterface (const VOID *, VOID **SubInterface, UINT32 Index) {
  SamplePmc ();
  BOOT                   &B = Live ();
  const SERVICE_SCENARIO &C = Config ();
  SERVICE_EVENT           E;
  ZeroBytes (&E, sizeof E);
  E.Op                  = OP_GET_INTERFACE;
  E.Index               = Index;
  EFI_STATUS    With    = EFI_SUCCESS;
  const BOOLEAN Fails   = Failing (OP_GET_INTERFACE, ++B.CallCount[OP_GET_INTERFACE], &With);
  const BOOLEAN Refused = Index < 32 && (C.RefusedIndices & (1u << Index)) != 0;
  if (SubInterface == nullptr) {
    E.Status = EFI_INVALID_PARAMETER;
  } else if (!Offered (Index) || Refused) {
    E.Status = EFI_NOT_FOUND;
  } else if (Fails) {
    E.Status = With;
  } else {
    *SubInterface           = &B.Tables[Index][0];
    const STATUS_ENTRY *Set = Find (C.InterfaceStatus, C.InterfaceStatusCount, Index);
    E.Status                = Set != nullptr ? EFI_STATUS (Set->Status) : EFI_SUCCESS;
  }
  Record (E);
  return E.Status;
}

struct SERVICE_PPI_ENTRY {
  EFI_STATUS (EFIAPI *GetInterface) (const VOID *This, VOID **SubInterface, UINT32 Index);
};
constexpr SERVICE_PPI_ENTRY SERVICE_INTERFACE = { GetInterface };

}  // namespace

constexpr EFI_PEI_PPI_DESCRIPTOR TUNING_SERVICE_PPI_DESCRIPTOR = {
  EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &TUNING_SERVICE_PPI_GUID, &SERVICE_INTERFACE
};

void StartTuningService (BOOT &B, UINT32 BootIndex) {
  const SERVICE_SCENARIO &C = Config ();
  B.StatusWord              = C.StatusWords[BootIndex];
  B.ClockCount              = C.ClockCount;
  CopyBytes (B.Clocks, C.Clocks, sizeof B.Clocks);
  B.DomainCount = C.DomainCount;
  CopyBytes (B.Domains, C.Domains, sizeof B.Domains);
  CopyBytes (B.Blocks, C.Blocks, sizeof B.Blocks);
  B.CommandCount      = 0;
  B.ClockReadCount    = 0;
  B.StatusResultGiven = 0;
  ZeroBytes (B.CallCount, sizeof B.CallCount);
  ZeroBytes (B.Delivered, sizeof B.Delivered);
  ZeroBytes (B.OwnBuffer, sizeof B.OwnBuffer);
  BuildTables (B);
}

}  // namespace realcore
