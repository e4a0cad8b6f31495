// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning service itself: what it holds, the checks of each call, what each operation does and how
// operations are made to fail. Each platform wraps it in a thin adapter that records the calls its way.
//
// Freestanding, like the module: no standard library, no heap, no writable global data. Everything the
// service holds is one plain record (STATE), which the adapter keeps where its platform wants it: the
// simulation in its model object, the real-core harness in the boot's record in the shared memory, where
// the host reads it back. What the scenario asks of the service reaches the model through the adapter's
// SCENARIO type, which answers these questions (each const):
//
//   BOOLEAN        Refused (UINT32 Index)                        GetInterface of Index answers EFI_NOT_FOUND
//   BOOLEAN        InterfaceStatus (UINT32 Index, EFI_STATUS *)  the status it answers while handing it out
//   BOOLEAN        OperationFails (UINT32 Op, EFI_STATUS *)      every call of Op answers the status
//   BOOLEAN        CallFails (UINT32 Op, UINT32 Number, EFI_STATUS *)   the Number-th call (from 1) does
//   BOOLEAN        ItemFails (UINT32 Item, EFI_STATUS *)         ProcessItem of Item answers the status
//   const UINT32  *ClockValues (UINT32 Clock, UINT32 *Count)     what its reads answer in turn, or NULL
//   BUFFER_REWRITE Rewrite (UINT32 Op)                           what Op leaves in a data request's Buffer
//   BOOLEAN        Scribbles (UINT32 Op, UINT32 Word, UINT32 *)  a value Op leaves in a word of the record
//   EFI_STATUS     ProbeStatus ()
//   BOOLEAN        RunCommandWritesResult ();  UINT32 RunCommandResult ()
//   BOOLEAN        HandleStatusResult (UINT32 *Result)           what HandleStatus leaves in Result, if given
//   UINT32         ClockCount ();   CLOCK_ENTRY  Clock (UINT32 I)     the clocks as a boot starts
//   UINT32         DomainCount ();  DOMAIN_ENTRY Domain (UINT32 I)    the domains as a boot starts
//   const UINT8   *Block (UINT32 Slot)                           each of BLOCKS as a boot starts
#pragma once

#include "tuning_service/interface.h"

