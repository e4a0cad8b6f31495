// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated machine: routes every access of the hardware seam to a device model and records it.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "sim/machine/devices.h"
#include "sim/record/trace.h"

namespace sim {

struct StateKey;

/// Thrown when the module touches hardware in a way the platform does not allow; ends the boot.
struct MachineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Machine {
 public:
  // Where the platform decodes what the module reaches; the machine's own, so that a wrong address in
  // the module meets no device instead of being copied here.
  static constexpr UINT32 PCI_WINDOW_BASE = 0xC0000000u;
  static constexpr UINT32 PCI_WINDOW_SIZE = 0x20000000u;  // segments 0 and 1, 256 MiB each
  static constexpr UINT16 PM_TIMER_PORT   = 0x1808;

  Machine (const MachineConfig &Config, Trace &T);
  ~Machine ();
  Machine (const Machine &)            = delete;
  Machine &operator= (const Machine &) = delete;

  /// The machine the seam forwards to; set while an Activation lives.
  static Machine *Active ();
  class Activation {
   public:
    explicit Activation (Machine &M);
    ~Activation ();

   private:
    Machine *Previous;
  };

  // The seam.
  UINT32 MmioRead (UINT32 Address, UINT8 Width);
  void   MmioWrite (UINT32 Address, UINT8 Width, UINT32 Value);
  UINT32 IoRead32 (UINT16 Port);
  void   Cpuid (UINT32 Leaf, UINT32 SubLeaf, UINT32 (&Regs)[4]);
  UINT64 ReadMsr (UINT32 Index);
  UINT32 IdtBase () const;
  void   Pause () {}

  /// Stores the PEI services pointer in the word below the IDT base, as the PEI core does.
  void SetPeiServicesSlot (const void *PeiServices);

  /// Records a fault and throws MachineFault.
  [[noreturn]] void Fault (const std::string &What);

  PmcModel       &Pmc () { return *PmcDevice; }
  MailboxModel   &Mailbox () { return *MailboxDevice; }
  TimerModel     &Timer () { return TimerDevice; }
  PciConfigModel &Pci () { return PciDevice; }
  CpuModel       &Cpu () { return *CpuDevice; }
  Trace          &Events () { return Recorder; }

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  Trace                        &Recorder;
  TimerModel                    TimerDevice;
  PciConfigModel                PciDevice;
  std::unique_ptr<PmcModel>     PmcDevice;
  std::unique_ptr<MailboxModel> MailboxDevice;
  std::unique_ptr<CpuModel>     CpuDevice;
  UINT64                        LastTimerRead = 0;
  // The IDT lives in ordinary memory with the services slot in front of it.
  alignas (8) UINT32 IdtMemory[1 + 2 * 32] = {};
};

}  // namespace sim
