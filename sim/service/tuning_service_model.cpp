// SPDX-License-Identifier: BSD-2-Clause-Patent
// The outside tuning service: sub-interfaces 0, 2, 3 and 6, data blocks, clocks, domains, status word.
// It implements the interface from its own declarations (service_abi.h) and holds every caller to it.
#include "sim/service/tuning_service_model.h"
#include "sim/world/format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "module/platform/guids.h"
#include "sim/machine/memcheck.h"
#include "sim/stack/module_stack.h"

namespace sim {

namespace {

using namespace service_abi;

TuningServiceModel *ActiveService = nullptr;


std::string Hex (UINT32 V) { return HexText (V); }

/// The 32-bit words of a record that a service may scribble on: all but the data request's Buffer pointer.
UINT32 ScribbleWords (const RECORD &R) { return &R == &DATA_RECORD ? 3 : R.Size / 4; }

template <UINT32 N> std::string Listed (const UINT32 (&Values)[N]) {
  std::string Out;
  for (UINT32 V : Values) Out += (Out.empty () ? "" : ", ") + std::to_string (V);
  return Out;
}

}  // namespace

const std::vector<std::string> &ServiceOperationNames () {
  static const std::vector<std::string> NAMES = [] {
    std::vector<std::string> Names = { GET_INTERFACE };
    for (const OPERATION &O : OPERATIONS) Names.push_back (O.Name);
    return Names;
  }();
  return NAMES;
}

UINT32 BlockSize (UINT32 Block) {
  for (UINT32 I = 0; I < std::size (BLOCKS); ++I)
    if (BLOCKS[I] == Block) return BLOCK_SIZES[I];
  return 0;
}

std::vector<UINT8> InitialBlock (const ServiceConfig &Config, UINT32 Block) {
  // A background that differs from byte to byte and block to block, so that a byte the module
  // changes, loses or moves shows up in the comparison.
  std::vector<UINT8> B (BlockSize (Block));
  for (UINT32 I = 0; I < B.size (); ++I) B[I] = UINT8 (I * 7 + Block * 0x35 + 0x11);
  if (auto It = Config.BlockBytes.find (Block); It != Config.BlockBytes.end ())
    for (const auto &[Offset, Value] : It->second)
      if (Offset < B.size ()) B[Offset] = Value;
  if (auto It = Config.BlockWords.find (Block); It != Config.BlockWords.end ())
    for (const auto &[Offset, Value] : It->second)
      if (Offset < B.size ()) StoreLe (&B[Offset], Value, std::min<size_t> (4, B.size () - Offset));
  return B;
}

TuningServiceModel::TuningServiceModel (const ServiceConfig &C, UINT32 BootIndex, Trace &T, FaultFn F)
    : Settings (C), Recorder (T), Fault (std::move (F)), ClockData (C.Clocks), DomainData (C.Domains) {
  Status = C.StatusWords.empty () ? 0 : C.StatusWords[std::min<size_t> (BootIndex, C.StatusWords.size () - 1)];
  for (UINT32 Block : BLOCKS) BlockData[Block] = InitialBlock (C, Block);
  Service = { { HostEntry (GetInterface) }, this };
  Desc    = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &TUNING_SERVICE_PPI_GUID, &Service.Ppi };
  BuildTables (std::make_integer_sequence<UINT32, OPERATION_COUNT> ());
  ActiveService = this;
}

TuningServiceModel::~TuningServiceModel () {
  if (ActiveService == this) ActiveService = nullptr;
}

template <UINT32... OPS> void TuningServiceModel::BuildTables (std::integer_sequence<UINT32, OPS...>) {
  // Each sub-interface has a Context of its own. A slot the service does not offer leads to a stub that
  // ends the boot; the module calls every slot through a stub that leaves its stack first (sim/stack).
  const std::pair<UINT32, const VOID *> Unoffer[] = {
    { COMMAND_INTERFACE, reinterpret_cast<const VOID *> (HostEntry (Unoffered<COMMAND_INTERFACE>)) },
    { CLOCK_INTERFACE, reinterpret_cast<const VOID *> (HostEntry (Unoffered<CLOCK_INTERFACE>)) },
    { DOMAIN_INTERFACE, reinterpret_cast<const VOID *> (HostEntry (Unoffered<DOMAIN_INTERFACE>)) },
    { DATA_INTERFACE, reinterpret_cast<const VOID *> (HostEntry (Unoffered<DATA_INTERFACE>)) },
  };
  for (const auto &[Index, Stub] : Unoffer) {
    Contexts[Index] = { this, Index };
    Table &T        = Tables[Index];
    T.fill (Stub);
    T[0] = &Contexts[Index];
  }
  ((Tables[OPERATIONS[OPS].Interface][OPERATIONS[OPS].Offset / 4] = reinterpret_cast<const VOID *> (HostEntry (Operation<OPS>))),
   ...);
}

