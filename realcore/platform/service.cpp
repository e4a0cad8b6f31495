// The harness's tuning service: sub-interfaces 0, 2, 3 and 6 answering as the scenario says, every call logged.
//
// It behaves as the simulated platform's service model does (sim/service/): the same answers, the same
// failures on the same calls, the same record of each request as it was at the call. Its state lives in
// the boot's record in the shared memory, so that the host reads the blocks, clocks, domains and commands
// the boot left behind.
#include "module/tuning/tuning_service.h"
#include "pi/guids.h"
#include "realcore/harness.h"
#include "realcore/platform/platform.h"

namespace realcore {

namespace {

constexpr UINT32 HANDLE_STATUS_SELECTOR = 13;
constexpr UINT32 HANDLE_STATUS_BUFFER = 32;   // the service reads and writes no more of it
constexpr UINT32 SETTING_COMMAND = 8;
constexpr UINT32 ITEM_SELECTOR = 0;

BOOT                   &Live () { return CurrentBoot (); }
const SERVICE_SCENARIO &Config () { return Scenario ().Service; }

/// Index of a data block in the record's tables, or -1 for a block the service does not hold.
INT32 BlockSlot (UINT32 Selector) {
  for (UINT32 I = 0; I < BLOCKS; ++I)
    if (BLOCK_IDS[I] == Selector) return INT32 (I);
  return -1;
}

template <typename ENTRY> ENTRY *Find (ENTRY *Table, UINT32 Count, UINT32 Key) {
  for (UINT32 I = 0; I < Count; ++I)
    if (*reinterpret_cast<const UINT32 *> (&Table[I]) == Key) return &Table[I];
  return nullptr;
}

/// The entry of Key, added with zeros behind the key when there is none yet.
template <typename ENTRY, UINT32 CAPACITY> ENTRY *FindOrAdd (ENTRY (&Table)[CAPACITY], UINT32 &Count, UINT32 Key) {
  if (ENTRY *Found = Find (Table, Count, Key)) return Found;
  if (Count == CAPACITY) {
    NoteProblem (PROBLEM_TOO_MANY);
    return nullptr;
  }
  ENTRY *Added = &Table[Count++];
  ZeroBytes (Added, sizeof *Added);
  *reinterpret_cast<UINT32 *> (Added) = Key;
  return Added;
}

// ---- The record of a call ----------------------------------------------------------------------------

void Snapshot (const TUNING_DATA_REQUEST &R, SERVICE_EVENT &E) {
  E.FieldCount = 3;
  E.Fields[0]  = R.Selector;
  E.Fields[1]  = R.Value;
  E.Fields[2]  = R.Result;
  if (R.Buffer != nullptr) E.Buffer = E.Op == OP_HANDLE_STATUS ? BUFFER_HANDLE_STATUS : BUFFER_BLOCK;
}
void Snapshot (const TUNING_DOMAIN_REQUEST &R, SERVICE_EVENT &E) {
  E.FieldCount = 2;
  E.Fields[0]  = R.Domain;
  E.Fields[1]  = R.Value;
}
void Snapshot (const TUNING_CLOCK_REQUEST &R, SERVICE_EVENT &E) {
  E.FieldCount = 6;
  E.Fields[0]  = R.Selector;
  E.Fields[1]  = R.Value;
  E.Fields[2]  = R.Divisor;
  E.Fields[3]  = R.DefaultValue;
  E.Fields[4]  = R.Reserved[0];
  E.Fields[5]  = R.Reserved[1];
}
void Snapshot (const TUNING_COMMAND_REQUEST &R, SERVICE_EVENT &E) {
  E.FieldCount = 2;
  E.Fields[0]  = R.Reserved;
  E.Fields[1]  = R.Command;
}

/// A GetBlock that fails writes nothing: what the caller holds is no longer what was delivered.
void ForgetDelivered (const TUNING_DATA_REQUEST &R) {
  const INT32 Slot = BlockSlot (R.Selector);
  if (Slot >= 0) Live ().Delivered[Slot] = 0;
}
template <typename REQUEST> void ForgetDelivered (const REQUEST &) {}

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

/// One call of an operation: the request as it was, the operation or the failure the scenario gives it,
/// the record. A failing GetBlock writes nothing; any other failing operation still acts first.
template <typename REQUEST, typename ACT> EFI_STATUS Serve (SERVICE_OP Op, REQUEST *Request, ACT Act) {
  SamplePmc ();
  SERVICE_EVENT E;
  ZeroBytes (&E, sizeof E);
  E.Op                = Op;
  Live ().ChangedCount = 0;
  if (Request == nullptr) {
    E.Status = EFI_INVALID_PARAMETER;
  } else {
    Snapshot (*Request, E);
    ++Live ().CallCount[Op];
    const BOOLEAN    Fails = Config ().Fails[Op] != 0;
    const EFI_STATUS With  = Config ().FailStatus[Op];
    if (Fails && EFI_ERROR (With) && Op == OP_GET_BLOCK) {
      ForgetDelivered (*Request);
      E.Status = With;
    } else {
      E.Status = Act (*Request, E);
      if (Fails) E.Status = With;
    }
  }
  Record (E);
  return E.Status;
}

// ---- Operations ----------------------------------------------------------------------------------------

EFI_STATUS EFIAPI SendCommand (VOID *, TUNING_COMMAND_REQUEST *Request) {
  return Serve (OP_SEND_COMMAND, Request, [] (TUNING_COMMAND_REQUEST &R, SERVICE_EVENT &) {
    // Commands without the signature are not the module's: the service refuses them.
    if ((R.Command >> 16) != TUNING_COMMAND_SIGNATURE) return EFI_INVALID_PARAMETER;
    BOOT &B = Live ();
    if (B.CommandCount < MAX_COMMANDS) B.Commands[B.CommandCount++] = R.Command & 0xFFFF;
    else NoteProblem (PROBLEM_TOO_MANY);
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI GetClock (VOID *, TUNING_CLOCK_REQUEST *Request) {
  return Serve (OP_GET_CLOCK, Request, [] (TUNING_CLOCK_REQUEST &R, SERVICE_EVENT &) {
    const CLOCK_ENTRY *Clock = Find (Live ().Clocks, Live ().ClockCount, R.Selector);
    if (Clock == nullptr) return EFI_NOT_FOUND;
    R.Value        = Clock->Value;
    R.Divisor      = Clock->Divisor;
    R.DefaultValue = Clock->DefaultValue;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI SetClock (VOID *, TUNING_CLOCK_REQUEST *Request) {
  return Serve (OP_SET_CLOCK, Request, [] (TUNING_CLOCK_REQUEST &R, SERVICE_EVENT &) {
    if (CLOCK_ENTRY *Clock = FindOrAdd (Live ().Clocks, Live ().ClockCount, R.Selector)) Clock->Value = R.Value;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI SetDomainValue (VOID *, TUNING_DOMAIN_REQUEST *Request) {
  return Serve (OP_SET_DOMAIN_VALUE, Request, [] (TUNING_DOMAIN_REQUEST &R, SERVICE_EVENT &) {
    if (DOMAIN_ENTRY *Domain = FindOrAdd (Live ().Domains, Live ().DomainCount, R.Domain)) Domain->Value = R.Value;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI GetDomainValue (VOID *, TUNING_DOMAIN_REQUEST *Request) {
  return Serve (OP_GET_DOMAIN_VALUE, Request, [] (TUNING_DOMAIN_REQUEST &R, SERVICE_EVENT &) {
    const DOMAIN_ENTRY *Domain = Find (Live ().Domains, Live ().DomainCount, R.Domain);
    if (Domain == nullptr) return EFI_NOT_FOUND;
    R.Value = Domain->Value;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI RefreshDomains (VOID *, TUNING_DOMAIN_REQUEST *Request) {
  return Serve (OP_REFRESH_DOMAINS, Request, [] (TUNING_DOMAIN_REQUEST &, SERVICE_EVENT &) { return EFI_SUCCESS; });
}

EFI_STATUS EFIAPI ProbeDomains (VOID *, TUNING_DOMAIN_REQUEST *Request) {
  return Serve (OP_PROBE_DOMAINS, Request,
                [] (TUNING_DOMAIN_REQUEST &, SERVICE_EVENT &) { return EFI_STATUS (Config ().ProbeStatus); });
}

EFI_STATUS EFIAPI SetBlock (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_SET_BLOCK, Request, [] (TUNING_DATA_REQUEST &R, SERVICE_EVENT &E) {
    const INT32 Slot = BlockSlot (R.Selector);
    if (Slot < 0) return EFI_NOT_FOUND;
    if (R.Buffer == nullptr) return EFI_INVALID_PARAMETER;
    BOOT        &B    = Live ();
    const UINT8 *New  = static_cast<const UINT8 *> (R.Buffer);
    UINT8       *Held = B.Blocks[Slot];
    // The words that changed, against what GetBlock delivered (or the block held, if it delivered none).
    E.Undelivered      = B.Delivered[Slot] ? 0 : 1;
    const UINT8 *Base  = B.Delivered[Slot] ? B.DeliveredBlocks[Slot] : Held;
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
  });
}

EFI_STATUS EFIAPI GetBlock (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_GET_BLOCK, Request, [] (TUNING_DATA_REQUEST &R, SERVICE_EVENT &) {
    const INT32 Slot = BlockSlot (R.Selector);
    if (Slot < 0) return EFI_NOT_FOUND;
    if (R.Buffer == nullptr) return EFI_INVALID_PARAMETER;
    BOOT &B = Live ();
    CopyBytes (R.Buffer, B.Blocks[Slot], BLOCK_SIZES[Slot]);
    CopyBytes (B.DeliveredBlocks[Slot], B.Blocks[Slot], BLOCK_SIZES[Slot]);
    B.Delivered[Slot] = 1;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI RunCommand (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_RUN_COMMAND, Request, [] (TUNING_DATA_REQUEST &R, SERVICE_EVENT &) {
    if (R.Selector != SETTING_COMMAND) return EFI_INVALID_PARAMETER;
    R.Result = Config ().RunCommandResult;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI Trigger (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_TRIGGER, Request,
                [] (TUNING_DATA_REQUEST &R, SERVICE_EVENT &) { return R.Selector <= 1 ? EFI_SUCCESS : EFI_INVALID_PARAMETER; });
}

EFI_STATUS EFIAPI Prepare (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_PREPARE, Request, [] (TUNING_DATA_REQUEST &, SERVICE_EVENT &) { return EFI_SUCCESS; });
}

EFI_STATUS EFIAPI ProcessItem (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_PROCESS_ITEM, Request, [] (TUNING_DATA_REQUEST &R, SERVICE_EVENT &) {
    if (R.Selector != ITEM_SELECTOR && R.Selector != HANDLE_STATUS_SELECTOR) return EFI_INVALID_PARAMETER;
    const SERVICE_SCENARIO &C    = Config ();
    const STATUS_ENTRY     *Fail = Find (C.FailItems, C.FailItemCount, R.Value);
    return Fail != nullptr ? EFI_STATUS (Fail->Status) : EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI HandleStatus (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_HANDLE_STATUS, Request, [] (TUNING_DATA_REQUEST &R, SERVICE_EVENT &) {
    if (R.Selector != HANDLE_STATUS_SELECTOR || R.Buffer == nullptr) return EFI_INVALID_PARAMETER;
    // The service writes its answer into the buffer, never beyond it.
    UINT8 *Buffer = static_cast<UINT8 *> (R.Buffer);
    for (UINT32 I = 0; I < HANDLE_STATUS_BUFFER; ++I) Buffer[I] = UINT8 (R.Result >> (8 * (I % 4)));
    if (Config ().HandleStatusResultGiven) R.Result = Config ().HandleStatusResult;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI GetStatus (VOID *, TUNING_DATA_REQUEST *Request) {
  return Serve (OP_GET_STATUS, Request, [] (TUNING_DATA_REQUEST &R, SERVICE_EVENT &) {
    R.Result = Live ().StatusWord;
    return EFI_SUCCESS;
  });
}

// Slots the module must never call point nowhere: a call through one faults at once.
constexpr TUNING_COMMAND_INTERFACE COMMAND_INTERFACE = { nullptr, {}, SendCommand };
constexpr TUNING_CLOCK_INTERFACE   CLOCK_INTERFACE   = { nullptr, {}, GetClock, SetClock };
constexpr TUNING_DOMAIN_INTERFACE  DOMAIN_INTERFACE  = { nullptr, {}, SetDomainValue, GetDomainValue, {}, RefreshDomains,
                                                         ProbeDomains };
constexpr TUNING_DATA_INTERFACE DATA_INTERFACE = { nullptr, {}, SetBlock, GetBlock, {}, RunCommand, Trigger, Prepare, nullptr,
                                                   ProcessItem, {}, HandleStatus, {}, GetStatus };

const VOID *InterfaceFor (UINT32 Index) {
  switch (Index) {
    case TUNING_COMMAND_INTERFACE_INDEX: return &COMMAND_INTERFACE;
    case TUNING_CLOCK_INTERFACE_INDEX: return &CLOCK_INTERFACE;
    case TUNING_DOMAIN_INTERFACE_INDEX: return &DOMAIN_INTERFACE;
    case TUNING_DATA_INTERFACE_INDEX: return &DATA_INTERFACE;
    default: return nullptr;
  }
}

EFI_STATUS EFIAPI GetInterface (const TUNING_SERVICE_PPI *, VOID **SubInterface, UINT32 Index) {
  SamplePmc ();
  const SERVICE_SCENARIO &C = Config ();
  SERVICE_EVENT           E;
  ZeroBytes (&E, sizeof E);
  E.Op                  = OP_GET_INTERFACE;
  E.Index               = Index;
  const VOID   *Found   = InterfaceFor (Index);
  const BOOLEAN Refused = Index < 32 && (C.RefusedIndices & (1u << Index)) != 0;
  if (SubInterface == nullptr) {
    E.Status = EFI_INVALID_PARAMETER;
  } else if (Found == nullptr || Refused) {
    E.Status = EFI_NOT_FOUND;
  } else if (C.Fails[OP_GET_INTERFACE]) {
    E.Status = C.FailStatus[OP_GET_INTERFACE];
  } else {
    *SubInterface           = const_cast<VOID *> (Found);
    const STATUS_ENTRY *Set = Find (C.InterfaceStatus, C.InterfaceStatusCount, Index);
    E.Status                = Set != nullptr ? EFI_STATUS (Set->Status) : EFI_SUCCESS;
  }
  Record (E);
  return E.Status;
}

constexpr TUNING_SERVICE_PPI SERVICE_INTERFACE = { GetInterface };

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
  B.CommandCount = 0;
  ZeroBytes (B.CallCount, sizeof B.CallCount);
  ZeroBytes (B.Delivered, sizeof B.Delivered);
}

}  // namespace realcore
