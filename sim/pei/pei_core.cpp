// SPDX-License-Identifier: BSD-2-Clause-Patent
// The PEI core model: PPI database, notifications as the reference core runs them, HOB list, boot mode, resets.
#include "sim/pei/pei_core.h"

#include <cstdio>
#include <cstring>

#include "pi/guids.h"
#include "sim/stack/module_stack.h"
#include "sim/world/debug_message.h"

namespace sim {

namespace {

// Models the PEI core for one simulated boot. A module's call enters through the services table,
// whose functions forward it to PeiCore methods that record an event, apply a configured failure
// where one is given, and change the core's state. Installing a PPI or registering a callback runs
// Match, which calls the module again through Invoke, so these methods can be re-entered; dispatch
// notifications wait for RunDispatchNotifications. The boot mode and the HOB list share one block
// of storage. The constructor sets ActiveCore and the services find their core through it, so a
// core must exist before one is called.
PeiCore *ActiveCore = nullptr;

// A list without TERMINATE_LIST would run off into whatever follows it.
constexpr size_t MAX_LIST_ENTRIES = 256;

// Compares contents, not addresses, so a module's own copy of a GUID matches the platform's.
bool SameGuid (const EFI_GUID *A, const EFI_GUID *B) { return std::memcmp (A, B, sizeof (EFI_GUID)) == 0; }

// Serves the calls that carry no services pointer, and From before it checks one. With no core
// there is no machine to raise a fault on, so the process aborts.
PeiCore &Core () {
  if (ActiveCore == nullptr) {
    std::fputs ("PEI service called with no PEI core active\n", stderr);
    std::abort ();
  }
  return *ActiveCore;
}

// ---- The services table: each member forwards to the core behind the pointer it is given ----------

EFI_STATUS EFIAPI SvcInstallPpi (PEI_SERVICES_POINTER Ps, const EFI_PEI_PPI_DESCRIPTOR *List) {
  // The false marks the call as the module's: it is counted, can be given a configured failure,
  // and its entries go into ModuleInstalls too.
  return PeiCore::From (Ps).InstallPpi (List, false);
}
EFI_STATUS EFIAPI SvcReInstallPpi (PEI_SERVICES_POINTER Ps, const EFI_PEI_PPI_DESCRIPTOR *Old,
                                   const EFI_PEI_PPI_DESCRIPTOR *New) {
  return PeiCore::From (Ps).ReInstallPpi (Old, New, false);
}
EFI_STATUS EFIAPI SvcLocatePpi (PEI_SERVICES_POINTER Ps, const EFI_GUID *Guid, UINTN Instance,
                                const EFI_PEI_PPI_DESCRIPTOR **Descriptor, VOID **Ppi) {
  return PeiCore::From (Ps).ModuleLocatePpi (Guid, Instance, Descriptor, Ppi);
}
EFI_STATUS EFIAPI SvcNotifyPpi (PEI_SERVICES_POINTER Ps, const EFI_PEI_NOTIFY_DESCRIPTOR *List) {
  return PeiCore::From (Ps).NotifyPpi (List, false);
}
EFI_STATUS EFIAPI SvcGetBootMode (PEI_SERVICES_POINTER Ps, EFI_BOOT_MODE *BootMode) {
  return PeiCore::From (Ps).ModuleGetBootMode (BootMode);
}
EFI_STATUS EFIAPI SvcSetBootMode (PEI_SERVICES_POINTER Ps, EFI_BOOT_MODE BootMode) {
  PeiCore &C = PeiCore::From (Ps);
  // Recorded before the change. There is no Forced call here, so a configured failure cannot reach
  // SetBootMode.
  C.Events ().Record (PeiEvent { "SetBootMode", {}, EFI_SUCCESS, { { "mode", BootMode } } });
  C.SetBootMode (BootMode);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SvcGetHobList (PEI_SERVICES_POINTER Ps, VOID **HobList) {
  PeiCore         &C      = PeiCore::From (Ps);
  const EFI_STATUS Status = HobList == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
  // Hands out the address of the PHIT itself, so the module reads and can write the core's live
  // list, not a copy.
  if (HobList != nullptr) *HobList = C.HobList ();
  C.Events ().Record (PeiEvent { "GetHobList", {}, Status, {} });
  return Status;
}
EFI_STATUS EFIAPI SvcCreateHob (PEI_SERVICES_POINTER Ps, UINT16 Type, UINT16 Length, VOID **Hob) {
  return PeiCore::From (Ps).CreateHob (Type, Length, Hob);
}

// Traces the call and refuses it. It goes through Core () because some of the services that use
// it, such as FfsGetFileInfo, receive no services pointer.
EFI_STATUS Unsupported (const char *Call) {
  Core ().Events ().Record (PeiEvent { Call, {}, EFI_UNSUPPORTED, {} });
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SvcFfsFindNextVolume (PEI_SERVICES_POINTER Ps, UINTN, EFI_PEI_FV_HANDLE *) {
  // Called for its pointer check alone; the core it returns is not needed. The check comes first,
  // so a wrong pointer is faulted before the call is traced.
  PeiCore::From (Ps);
  return Unsupported ("FfsFindNextVolume");
}
EFI_STATUS EFIAPI SvcFfsFindNextFile (PEI_SERVICES_POINTER Ps, UINT8, EFI_PEI_FV_HANDLE, EFI_PEI_FILE_HANDLE *) {
  PeiCore::From (Ps);
  return Unsupported ("FfsFindNextFile");
}
EFI_STATUS EFIAPI SvcFfsFindSectionData (PEI_SERVICES_POINTER Ps, UINT8, EFI_PEI_FILE_HANDLE, VOID **) {
  PeiCore::From (Ps);
  return Unsupported ("FfsFindSectionData");
}
EFI_STATUS EFIAPI SvcInstallPeiMemory (PEI_SERVICES_POINTER Ps, EFI_PHYSICAL_ADDRESS, UINT64) {
  PeiCore::From (Ps);
  return Unsupported ("InstallPeiMemory");
}
EFI_STATUS EFIAPI SvcAllocatePages (PEI_SERVICES_POINTER Ps, UINT32, UINTN, EFI_PHYSICAL_ADDRESS *) {
  PeiCore::From (Ps);
  return Unsupported ("AllocatePages");
}
EFI_STATUS EFIAPI SvcAllocatePool (PEI_SERVICES_POINTER Ps, UINTN, VOID **) {
  PeiCore::From (Ps);
  return Unsupported ("AllocatePool");
}
VOID EFIAPI SvcCopyMem (VOID *Destination, const VOID *Source, UINTN Length) {
  Core ().Events ().Record (PeiEvent { "CopyMem", {}, EFI_SUCCESS, { { "length", Length } } });
  // memmove, so source and destination may overlap.
  std::memmove (Destination, Source, Length);
}
VOID EFIAPI SvcSetMem (VOID *Buffer, UINTN Size, UINT8 Value) {
  Core ().Events ().Record (PeiEvent { "SetMem", {}, EFI_SUCCESS, { { "length", Size } } });
  std::memset (Buffer, Value, Size);
}
EFI_STATUS EFIAPI SvcReportStatusCode (PEI_SERVICES_POINTER Ps, UINT32 Type, UINT32 Value, UINT32 Instance,
                                       const EFI_GUID *CallerId, const VOID *Data) {
  return PeiCore::From (Ps).ReportStatusCode (Type, Value, Instance, CallerId, Data);
}
EFI_STATUS EFIAPI SvcResetSystem (PEI_SERVICES_POINTER Ps) {
  // The older service tries the reset service first; with no reset PPI nothing is available yet.
  PeiCore &C = PeiCore::From (Ps);
  // Recorded ahead of ResetSystem2's own event, so the trace shows the older service and then the
  // one it falls through to.
  C.Events ().Record (PeiEvent { "ResetSystem", {}, EFI_NOT_AVAILABLE_YET, {} });
  C.ResetSystem2 (EfiResetCold, EFI_SUCCESS, 0, nullptr);
  // Reached when ResetSystem2 returns, either because no usable reset PPI was found or because the
  // PPI itself came back. A PPI that throws PlatformReset skips this line.
  return EFI_NOT_AVAILABLE_YET;
}
EFI_STATUS EFIAPI SvcFfsFindFileByName (const EFI_GUID *, EFI_PEI_FV_HANDLE, EFI_PEI_FILE_HANDLE *) {
  return Unsupported ("FfsFindFileByName");
}
EFI_STATUS EFIAPI SvcFfsGetFileInfo (EFI_PEI_FILE_HANDLE, VOID *) { return Unsupported ("FfsGetFileInfo"); }
EFI_STATUS EFIAPI SvcFfsGetVolumeInfo (EFI_PEI_FV_HANDLE, VOID *) { return Unsupported ("FfsGetVolumeInfo"); }
EFI_STATUS EFIAPI SvcRegisterForShadow (EFI_PEI_FILE_HANDLE) { return Unsupported ("RegisterForShadow"); }
EFI_STATUS EFIAPI SvcFindSectionData3 (PEI_SERVICES_POINTER Ps, UINT8, UINTN, EFI_PEI_FILE_HANDLE, VOID **, UINT32 *) {
  PeiCore::From (Ps);
  return Unsupported ("FindSectionData3");
}
EFI_STATUS EFIAPI SvcFfsGetFileInfo2 (EFI_PEI_FILE_HANDLE, VOID *) { return Unsupported ("FfsGetFileInfo2"); }

VOID EFIAPI SvcResetSystem2 (EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data) {
  Core ().ResetSystem2 (Type, Status, DataSize, Data);
}
EFI_STATUS EFIAPI SvcFreePages (PEI_SERVICES_POINTER Ps, EFI_PHYSICAL_ADDRESS, UINTN) {
  PeiCore::From (Ps);
  return Unsupported ("FreePages");
}

}  // namespace

// These are the names the methods pass to Forced. A service that starts calling Forced must be
// added here, spelled as in that call, or users of this list will not know it can fail.
const std::vector<std::string> &FailablePeiServices () {
  static const std::vector<std::string> NAMES = { "CreateHob", "GetBootMode", "InstallPpi", "NotifyPpi",
                                                  "ReportStatusCode" };
  return NAMES;
}

// Fills the whole table. A member set without HostEntry would run on the module's stack instead of
// leaving it.
void PeiCore::InstallServices (EFI_PEI_SERVICES &T) {
  // The module calls every member through a stub that leaves its stack first (sim/stack).
  T.Hdr.Signature      = PEI_SERVICES_SIGNATURE;
  T.Hdr.Revision       = PEI_SERVICES_REVISION;
  T.Hdr.HeaderSize     = sizeof (EFI_PEI_SERVICES);
  T.Hdr.CRC32          = 0;
  T.InstallPpi         = HostEntry (SvcInstallPpi);
  T.ReInstallPpi       = HostEntry (SvcReInstallPpi);
  T.LocatePpi          = HostEntry (SvcLocatePpi);
  T.NotifyPpi          = HostEntry (SvcNotifyPpi);
  T.GetBootMode        = HostEntry (SvcGetBootMode);
  T.SetBootMode        = HostEntry (SvcSetBootMode);
  T.GetHobList         = HostEntry (SvcGetHobList);
  T.CreateHob          = HostEntry (SvcCreateHob);
  T.FfsFindNextVolume  = HostEntry (SvcFfsFindNextVolume);
  T.FfsFindNextFile    = HostEntry (SvcFfsFindNextFile);
  T.FfsFindSectionData = HostEntry (SvcFfsFindSectionData);
  T.InstallPeiMemory   = HostEntry (SvcInstallPeiMemory);
  T.AllocatePages      = HostEntry (SvcAllocatePages);
  T.AllocatePool       = HostEntry (SvcAllocatePool);
  T.CopyMem            = HostEntry (SvcCopyMem);
  T.SetMem             = HostEntry (SvcSetMem);
  T.ReportStatusCode   = HostEntry (SvcReportStatusCode);
  T.ResetSystem        = HostEntry (SvcResetSystem);
  // CpuIo and PciCfg are data pointers rather than services, so they get no stub. Both stay null:
  // a module that reads them finds no interface.
  T.CpuIo              = nullptr;
  T.PciCfg             = nullptr;
  T.FfsFindFileByName  = HostEntry (SvcFfsFindFileByName);
  T.FfsGetFileInfo     = HostEntry (SvcFfsGetFileInfo);
  T.FfsGetVolumeInfo   = HostEntry (SvcFfsGetVolumeInfo);
  T.RegisterForShadow  = HostEntry (SvcRegisterForShadow);
  T.FindSectionData3   = HostEntry (SvcFindSectionData3);
  T.FfsGetFileInfo2    = HostEntry (SvcFfsGetFileInfo2);
  T.ResetSystem2       = HostEntry (SvcResetSystem2);
  T.FreePages          = HostEntry (SvcFreePages);
}

PeiCore::PeiCore (const PeiCoreConfig &C, Machine &M, Trace &T) : Config (C), Hw (M), Recorder (T) {
  InstallServices (ServicesTable);
  // Table comes first and its address is what Services () hands out, so From can cast that address
  // back to the block and read Owner. The block points into this object, which is one reason a
  // core cannot be copied.
  Block = { &ServicesTable, this };

  // The HOB list: the PHIT, the end-of-list HOB, then free memory that CreateHob carves from.
  const UINT32 Used = sizeof (EFI_HOB_HANDOFF_INFO_TABLE) + sizeof (EFI_HOB_GENERIC_HEADER);
  // With the default HobMemory of 0x4000 this is 56 bytes of PHIT, 8 of end-of-list HOB and 16384
  // free, 16448 in all.
  HobStorageSize    = Used + C.HobMemory;
  // Allocated as UINT64 so that the list starts on an 8-byte boundary, as HOBs need. The division
  // rounds up: 16448 bytes take 2056 elements, and 16449 would take 2057.
  HobStorage.reset (new UINT64[(HobStorageSize + 7) / 8]);
  UINT8 *Base = reinterpret_cast<UINT8 *> (HobStorage.get ());
  // Fills everything before the headers are written over it. CreateHob leaves a new HOB's body
  // alone, so a module that reads a field it has not set sees this fill.
  std::memset (Base, C.FreeMemoryFill, HobStorageSize);
  auto *Phit                = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *> (Base);
  Phit->Header              = { EFI_HOB_TYPE_HANDOFF, sizeof (EFI_HOB_HANDOFF_INFO_TABLE), 0 };
  Phit->Version             = EFI_HOB_HANDOFF_TABLE_VERSION;
  Phit->BootMode            = C.BootMode;
  Phit->EfiMemoryBottom     = reinterpret_cast<uintptr_t> (Base);
  Phit->EfiMemoryTop        = reinterpret_cast<uintptr_t> (Base + HobStorageSize);
  Phit->EfiFreeMemoryTop    = Phit->EfiMemoryTop;
  // Must hold the address of the end-of-list HOB at all times, since CreateHob puts the next HOB
  // exactly there.
  Phit->EfiEndOfHobList     = reinterpret_cast<uintptr_t> (Base + sizeof (EFI_HOB_HANDOFF_INFO_TABLE));
  // Free memory starts after the end-of-list HOB, not at it, so the free size CreateHob checks
  // leaves out those 8 bytes.
  Phit->EfiFreeMemoryBottom = Phit->EfiEndOfHobList + sizeof (EFI_HOB_GENERIC_HEADER);
  *reinterpret_cast<EFI_HOB_GENERIC_HEADER *> (Base + sizeof (EFI_HOB_HANDOFF_INFO_TABLE)) = {
    EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER), 0
  };

  // Invoke reads the pointer back from this slot for each callback, so it has to be set before the
  // first notification runs.
  Hw.SetPeiServicesSlot (Services ());
  ActiveCore = this;
}

PeiCore::~PeiCore () {
  // A later core may have taken over already. If A is built, then B, and A is destroyed, B stays
  // active.
  if (ActiveCore == this) ActiveCore = nullptr;
}

// The address is compared before the cast, because reading Owner behind any other pointer would
// read memory that is not a ServicesBlock.
PeiCore &PeiCore::From (PEI_SERVICES_POINTER PeiServices) {
  PeiCore &C = Core ();
  // The reference core finds its private data from the exact pointer it handed out; any other
  // pointer (a copy of the table, the table itself) would lead it astray.
  if (PeiServices != C.Services ())
    C.Hw.Fault ("PEI service called with a pointer that is not the PEI services pointer");
  return *reinterpret_cast<const ServicesBlock *> (PeiServices)->Owner;
}

// The PHIT is the first thing in the storage, so the start of the storage is also the head of the
// HOB list.
EFI_HOB_HANDOFF_INFO_TABLE *PeiCore::Phit () const {
  return reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *> (HobStorage.get ());
}

// The mode has no copy outside the PHIT. SetBootMode therefore also changes what a module sees
// when it walks the HOB list, and a module that writes the PHIT changes what GetBootMode answers.
EFI_BOOT_MODE PeiCore::BootMode () const { return Phit ()->BootMode; }
void          PeiCore::SetBootMode (EFI_BOOT_MODE Mode) { Phit ()->BootMode = Mode; }
VOID         *PeiCore::HobList () const { return Phit (); }

// Callers keep an index and look the event up again, because events recorded meanwhile may move
// the earlier ones. The event at Index must be a PeiEvent, or std::get throws.
PeiEvent &PeiCore::Event (size_t Index) { return std::get<PeiEvent> (Recorder.MutableEvents ()[Index].Data); }

// Runs for the trace before the caller has checked the list, so it must accept what the call will
// refuse: a null list gives no names, a null GUID gives "NULL", and an unterminated list stops
// after 256 entries.
std::vector<std::string> PeiCore::Names (const EFI_PEI_PPI_DESCRIPTOR *List) const {
  std::vector<std::string> Out;
  for (size_t I = 0; List != nullptr && I < MAX_LIST_ENTRIES; ++I) {
    Out.push_back (List[I].Guid ? GuidName (*List[I].Guid) : "NULL");
    if (List[I].Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  return Out;
}

std::vector<std::string> PeiCore::Names (const EFI_PEI_NOTIFY_DESCRIPTOR *List) const {
  std::vector<std::string> Out;
  for (size_t I = 0; List != nullptr && I < MAX_LIST_ENTRIES; ++I) {
    Out.push_back (List[I].Guid ? GuidName (*List[I].Guid) : "NULL");
    // Both kinds of descriptor use the same flag bit to end a list.
    if (List[I].Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  return Out;
}

std::optional<PeiFailure> PeiCore::Forced (const std::string &Call) {
  // Counts each call, failing or not, so the numbers in FailCalls refer to the module's calls in
  // order, starting at 1.
  const UINT32              Number = ++ModuleCalls[Call];
  std::optional<PeiFailure> Failure;
  if (const auto It = Config.Faults.Fail.find (Call); It != Config.Faults.Fail.end ()) Failure = It->second;
  // A numbered failure wins over the general one. With Fail giving A for CreateHob and FailCalls
  // giving B for call 2, calls 1 and 3 answer A and call 2 answers B.
  if (const auto Calls = Config.Faults.FailCalls.find (Call); Calls != Config.Faults.FailCalls.end ())
    if (const auto It = Calls->second.find (Number); It != Calls->second.end ()) Failure = It->second;
  return Failure;
}

// The database keeps the address of each entry, not a copy, so the caller's list must stay in
// place after the call. Recording first puts the event ahead of those of the callbacks it wakes.
EFI_STATUS PeiCore::InstallPpi (const EFI_PEI_PPI_DESCRIPTOR *List, bool ByPlatform) {
  const size_t Index = Recorder.Record (PeiEvent { "InstallPpi", Names (List), EFI_SUCCESS, {}, ByPlatform });
  // Platform calls skip Forced altogether, so they do not shift the numbering of the module's
  // calls.
  const std::optional<PeiFailure> Failure = ByPlatform ? std::nullopt : Forced ("InstallPpi");
  if (List == nullptr) return Event (Index).Status = EFI_INVALID_PARAMETER;
  const size_t Begin = PpiDatabase.size (), ModuleBegin = ModuleInstalls.size ();
  for (size_t I = 0;; ++I) {
    if (I == MAX_LIST_ENTRIES) Hw.Fault ("InstallPpi list without TERMINATE_LIST");
    // Every entry must be a PPI; otherwise the whole list is rolled back and nothing is matched.
    if ((List[I].Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) {
      // Cutting back to the old size removes just this list's entries: no callback runs inside the
      // loop, so nothing else can have been added since Begin.
      PpiDatabase.resize (Begin);
      ModuleInstalls.resize (ModuleBegin);
      return Event (Index).Status = EFI_INVALID_PARAMETER;
    }
    // A core out of room stops here: the entries before stay, unmatched.
    if (Failure && I == Failure->Kept) break;
    PpiDatabase.push_back (&List[I]);
    if (!ByPlatform) ModuleInstalls.push_back (&List[I]);
    if (List[I].Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  // The count comes from the database, not from Failure->Kept. For a list of three, Kept = 1
  // records 1, while Kept = 5 adds all three, records 3 and still answers the failure.
  if (Failure) return Fail (Index, *Failure, PpiDatabase.size () - Begin);
  // Only the new PPIs are offered, to every registered callback. With four PPIs present and two
  // added, the range is 4 to 6.
  Match (Begin, PpiDatabase.size (), 0, Callbacks.size ());
  return EFI_SUCCESS;
}

EFI_STATUS PeiCore::Fail (size_t Index, const PeiFailure &Failure, size_t Kept) {
  PeiEvent &E = Event (Index);
  E.Args.push_back ({ "kept", UINT32 (Kept) });
  return E.Status = Failure.Status;
}

// Old is looked up by descriptor address, so a different descriptor with the same GUID and
// interface gives EFI_NOT_FOUND.
EFI_STATUS PeiCore::ReInstallPpi (const EFI_PEI_PPI_DESCRIPTOR *Old, const EFI_PEI_PPI_DESCRIPTOR *New,
                                  bool ByPlatform) {
  const size_t Index = Recorder.Record (PeiEvent { "ReInstallPpi", Names (New), EFI_SUCCESS, {}, ByPlatform });
  if (Old == nullptr || New == nullptr || (New->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) {
    return Event (Index).Status = EFI_INVALID_PARAMETER;
  }
  for (size_t I = 0; I < PpiDatabase.size (); ++I) {
    if (PpiDatabase[I] != Old) continue;
    // New takes over Old's slot rather than going to the end, so the instance numbers LocatePpi
    // counts by position stay put when the GUID is the same.
    PpiDatabase[I] = New;
    // Keeps ModulePpis () in step with the database. A PPI the platform installed is not in this
    // list, and nothing changes here.
    for (auto &Installed : ModuleInstalls)
      if (Installed == Old) Installed = New;
    // Offers this one slot to the callbacks, so those waiting for New's GUID run again even if
    // they ran for Old.
    Match (I, I + 1, 0, Callbacks.size ());
    return EFI_SUCCESS;
  }
  return Event (Index).Status = EFI_NOT_FOUND;
}

EFI_STATUS PeiCore::NotifyPpi (const EFI_PEI_NOTIFY_DESCRIPTOR *List, bool ByPlatform) {
  const size_t Index = Recorder.Record (PeiEvent { "NotifyPpi", Names (List), EFI_SUCCESS, {}, ByPlatform });
  const std::optional<PeiFailure> Failure = ByPlatform ? std::nullopt : Forced ("NotifyPpi");
  if (List == nullptr) return Event (Index).Status = EFI_INVALID_PARAMETER;
  const size_t CallbackBegin = Callbacks.size (), DispatchBegin = Dispatches.size ();
  for (size_t I = 0;; ++I) {
    if (I == MAX_LIST_ENTRIES) Hw.Fault ("NotifyPpi list without TERMINATE_LIST");
    const UINTN Flags = List[I].Flags;
    if ((Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES) == 0) {
      // Both lists are cut back, since earlier entries of this list may have gone to either one.
      Callbacks.resize (CallbackBegin);
      Dispatches.resize (DispatchBegin);
      return Event (Index).Status = EFI_INVALID_PARAMETER;
    }
    // A core out of room stops here: the entries before stay registered, and none is matched now.
    if (Failure && I == Failure->Kept) break;
    // An entry with both kinds goes to the callback list only.
    if (Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) {
      Callbacks.push_back (&List[I]);
    } else {
      Dispatches.push_back (&List[I]);
    }
    if (Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  // Entries may have been split between the two lists, so the number kept is the growth of both
  // together.
  if (Failure) return Fail (Index, *Failure, Callbacks.size () - CallbackBegin + Dispatches.size () - DispatchBegin);
  // The mirror of InstallPpi: every PPI already present against the new callbacks only. Dispatch
  // entries are left for RunDispatchNotifications.
  Match (0, PpiDatabase.size (), CallbackBegin, Callbacks.size ());
  return EFI_SUCCESS;
}

// Neither traces nor applies faults, so the core and platform can look up PPIs without leaving a
// mark. The outputs are written on success only.
EFI_STATUS PeiCore::LocatePpi (const EFI_GUID *Guid, UINTN Instance, const EFI_PEI_PPI_DESCRIPTOR **Descriptor,
                               VOID **Ppi) {
  if (Guid == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Seen = 0;
  for (const EFI_PEI_PPI_DESCRIPTOR *Entry : PpiDatabase) {
    // Seen advances only on a GUID match. With the GUID in slots 0 and 2 and Instance 1, slot 0
    // counts as 0, slot 1 is passed over and slot 2 is returned.
    if (!SameGuid (Entry->Guid, Guid) || Seen++ != Instance) continue;
    if (Descriptor != nullptr) *Descriptor = Entry;
    if (Ppi != nullptr) *Ppi = const_cast<VOID *> (Entry->Ppi);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS PeiCore::ModuleLocatePpi (const EFI_GUID *Guid, UINTN Instance, const EFI_PEI_PPI_DESCRIPTOR **Descriptor,
                                     VOID **Ppi) {
  // Looks up into locals first, so that a configured answer can still hold the outputs back from
  // the module.
  const EFI_PEI_PPI_DESCRIPTOR *Found     = nullptr;
  VOID                         *Interface = nullptr;
  EFI_STATUS                    Status    = LocatePpi (Guid, Instance, &Found, &Interface);
  const std::string             Name      = Guid ? GuidName (*Guid) : "NULL";
  PeiEvent                      E { "LocatePpi", { Name }, Status, { { "instance", Instance } } };
  bool                          Written = Status == EFI_SUCCESS;
  // Written is true here just when the PPI was found, so a configured answer does not replace
  // EFI_NOT_FOUND or EFI_INVALID_PARAMETER.
  if (const auto It = Config.Faults.Locate.find (Name); Written && It != Config.Faults.Locate.end ()) {
    E.Status = Status = It->second.Status;
    Written           = It->second.Written;
    E.Args.push_back ({ "written", Written ? 1u : 0u });
  }
  if (Written && Descriptor != nullptr) *Descriptor = Found;
  if (Written && Ppi != nullptr) *Ppi = Interface;
  Recorder.Record (std::move (E));
  return Status;
}

EFI_STATUS PeiCore::ModuleGetBootMode (EFI_BOOT_MODE *Mode) {
  const std::optional<PeiFailure> Failure = Forced ("GetBootMode");
  EFI_STATUS                      Status  = Failure ? Failure->Status : EFI_SUCCESS;
  // A null pointer overrides the configured status, but the call has already been counted.
  if (Mode == nullptr) Status = EFI_INVALID_PARAMETER;
  // An error leaves the caller's variable as it was; a warning comes with the mode.
  const bool Written = Mode != nullptr && !EFI_ERROR (Status);
  if (Written) *Mode = BootMode ();
  Recorder.Record (PeiEvent {
      "GetBootMode", {}, Status, Written ? std::vector<Field> { { "mode", BootMode () } } : std::vector<Field> {} });
  return Status;
}

EFI_STATUS PeiCore::ReportStatusCode (UINT32 Type, UINT32 Value, UINT32 Instance, const EFI_GUID *CallerId,
                                      const VOID *Data) {
  // A core whose status-code PPI is missing or fails answers with its error, and no handler sees the code.
  const std::optional<PeiFailure> Failure = Forced ("ReportStatusCode");
  if (Failure) {
    Recorder.Record (PeiEvent { "ReportStatusCode", {}, Failure->Status, { { "type", Type }, { "value", Value } } });
    return Failure->Status;
  }
  // The handlers print a debug message; any other code is only traced. The data's header says how
  // long it is.
  std::optional<DebugMessageText> Message;
  if (Data != nullptr) {
    EFI_STATUS_CODE_DATA Header;
    // Copied out because the module's data need not be aligned for the structure.
    std::memcpy (&Header, Data, sizeof Header);
    // A code that does not decode as a debug message leaves Message empty and is traced as a plain
    // event below.
    Message = DecodeDebugMessage (Type, Data, size_t (Header.HeaderSize) + Header.Size);
  }
  if (!Message) {
    Recorder.Record (PeiEvent {
        "ReportStatusCode", {}, EFI_SUCCESS, { { "type", Type }, { "value", Value }, { "instance", Instance } } });
    return EFI_SUCCESS;
  }
  Recorder.Record (MessageEvent { Message->Level, std::move (Message->Text), CallerId ? GuidText (*CallerId) : "NULL",
                                  Value, Instance });
  return EFI_SUCCESS;
}

// Walks by index because a callback may install or register more, which can reallocate both
// vectors. Callbacks run in registration order, and nested ones finish first: if the first
// callback installs a PPI the second waits for, the second runs for that PPI before this loop
// reaches it.
void PeiCore::Match (size_t PpiBegin, size_t PpiEnd, size_t NotifyBegin, size_t NotifyEnd) {
  // Both ranges are fixed on entry: what nested calls add is matched by those calls themselves, so
  // every (notification, PPI) pair fires once, when the later of the two is added.
  for (size_t N = NotifyBegin; N < NotifyEnd; ++N)
    for (size_t P = PpiBegin; P < PpiEnd; ++P)
      if (SameGuid (Callbacks[N]->Guid, PpiDatabase[P]->Guid)) Invoke (Callbacks[N], PpiDatabase[P]);
}

void PeiCore::Invoke (const EFI_PEI_NOTIFY_DESCRIPTOR *Notify, const EFI_PEI_PPI_DESCRIPTOR *Ppi) {
  const auto        Named   = CallbackNames.find (Notify->Notify);
  std::string       Name    = Named != CallbackNames.end () ? Named->second : "callback";
  const std::string PpiName = GuidName (*Ppi->Guid);
  // Counted per PPI name, across all callbacks: two callbacks woken by one PPI get numbers 1 and
  // 2. The local copy gives both hook calls the same number even if nested notifications raise the
  // counter.
  const UINT32      Number  = ++Notifications[PpiName];
  if (AroundNotify) AroundNotify (PpiName, Number, false);
  // Open and Close bracket the callback, so events recorded between them belong to this
  // notification. Each hook call falls outside the pair.
  Recorder.Open (NotifyEvent { PpiName, Name, reinterpret_cast<std::uintptr_t> (Notify->Notify) });
  // The core hands every callback the pointer from the IDT slot, not the one the installer used.
  const UINT32     Slot   = *reinterpret_cast<const UINT32 *> (Hw.IdtBase () - 4);
  // Read anew for each callback, so a change to the IDT base or to the slot shows in the next one.
  auto            *Ps     = reinterpret_cast<EFI_PEI_SERVICES **> (Slot);
  const EFI_STATUS Status = CallModule (Notify->Notify, Ps, Notify, const_cast<VOID *> (Ppi->Ppi));
  Recorder.Close (Status);
  if (AroundNotify) AroundNotify (PpiName, Number, true);
}

void PeiCore::RunDispatchNotifications () {
  // Sizes are read on every pass because a notification may install PPIs or register more entries.
  // The flags last between calls, so a pair that has run is not repeated and one that appeared too
  // late is picked up by the next call.
  for (size_t N = 0; N < Dispatches.size (); ++N) {
    if (DispatchRun.size () <= N) DispatchRun.resize (N + 1);
    for (size_t P = 0; P < PpiDatabase.size (); ++P) {
      if (DispatchRun[N].size () <= P) DispatchRun[N].resize (P + 1, false);
      if (DispatchRun[N][P] || !SameGuid (Dispatches[N]->Guid, PpiDatabase[P]->Guid)) continue;
      // Set before the call, so the pair already counts as run while its notification is active.
      DispatchRun[N][P] = true;
      Invoke (Dispatches[N], PpiDatabase[P]);
    }
  }
}

EFI_STATUS PeiCore::CreateHob (UINT16 Type, UINT16 Length, VOID **Hob) {
  const size_t Index =
      Recorder.Record (PeiEvent { "CreateHob", {}, EFI_SUCCESS, { { "type", Type }, { "length", Length } } });
  const std::optional<PeiFailure> Failure = Forced ("CreateHob");
  if (Hob == nullptr) return Event (Index).Status = EFI_INVALID_PARAMETER;
  // As the reference does it: the list head first, so a failure leaves *Hob at the PHIT, not NULL.
  EFI_HOB_HANDOFF_INFO_TABLE *H = Phit ();
  *Hob                          = H;
  // Only an error stops here. A configured warning goes on to the checks below, and a real failure
  // there replaces it.
  if (Failure && EFI_ERROR (Failure->Status)) return Event (Index).Status = Failure->Status;
  // 0xFFF9 + 7 is 0x10000, which no longer fits the 16-bit length. 0xFFF8 is the largest length
  // accepted and rounds to itself.
  if (Length >= 0xFFF9) return Event (Index).Status = EFI_INVALID_PARAMETER;
  // 20 becomes 27, then 24; a multiple of 8 stays as it is. The list relies on this to keep each
  // following header aligned.
  const UINT16 Rounded = UINT16 ((Length + 7) & ~7);
  // Rounded bytes are enough, because the end-of-list HOB moves up by that amount and its old
  // place is reused.
  if (H->EfiFreeMemoryTop - H->EfiFreeMemoryBottom < Rounded) return Event (Index).Status = EFI_OUT_OF_RESOURCES;

  // The new HOB takes the old end-of-list HOB's place; only its header is written.
  auto *New              = reinterpret_cast<EFI_HOB_GENERIC_HEADER *> (static_cast<uintptr_t> (H->EfiEndOfHobList));
  *New                   = { Type, Rounded, 0 };
  auto *End              = reinterpret_cast<EFI_HOB_GENERIC_HEADER *> (reinterpret_cast<UINT8 *> (New) + Rounded);
  *End                   = { EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER), 0 };
  H->EfiEndOfHobList     = reinterpret_cast<uintptr_t> (End);
  // For a 20-byte request the end-of-list HOB moves up 24 bytes and free memory starts 8 bytes
  // after it.
  H->EfiFreeMemoryBottom = H->EfiEndOfHobList + sizeof (EFI_HOB_GENERIC_HEADER);
  *Hob                   = New;
  // A warning comes with the HOB.
  return Event (Index).Status = Failure ? Failure->Status : EFI_SUCCESS;
}

// Copies each HOB, starting with the PHIT and leaving out the end-of-list HOB, so the result does
// not change with later calls.
std::vector<HobView> PeiCore::Hobs () const {
  std::vector<HobView> Out;
  const UINT8         *P   = reinterpret_cast<const UINT8 *> (HobStorage.get ());
  const UINT8         *End = P + HobStorageSize;
  while (P + sizeof (EFI_HOB_GENERIC_HEADER) <= End) {
    const auto *Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *> (P);
    // A zero length would keep P in place and the loop would not end.
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Header->HobLength == 0) break;
    Out.push_back ({ Header->HobType, Header->HobLength, std::vector<UINT8> (P, P + Header->HobLength) });
    P += Header->HobLength;
  }
  return Out;
}

void PeiCore::ResetSystem2 (EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data) {
  const size_t Index = Recorder.Record (
      PeiEvent { "ResetSystem2", {}, EFI_SUCCESS, { { "type", Type }, { "status", Status }, { "size", DataSize } } });
  VOID *Ppi = nullptr;
  // Uses the plain lookup, so faults configured for LocatePpi do not affect the core's own search
  // and no LocatePpi event is traced.
  if (LocatePpi (&EFI_PEI_RESET2_PPI_GUID, 0, nullptr, &Ppi) != EFI_SUCCESS || Ppi == nullptr) {
    // With no usable reset PPI (none, or one installed without an interface) the core reports a status
    // code and returns to the caller.
    Event (Index).Status = EFI_NOT_AVAILABLE_YET;
    return;
  }
  // Clears the flag on every way out, including when the PPI throws PlatformReset to end the boot;
  // otherwise InResetService () would stay true.
  struct Flag {
    bool &F;
    ~Flag () { F = false; }
  } Guard { ResettingThroughService = true };
  static_cast<const EFI_PEI_RESET2_PPI *> (Ppi)->ResetSystem (Type, Status, DataSize, Data);
}

}  // namespace sim