template <UINT32 OP> EFI_STATUS EFIAPI TuningServiceModel::Operation (VOID *Context, VOID *Request) {
  // A wrong caller may pass any Context: the service is the one of this boot, and it judges the Context.
  return Active ().Call (OP, Context, Request);
}

template <UINT32 INTERFACE> EFI_STATUS EFIAPI TuningServiceModel::Unoffered (VOID *, VOID *) {
  Active ().Fault ("a call through a slot of sub-interface " + std::to_string (INTERFACE) + " that the service does not offer");
  return EFI_UNSUPPORTED;
}

TuningServiceModel &TuningServiceModel::Active () {
  if (ActiveService == nullptr) {
    std::fputs ("tuning service called with no service active\n", stderr);
    std::abort ();
  }
  return *ActiveService;
}

EFI_STATUS EFIAPI TuningServiceModel::GetInterface (const VOID *This, VOID **SubInterface, UINT32 Index) {
  TuningServiceModel &S = *static_cast<const PpiBlock *> (This)->Owner;
  ServiceEvent        E;
  E.Call  = GET_INTERFACE;
  E.Index = INT32 (Index);
  const auto Found  = S.Tables.find (Index);
  const UINT32 Number = ++S.CallCount[GET_INTERFACE];
  const std::optional<EFI_STATUS> Fails = S.Failing (GET_INTERFACE, Number);
  if (SubInterface == nullptr) {
    E.Status = EFI_INVALID_PARAMETER;
  } else if (Found == S.Tables.end () || S.Settings.Refuse.count (Index) != 0) {
    E.Status = EFI_NOT_FOUND;
  } else if (Fails) {
    E.Status = *Fails;
  } else {
    *SubInterface = const_cast<VOID *> (static_cast<const VOID *> (Found->second.data ()));
    if (const auto Given = S.Settings.InterfaceStatus.find (Index); Given != S.Settings.InterfaceStatus.end ())
      E.Status = Given->second;
  }
  S.Recorder.Record (E);
  return E.Status;
}

std::optional<EFI_STATUS> TuningServiceModel::Failing (const std::string &Op, UINT32 Number) const {
  std::optional<EFI_STATUS> Fails;
  if (const auto Fail = Settings.Fail.find (Op); Fail != Settings.Fail.end ()) Fails = Fail->second;
  if (const auto Calls = Settings.FailCalls.find (Op); Calls != Settings.FailCalls.end ())
    if (const auto Call = Calls->second.find (Number); Call != Calls->second.end ()) Fails = Call->second;
  return Fails;
}

EFI_STATUS TuningServiceModel::Call (UINT32 Op, VOID *Context, VOID *Request) {
  const OPERATION &O = OPERATIONS[Op];
  ServiceEvent     E;
  E.Call      = O.Name;
  E.Interface = INT32 (O.Interface);
  if (Request == nullptr) {
    Recorder.Record (E);
    Fault (std::string (O.Name) + " called without a request record");
  }
  // Every byte of a record that reaches the service is one the module wrote or the service gave it.
  PTP_CHECK_DEFINED (Request, O.Record->Size);
  Snapshot (Op, Request, E);
  const auto *Given = static_cast<const ContextBlock *> (Context);
  if (Given != &Contexts[O.Interface]) {
    Recorder.Record (E);
    for (const ContextBlock &Other : Contexts)
      if (Given == &Other) Fault (std::string (O.Name) + " called with the Context of sub-interface " + std::to_string (Other.Index));
    Fault (std::string (O.Name) + " called with a Context the service never handed out");
  }
  if (const std::string Why = Violation (Op, Request); !Why.empty ()) {
    Recorder.Record (E);
    Fault (std::string (O.Name) + ": " + Why);
  }

  const UINT32 Number = ++CallCount[O.Name];
  if (BeforeAct) BeforeAct (O.Name, Number);
  const std::optional<EFI_STATUS> Fails = Failing (O.Name, Number);
  // A GetBlock that fails with an error writes nothing, and what the caller holds of the block is then no
  // longer what the service delivered. Every other operation made to answer a status, and a GetBlock
  // answering success or a warning, still acts, then answers it.
  if (Fails && EFI_ERROR (*Fails) && Op == GET_BLOCK) {
    E.Status = *Fails;
    Delivered.erase (static_cast<DataRequest *> (Request)->Selector);
  } else {
    E.Status = Act (Op, Request, E);
    if (Fails) E.Status = *Fails;
  }
  AfterAct (Op, Request);
  Recorder.Record (E);
  return E.Status;
}

