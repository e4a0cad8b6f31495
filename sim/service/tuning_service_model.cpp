// The outside tuning service: sub-interfaces 0, 2, 3 and 6, data blocks, clocks, domains, status word.
#include "sim/service/tuning_service_model.h"

#include <cstring>
#include <type_traits>

#include "pi/guids.h"
#include "sim/machine/memcheck.h"
#include "sim/stack/module_stack.h"

namespace sim {

namespace {

constexpr UINT32 HANDLE_STATUS_BUFFER = 32;

TuningServiceModel &Self (VOID *Context) { return *static_cast<TuningServiceModel *> (Context); }

void Snapshot (const TUNING_DATA_REQUEST &R, const char *Op, ServiceEvent &E) {
  E.Request = { { "Selector", R.Selector }, { "Value", R.Value }, { "Result", R.Result } };
  if (R.Buffer != nullptr) E.Buffer = std::strcmp (Op, "HandleStatus") == 0 ? "buffer" : "block";
}
void Snapshot (const TUNING_DOMAIN_REQUEST &R, const char *, ServiceEvent &E) {
  E.Request = { { "Domain", R.Domain }, { "Value", R.Value } };
}
void Snapshot (const TUNING_CLOCK_REQUEST &R, const char *, ServiceEvent &E) {
  E.Request = { { "Selector", R.Selector }, { "Value", R.Value }, { "Divisor", R.Divisor },
                { "DefaultValue", R.DefaultValue }, { "Reserved4", R.Reserved[0] }, { "Reserved5", R.Reserved[1] } };
}
void Snapshot (const TUNING_COMMAND_REQUEST &R, const char *, ServiceEvent &E) {
  E.Request = { { "Reserved", R.Reserved }, { "Command", R.Command } };
}

UINT32 Word (const UINT8 *B) { return B[0] | (B[1] << 8) | (B[2] << 16) | (UINT32 (B[3]) << 24); }

/// The words of a request record that a service may write: all but the data request's Buffer pointer.
template <typename REQUEST> constexpr UINT32 ScribbleWords () { return sizeof (REQUEST) / 4; }
template <> constexpr UINT32 ScribbleWords<TUNING_DATA_REQUEST> () { return 3; }

}  // namespace

UINT32 BlockSize (UINT32 Block) {
  switch (Block) {
    case TUNING_BLOCK_0: return TUNING_BLOCK_0_SIZE;
    case TUNING_BLOCK_1: return TUNING_BLOCK_1_SIZE;
    case TUNING_BLOCK_4: return TUNING_BLOCK_4_SIZE;
    case TUNING_BLOCK_5: return TUNING_BLOCK_5_SIZE;
    default: return 0;
  }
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
      for (UINT32 I = 0; I < 4 && Offset + I < B.size (); ++I) B[Offset + I] = UINT8 (Value >> (8 * I));
  return B;
}

TuningServiceModel::TuningServiceModel (const ServiceConfig &C, UINT32 BootIndex, Trace &T)
    : Settings (C), Recorder (T), ClockData (C.Clocks), DomainData (C.Domains) {
  Status = C.StatusWords.empty () ? 0 : C.StatusWords[std::min<size_t> (BootIndex, C.StatusWords.size () - 1)];
  for (UINT32 Block : { TUNING_BLOCK_0, TUNING_BLOCK_1, TUNING_BLOCK_4, TUNING_BLOCK_5 })
    BlockData[Block] = InitialBlock (C, Block);

  Service = { { HostEntry (GetInterface) }, this };
  Desc    = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &TUNING_SERVICE_PPI_GUID, &Service.Ppi };

  // Slots the module must never call point nowhere; a call through one crashes the test at once.
  CommandIf.Context     = this;
  CommandIf.SendCommand = [] (VOID *Ctx, TUNING_COMMAND_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("SendCommand", 0, R, [&] (ServiceEvent &) {
      // Commands without the signature are not the module's: the service refuses them.
      if ((R->Command >> 16) != TUNING_COMMAND_SIGNATURE) return EFI_INVALID_PARAMETER;
      Self (Ctx).CommandList.push_back (R->Command & 0xFFFF);
      return EFI_SUCCESS;
    });
  };

