// SPDX-License-Identifier: BSD-2-Clause-Patent
// The event recorder: everything the module does on the simulated platform, in order, with nesting.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pi/base.h"

namespace sim {

/// A named 32-bit field of a request record or of a call's arguments.
struct Field {
  std::string Name;
  UINT32      Value;
  bool        operator== (const Field &) const = default;
};

struct EntryEvent {};  // the dispatcher calls the module's entry point
/// The PEI core calls a module callback: the PPI, the callback's name and its address.
struct NotifyEvent {
  std::string    Ppi;
  std::string    Callback;
  std::uintptr_t Function = 0;
};
struct ReturnEvent {
  EFI_STATUS Status;
};  // closes the last open entry or notify
/// A PEI service call: by the module (depth as usual) or by the platform's dispatcher (ByPlatform).
struct PeiEvent {
  std::string              Call;
  std::vector<std::string> Ppis;
  EFI_STATUS               Status = EFI_SUCCESS;
  std::vector<Field>       Args;
  bool                     ByPlatform = false;
};
struct PcdEvent {
  std::string Call;
  UINT32      Token;
  bool        Value;
  EFI_STATUS  Status;
};
struct VariableEvent {
  std::string Name;
  UINT32      Size;
  UINT32      ReturnedSize;
  EFI_STATUS  Status;
};
/// A reset requested of the reset PPI, with the reset data it was handed (DataSize and what ResetData
/// held, the first RESET_DATA_SHOWN bytes of it).
struct ResetEvent {
  EFI_RESET_TYPE     Type;
  EFI_STATUS         Status;
  std::string        Via;
  UINT32             DataSize = 0;
  bool               HasData  = false;  // ResetData was not NULL
  std::vector<UINT8> Data;
};
inline constexpr UINT32 RESET_DATA_SHOWN = 64;
/// A call into the tuning service: GetInterface (Index) or an operation of sub-interface Interface.
struct ServiceEvent {
  std::string                Call;
  INT32                      Index     = -1;  // GetInterface only
  INT32                      Interface = -1;  // operations only
  std::vector<Field>         Request;         // the record's fields as they were at the call
  std::optional<std::string> Buffer;          // data requests: what Buffer pointed at ("block", "buffer32", ...)
  EFI_STATUS                 Status = EFI_SUCCESS;
  std::map<UINT32, UINT32>   Changed;              // SetBlock: offset -> new word, against what GetBlock delivered
  bool                       Undelivered = false;  // SetBlock of a block GetBlock never delivered this boot
  std::vector<UINT8>         Received;             // HandleStatus: the buffer's bytes as the service got them
  // Data requests whose Buffer the service knows the size of: a digest of the bytes it could read there
  // at the call, so that runs can be compared for stack contents reaching the service.
  std::optional<UINT64> BufferDigest;
};
struct MmioEvent {
  bool   Write;
  UINT8  Width;
  UINT32 Address;
  UINT32 Value;
};
struct PciEvent {
  bool   Write;
  UINT8  Width;
  UINT32 Segment;
  UINT8  Bus, Device, Function;
  UINT16 Register;
  UINT32 Value;
};
struct CpuidEvent {
  UINT32 Leaf, SubLeaf, Eax, Ebx, Ecx, Edx;
};
struct MsrEvent {
  UINT32 Index;
  UINT64 Value;
};
struct WaitEvent {
  UINT32 Ticks;
  UINT32 Reads;
};  // consecutive timer reads, coalesced
struct FaultEvent {
  std::string What;
};  // the module did something the platform forbids
/// A step of the platform's dispatch list that is not an install (another module calling a slot, ...).
struct DispatchEvent {
  std::string What;
};
/// A debug message the module reported through ReportStatusCode, as the platform's handlers print it.
struct MessageEvent {
  UINT32      Level;
  std::string Text;
  std::string Caller;  // the caller GUID as registry text, "NULL" for none
  UINT32      Value    = 0;
  UINT32      Instance = 0;
};

using EventData =
    std::variant<EntryEvent, NotifyEvent, ReturnEvent, PeiEvent, PcdEvent, VariableEvent, ResetEvent, ServiceEvent,
                 MmioEvent, PciEvent, CpuidEvent, MsrEvent, WaitEvent, FaultEvent, DispatchEvent, MessageEvent>;

struct Event {
  UINT32    Seq;
  UINT32    Depth;  // 0 = the module's entry point (or a callback the dispatcher triggers); +1 per nested callback
  EventData Data;
};

/// Records events in order. Entry and notify events open a frame that their return event closes.
/// Run before every event is recorded. The module's stack layer sets one that stops the program when
/// host code records an event while still on the module's stack.
using RecordGuard = void (*) ();
void SetRecordGuard (RecordGuard Guard);

class Trace {
 public:
  /// Appends an event inside the current frame and returns its index (for filling in a status later).
  size_t Record (EventData Data);
  /// Opens a module frame (entry or notify).
  size_t Open (EventData Data);
  /// Closes the innermost frame with its status.
  void Close (EFI_STATUS Status);
  /// A timer read: extends a wait that is the last event by the ticks since the previous read, or
  /// starts a new wait of 0 ticks. A wait's length is thus its last reading minus its first.
  void RecordTimerRead (UINT32 TicksSincePreviousRead);

  const std::vector<Event> &Events () const { return EventList; }
  std::vector<Event>       &MutableEvents () { return EventList; }
  UINT32                    OpenFrames () const { return UINT32 (Frames.size ()); }

  /// All events of type T, in order.
  template <typename T> std::vector<T> All () const {
    std::vector<T> Out;
    for (const Event &E : EventList)
      if (const T *P = std::get_if<T> (&E.Data)) Out.push_back (*P);
    return Out;
  }
  /// Writes to [Base, Base + Size), in order.
  std::vector<MmioEvent> MmioWrites (UINT32 Base, UINT32 Size) const;
  /// Names of the service calls in order ("GetInterface" included).
  std::vector<std::string> ServiceCalls () const;
  /// The service events, optionally only those of one call name.
  std::vector<ServiceEvent> Service (const std::string &Call = "") const;
  /// The reset types requested, in order.
  std::vector<EFI_RESET_TYPE> Resets () const;
  /// The PEI calls of the module (not of the dispatcher) with this name.
  std::vector<PeiEvent> Pei (const std::string &Call) const;
  /// Every fault recorded.
  std::vector<std::string> Faults () const;
  /// The debug messages' lines, in order, each as "LEVEL: text".
  std::vector<std::string> Messages () const;

 private:
  UINT32 BodyDepth () const { return Frames.empty () ? 0 : UINT32 (Frames.size () - 1); }

  std::vector<Event>  EventList;
  std::vector<size_t> Frames;
};

}  // namespace sim
