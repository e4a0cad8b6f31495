// SPDX-License-Identifier: BSD-2-Clause-Patent
// The harness's tuning service: the service's own model (tuning_service/) behind the PPI, every call logged.
//
// The model's state lives in the boot's record in the shared memory, so that the host reads the blocks,
// clocks, domains and commands the boot left behind. A call that breaks the service's contract ends the
// boot, as it ends the simulated one, its record and the reason written first.
#include "module/platform/guids.h"
#include "realcore/harness.h"
#include "realcore/platform/platform.h"
#include "tuning_service/model.h"

namespace realcore {

namespace {

namespace ts = tuning_service;

BOOT                   &Live () { return CurrentBoot (); }
const SERVICE_SCENARIO &Config () { return Scenario ().Service; }

template <typename ENTRY> const ENTRY *Find (const ENTRY *Table, UINT32 Count, UINT32 Key) {
  for (UINT32 I = 0; I < Count; ++I)
    if (*reinterpret_cast<const UINT32 *> (&Table[I]) == Key) return &Table[I];
  return nullptr;
}

/// The packed scenario as the model asks after it.
struct Answers {
  const SERVICE_SCENARIO &C;

  BOOLEAN Refused (UINT32 Index) const { return Index < 32 && (C.RefusedIndices & (1u << Index)) != 0; }
  BOOLEAN InterfaceStatus (UINT32 Index, EFI_STATUS *Status) const {
    return Keyed (C.InterfaceStatus, C.InterfaceStatusCount, Index, Status);
  }
  BOOLEAN OperationFails (UINT32 Op, EFI_STATUS *Status) const {
    if (C.Fails[Op] == 0) return FALSE;
    *Status = C.FailStatus[Op];
    return TRUE;
  }
  BOOLEAN CallFails (UINT32 Op, UINT32 Number, EFI_STATUS *Status) const {
    BOOLEAN Fails = FALSE;
    for (UINT32 I = 0; I < C.FailCallCount; ++I) {
      if (C.FailCalls[I].Op != Op || C.FailCalls[I].Number != Number) continue;
      Fails   = TRUE;
      *Status = C.FailCalls[I].Status;
    }
    return Fails;
  }
  BOOLEAN ItemFails (UINT32 Item, EFI_STATUS *Status) const {
    return Keyed (C.FailItems, C.FailItemCount, Item, Status);
  }
  const UINT32 *ClockValues (UINT32 Clock, UINT32 *Count) const {
    const CLOCK_VALUES *Values = Find (C.ClockValues, C.ClockValueListCount, Clock);
    if (Values == nullptr) return nullptr;
    *Count = Values->Count;
    return Values->Values;
  }
  ts::BUFFER_REWRITE Rewrite (UINT32 Op) const { return ts::BUFFER_REWRITE (C.RewriteBuffer[Op]); }

  BOOLEAN Scribbles (UINT32 Op, UINT32 Word, UINT32 *Value) const {
    if (Word >= MAX_SCRIBBLE_WORDS || (C.Scribbles[Op] & (1u << Word)) == 0) return FALSE;
    *Value = C.ScribbleValues[Op][Word];
    return TRUE;
  }
  EFI_STATUS ProbeStatus () const { return C.ProbeStatus; }
  BOOLEAN    RunCommandWritesResult () const { return C.RunCommandWritesResult != 0; }
  UINT32     RunCommandResult () const { return C.RunCommandResult; }

  BOOLEAN HandleStatusResult (UINT32 *Result) const {
    *Result = C.HandleStatusResult;
    return C.HandleStatusResultGiven != 0;
  }
  UINT32       ClockCount () const { return C.ClockCount; }
  CLOCK_ENTRY  Clock (UINT32 I) const { return C.Clocks[I]; }
  UINT32       DomainCount () const { return C.DomainCount; }
  DOMAIN_ENTRY Domain (UINT32 I) const { return C.Domains[I]; }
  const UINT8 *Block (UINT32 Slot) const { return C.Blocks[Slot]; }

