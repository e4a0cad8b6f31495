// SPDX-License-Identifier: BSD-2-Clause-Patent
// The event recorder: everything the module does on the simulated platform, in order, with nesting.
#include "sim/record/trace.h"

#include "sim/world/debug_message.h"

namespace sim {

namespace {
// One guard serves every Trace in the program; null, its initial value, means events are recorded
// without a check.
RecordGuard Guard = nullptr;
}  // namespace

void SetRecordGuard (RecordGuard G) { Guard = G; }

size_t Trace::Record (EventData Data) {
  if (Guard) Guard ();
  // Seq is taken before the append, so it equals the event's index, which is also what is
  // returned. BodyDepth gives 0 inside the entry frame and 1 inside a callback nested in it.
  EventList.push_back (Event { UINT32 (EventList.size ()), BodyDepth (), std::move (Data) });
  return EventList.size () - 1;
}

size_t Trace::Open (EventData Data) {
  if (Guard) Guard ();
  // An opener sits one level below the frame it is called from; the dispatcher's own calls open at 0.
  EventList.push_back (Event { UINT32 (EventList.size ()), UINT32 (Frames.size ()), std::move (Data) });
  // Frames holds indices rather than pointers because EventList may reallocate as it grows.
  Frames.push_back (EventList.size () - 1);
  return EventList.size () - 1;
}

void Trace::Close (EFI_STATUS Status) {
  // The opener's depth is read before the pop, so both ends of a frame get the same depth. With no
  // frame open, a return event is still appended, at depth 0.
  const UINT32 Depth = Frames.empty () ? 0 : EventList[Frames.back ()].Depth;
  if (!Frames.empty ()) Frames.pop_back ();
  EventList.push_back (Event { UINT32 (EventList.size ()), Depth, ReturnEvent { Status } });
}

// Three successive reads passing 5, 3 and 4 leave the wait at {0, 1}, then {3, 2}, then {7, 3}:
// the 5 elapsed before the wait began and is dropped. Any other event in between ends the wait.
void Trace::RecordTimerRead (UINT32 TicksSincePreviousRead) {
  if (!EventList.empty ()) {
    if (WaitEvent *Last = std::get_if<WaitEvent> (&EventList.back ().Data)) {
      Last->Ticks += TicksSincePreviousRead;
      ++Last->Reads;
      return;
    }
  }
  Record (WaitEvent { 0, 1 });
}

std::vector<MmioEvent> Trace::MmioWrites (UINT32 Base, UINT32 Size) const {
  std::vector<MmioEvent> Out;
  // The unsigned subtraction checks both bounds at once. With Base 0x1000 and Size 0x10, 0x100C
  // gives 0xC and matches, while 0x0FFC wraps to 0xFFFFFFFC and does not. Only the start address
  // counts, not the width.
  for (const MmioEvent &M : All<MmioEvent> ())
    if (M.Write && M.Address - Base < Size) Out.push_back (M);
  return Out;
}

std::vector<std::string> Trace::ServiceCalls () const {
  std::vector<std::string> Out;
  for (const ServiceEvent &S : All<ServiceEvent> ()) Out.push_back (S.Call);
  return Out;
}

std::vector<ServiceEvent> Trace::Service (const std::string &Call) const {
  std::vector<ServiceEvent> Out;
  for (const ServiceEvent &S : All<ServiceEvent> ())
    if (Call.empty () || S.Call == Call) Out.push_back (S);
  return Out;
}

std::vector<EFI_RESET_TYPE> Trace::Resets () const {
  std::vector<EFI_RESET_TYPE> Out;
  for (const ResetEvent &R : All<ResetEvent> ()) Out.push_back (R.Type);
  return Out;
}

std::vector<PeiEvent> Trace::Pei (const std::string &Call) const {
  std::vector<PeiEvent> Out;
  for (const PeiEvent &P : All<PeiEvent> ())
    if (!P.ByPlatform && P.Call == Call) Out.push_back (P);
  return Out;
}

std::vector<std::string> Trace::Faults () const {
  std::vector<std::string> Out;
  for (const FaultEvent &F : All<FaultEvent> ()) Out.push_back (F.What);
  return Out;
}

std::vector<std::string> Trace::Messages () const {
  std::vector<std::string> Out;
  for (const MessageEvent &M : All<MessageEvent> ()) Out.push_back (DebugLevelName (M.Level) + ": " + M.Text);
  return Out;
}

}  // namespace sim
