// SPDX-License-Identifier: BSD-2-Clause-Patent
// The merge key of exploring: every part of the world writes its fields from the one table below.
#include "sim/explore/state_key.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "pi/hob.h"
#include "sim/boot/platform.h"

namespace sim {

namespace {

/// The key being written, and the objects of this boot that pointers may reach: a pointer is written
/// as the object and the offset in it, or as itself when it reaches none of them (the module's code
/// and constant data, the platform's static tables: the same in every run of the process).
class KEY {
 public:
  /// An object pointers may reach, named by Id: the same object has the same Id in every run.
  void Object (UINT64 Id, const void *Begin, size_t Size) {
    Objects.push_back ({ Id, static_cast<const UINT8 *> (Begin), Size });
  }

  void Word (UINT64 V) { Out.append (reinterpret_cast<const char *> (&V), sizeof V); }
  void Text (const std::string &T) {
    Word (T.size ());
    Out += T;
  }
  void Bytes (const void *Data, size_t Size) {
    Word (Size);
    Out.append (static_cast<const char *> (Data), Size);
  }
  void Pointer (const void *P) {
    const auto *At = static_cast<const UINT8 *> (P);
    for (const OBJECT &O : Objects)
      if (At >= O.Begin && At < O.Begin + O.Size) {
        Word (O.Id);
        Word (UINT64 (At - O.Begin));
        return;
      }
    Word (0);
    Word (reinterpret_cast<std::uintptr_t> (P));
  }
  /// Memory the module or the core may keep pointers in: each aligned word is written as a pointer.
  void Memory (const void *Data, size_t Size) {
    Word (Size);
    const auto *B = static_cast<const UINT8 *> (Data);
    size_t      I = 0;
    for (; I + sizeof (UINTN) <= Size; I += sizeof (UINTN)) {
      UINTN V;
      std::memcpy (&V, B + I, sizeof V);
      Pointer (reinterpret_cast<const void *> (V));
    }
    Out.append (reinterpret_cast<const char *> (B + I), Size - I);
  }
  void Guid (const EFI_GUID *G) {
    if (G == nullptr) return Word (~UINT64 (0));
    Out.append (reinterpret_cast<const char *> (G), sizeof *G);
  }
  void Ppi (const EFI_PEI_PPI_DESCRIPTOR *D) {
    Pointer (D);
    Word (D->Flags);
    Guid (D->Guid);
    Pointer (D->Ppi);
  }
  void Notify (const EFI_PEI_NOTIFY_DESCRIPTOR *N) {
    Pointer (N);
    Word (N->Flags);
    Guid (N->Guid);
    Pointer (reinterpret_cast<const void *> (N->Notify));
  }
  template <typename K, typename V, typename F> void Map (const std::map<K, V> &M, F &&Each) {
    Word (M.size ());
    for (const auto &[Key, Value] : M) Each (Key, Value);
  }

  std::string Out;

