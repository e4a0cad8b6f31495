// SPDX-License-Identifier: BSD-2-Clause-Patent
// The harness's boot end and byte helpers as a host test needs them, over the shared memory mapped in place.
#include "tests/support/harness_stand_in.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace realcore {

// No PMC sits behind the mapped memory: nothing to take.
void SamplePmc () {}

// Throwing satisfies noreturn on the host: the stack unwinds out of the harness code to whichever
// test catches BootEnded. The record is filled in first, because the exception carries nothing.
// Type and Status are narrowed to the record's 32-bit fields.
[[noreturn]] void EndBoot (BOOT_END End, EFI_RESET_TYPE Type, EFI_STATUS Status) {
  BOOT &B       = CurrentBoot ();
  B.End         = End;
  B.ResetType   = UINT32 (Type);
  B.ResetStatus = UINT32 (Status);
  throw harness_stand_in::BootEnded {};
}

// memmove rather than memcpy, so overlapping ranges copy correctly.
void CopyBytes (VOID *Destination, const VOID *Source, UINTN Length) { std::memmove (Destination, Source, Length); }
void ZeroBytes (VOID *Buffer, UINTN Length) { std::memset (Buffer, 0, Length); }

}  // namespace realcore

namespace harness_stand_in {

using namespace realcore;

BOOT &StartBoot (const std::vector<UINT8> &Shared) {
  // The static initializer maps the memory on the first call only; if it throws, the next call
  // tries again.
  static void *const Mapped = [] {
    void *At = mmap (reinterpret_cast<void *> (UINTN (SHARED_BASE)), SHARED_SIZE, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // Comparing with the wanted address covers both MAP_FAILED and a kernel that does not know
    // MAP_FIXED_NOREPLACE and places the mapping elsewhere.
    if (At != reinterpret_cast<void *> (UINTN (SHARED_BASE)))
      throw std::runtime_error (std::string ("the harness's shared memory cannot be mapped at its address: ") +
                                std::strerror (errno));
    return At;
  }();
  if (Shared.size () != SHARED_SIZE) throw std::runtime_error ("a packed shared memory of another size");
  // The copy replaces everything an earlier boot left, so the marks for boot 0 have to be set
  // after it.
  std::memcpy (Mapped, Shared.data (), SHARED_SIZE);
  Run ().BootsStarted = 1;
  BOOT &B             = CurrentBoot ();
  B.Index             = 0;
  B.Started           = 1;
  return B;
}

std::string FaultText (const BOOT &B) {
  const char *Reason = B.FaultReason == FAULT_NO_REQUEST       ? "no request"
                       : B.FaultReason == FAULT_WRONG_CONTEXT  ? "wrong context"
                       : B.FaultReason == FAULT_VIOLATION      ? "violation"
                       : B.FaultReason == FAULT_UNOFFERED_SLOT ? "unoffered slot"
                                                               : "no fault";
  // An unexpected ending stays visible in a failed comparison: a violation at operation 3 gives
  // "violation 3", with the suffix added unless End is END_FAULT.
  return std::string (Reason) + " " + std::to_string (B.FaultOp) +
         (B.End == END_FAULT ? "" : " (the boot did not end in a fault)");
}

}  // namespace harness_stand_in