  ClockIf.Context  = this;
  ClockIf.GetClock = [] (VOID *Ctx, TUNING_CLOCK_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("GetClock", 2, R, [&] (ServiceEvent &) {
      const auto It = Self (Ctx).ClockData.find (R->Selector);
      if (It == Self (Ctx).ClockData.end ()) return EFI_NOT_FOUND;
      R->Value        = It->second.Value;
      R->Divisor      = It->second.Divisor;
      R->DefaultValue = It->second.DefaultValue;
      return EFI_SUCCESS;
    });
  };
  ClockIf.SetClock = [] (VOID *Ctx, TUNING_CLOCK_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("SetClock", 2, R, [&] (ServiceEvent &) {
      Self (Ctx).ClockData[R->Selector].Value = R->Value;
      return EFI_SUCCESS;
    });
  };

  DomainIf.Context        = this;
  DomainIf.SetDomainValue = [] (VOID *Ctx, TUNING_DOMAIN_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("SetDomainValue", 3, R, [&] (ServiceEvent &) {
      Self (Ctx).DomainData[R->Domain] = R->Value;
      return EFI_SUCCESS;
    });
  };
  DomainIf.GetDomainValue = [] (VOID *Ctx, TUNING_DOMAIN_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("GetDomainValue", 3, R, [&] (ServiceEvent &) {
      const auto It = Self (Ctx).DomainData.find (R->Domain);
      if (It == Self (Ctx).DomainData.end ()) return EFI_NOT_FOUND;
      R->Value = It->second;
      return EFI_SUCCESS;
    });
  };
  DomainIf.RefreshDomains = [] (VOID *Ctx, TUNING_DOMAIN_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("RefreshDomains", 3, R, [&] (ServiceEvent &) { return EFI_SUCCESS; });
  };
  DomainIf.ProbeDomains = [] (VOID *Ctx, TUNING_DOMAIN_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("ProbeDomains", 3, R, [&] (ServiceEvent &) { return Self (Ctx).Settings.ProbeStatus; });
  };

  DataIf.Context  = this;
  DataIf.SetBlock = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("SetBlock", 6, R, [&] (ServiceEvent &E) { return Self (Ctx).OnSetBlock (*R, E); });
  };
  DataIf.GetBlock = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("GetBlock", 6, R, [&] (ServiceEvent &) { return Self (Ctx).OnGetBlock (*R); });
  };
  DataIf.RunCommand = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("RunCommand", 6, R, [&] (ServiceEvent &) {
      if (R->Selector != 8) return EFI_INVALID_PARAMETER;
      R->Result = Self (Ctx).Settings.RunCommandResult;
      return EFI_SUCCESS;
    });
  };
  DataIf.Trigger = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("Trigger", 6, R, [&] (ServiceEvent &) { return R->Selector <= 1 ? EFI_SUCCESS : EFI_INVALID_PARAMETER; });
  };
  DataIf.Prepare = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("Prepare", 6, R, [&] (ServiceEvent &) { return EFI_SUCCESS; });
  };
  DataIf.ProcessItem = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("ProcessItem", 6, R, [&] (ServiceEvent &) {
      if (R->Selector != 0 && R->Selector != 13) return EFI_INVALID_PARAMETER;
      const auto Fail = Self (Ctx).Settings.FailItems.find (R->Value);
      return Fail == Self (Ctx).Settings.FailItems.end () ? EFI_SUCCESS : Fail->second;
    });
  };
  DataIf.HandleStatus = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("HandleStatus", 6, R, [&] (ServiceEvent &E) {
      if (R->Selector != 13 || R->Buffer == nullptr) return EFI_INVALID_PARAMETER;
      // The service reads the 32-byte buffer and writes its answer into it, never beyond.
      UINT8 *Buffer = static_cast<UINT8 *> (R->Buffer);
      PTP_CHECK_DEFINED (Buffer, HANDLE_STATUS_BUFFER);
      E.Received.assign (Buffer, Buffer + HANDLE_STATUS_BUFFER);
      for (UINT32 I = 0; I < HANDLE_STATUS_BUFFER; ++I) Buffer[I] = UINT8 (R->Result >> (8 * (I % 4)));
      if (Self (Ctx).Settings.HandleStatusResult) R->Result = *Self (Ctx).Settings.HandleStatusResult;
      return EFI_SUCCESS;
    });
  };
  DataIf.GetStatus = [] (VOID *Ctx, TUNING_DATA_REQUEST *R) -> EFI_STATUS {
    return Self (Ctx).Call ("GetStatus", 6, R, [&] (ServiceEvent &) {
      R->Result = Self (Ctx).Status;
      return EFI_SUCCESS;
    });
  };

  // The module calls every operation through a stub that leaves its stack first (sim/stack).
  CommandIf.SendCommand = HostEntry (CommandIf.SendCommand);
  ClockIf.GetClock = HostEntry (ClockIf.GetClock);
  ClockIf.SetClock = HostEntry (ClockIf.SetClock);
  DomainIf.SetDomainValue = HostEntry (DomainIf.SetDomainValue);
  DomainIf.GetDomainValue = HostEntry (DomainIf.GetDomainValue);
  DomainIf.RefreshDomains = HostEntry (DomainIf.RefreshDomains);
  DomainIf.ProbeDomains = HostEntry (DomainIf.ProbeDomains);
  DataIf.SetBlock = HostEntry (DataIf.SetBlock);
  DataIf.GetBlock = HostEntry (DataIf.GetBlock);
  DataIf.RunCommand = HostEntry (DataIf.RunCommand);
  DataIf.Trigger = HostEntry (DataIf.Trigger);
  DataIf.Prepare = HostEntry (DataIf.Prepare);
  DataIf.ProcessItem = HostEntry (DataIf.ProcessItem);
  DataIf.HandleStatus = HostEntry (DataIf.HandleStatus);
  DataIf.GetStatus = HostEntry (DataIf.GetStatus);
}