 private:
  struct OBJECT {
    UINT64       Id;
    const UINT8 *Begin;
    size_t       Size;
  };
  std::vector<OBJECT> Objects;
};

/// What the outcome of a run is judged by in a boot's trace: its count of coordinator runs and
/// bring-ups, its resets, the service calls, the reads of "Setup" and "CpuSetup" and the tuning
/// service's lookups of the core and thread policy (and where its reading of the PMC ends it), in the
/// order they came; and, for the PPIs the verdict asks after, how many policy runs and coordinator runs
/// came before the platform first installed each. Where the platform's installs fall otherwise, and
/// their order among themselves, is not judged: that is what orders differ in.
void TraceJudged (KEY &K, const Trace &T) {
  static const char *const      ASKED[] = { "GATE_SIGNAL_PPI", "POLICY_TABLE_PPI", "EFI_PEI_RESET2_PPI",
                                            "TUNING_SERVICE_PPI", "EFI_PEI_READ_ONLY_VARIABLE2_PPI" };
  std::string                   Marks;
  std::map<std::string, UINT64> FirstInstall;
  UINT64                        Runs = 0;  // "CpuSetup" read and coordinator runs so far
  const auto                    Mark = [&] (char What, const std::string &Detail = "") {
    Marks += What;
    Marks += Detail;
    Marks += '\0';
  };
  const auto Status = [] (EFI_STATUS S) { return std::to_string (S); };
  char       Last   = 0;
  for (const Event &E : T.Events ()) {
    char Now = 0;
    if (const auto *P = std::get_if<PeiEvent> (&E.Data)) {
      if (P->ByPlatform) {
        if (P->Call == "InstallPpi")
          for (const std::string &Name : P->Ppis)
            if (std::find (std::begin (ASKED), std::end (ASKED), Name) != std::end (ASKED))
              FirstInstall.try_emplace (Name, Runs);
      } else if (P->Call == "InstallPpi") {
        for (const std::string &Name : P->Ppis)
          if (Name == "TUNING_READY_PPI") {
            Mark (Now = 'T');
            ++Runs;
          }
      } else if (P->Call == "LocatePpi" && !P->Ppis.empty () && P->Ppis[0] == "TUNING_SERVICE_PPI") {
        Mark (Now = 'L', Status (P->Status));
      }
    } else if (const auto *V = std::get_if<VariableEvent> (&E.Data)) {
      if (V->Name == "Setup" || V->Name == "CpuSetup") {
        Mark (Now = 'V', V->Name + " " + Status (V->Status));
        Runs += V->Name == "CpuSetup" && !EFI_ERROR (V->Status) ? 1 : 0;
      }
    } else if (const auto *S = std::get_if<ServiceEvent> (&E.Data)) {
      std::string D =
          S->Call + " " + std::to_string (S->Index) + " " + std::to_string (S->Interface) + " " + Status (S->Status);
      for (const Field &F : S->Request) D += " " + F.Name + "=" + std::to_string (F.Value);
      D += " " + S->Buffer.value_or ("-");
      Mark (Now = 'S', D);
    } else if (const auto *M = std::get_if<MmioEvent> (&E.Data)) {
      // Only where the PMC's reading starts matters: a run of its accesses is one mark.
      if (M->Address - PmcModel::BASE < 0x10000u) {
        Now = 'P';
        if (Last != 'P') Mark ('P');
      }
    } else if (const auto *N = std::get_if<NotifyEvent> (&E.Data)) {
      if (N->Callback == "OnTuningReady") Mark (Now = 'N');
    } else if (const auto *R = std::get_if<ResetEvent> (&E.Data)) {
      Mark (Now = 'R', std::to_string (R->Type) + " " + Status (R->Status));
    } else if (const auto *F = std::get_if<FaultEvent> (&E.Data)) {
      Mark (Now = 'F', F->What);
    }
    if (Now != 0) Last = Now;
  }
  K.Text (Marks);
  K.Map (FirstInstall, [&] (const std::string &Name, UINT64 At) {
    K.Text (Name);
    K.Word (At);
  });
}

using WRITE = void (*) (KEY &, const Platform &);

}  // namespace

/// The key's fields, part by part of the world. A field left out here lets orders that differ in it
/// be counted as one; the explorer's differential test (merged against plain enumeration) finds that.
struct StateKey::FIELDS {
  /// The database's positions in the order the key writes it: by GUID, and in the order installed among
  /// the instances of one GUID. The order of PPIs of different GUIDs is never seen: a lookup, a
  /// notification and a reinstall each go through the instances of one GUID in turn.
  static std::vector<size_t> ByGuid (const PeiCore &C) {
    std::vector<size_t> Order (C.PpiDatabase.size ());
    for (size_t I = 0; I < Order.size (); ++I) Order[I] = I;
    std::stable_sort (Order.begin (), Order.end (), [&] (size_t A, size_t B) {
      return std::memcmp (C.PpiDatabase[A]->Guid, C.PpiDatabase[B]->Guid, sizeof (EFI_GUID)) < 0;
    });
    return Order;
  }
  static void PpiDatabase (KEY &K, const Platform &P) {
    const PeiCore &C = *P.Core;
    K.Word (C.PpiDatabase.size ());
    for (size_t I : ByGuid (C)) K.Ppi (C.PpiDatabase[I]);
    K.Word (C.ModuleInstalls.size ());
    for (const EFI_PEI_PPI_DESCRIPTOR *D : C.ModuleInstalls) K.Pointer (D);
  }
  static void Notifications (KEY &K, const Platform &P) {
    const PeiCore &C = *P.Core;
    K.Word (C.Callbacks.size ());
    for (const EFI_PEI_NOTIFY_DESCRIPTOR *N : C.Callbacks) K.Notify (N);
    K.Word (C.Dispatches.size ());
    for (const EFI_PEI_NOTIFY_DESCRIPTOR *N : C.Dispatches) K.Notify (N);
    // Which PPIs each dispatch notification has run for, by their places in the key's database.
    const std::vector<size_t> Order = ByGuid (C);
    std::vector<size_t>       Place (Order.size ());
    for (size_t I = 0; I < Order.size (); ++I) Place[Order[I]] = I;
    K.Word (C.DispatchRun.size ());
    for (const std::vector<bool> &Run : C.DispatchRun) {
      std::vector<size_t> Ran;
      for (size_t I = 0; I < Run.size () && I < Place.size (); ++I)
        if (Run[I]) Ran.push_back (Place[I]);
      std::sort (Ran.begin (), Ran.end ());
      K.Word (Ran.size ());
      for (size_t R : Ran) K.Word (R);
    }
    // The module's calls of each failable service and the notifications per PPI, counted as far as
    // the scenario's failures and slot calls by number go: past the last number, counting on changes
    // nothing.
    K.Map (C.ModuleCalls, [&] (const std::string &Call, UINT32 N) {
      UINT32 Last = 0;
      if (const auto It = C.Config.Faults.FailCalls.find (Call);
          It != C.Config.Faults.FailCalls.end () && !It->second.empty ())
        Last = It->second.rbegin ()->first;
      K.Text (Call);
      K.Word (std::min (N, Last));
    });
    K.Map (C.Notifications, [&] (const std::string &Ppi, UINT32 N) {
      UINT32 Last = 0;
      for (const NotifySlotCall &Call : P.S.Pei.NotifyCalls)
        if (Call.Ppi == Ppi) Last = std::max (Last, Call.Call);
      K.Text (Ppi);
      K.Word (std::min (N, Last));
    });
  }
  static void Hobs (KEY &K, const Platform &P) {
    // The list up to its end HOB, boot mode and free-memory bounds in the PHIT included.
    const PeiCore &C    = *P.Core;
    const auto    *Base = reinterpret_cast<const UINT8 *> (C.HobStorage.get ());
    const auto    *Phit = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE *> (Base);
    K.Memory (Base, size_t (Phit->EfiFreeMemoryBottom - reinterpret_cast<std::uintptr_t> (Base)));
  }
  static void Time (KEY &K, const Platform &P) {
    // The timer advances only as the module reads it: its waits, and when the PMC's busy time ends.
    const Machine &M = *P.Hw;
    K.Word (M.TimerDevice.Ticks);
    K.Word (M.LastTimerRead);
  }
  static void Pmc (KEY &K, const Platform &P) {
    const PmcModel &D = *P.Hw->PmcDevice;
    K.Word (D.Config.BusyUs);
    K.Word (D.Config.Error);
    for (UINT32 W : D.WriteData) K.Word (W);
    K.Word (D.CommandList.size ());
    for (const PmcCommandRecord &C : D.CommandList) {
      K.Word (C.Word);
      for (UINT32 W : C.Data) K.Word (W);
    }
    K.Word (D.BusyUntil);
    K.Word (D.ErrorLatched);
    K.Word (D.Reg1048Value);
    K.Word (D.Reg1094Value);
  }
  static void Mailbox (KEY &K, const Platform &P) {
    const MailboxModel &D = *P.Hw->MailboxDevice;
    K.Word (D.CommandList.size ());
    for (UINT32 C : D.CommandList) K.Word (C);
    for (UINT64 W : { UINT64 (D.BusyReadsLeft), UINT64 (D.Running), UINT64 (D.Command), UINT64 (D.Data),
                      UINT64 (D.Interface), UINT64 (D.InterfaceReads), UINT64 (D.DataReads) })
      K.Word (W);
  }
  static void Idt (KEY &K, const Platform &P) { K.Memory (P.Hw->IdtMemory, sizeof P.Hw->IdtMemory); }
  static void Pcds (KEY &K, const Platform &P) {
    K.Map (P.Pcds->Values, [&] (const std::pair<std::string, UINTN> &Token, bool Value) {
      K.Text (Token.first);
      K.Word (Token.second);
      K.Word (Value);
    });
  }
  static void Variables (KEY &K, const Platform &P) {
    const VariablePpi &V = *P.Vars;
    K.Word (V.DeviceError);
    K.Map (V.Store, [&] (const std::pair<std::u16string, std::string> &Name, const VariableValue &Value) {
      K.Bytes (Name.first.data (), Name.first.size () * sizeof (char16_t));
      K.Text (Name.second);
      K.Bytes (Value.Data.data (), Value.Data.size ());
      K.Word (Value.Attributes);
      K.Word (Value.Fail.has_value () ? UINT64 (*Value.Fail) : ~UINT64 (0));
    });
  }
  static void Policy (KEY &K, const Platform &P) { K.Memory (P.Table->Memory.get (), P.Table->Size ()); }
  static void Service (KEY &K, const Platform &P) {
    const TuningServiceModel *T = P.Tuning.get ();
    K.Word (T != nullptr);
    if (T == nullptr) return;
    // The service's state is one plain record: its bytes, but for the sub-interfaces handed out,
    // whose contexts and tables hold addresses.
    const tuning_service::STATE &S    = *T->State;
    const auto                  *Base = reinterpret_cast<const UINT8 *> (&S);
    using tuning_service::STATE;
    static_assert (offsetof (STATE, Tables) == offsetof (STATE, Contexts) + sizeof (STATE::Contexts) &&
                   offsetof (STATE, Delivered) == offsetof (STATE, Tables) + sizeof (STATE::Tables));
    const size_t Contexts = offsetof (STATE, Contexts), Delivered = offsetof (STATE, Delivered);
    K.Bytes (Base, Contexts);
    for (UINT32 C : S.Contexts) K.Pointer (reinterpret_cast<const void *> (std::uintptr_t (C)));
    for (const auto &Table : S.Tables)
      for (UINT32 W : Table) K.Pointer (reinterpret_cast<const void *> (std::uintptr_t (W)));
    K.Bytes (Base + Delivered, sizeof S - Delivered);
    K.Map (T->BufferSizes, [&] (const VOID *Buffer, UINT32 Size) {
      K.Pointer (Buffer);
      K.Word (Size);
    });
  }
  static void Platform (KEY &K, const sim::Platform &P) {
    K.Word (P.InSlotCall);
    K.Word (P.WithoutInterface.size ());
    K.Word (P.SecondInstances.size ());
    K.Word (P.Reinstalled.size ());
    K.Word (P.Signals.Descriptors.size ());
  }
  static void Judged (KEY &K, const sim::Platform &P) { TraceJudged (K, P.Recorder); }