std::string TuningServiceModel::Violation (UINT32 Op, const VOID *Request) const {
  switch (Op) {
    case SEND_COMMAND: {
      const UINT32 Command = static_cast<const CommandRequest *> (Request)->Command;
      if ((Command >> 16) != COMMAND_SIGNATURE) return "command word " + Hex (Command) + " without the signature " + Hex (COMMAND_SIGNATURE);
      if (!OneOf (COMMANDS, Command & 0xFFFF)) return "command " + std::to_string (Command & 0xFFFF) + "; the service takes " + Listed (COMMANDS);
      return "";
    }
    case GET_CLOCK:
    case SET_CLOCK: {
      const UINT32 Clock = static_cast<const ClockRequest *> (Request)->Selector;
      if (Op == GET_CLOCK && !OneOf (CLOCKS_READ, Clock)) return "clock " + std::to_string (Clock) + "; clocks read are " + Listed (CLOCKS_READ);
      if (Op == SET_CLOCK && !OneOf (CLOCKS_WRITTEN, Clock))
        return "clock " + std::to_string (Clock) + "; clocks written are " + Listed (CLOCKS_WRITTEN);
      if (Op == SET_CLOCK && ClockReads.count (Clock) == 0) return "clock " + std::to_string (Clock) + " written before any GetClock of it";
      return "";
    }
    case SET_DOMAIN_VALUE:
    case GET_DOMAIN_VALUE: {
      const UINT32 Domain = static_cast<const DomainRequest *> (Request)->Domain;
      return OneOf (DOMAINS, Domain) ? "" : "domain " + std::to_string (Domain) + "; the domains are " + Listed (DOMAINS);
    }
    case REFRESH_DOMAINS:
    case PROBE_DOMAINS: {
      const auto &R = *static_cast<const DomainRequest *> (Request);
      return R.Domain == 0 && R.Value == 0 ? "" : "takes no domain and no value, got domain " + std::to_string (R.Domain) + ", value " + Hex (R.Value);
    }
    default: break;
  }
  const auto &R = *static_cast<const DataRequest *> (Request);
  switch (Op) {
    case SET_BLOCK:
    case GET_BLOCK:
      if (!OneOf (BLOCKS, R.Selector)) return "block " + std::to_string (R.Selector) + "; the blocks are " + Listed (BLOCKS);
      if (R.Buffer == nullptr) return "no Buffer for the block";
      // A Buffer the service itself left in the record holds 32 bytes, not a block.
      return R.Buffer != OwnBuffer.data () ? "" : "the service's own buffer for the block, which it does not hold";
    case RUN_COMMAND_OP: return R.Selector == RUN_COMMAND ? "" : "selector " + std::to_string (R.Selector) + "; RunCommand runs command 8";
    case TRIGGER: return OneOf (TRIGGERS, R.Selector) ? "" : "trigger " + std::to_string (R.Selector) + "; the triggers are 0 and 1";
    case PREPARE:
      if (R.Selector != 0 || R.Value != 0 || R.Result != 0)
        return "selector " + std::to_string (R.Selector) + ", value " + Hex (R.Value) + ", result " + Hex (R.Result) + "; Prepare takes zeros";
      return R.Buffer == nullptr ? "" : "a Buffer, which Prepare does not take";
    case PROCESS_ITEM: return OneOf (ITEM_SELECTORS, R.Selector) ? "" : "selector " + std::to_string (R.Selector) + "; items go with 0 or 13";
    case HANDLE_STATUS:
      if (R.Selector != HAND_BACK) return "selector " + std::to_string (R.Selector) + "; the hand-back is 13";
      if (R.Buffer == nullptr) return "no Buffer for the hand-back";
      if (R.Result != LastStatusResult.value_or (~R.Result))
        return "result " + Hex (R.Result) + ", which is not the status word GetStatus gave";
      return "";
    case GET_STATUS: return R.Buffer == nullptr ? "" : "a Buffer, which GetStatus does not take";
    default: return "";
  }
}