  static BOOLEAN Keyed (const STATUS_ENTRY *Table, UINT32 Count, UINT32 Key, EFI_STATUS *Status) {
    const STATUS_ENTRY *Entry = Find (Table, Count, Key);
    if (Entry != nullptr) *Status = EFI_STATUS (Entry->Status);
    return Entry != nullptr;
  }
};

// ---- The record of a call ----------------------------------------------------------------------------

void Record (const SERVICE_EVENT &E) {
  const ts::STATE &S       = Live ().Service;
  const UINT32     Changes = E.Op == OP_SET_BLOCK ? S.ChangedCount : 0;
  auto            *Out     = static_cast<UINT8 *> (LogRecord (EVENT_SERVICE, sizeof (SERVICE_EVENT) + 8 * Changes));
  if (Out == nullptr) return;
  CopyBytes (Out + sizeof (EVENT_HEADER), reinterpret_cast<const UINT8 *> (&E) + sizeof (EVENT_HEADER),
             sizeof (SERVICE_EVENT) - sizeof (EVENT_HEADER));
  reinterpret_cast<SERVICE_EVENT *> (Out)->ChangedCount = Changes;
  CopyBytes (Out + sizeof (SERVICE_EVENT), S.Changed, 8 * Changes);
}

/// The request's fields as they are at the call, in the order the interface declares them (the data
/// request's Buffer is told by what it points at, not by its value).
void Snapshot (UINT32 Op, const VOID *Request, SERVICE_EVENT &E) {
  const ts::RECORD &R     = *ts::OPERATIONS[Op].Record;
  const UINT8      *Bytes = static_cast<const UINT8 *> (Request);
  for (UINT32 I = 0; I < R.Count && E.FieldCount < MAX_REQUEST_FIELDS; ++I) {
    if (&R == &ts::DATA_RECORD && R.Fields[I].Offset == __builtin_offsetof (ts::DataRequest, Buffer)) continue;
    CopyBytes (&E.Fields[E.FieldCount++], Bytes + R.Fields[I].Offset, 4);
  }
  E.Buffer = ts::BufferOf (Live ().Service, Op, Request);
}

/// Ends the boot for a call that breaks the service's contract, its record written first.
[[noreturn]] void Fault (const SERVICE_EVENT &E, SERVICE_FAULT Reason) {
  Record (E);
  Live ().FaultOp     = E.Op;
  Live ().FaultReason = Reason;
  EndBoot (END_FAULT, EfiResetCold, EFI_SUCCESS);
}

/// A table of the model ran full: the record lost what did not fit, and says so.
void CheckRoom () {
  if (Live ().Service.TooMany) NoteProblem (PROBLEM_TOO_MANY);
}

EFI_STATUS Call (UINT32 Op, VOID *Context, VOID *Request) {
  SamplePmc ();
  SERVICE_EVENT E;
  ZeroBytes (&E, sizeof E);
  E.Op = UINT8 (Op);
  if (Request != nullptr) Snapshot (Op, Request, E);
  const ts::OUTCOME Out = ts::Call (Live ().Service, Answers { Config () }, Op, Context, Request, [] (UINT32) {});
  switch (Out.Violation) {
    case ts::TAKEN: break;
    case ts::NO_REQUEST: Fault (E, FAULT_NO_REQUEST);
    case ts::WRONG_CONTEXT: Fault (E, FAULT_WRONG_CONTEXT);
    default: Fault (E, FAULT_VIOLATION);
  }
  E.Status      = Out.Status;
  E.Undelivered = Out.Undelivered ? 1 : 0;
  CheckRoom ();
  Record (E);
  return E.Status;
}

template <UINT32 OP> EFI_STATUS EFIAPI Operation (VOID *Context, VOID *Request) { return Call (OP, Context, Request); }

/// A slot of sub-interface INTERFACE that the service does not offer: calling it ends the boot.
template <UINT32 INTERFACE> EFI_STATUS EFIAPI Unoffered (VOID *, VOID *) {
  Live ().FaultOp     = INTERFACE;
  Live ().FaultReason = FAULT_UNOFFERED_SLOT;
  EndBoot (END_FAULT, EfiResetCold, EFI_SUCCESS);
}

template <UINT32... OPS> ts::ENTRIES Entries (ts::ENTRIES E = {}) {
  ((E.Operations[OPS] = OPS < ts::FIRST_SUB_OPERATION ? 0 : Address (reinterpret_cast<const VOID *> (Operation<OPS>))),
   ...);
  E.Unoffered[ts::COMMAND_INTERFACE] = Address (reinterpret_cast<const VOID *> (Unoffered<ts::COMMAND_INTERFACE>));
  E.Unoffered[ts::CLOCK_INTERFACE]   = Address (reinterpret_cast<const VOID *> (Unoffered<ts::CLOCK_INTERFACE>));
  E.Unoffered[ts::DOMAIN_INTERFACE]  = Address (reinterpret_cast<const VOID *> (Unoffered<ts::DOMAIN_INTERFACE>));
  E.Unoffered[ts::DATA_INTERFACE]    = Address (reinterpret_cast<const VOID *> (Unoffered<ts::DATA_INTERFACE>));
  return E;
}
static_assert (OP_COUNT == 16, "Entries below names every operation");

EFI_STATUS EFIAPI GetInterface (const VOID *, VOID **SubInterface, UINT32 Index) {
  SamplePmc ();
  SERVICE_EVENT E;
  ZeroBytes (&E, sizeof E);
  E.Op     = OP_GET_INTERFACE;
  E.Index  = Index;
  E.Status = ts::GetInterface (Live ().Service, Answers { Config () }, SubInterface, Index);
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
  ts::Start (B.Service, Answers { C }, C.StatusWords[BootIndex],
             Entries<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15> ());
  if (B.Service.TooMany) B.HarnessProblems |= ProblemBit (PROBLEM_TOO_MANY);
}

}  // namespace realcore