EFI_STATUS EFIAPI TuningServiceModel::GetInterface (const TUNING_SERVICE_PPI *This, VOID **SubInterface, UINT32 Index) {
  TuningServiceModel &S = *reinterpret_cast<const PpiBlock *> (This)->Owner;
  ServiceEvent        E;
  E.Call  = "GetInterface";
  E.Index = INT32 (Index);
  VOID *Found = nullptr;
  switch (Index) {
    case TUNING_COMMAND_INTERFACE_INDEX: Found = &S.CommandIf; break;
    case TUNING_CLOCK_INTERFACE_INDEX: Found = &S.ClockIf; break;
    case TUNING_DOMAIN_INTERFACE_INDEX: Found = &S.DomainIf; break;
    case TUNING_DATA_INTERFACE_INDEX: Found = &S.DataIf; break;
    default: break;
  }
  const auto Fail = S.Settings.Fail.find ("GetInterface");
  if (SubInterface == nullptr) {
    E.Status = EFI_INVALID_PARAMETER;
  } else if (Found == nullptr || S.Settings.Refuse.count (Index) != 0) {
    E.Status = EFI_NOT_FOUND;
  } else if (Fail != S.Settings.Fail.end ()) {
    E.Status = Fail->second;
  } else {
    *SubInterface = Found;
    if (const auto Given = S.Settings.InterfaceStatus.find (Index); Given != S.Settings.InterfaceStatus.end ())
      E.Status = Given->second;
  }
  S.Recorder.Record (E);
  return E.Status;
}