void TuningServiceModel::Snapshot (UINT32 Op, const VOID *Request, ServiceEvent &E) {
  const RECORD &R     = *OPERATIONS[Op].Record;
  const UINT8  *Bytes = static_cast<const UINT8 *> (Request);
  for (UINT32 I = 0; I < R.Count; ++I)
    if (!(&R == &DATA_RECORD && std::strcmp (R.Fields[I].Name, "Buffer") == 0))
      E.Request.push_back ({ R.Fields[I].Name, UINT32 (LoadLe (Bytes + R.Fields[I].Offset, 4)) });
  if (&R != &DATA_RECORD) return;
  const auto &D = *static_cast<const DataRequest *> (Request);
  if (D.Buffer != nullptr) E.Buffer = Op == HANDLE_STATUS ? "buffer" : D.Buffer == OwnBuffer.data () ? "service" : "block";
  NoteBuffer (Op, D, E);
}

void TuningServiceModel::NoteBuffer (UINT32 Op, const DataRequest &R, ServiceEvent &E) {
  if (R.Buffer == nullptr || R.Buffer == OwnBuffer.data ()) return;
  // A block buffer's size is known from the block it is handed over with; the calls after that on the
  // same record carry the same buffer, which the service may read as well.
  UINT32 Size = 0;
  if (Op == HANDLE_STATUS) {
    Size = HAND_BACK_BUFFER;
  } else if (Op == GET_BLOCK || Op == SET_BLOCK) {
    Size = BlockSize (R.Selector);
    if (Size != 0) BufferSizes[R.Buffer] = Size;
  } else if (const auto It = BufferSizes.find (R.Buffer); It != BufferSizes.end ()) {
    Size = It->second;
  }
  if (Size == 0) return;
  const UINT8 *Bytes = static_cast<const UINT8 *> (R.Buffer);
  PTP_CHECK_DEFINED (Bytes, Size);
  // FNV-1a's steps over 32-bit words, in four lanes that take every fourth word, then over the lanes and
  // the bytes left: every call with a block buffer is digested, thousands of times in an explore, and a
  // single chain of byte steps made this the simulation's costliest loop. Each step is a bijection, so
  // buffers that differ in one word always differ in their digest.
  UINT32 Lane[4] = { 0x811C9DC5u, 0x811C9DC5u, 0x811C9DC5u, 0x811C9DC5u };
  UINT32 I       = 0;
  for (; I + 16 <= Size; I += 16) {
    UINT32 Word[4];
    std::memcpy (Word, Bytes + I, sizeof Word);  // the host's word order: a digest is compared, never stored
    for (UINT32 L = 0; L < 4; ++L) Lane[L] = (Lane[L] ^ Word[L]) * 0x01000193u;
  }
  UINT64 Digest = 0xCBF29CE484222325ull;
  for (UINT32 L : Lane) Digest = (Digest ^ L) * 0x100000001B3ull;
  for (; I < Size; ++I) Digest = (Digest ^ Bytes[I]) * 0x100000001B3ull;
  E.BufferDigest = Digest;
}

void TuningServiceModel::AfterAct (UINT32 Op, VOID *Request) {
  const OPERATION &O = OPERATIONS[Op];
  if (const auto Words = Settings.Scribble.find (O.Name); Words != Settings.Scribble.end ())
    for (const auto &[Index, Value] : Words->second)
      if (Index < ScribbleWords (*O.Record)) std::memcpy (static_cast<UINT8 *> (Request) + 4 * Index, &Value, 4);
  if (O.Record == &DATA_RECORD) {
    auto &R = *static_cast<DataRequest *> (Request);
    if (const auto Rewrite = Settings.RewriteBuffer.find (O.Name); Rewrite != Settings.RewriteBuffer.end ())
      R.Buffer = Rewrite->second == BufferRewrite::Null ? nullptr : OwnBuffer.data ();
    if (Op == GET_STATUS) LastStatusResult = R.Result;
  }
}