namespace tuning_service {

static_assert (sizeof (VOID *) == 4, "the sub-interfaces' tables hold 32-bit addresses, as on IA32");

inline constexpr UINT32 MAX_CLOCKS   = 32;
inline constexpr UINT32 MAX_DOMAINS  = 32;
inline constexpr UINT32 MAX_COMMANDS = 256;

struct CLOCK_ENTRY {
  UINT32 Selector;
  UINT32 Value;
  UINT32 Divisor;
  UINT32 DefaultValue;
  UINT32 Written;  // 1 once a SetClock wrote it, after which its own value stands
};

/// A number kept per key: GetClock calls of a clock so far in the boot, also of one the service lacks.
struct COUNT_ENTRY {
  UINT32 Key;
  UINT32 Count;
};

struct DOMAIN_ENTRY {
  UINT32 Domain;
  UINT32 Value;
};

/// What a data request's Buffer pointed at when the call came in.
enum BUFFER_KIND : UINT8 { BUFFER_NONE = 0, BUFFER_BLOCK = 1, BUFFER_HANDLE_STATUS = 2, BUFFER_SERVICE_OWN = 3 };

/// What an operation leaves in a data request's Buffer after acting.
enum BUFFER_REWRITE : UINT8 { REWRITE_NONE = 0, REWRITE_NULL = 1, REWRITE_SERVICE_OWN = 2 };

/// Why a call breaks the service's contract; TAKEN when it does not.
enum VIOLATION : UINT32 {
  TAKEN = 0,
  NO_REQUEST,                 // no request record
  WRONG_CONTEXT,              // OUTCOME::Detail: the sub-interface whose Context it is, or NO_INTERFACE
  COMMAND_WITHOUT_SIGNATURE,  // the command word's high half is not COMMAND_SIGNATURE
  COMMAND_UNKNOWN,            // a command number not in COMMANDS
  CLOCK_NOT_READ,             // GetClock of a clock not in CLOCKS_READ
  CLOCK_NOT_WRITTEN,          // SetClock of a clock not in CLOCKS_WRITTEN
  CLOCK_WRITTEN_UNREAD,       // SetClock of a clock no GetClock read this boot
  DOMAIN_UNKNOWN,             // a domain not in DOMAINS
  DOMAIN_ARGUMENTS,           // RefreshDomains or ProbeDomains with a domain or a value
  BLOCK_UNKNOWN,              // a block not in BLOCKS
  BLOCK_WITHOUT_BUFFER,       // GetBlock or SetBlock without a Buffer
  BLOCK_IN_OWN_BUFFER,        // through the service's own 32-byte buffer, which holds no block
  RUN_COMMAND_OTHER,          // RunCommand of a command other than RUN_COMMAND
  TRIGGER_UNKNOWN,            // a trigger not in TRIGGERS
  PREPARE_NOT_ZERO,           // Prepare with a selector, value or result
  PREPARE_WITH_BUFFER,        // Prepare with a Buffer
  ITEM_SELECTOR_UNKNOWN,      // ProcessItem with a selector not in ITEM_SELECTORS
  HAND_BACK_SELECTOR,         // HandleStatus with a selector other than HAND_BACK
  HAND_BACK_WITHOUT_BUFFER,   // HandleStatus without its buffer
  HAND_BACK_OTHER_STATUS,     // HandleStatus of a Result GetStatus did not give
  STATUS_WITH_BUFFER,         // GetStatus with a Buffer
};

/// Everything the service holds, for one boot.
struct STATE {
  UINT32       CallCount[OP_COUNT];  // calls of each operation so far
  UINT32       StatusWord;           // what GetStatus answers this boot
  UINT32       ClockCount;
  CLOCK_ENTRY  Clocks[MAX_CLOCKS];
  UINT32       ClockReadCount;
  COUNT_ENTRY  ClockReads[MAX_CLOCKS];
  UINT32       DomainCount;
  DOMAIN_ENTRY Domains[MAX_DOMAINS];
  UINT32       CommandCount;
  UINT32       Commands[MAX_COMMANDS];  // the command numbers SendCommand took, in order
  UINT32       StatusResultGiven;       // 1: StatusResult is what GetStatus last left in Result
  UINT32       StatusResult;
  UINT32       TooMany;                     // 1: a table above ran full, and what did not fit is lost
  UINT8        OwnBuffer[32];               // what a rewritten Buffer points at
  UINT8        Received[HAND_BACK_BUFFER];  // the hand-back buffer as the last HandleStatus found it
  // The sub-interfaces handed out, by GetInterface index: a Context of their own first, then the
  // operations' slots; a slot the service does not offer leads to the adapter's stub.
  UINT32 Contexts[INTERFACE_SLOTS];
  UINT32 Tables[INTERFACE_SLOTS][TABLE_WORDS];
  UINT32 Delivered[BLOCK_COUNT];  // 1: DeliveredBlocks holds what GetBlock last handed out
  UINT8  Blocks[BLOCK_COUNT][MAX_BLOCK_SIZE];
  UINT8  DeliveredBlocks[BLOCK_COUNT][MAX_BLOCK_SIZE];
  UINT32 ChangedCount;  // the words the last SetBlock changed: offset, word
  UINT32 Changed[MAX_BLOCK_SIZE / 4][2];
};

// The real-core harness keeps STATE in the shared memory, where the host reads it: its layout is fixed.
static_assert (sizeof (CLOCK_ENTRY) == 0x14 && __builtin_offsetof (CLOCK_ENTRY, Value) == 0x04 &&
               __builtin_offsetof (CLOCK_ENTRY, Divisor) == 0x08 &&
               __builtin_offsetof (CLOCK_ENTRY, DefaultValue) == 0x0C &&
               __builtin_offsetof (CLOCK_ENTRY, Written) == 0x10);
static_assert (sizeof (COUNT_ENTRY) == 0x8 && __builtin_offsetof (COUNT_ENTRY, Count) == 0x4);
static_assert (sizeof (DOMAIN_ENTRY) == 0x8 && __builtin_offsetof (DOMAIN_ENTRY, Value) == 0x4);
static_assert (sizeof (STATE) == 0x785C);
static_assert (__builtin_offsetof (STATE, CallCount) == 0x0000);
static_assert (__builtin_offsetof (STATE, StatusWord) == 0x0040);
static_assert (__builtin_offsetof (STATE, ClockCount) == 0x0044);
static_assert (__builtin_offsetof (STATE, Clocks) == 0x0048);
static_assert (__builtin_offsetof (STATE, ClockReadCount) == 0x02C8);
static_assert (__builtin_offsetof (STATE, ClockReads) == 0x02CC);
static_assert (__builtin_offsetof (STATE, DomainCount) == 0x03CC);
static_assert (__builtin_offsetof (STATE, Domains) == 0x03D0);
static_assert (__builtin_offsetof (STATE, CommandCount) == 0x04D0);
static_assert (__builtin_offsetof (STATE, Commands) == 0x04D4);
static_assert (__builtin_offsetof (STATE, StatusResultGiven) == 0x08D4);
static_assert (__builtin_offsetof (STATE, StatusResult) == 0x08D8);
static_assert (__builtin_offsetof (STATE, TooMany) == 0x08DC);
static_assert (__builtin_offsetof (STATE, OwnBuffer) == 0x08E0);
static_assert (__builtin_offsetof (STATE, Received) == 0x0900);
static_assert (__builtin_offsetof (STATE, Contexts) == 0x0920);
static_assert (__builtin_offsetof (STATE, Tables) == 0x093C);
static_assert (__builtin_offsetof (STATE, Delivered) == 0x0B88);
static_assert (__builtin_offsetof (STATE, Blocks) == 0x0B98);
static_assert (__builtin_offsetof (STATE, DeliveredBlocks) == 0x3718);
static_assert (__builtin_offsetof (STATE, ChangedCount) == 0x6298);
static_assert (__builtin_offsetof (STATE, Changed) == 0x629C);

/// The adapter's entry points, as the sub-interfaces' tables hold them.
struct ENTRIES {
  UINT32 Operations[OP_COUNT];        // of each sub-interface operation (GetInterface's unused)
  UINT32 Unoffered[INTERFACE_SLOTS];  // a stub per offered sub-interface, for the slots it leaves out
};

/// What became of one call: taken (its status, and for SetBlock whether the block was delivered), or why not.
struct OUTCOME {
  VIOLATION  Violation;
  UINT32     Detail;
  EFI_STATUS Status;
  BOOLEAN    Undelivered;  // SetBlock of a block GetBlock did not deliver this boot
};

namespace detail {

// The compiler's own copy and fill: each platform links a memcpy and memset (the harness its own).
inline void Copy (VOID *To, const VOID *From, UINT32 Length) { __builtin_memcpy (To, From, Length); }

inline UINT32 Word (const VOID *At) {
  UINT32 W;
  Copy (&W, At, 4);
  return W;
}

template <typename ENTRY> ENTRY *Find (ENTRY *Table, UINT32 Count, UINT32 Key) {
  for (UINT32 I = 0; I < Count; ++I)
    if (Word (&Table[I]) == Key) return &Table[I];
  return nullptr;
}

template <typename SCENARIO> BOOLEAN Failing (const SCENARIO &C, UINT32 Op, UINT32 Number, EFI_STATUS *Status) {
  BOOLEAN Fails = C.OperationFails (Op, Status);
  // One call's own status stands over the operation's.
  if (C.CallFails (Op, Number, Status)) Fails = TRUE;
  return Fails;
}

}  // namespace detail

/// Index of a data block among BLOCKS; 0 for one that is none (a call of it never passes Check).
inline UINT32 BlockSlot (UINT32 Block) {
  for (UINT32 I = 0; I < BLOCK_COUNT; ++I)
    if (BLOCKS[I] == Block) return I;
  return 0;
}

/// The 32-bit words of a record that a service may scribble on: all but the data request's Buffer pointer.
inline UINT32 ScribbleWords (const RECORD &R) { return &R == &DATA_RECORD ? 3 : R.Size / 4; }

constexpr BOOLEAN Offered (UINT32 Index) { return OneOf (INTERFACES, Index); }

/// The service as a boot starts: the scenario's clocks, domains and blocks, this boot's status word,
/// and the sub-interfaces' tables, each slot the service leaves out leading to its sub-interface's stub.
template <typename SCENARIO> void Start (STATE &S, const SCENARIO &C, UINT32 StatusWord, const ENTRIES &E) {
  __builtin_memset (&S, 0, sizeof S);
  S.StatusWord = StatusWord;
  for (UINT32 I = 0; I < C.ClockCount (); ++I) {
    if (S.ClockCount == MAX_CLOCKS) S.TooMany = 1;
    else S.Clocks[S.ClockCount++] = C.Clock (I);
  }
  for (UINT32 I = 0; I < C.DomainCount (); ++I) {
    if (S.DomainCount == MAX_DOMAINS) S.TooMany = 1;
    else S.Domains[S.DomainCount++] = C.Domain (I);
  }
  for (UINT32 Slot = 0; Slot < BLOCK_COUNT; ++Slot) detail::Copy (S.Blocks[Slot], C.Block (Slot), BLOCK_SIZES[Slot]);
  for (UINT32 Index : INTERFACES) {
    S.Contexts[Index]  = Index;
    S.Tables[Index][0] = UINT32 (reinterpret_cast<UINTN> (&S.Contexts[Index]));
    for (UINT32 Slot = 1; Slot < TABLE_WORDS; ++Slot) S.Tables[Index][Slot] = E.Unoffered[Index];
  }
  for (UINT32 Op = FIRST_SUB_OPERATION; Op < OP_COUNT; ++Op)
    S.Tables[OPERATIONS[Op].Interface][OPERATIONS[Op].Offset / 4] = E.Operations[Op];
}

/// GetInterface: the sub-interface of Index handed out, or EFI_INVALID_PARAMETER without a place to put
/// it, EFI_NOT_FOUND for one the service does not offer or is told to refuse, the status a failing call
/// answers (handing nothing out), or the status the scenario gives the index (handing it out).
template <typename SCENARIO> EFI_STATUS GetInterface (STATE &S, const SCENARIO &C, VOID **SubInterface, UINT32 Index) {
  EFI_STATUS    With  = EFI_SUCCESS;
  const BOOLEAN Fails = detail::Failing (C, OP_GET_INTERFACE, ++S.CallCount[OP_GET_INTERFACE], &With);
  if (SubInterface == nullptr) return EFI_INVALID_PARAMETER;
  if (!Offered (Index) || C.Refused (Index)) return EFI_NOT_FOUND;
  if (Fails) return With;
  *SubInterface     = &S.Tables[Index][0];
  EFI_STATUS Status = EFI_SUCCESS;
  return C.InterfaceStatus (Index, &Status) ? Status : EFI_SUCCESS;
}

/// What a data request's Buffer points at, as the call comes in.
inline BUFFER_KIND BufferOf (const STATE &S, UINT32 Op, const VOID *Request) {
  if (Request == nullptr || OPERATIONS[Op].Record != &DATA_RECORD) return BUFFER_NONE;
  const VOID *Buffer = static_cast<const DataRequest *> (Request)->Buffer;
  if (Buffer == nullptr) return BUFFER_NONE;
  return Op == OP_HANDLE_STATUS ? BUFFER_HANDLE_STATUS : Buffer == S.OwnBuffer ? BUFFER_SERVICE_OWN : BUFFER_BLOCK;
}

/// Whether the request breaks the operation's contract, as the interface declares what each takes.
inline VIOLATION Check (const STATE &S, UINT32 Op, const VOID *Request) {
  switch (Op) {
    case OP_SEND_COMMAND: {
      const UINT32 Command = static_cast<const CommandRequest *> (Request)->Command;
      if ((Command >> 16) != COMMAND_SIGNATURE) return COMMAND_WITHOUT_SIGNATURE;
      return OneOf (COMMANDS, Command & 0xFFFF) ? TAKEN : COMMAND_UNKNOWN;
    }
    case OP_GET_CLOCK:
      return OneOf (CLOCKS_READ, static_cast<const ClockRequest *> (Request)->Selector) ? TAKEN : CLOCK_NOT_READ;
    case OP_SET_CLOCK: {
      const UINT32 Clock = static_cast<const ClockRequest *> (Request)->Selector;
      if (!OneOf (CLOCKS_WRITTEN, Clock)) return CLOCK_NOT_WRITTEN;
      // A clock is written only after it has been read.
      return detail::Find (S.ClockReads, S.ClockReadCount, Clock) != nullptr ? TAKEN : CLOCK_WRITTEN_UNREAD;
    }
    case OP_SET_DOMAIN_VALUE:
    case OP_GET_DOMAIN_VALUE:
      return OneOf (DOMAINS, static_cast<const DomainRequest *> (Request)->Domain) ? TAKEN : DOMAIN_UNKNOWN;
    case OP_REFRESH_DOMAINS:
    case OP_PROBE_DOMAINS: {
      const auto &R = *static_cast<const DomainRequest *> (Request);
      return R.Domain == 0 && R.Value == 0 ? TAKEN : DOMAIN_ARGUMENTS;
    }
    default: break;
  }
  const auto &R = *static_cast<const DataRequest *> (Request);
  switch (Op) {
    case OP_SET_BLOCK:
    case OP_GET_BLOCK:
      if (!OneOf (BLOCKS, R.Selector)) return BLOCK_UNKNOWN;
      if (R.Buffer == nullptr) return BLOCK_WITHOUT_BUFFER;
      // A Buffer the service itself left in the record holds 32 bytes, not a block.
      return R.Buffer != S.OwnBuffer ? TAKEN : BLOCK_IN_OWN_BUFFER;
    case OP_RUN_COMMAND: return R.Selector == RUN_COMMAND ? TAKEN : RUN_COMMAND_OTHER;
    case OP_TRIGGER: return OneOf (TRIGGERS, R.Selector) ? TAKEN : TRIGGER_UNKNOWN;
    case OP_PREPARE:
      if (R.Selector != 0 || R.Value != 0 || R.Result != 0) return PREPARE_NOT_ZERO;
      return R.Buffer == nullptr ? TAKEN : PREPARE_WITH_BUFFER;
    case OP_PROCESS_ITEM: return OneOf (ITEM_SELECTORS, R.Selector) ? TAKEN : ITEM_SELECTOR_UNKNOWN;
    case OP_HANDLE_STATUS:
      if (R.Selector != HAND_BACK) return HAND_BACK_SELECTOR;
      if (R.Buffer == nullptr) return HAND_BACK_WITHOUT_BUFFER;
      // The hand-back carries the status word GetStatus gave.
      return S.StatusResultGiven && R.Result == S.StatusResult ? TAKEN : HAND_BACK_OTHER_STATUS;
    case OP_GET_STATUS: return R.Buffer == nullptr ? TAKEN : STATUS_WITH_BUFFER;
    default: return TAKEN;
  }
}

namespace detail {

/// Counts a read of a clock, also of one the service does not have; the reads before this one.
inline UINT32 CountClockRead (STATE &S, UINT32 Clock) {
  COUNT_ENTRY *Seen = Find (S.ClockReads, S.ClockReadCount, Clock);
  if (Seen == nullptr) {
    if (S.ClockReadCount == MAX_CLOCKS) {
      S.TooMany = 1;
      return 0;
    }
    Seen = &(S.ClockReads[S.ClockReadCount++] = { Clock, 0 });
  }
  return Seen->Count++;
}

template <typename SCENARIO> EFI_STATUS GetClock (STATE &S, const SCENARIO &C, ClockRequest &R) {
  const UINT32 Read  = CountClockRead (S, R.Selector);
  CLOCK_ENTRY *Clock = Find (S.Clocks, S.ClockCount, R.Selector);
  if (Clock == nullptr) return EFI_NOT_FOUND;
  UINT32        Count  = 0;
  const UINT32 *Values = C.ClockValues (R.Selector, &Count);
  // Until the clock is written, its reads may answer a value of their own each, the last repeating.
  R.Value = Values != nullptr && Count != 0 && !Clock->Written ? Values[Read < Count ? Read : Count - 1] : Clock->Value;
  R.Divisor      = Clock->Divisor;
  R.DefaultValue = Clock->DefaultValue;
  return EFI_SUCCESS;
}

inline EFI_STATUS SetBlock (STATE &S, DataRequest &R, OUTCOME &Out) {
  const UINT32 Slot = BlockSlot (R.Selector);
  const UINT8 *New  = static_cast<const UINT8 *> (R.Buffer);
  // The words that changed, against what GetBlock delivered (or the block held, if it delivered none).
  Out.Undelivered   = S.Delivered[Slot] ? FALSE : TRUE;
  const UINT8 *Base = S.Delivered[Slot] ? S.DeliveredBlocks[Slot] : S.Blocks[Slot];
  S.ChangedCount    = 0;
  for (UINT32 Offset = 0; Offset + 4 <= BLOCK_SIZES[Slot]; Offset += 4) {
    const UINT32 Now = Word (New + Offset);
    if (Now == Word (Base + Offset)) continue;
    S.Changed[S.ChangedCount][0] = Offset;
    S.Changed[S.ChangedCount][1] = Now;
    ++S.ChangedCount;
  }
  Copy (S.Blocks[Slot], New, BLOCK_SIZES[Slot]);
  return EFI_SUCCESS;
}

inline EFI_STATUS GetBlock (STATE &S, DataRequest &R) {
  const UINT32 Slot = BlockSlot (R.Selector);
  Copy (R.Buffer, S.Blocks[Slot], BLOCK_SIZES[Slot]);
  Copy (S.DeliveredBlocks[Slot], S.Blocks[Slot], BLOCK_SIZES[Slot]);
  S.Delivered[Slot] = 1;
  return EFI_SUCCESS;
}

template <typename SCENARIO> EFI_STATUS Act (STATE &S, const SCENARIO &C, UINT32 Op, VOID *Request, OUTCOME &Out) {
  switch (Op) {
    case OP_SEND_COMMAND:
      if (S.CommandCount < MAX_COMMANDS)
        S.Commands[S.CommandCount++] = static_cast<CommandRequest *> (Request)->Command & 0xFFFF;
      else S.TooMany = 1;
      return EFI_SUCCESS;
    case OP_GET_CLOCK: return GetClock (S, C, *static_cast<ClockRequest *> (Request));
    case OP_SET_CLOCK: {
      const auto  &R     = *static_cast<ClockRequest *> (Request);
      CLOCK_ENTRY *Clock = Find (S.Clocks, S.ClockCount, R.Selector);
      // The service writes the clocks it has; it makes none up for a caller.
      if (Clock == nullptr) return EFI_NOT_FOUND;
      Clock->Value   = R.Value;
      Clock->Written = 1;
      return EFI_SUCCESS;
    }
    case OP_SET_DOMAIN_VALUE: {
      const auto   &R      = *static_cast<DomainRequest *> (Request);
      DOMAIN_ENTRY *Domain = Find (S.Domains, S.DomainCount, R.Domain);
      if (Domain == nullptr && S.DomainCount < MAX_DOMAINS) Domain = &(S.Domains[S.DomainCount++] = { R.Domain, 0 });
      if (Domain != nullptr) Domain->Value = R.Value;
      else S.TooMany = 1;
      return EFI_SUCCESS;
    }
    case OP_GET_DOMAIN_VALUE: {
      auto               &R      = *static_cast<DomainRequest *> (Request);
      const DOMAIN_ENTRY *Domain = Find (S.Domains, S.DomainCount, R.Domain);
      if (Domain == nullptr) return EFI_NOT_FOUND;
      R.Value = Domain->Value;
      return EFI_SUCCESS;
    }
    case OP_REFRESH_DOMAINS: return EFI_SUCCESS;
    case OP_PROBE_DOMAINS: return C.ProbeStatus ();
    default: break;
  }
  auto &R = *static_cast<DataRequest *> (Request);
  switch (Op) {
    case OP_SET_BLOCK: return SetBlock (S, R, Out);
    case OP_GET_BLOCK: return GetBlock (S, R);
    case OP_RUN_COMMAND:
      if (C.RunCommandWritesResult ()) R.Result = C.RunCommandResult ();
      return EFI_SUCCESS;
    case OP_TRIGGER:
    case OP_PREPARE: return EFI_SUCCESS;
    case OP_PROCESS_ITEM: {
      EFI_STATUS Status = EFI_SUCCESS;
      return C.ItemFails (R.Value, &Status) ? Status : EFI_SUCCESS;
    }
    case OP_HANDLE_STATUS: {
      // The service reads the 32-byte buffer and writes its answer into it, never beyond.
      UINT8 *Buffer = static_cast<UINT8 *> (R.Buffer);
      Copy (S.Received, Buffer, HAND_BACK_BUFFER);
      for (UINT32 I = 0; I < HAND_BACK_BUFFER; ++I) Buffer[I] = UINT8 (R.Result >> (8 * (I % 4)));
      UINT32 Result = 0;
      if (C.HandleStatusResult (&Result)) R.Result = Result;
      return EFI_SUCCESS;
    }
    case OP_GET_STATUS: R.Result = S.StatusWord; return EFI_SUCCESS;
    default: return EFI_UNSUPPORTED;
  }
}

/// What the operation leaves in the record after acting, besides its answer: the words the scenario
/// scribbles on, another Buffer, and for GetStatus the Result a hand-back must carry.
template <typename SCENARIO> void AfterAct (STATE &S, const SCENARIO &C, UINT32 Op, VOID *Request) {
  const RECORD &Record = *OPERATIONS[Op].Record;
  for (UINT32 Index = 0; Index < ScribbleWords (Record); ++Index) {
    UINT32 Value = 0;
    if (C.Scribbles (Op, Index, &Value)) Copy (static_cast<UINT8 *> (Request) + 4 * Index, &Value, 4);
  }
  if (&Record != &DATA_RECORD) return;
  auto &R = *static_cast<DataRequest *> (Request);
  switch (C.Rewrite (Op)) {
    case REWRITE_NULL: R.Buffer = nullptr; break;
    case REWRITE_SERVICE_OWN: R.Buffer = S.OwnBuffer; break;
    default: break;
  }
  if (Op == OP_GET_STATUS) {
    S.StatusResult      = R.Result;
    S.StatusResultGiven = 1;
  }
}

}  // namespace detail

/// One call of a sub-interface operation: the Context and the record checked (a call that breaks the
/// contract goes no further), the call counted, BeforeAct (Number) run (where another module's code may
/// come in while the caller waits), then the operation acted or made to fail. A GetBlock failing with
/// an error writes nothing, and what the caller holds of the block is then no longer what the service
/// delivered; every other operation made to answer a status, and a GetBlock answering success or a
/// warning, still acts, then answers it.
template <typename SCENARIO, typename HOOK>
OUTCOME Call (STATE &S, const SCENARIO &C, UINT32 Op, const VOID *Context, VOID *Request, HOOK &&BeforeAct) {
  OUTCOME Out = { TAKEN, 0, EFI_SUCCESS, FALSE };
  if (Request == nullptr) {
    Out.Violation = NO_REQUEST;
    return Out;
  }
  const UINT32 Interface = OPERATIONS[Op].Interface;
  if (Context != &S.Contexts[Interface]) {
    Out.Violation = WRONG_CONTEXT;
    Out.Detail    = NO_INTERFACE;
    for (UINT32 Index : INTERFACES)
      if (Context == &S.Contexts[Index]) Out.Detail = Index;
    return Out;
  }
  Out.Violation = Check (S, Op, Request);
  if (Out.Violation != TAKEN) return Out;

  const UINT32 Number = ++S.CallCount[Op];
  BeforeAct (Number);
  EFI_STATUS    With  = EFI_SUCCESS;
  const BOOLEAN Fails = detail::Failing (C, Op, Number, &With);
  if (Fails && EFI_ERROR (With) && Op == OP_GET_BLOCK) {
    S.Delivered[BlockSlot (static_cast<DataRequest *> (Request)->Selector)] = 0;
    Out.Status                                                              = With;
  } else {
    Out.Status = detail::Act (S, C, Op, Request, Out);
    if (Fails) Out.Status = With;
  }
  detail::AfterAct (S, C, Op, Request);
  return Out;
}

}  // namespace tuning_service
