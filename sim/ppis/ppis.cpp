// SPDX-License-Identifier: BSD-2-Clause-Patent
// The other modules' PPIs: PCD, read-only variable, reset, the silicon policy table, signals.
#include "sim/ppis/ppis.h"
#include "sim/world/format.h"

#include <cstdio>
#include <cstring>

#include "module/platform/guids.h"
#include "pi/guids.h"
#include "sim/stack/module_stack.h"

namespace sim {

namespace {

// PcdGetBool and PcdSetBool are handed no pointer to their interface, nor is Reset2, so they reach
// their simulator object through these. A constructor sets the pointer and the destructor clears
// it; the object built last is the one that answers.
PcdPpi   *ActivePcd   = nullptr;
ResetPpi *ActiveReset = nullptr;

// Marks each descriptor as a list of one entry. Without the terminate flag the PEI core would read
// on past it for the next descriptor.
constexpr UINTN PPI_LAST = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;

// Stops with a message instead of using a null pointer. Getting there means a PPI member was
// called outside the lifetime of its object.
template <typename T> T &Require (T *P, const char *What) {
  if (P == nullptr) {
    std::fprintf (stderr, "%s called with none active\n", What);
    std::abort ();
  }
  return *P;
}

// For the trace: a UTF-16 unit outside ASCII becomes '?'. The variable lookup uses the full name,
// so two names that look alike here remain distinct.
std::string Narrow (const std::u16string &S) {
  std::string Out;
  for (char16_t C : S) Out.push_back (C < 0x80 ? char (C) : '?');
  return Out;
}

// ---- PCD members --------------------------------------------------------------------------------

BOOLEAN EFIAPI PcdGetBool (const EFI_GUID *Space, UINTN Token) {
  PcdPpi &P = PcdPpi::Active ();
  // An unknown token has no error channel; the simulator answers FALSE and says so in the trace.
  const std::optional<bool> V = P.Find (Space, Token);
  P.Events ().Record (PcdEvent { "GetBool", Token, V.value_or (false), V ? EFI_SUCCESS : EFI_NOT_FOUND });
  return V.value_or (false) ? TRUE : FALSE;
}

// Any nonzero Value counts as true. The event is recorded after the write, so a refused write
// shows up with the value asked for and its status.
EFI_STATUS EFIAPI PcdSetBool (const EFI_GUID *Space, UINTN Token, BOOLEAN Value) {
  PcdPpi          &P      = PcdPpi::Active ();
  const EFI_STATUS Status = P.Write (Space, Token, Value != 0);
  P.Events ().Record (PcdEvent { "SetBool", Token, Value != 0, Status });
  return Status;
}

// One template serves the differing signatures of the members that are not simulated. The return
// type decides the answer: the type of EFI_STATUS gives EFI_UNSUPPORTED, another type zero or
// null, and void nothing. The event carries token 0, not the one asked for.
template <typename R, typename... A> R EFIAPI PcdUnsupported (A...) {
  PcdPpi::Active ().Events ().Record (PcdEvent { "unsupported member", 0, false, EFI_UNSUPPORTED });
  if constexpr (std::is_same_v<R, EFI_STATUS>) return EFI_UNSUPPORTED;
  else if constexpr (!std::is_void_v<R>) return R {};
}

// ---- Variable and reset members -------------------------------------------------------------------

EFI_STATUS EFIAPI VariableNextName (const EFI_PEI_READ_ONLY_VARIABLE2_PPI *, UINTN *, CHAR16 *, EFI_GUID *) {
  // Listing variables is not simulated, and unlike VariablePpi::Get this leaves no event in the
  // trace.
  return EFI_UNSUPPORTED;
}

VOID EFIAPI Reset2 (EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data) {
  ResetPpi::Active ().ResetSystem (Type, Status, DataSize, Data);
}

}  // namespace

// ---- PcdPpi -------------------------------------------------------------------------------------

std::string PcdPpi::PlatformSpace () { return GuidText (PLATFORM_PCD_TOKEN_SPACE_GUID); }

// The configured tokens all go into the platform token space, keyed by the GUID's text and the
// number. Only these tokens exist afterwards, since Write adds none.
PcdPpi::PcdPpi (const std::map<UINT32, bool> &Tokens, Trace &T) : Recorder (T) {
  for (const auto &[Token, Value] : Tokens) Values[{ PlatformSpace (), Token }] = Value;
  // The module calls every member through a stub that leaves its stack first (sim/stack).
  Ppi.SetSku            = HostEntry (PcdUnsupported<VOID, UINTN>);
  Ppi.Get8              = HostEntry (PcdUnsupported<UINT8, const EFI_GUID *, UINTN>);
  Ppi.Get16             = HostEntry (PcdUnsupported<UINT16, const EFI_GUID *, UINTN>);
  Ppi.Get32             = HostEntry (PcdUnsupported<UINT32, const EFI_GUID *, UINTN>);
  Ppi.Get64             = HostEntry (PcdUnsupported<UINT64, const EFI_GUID *, UINTN>);
  Ppi.GetPtr            = HostEntry (PcdUnsupported<VOID *, const EFI_GUID *, UINTN>);
  Ppi.GetBool           = HostEntry (PcdGetBool);
  Ppi.GetSize           = HostEntry (PcdUnsupported<UINTN, const EFI_GUID *, UINTN>);
  Ppi.Set8              = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN, UINT8>);
  Ppi.Set16             = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN, UINT16>);
  Ppi.Set32             = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN, UINT32>);
  Ppi.Set64             = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN, UINT64>);
  Ppi.SetPtr            = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN, UINTN *, VOID *>);
  Ppi.SetBool           = HostEntry (PcdSetBool);
  Ppi.CallbackOnSet     = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN, EFI_PEI_PCD_PPI_CALLBACK>);
  Ppi.CancelCallback    = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN, EFI_PEI_PCD_PPI_CALLBACK>);
  Ppi.GetNextToken      = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID *, UINTN *>);
  Ppi.GetNextTokenSpace = HostEntry (PcdUnsupported<EFI_STATUS, const EFI_GUID **>);
  // The descriptor points at Ppi inside this object, so the object has to stay at its address for
  // as long as the module may use the PPI.
  Desc                  = { PPI_LAST, &EFI_PEI_PCD_PPI_GUID, &Ppi };
  ActivePcd             = this;
}