EFI_STATUS TuningServiceModel::Act (UINT32 Op, VOID *Request, ServiceEvent &E) {
  switch (Op) {
    case SEND_COMMAND:
      CommandList.push_back (static_cast<CommandRequest *> (Request)->Command & 0xFFFF);
      return EFI_SUCCESS;
    case GET_CLOCK: return OnGetClock (*static_cast<ClockRequest *> (Request));
    case SET_CLOCK: {
      const auto &R  = *static_cast<ClockRequest *> (Request);
      const auto  It = ClockData.find (R.Selector);
      // The service writes the clocks it has; it makes none up for a caller.
      if (It == ClockData.end ()) return EFI_NOT_FOUND;
      It->second.Value = R.Value;
      ClockValueSet.insert (R.Selector);
      return EFI_SUCCESS;
    }
    case SET_DOMAIN_VALUE: {
      const auto &R  = *static_cast<DomainRequest *> (Request);
      DomainData[R.Domain] = R.Value;
      return EFI_SUCCESS;
    }
    case GET_DOMAIN_VALUE: {
      auto      &R  = *static_cast<DomainRequest *> (Request);
      const auto It = DomainData.find (R.Domain);
      if (It == DomainData.end ()) return EFI_NOT_FOUND;
      R.Value = It->second;
      return EFI_SUCCESS;
    }
    case REFRESH_DOMAINS: return EFI_SUCCESS;
    case PROBE_DOMAINS: return Settings.ProbeStatus;
    default: break;
  }
  auto &R = *static_cast<DataRequest *> (Request);
  switch (Op) {
    case SET_BLOCK: return OnSetBlock (R, E);
    case GET_BLOCK: return OnGetBlock (R);
    case RUN_COMMAND_OP:
      if (Settings.RunCommandWritesResult) R.Result = Settings.RunCommandResult;
      return EFI_SUCCESS;
    case TRIGGER:
    case PREPARE: return EFI_SUCCESS;
    case PROCESS_ITEM: {
      const auto Fail = Settings.FailItems.find (R.Value);
      return Fail == Settings.FailItems.end () ? EFI_SUCCESS : Fail->second;
    }
    case HANDLE_STATUS: {
      // The service reads the 32-byte buffer and writes its answer into it, never beyond.
      UINT8 *Buffer = static_cast<UINT8 *> (R.Buffer);
      E.Received.assign (Buffer, Buffer + HAND_BACK_BUFFER);
      for (UINT32 I = 0; I < HAND_BACK_BUFFER; ++I) Buffer[I] = UINT8 (R.Result >> (8 * (I % 4)));
      if (Settings.HandleStatusResult) R.Result = *Settings.HandleStatusResult;
      return EFI_SUCCESS;
    }
    case GET_STATUS: R.Result = Status; return EFI_SUCCESS;
    default: return EFI_UNSUPPORTED;
  }
}

EFI_STATUS TuningServiceModel::OnGetClock (ClockRequest &R) {
  const auto It = ClockData.find (R.Selector);
  const UINT32 Read = ClockReads[R.Selector]++;
  if (It == ClockData.end ()) return EFI_NOT_FOUND;
  ClockState Answer = It->second;
  // Until the clock is written, its reads may answer a value of their own each.
  if (const auto Values = Settings.ClockValues.find (R.Selector);
      Values != Settings.ClockValues.end () && !Values->second.empty () && ClockValueSet.count (R.Selector) == 0)
    Answer.Value = Values->second[std::min<size_t> (Read, Values->second.size () - 1)];
  R.Value        = Answer.Value;
  R.Divisor      = Answer.Divisor;
  R.DefaultValue = Answer.DefaultValue;
  return EFI_SUCCESS;
}

EFI_STATUS TuningServiceModel::OnGetBlock (DataRequest &R) {
  const auto It = BlockData.find (R.Selector);
  if (It == BlockData.end ()) return EFI_NOT_FOUND;
  std::memcpy (R.Buffer, It->second.data (), It->second.size ());
  Delivered[R.Selector] = It->second;
  return EFI_SUCCESS;
}

EFI_STATUS TuningServiceModel::OnSetBlock (DataRequest &R, ServiceEvent &E) {
  const auto It = BlockData.find (R.Selector);
  if (It == BlockData.end ()) return EFI_NOT_FOUND;
  const UINT8 *Bytes = static_cast<const UINT8 *> (R.Buffer);
  PTP_CHECK_DEFINED (Bytes, It->second.size ());
  std::vector<UINT8>        New (Bytes, Bytes + It->second.size ());
  const auto                Given = Delivered.find (R.Selector);
  E.Undelivered                   = Given == Delivered.end ();
  const std::vector<UINT8> &Base  = E.Undelivered ? It->second : Given->second;
  for (UINT32 Offset = 0; Offset + 4 <= New.size (); Offset += 4)
    if (std::memcmp (&New[Offset], &Base[Offset], 4) != 0) E.Changed[Offset] = UINT32 (LoadLe (&New[Offset], 4));
  It->second = std::move (New);
  return EFI_SUCCESS;
}

}  // namespace sim