template <typename REQUEST, typename ACT>
EFI_STATUS TuningServiceModel::Call (const char *Op, INT32 Interface, REQUEST *Request, ACT Act) {
  ServiceEvent E;
  E.Call      = Op;
  E.Interface = Interface;
  if (Request == nullptr) {
    E.Status = EFI_INVALID_PARAMETER;
    Recorder.Record (E);
    return E.Status;
  }
  // Every byte of a record that reaches the service is one the module wrote or the service gave it.
  PTP_CHECK_DEFINED (Request, sizeof *Request);
  Snapshot (*Request, Op, E);
  if constexpr (std::is_same_v<REQUEST, TUNING_DATA_REQUEST>) NoteBuffer (*Request, Op, E);
  const UINT32               Number = ++CallCount[Op];
  if (BeforeAct) BeforeAct (Op, Number);
  std::optional<EFI_STATUS> Fails;
  if (const auto Fail = Settings.Fail.find (Op); Fail != Settings.Fail.end ()) Fails = Fail->second;
  if (const auto Calls = Settings.FailCalls.find (Op); Calls != Settings.FailCalls.end ())
    if (const auto Call = Calls->second.find (Number); Call != Calls->second.end ()) Fails = Call->second;
  // A GetBlock that fails with an error writes nothing, and what the caller holds of the block is then no
  // longer what the service delivered. Every other operation made to answer a status, and a GetBlock
  // answering success or a warning, still acts, then answers it.
  if (Fails && EFI_ERROR (*Fails) && std::strcmp (Op, "GetBlock") == 0) {
    E.Status = *Fails;
    if constexpr (std::is_same_v<REQUEST, TUNING_DATA_REQUEST>) Delivered.erase (Request->Selector);
  } else {
    E.Status = Act (E);
    if (Fails) E.Status = *Fails;
  }
  if (const auto Words = Settings.Scribble.find (Op); Words != Settings.Scribble.end ()) {
    for (const auto &[Index, Value] : Words->second)
      if (Index < ScribbleWords<REQUEST> ()) std::memcpy (reinterpret_cast<UINT8 *> (Request) + 4 * Index, &Value, 4);
  }
  Recorder.Record (E);
  return E.Status;
}

void TuningServiceModel::NoteBuffer (const TUNING_DATA_REQUEST &R, const char *Op, ServiceEvent &E) {
  if (R.Buffer == nullptr) return;
  // A block buffer's size is known from the block it is handed over with; the calls after that on the
  // same record carry the same buffer, which the service may read as well.
  UINT32 Size = 0;
  if (std::strcmp (Op, "HandleStatus") == 0) {
    Size = HANDLE_STATUS_BUFFER;
  } else if (std::strcmp (Op, "GetBlock") == 0 || std::strcmp (Op, "SetBlock") == 0) {
    Size = BlockSize (R.Selector);
    if (Size != 0) BufferSizes[R.Buffer] = Size;
  } else if (const auto It = BufferSizes.find (R.Buffer); It != BufferSizes.end ()) {
    Size = It->second;
  }
  if (Size == 0) return;
  const UINT8 *Bytes = static_cast<const UINT8 *> (R.Buffer);
  PTP_CHECK_DEFINED (Bytes, Size);
  UINT64 Digest = 0xCBF29CE484222325ull;   // FNV-1a
  for (UINT32 I = 0; I < Size; ++I) Digest = (Digest ^ Bytes[I]) * 0x100000001B3ull;
  E.BufferDigest = Digest;
}

EFI_STATUS TuningServiceModel::OnGetBlock (TUNING_DATA_REQUEST &R) {
  const auto It = BlockData.find (R.Selector);
  if (It == BlockData.end ()) return EFI_NOT_FOUND;
  if (R.Buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy (R.Buffer, It->second.data (), It->second.size ());
  Delivered[R.Selector] = It->second;
  return EFI_SUCCESS;
}

EFI_STATUS TuningServiceModel::OnSetBlock (TUNING_DATA_REQUEST &R, ServiceEvent &E) {
  const auto It = BlockData.find (R.Selector);
  if (It == BlockData.end ()) return EFI_NOT_FOUND;
  if (R.Buffer == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8             *Bytes = static_cast<const UINT8 *> (R.Buffer);
  PTP_CHECK_DEFINED (Bytes, It->second.size ());
  std::vector<UINT8>       New (Bytes, Bytes + It->second.size ());
  const auto               Given = Delivered.find (R.Selector);
  E.Undelivered                  = Given == Delivered.end ();
  const std::vector<UINT8> &Base = E.Undelivered ? It->second : Given->second;
  for (UINT32 Offset = 0; Offset + 4 <= New.size (); Offset += 4)
    if (std::memcmp (&New[Offset], &Base[Offset], 4) != 0) E.Changed[Offset] = Word (&New[Offset]);
  It->second = std::move (New);
  return EFI_SUCCESS;
}

}  // namespace sim