PcdPpi::~PcdPpi () {
  // Clears the pointer only if it is still this object's: when a successor was built before this
  // one is destroyed, the successor stays active.
  if (ActivePcd == this) ActivePcd = nullptr;
}

PcdPpi &PcdPpi::Active () { return Require (ActivePcd, "PCD PPI"); }

// An empty result means an unknown token, which differs from a token that is false; PcdGetBool
// needs that difference for its event.
std::optional<bool> PcdPpi::Find (const EFI_GUID *Space, UINTN Token) const {
  if (Space == nullptr) return std::nullopt;
  const auto It = Values.find ({ GuidText (*Space), Token });
  if (It == Values.end ()) return std::nullopt;
  return It->second;
}

// Changes tokens that exist and creates none: an unknown space or number gives EFI_NOT_FOUND and
// leaves Values as it was.
EFI_STATUS PcdPpi::Write (const EFI_GUID *Space, UINTN Token, bool Value) {
  if (Space == nullptr) return EFI_NOT_FOUND;
  const auto It = Values.find ({ GuidText (*Space), Token });
  if (It == Values.end ()) return EFI_NOT_FOUND;
  It->second = Value;
  return EFI_SUCCESS;
}

// The current values, with the module's writes in them, under the plain token numbers the
// constructor was given.
std::map<UINT32, bool> PcdPpi::PlatformValues () const {
  std::map<UINT32, bool> Out;
  for (const auto &[Key, Value] : Values)
    if (Key.first == PlatformSpace ()) Out[UINT32 (Key.second)] = Value;
  return Out;
}

// ---- VariablePpi ------------------------------------------------------------------------------------

EFI_STATUS EFIAPI VariablePpi::GetThunk (const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, const CHAR16 *Name,
                                         const EFI_GUID *Vendor, UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  // The PPI's This leads to its owner, the interface being the first member of the owner's block.
  return reinterpret_cast<const Block *> (This)->Owner->Get (Name, Vendor, Attributes, DataSize, Data);
}

VariablePpi::VariablePpi (Trace &T) : Recorder (T) {
  // The owner pointer sits behind the function table in the same block. GetThunk casts the table's
  // address back to the block, so the table must remain its first member.
  Interface = { { HostEntry (GetThunk), HostEntry (VariableNextName) }, this };
  Desc      = { PPI_LAST, &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, &Interface.Ppi };
}

// The vendor is part of the key, so equal names under two GUIDs are two variables; putting the
// same pair again replaces the value.
void VariablePpi::Put (const std::u16string &Name, const EFI_GUID &Vendor, VariableValue Value) {
  Store[{ Name, GuidText (Vendor) }] = std::move (Value);
}