  /// The objects pointers are written against: the boot's own, allocated anew in each run.
  static void Objects (KEY &K, const sim::Platform &P) {
    const PeiCore &C = *P.Core;
    // The PHIT's memory top points just past the store.
    K.Object (1, C.HobStorage.get (), C.HobStorageSize + 1);
    K.Object (2, &C, sizeof C);
    K.Object (3, P.Hw.get (), sizeof *P.Hw);
    K.Object (4, P.Pcds.get (), sizeof *P.Pcds);
    K.Object (5, P.Vars.get (), sizeof *P.Vars);
    K.Object (6, P.Reset.get (), sizeof *P.Reset);
    K.Object (7, P.Table.get (), sizeof *P.Table);
    K.Object (8, P.Table->Memory.get (), P.Table->Size ());
    if (P.Tuning) {
      K.Object (9, P.Tuning.get (), sizeof *P.Tuning);
      K.Object (10, P.Tuning->State.get (), sizeof *P.Tuning->State);
    }
    // The descriptors the platform makes as it installs: each named by its list, its GUID and its
    // place among those of that GUID, not by when it was made.
    UINT64 List = 11;
    for (const auto *Made : { &P.Signals.Descriptors, &P.WithoutInterface, &P.SecondInstances, &P.Reinstalled }) {
      std::map<std::string, UINT64> Seen;
      for (const EFI_PEI_PPI_DESCRIPTOR &D : *Made) {
        const std::string Guid (reinterpret_cast<const char *> (D.Guid), sizeof (EFI_GUID));
        const UINT64      Nth = Seen[Guid]++;
        UINT64            Id  = List;
        for (char Byte : Guid) Id = Id * 1099511628211ull ^ UINT8 (Byte);
        K.Object ((Id << 8 | Nth) | (UINT64 (1) << 63), &D, sizeof D);
      }
      ++List;
    }
  }
};

std::string StateKey::Of (const Platform &P) {
  // The one list of the key's fields.
  static constexpr WRITE WRITES[] = {
    FIELDS::PpiDatabase, FIELDS::Notifications, FIELDS::Hobs,   FIELDS::Time,      FIELDS::Pmc,
    FIELDS::Mailbox,     FIELDS::Idt,           FIELDS::Pcds,   FIELDS::Variables, FIELDS::Policy,
    FIELDS::Service,     FIELDS::Platform,      FIELDS::Judged,
  };
  KEY K;
  FIELDS::Objects (K, P);
  for (WRITE W : WRITES) W (K, P);
  return std::move (K.Out);
}

}  // namespace sim