// Follows the usual two calls: for a variable of 12 bytes, a first call with size 0 gets
// EFI_BUFFER_TOO_SMALL and the size 12, a second with 12 gets the data. Each exit goes through
// Done, so failed reads are in the trace too.
EFI_STATUS VariablePpi::Get (const CHAR16 *Name, const EFI_GUID *Vendor, UINT32 *Attributes, UINTN *DataSize,
                             VOID *Data) {
  std::u16string N;
  for (size_t I = 0; Name != nullptr && Name[I] != 0 && I < 1024; ++I) N.push_back (Name[I]);
  // Kept before *DataSize is overwritten, so the event shows both the size offered and the size
  // answered.
  const UINT32 SizeIn = DataSize != nullptr ? *DataSize : 0;
  auto         Done   = [&] (EFI_STATUS Status) {
    Recorder.Record (VariableEvent { Narrow (N), SizeIn, DataSize != nullptr ? UINT32 (*DataSize) : 0, Status });
    return Status;
  };
  if (Name == nullptr || Vendor == nullptr || DataSize == nullptr) return Done (EFI_INVALID_PARAMETER);
  if (DeviceError) return Done (EFI_DEVICE_ERROR);
  if (N.empty ()) return Done (EFI_NOT_FOUND);
  const auto It = Store.find ({ N, GuidText (*Vendor) });
  if (It == Store.end ()) return Done (EFI_NOT_FOUND);
  const VariableValue &V = It->second;
  // A configured failure comes before the size check, so it is returned whatever the buffer, and
  // the caller's size is left alone.
  if (V.Fail) return Done (*V.Fail);
  if (*DataSize < V.Data.size ()) {
    // Too small: the size and the attributes are written, nothing of the data.
    *DataSize = UINTN (V.Data.size ());
    if (Attributes != nullptr) *Attributes = V.Attributes;
    return Done (EFI_BUFFER_TOO_SMALL);
  }
  // Checked after the size, so a size query may pass a null buffer. A variable of zero bytes gets
  // here even with size 0, and then a null buffer is an invalid parameter.
  if (Data == nullptr) return Done (EFI_INVALID_PARAMETER);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!V.Data.empty ()) std::memcpy (Data, V.Data.data (), V.Data.size ());
  *DataSize = UINTN (V.Data.size ());
  if (Attributes != nullptr) *Attributes = V.Attributes;
  return Done (EFI_SUCCESS);
}

// ---- ResetPpi ---------------------------------------------------------------------------------------

ResetPpi::ResetPpi (PeiCore &C, bool R) : Core (C), Returns (R) {
  Ppi.ResetSystem = HostEntry (Reset2);
  Desc            = { PPI_LAST, &EFI_PEI_RESET2_PPI_GUID, &Ppi };
  ActiveReset     = this;
}

ResetPpi::~ResetPpi () {
  if (ActiveReset == this) ActiveReset = nullptr;
}

ResetPpi &ResetPpi::Active () { return Require (ActiveReset, "reset PPI"); }

// Records the request, then ends the boot by throwing PlatformReset, unless the object was set up
// to return to its caller.
void ResetPpi::ResetSystem (EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data) {
  ResetEvent E {
    Type, Status, Core.InResetService () ? "ResetSystem2" : "EFI_PEI_RESET2_PPI", UINT32 (DataSize), Data != nullptr, {}
  };
  if (Data != nullptr) {
    const UINT8 *Bytes = static_cast<const UINT8 *> (Data);
    // Keeps at most RESET_DATA_SHOWN bytes, while the event's size field still holds the full
    // DataSize.
    E.Data.assign (Bytes, Bytes + std::min<UINTN> (DataSize, RESET_DATA_SHOWN));
  }
  // Has to come before the throw, or the reset would be missing from the trace.
  Core.Events ().Record (std::move (E));
  if (!Returns) throw PlatformReset { Type, Status };
}

// ---- PolicyTable ------------------------------------------------------------------------------------

namespace {
// Overwrites two bytes in place, low byte first; the vector must already reach past At + 1.
void Put16 (std::vector<UINT8> &B, size_t At, UINT32 V) { StoreLe (&B[At], V, 2); }
}  // namespace

// Builds a header followed by the blocks without gaps, each with its own header and its length at
// 0x02. The blocks of DefaultPolicyBlocks carry 0x24, 0x14 and 0x10 bytes, so that table is
// TABLE_HEADER + 3 * BLOCK_HEADER + 0x48 long.
PolicyTable::PolicyTable (const std::vector<PolicyBlockConfig> &Blocks) {
  Table.assign (TABLE_HEADER, 0);
  Put16 (Table, 0x00, EFI_HOB_TYPE_GUID_EXTENSION);
  std::memcpy (&Table[0x08], &POLICY_TABLE_PPI_GUID, sizeof (EFI_GUID));
  Table[0x18] = 1;  // revision
  for (const PolicyBlockConfig &B : Blocks) {
    // An offset rather than a pointer, because the resize below may move the bytes.
    const size_t At = Table.size ();
    Table.resize (At + BLOCK_HEADER + B.Data.size (), 0);
    Put16 (Table, At + 0x00, EFI_HOB_TYPE_GUID_EXTENSION);
    Put16 (Table, At + 0x02, UINT32 (BLOCK_HEADER + B.Data.size ()));
    std::memcpy (&Table[At + 0x08], &B.Guid, sizeof (EFI_GUID));
    Table[At + 0x18] = 1;  // block revision
    std::copy (B.Data.begin (), B.Data.end (), Table.begin () + At + BLOCK_HEADER);
  }
  // The total length is known only once the blocks are in, so it is filled in last, before Publish
  // reads it back.
  Put16 (Table, 0x02, UINT32 (Table.size ()));
  Put16 (Table, 0x1E, UINT32 (Blocks.size ()));
  Publish ();
}

PolicyTable::PolicyTable (std::vector<UINT8> Raw) : Table (std::move (Raw)) { Publish (); }

void PolicyTable::Publish () {
  // A table is as long as its header says, and its header is always there: a malformed table given
  // as bytes is padded with zeros to both. The module then gets an allocation of exactly that size,
  // so that a read or write past the table's end is caught by the sanitizers.
  if (Table.size () < TABLE_HEADER) Table.resize (TABLE_HEADER, 0);
  // The header has to be there first, as the length is read from it. A table longer than its
  // stated length is kept whole.
  if (Table.size () < Le16 (Table, 0x02)) Table.resize (Le16 (Table, 0x02), 0);
  Memory.reset (new UINT8[Table.size ()]);
  std::copy (Table.begin (), Table.end (), Memory.get ());
  // The module gets Memory, so its writes land there; Table keeps the bytes as they were
  // published.
  Desc = { PPI_LAST, &POLICY_TABLE_PPI_GUID, Memory.get () };
}

// Reads Memory, so the module's changes are included; Table gives just the size.
std::vector<UINT8> PolicyTable::Bytes () const {
  return std::vector<UINT8> (Memory.get (), Memory.get () + Table.size ());
}

std::optional<UINT32> PolicyTable::CoreThreadControl () const {
  const std::optional<size_t> At = CoreThreadControlOffset ();
  if (!At) return std::nullopt;
  return UINT32 (LoadLe (Memory.get () + *At, 4));
}

// Walks the blocks by their own lengths to the first core/thread block. With the default blocks it
// steps over the first, BLOCK_HEADER + 0x24 bytes, and returns TABLE_HEADER + 2 * BLOCK_HEADER +
// 0x24.
std::optional<size_t> PolicyTable::CoreThreadControlOffset () const {
  const std::vector<UINT8> Table = Bytes ();
  if (Table.size () < TABLE_HEADER) return std::nullopt;
  const size_t Count = Le16 (Table, 0x1E);
  size_t       At    = TABLE_HEADER;
  // The count and lengths come from bytes that may be malformed, so a block is looked at only if
  // its header and one 32-bit word fit in the table.
  for (size_t I = 0; I < Count && At + BLOCK_HEADER + 4 <= Table.size (); ++I) {
    const size_t Length = Le16 (Table, At + 0x02);
    // A core/thread block whose own length ends before the word has none: the search passes it over.
    if (std::memcmp (&Table[At + 0x08], &CORE_THREAD_BLOCK_GUID, sizeof (EFI_GUID)) == 0 && Length >= BLOCK_HEADER + 4)
      return At + BLOCK_HEADER;
    // A zero length would leave At in place and look at the same block again until Count ran out.
    if (Length == 0) break;
    At += Length;
  }
  return std::nullopt;
}

// The core/thread block lies between two others, so finding it takes a step over the first, and
// each neighbour has a fill byte of its own.
std::vector<PolicyBlockConfig> DefaultPolicyBlocks (UINT32 CoreThreadControl) {
  constexpr EFI_GUID Before = GuidFromText ("0C3A9E51-7B2D-4E8F-9A1C-5D6E7F809A1B");
  constexpr EFI_GUID After  = GuidFromText ("6F2E1D0C-3B4A-4958-8776-A5B4C3D2E1F0");
  std::vector<UINT8> CoreThread (0x14, 0);
  StoreLe (CoreThread.data (), CoreThreadControl, 4);
  // Bytes 4 to 0x13 become 0xC4 to 0xD3, each different, behind the control word in bytes 0 to 3.
  for (UINT32 I = 4; I < CoreThread.size (); ++I) CoreThread[I] = UINT8 (0xC0 + I);  // the block's other fields
  return { { Before, std::vector<UINT8> (0x24, 0x5A) },
           { CORE_THREAD_BLOCK_GUID, CoreThread },
           { After, std::vector<UINT8> (0x10, 0xA5) } };
}

// ---- SignalPpis ---------------------------------------------------------------------------------------

const EFI_PEI_PPI_DESCRIPTOR *SignalPpis::Make (const EFI_GUID &Guid) {
  // A signal has no interface; its installation is the message. The descriptor keeps the address
  // of Guid, which must outlive it, and the returned pointer leads into Descriptors.
  Descriptors.push_back ({ PPI_LAST, &Guid, nullptr });
  return &Descriptors.back ();
}

}  // namespace sim
