// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated machine: routes every access of the hardware seam to a device model and records it.
#include "sim/machine/machine.h"
#include "sim/world/format.h"

#include <cstdio>

#include "sim/machine/memcheck.h"

#ifdef PTP_STATIC_GLIBC
// A statically linked glibc takes its thread-local block with brk before main and relies on the kernel
// having cleared it; memcheck counts brk memory as undefined. The block is the first thing in the brk
// area, right behind the program's data: this marks that first page defined before any constructor
// of the program runs (scripts/memcheck-static-glibc.supp covers what glibc does before then).
extern "C" char                        end[];
[[gnu::constructor (101)]] static void DefineStaticGlibcState () {
  if (!RUNNING_ON_VALGRIND) return;
  char *First = reinterpret_cast<char *> ((reinterpret_cast<uintptr_t> (end) + 4095) & ~uintptr_t (4095));
  if (VALGRIND_CHECK_MEM_IS_ADDRESSABLE (First, 4096) == 0) VALGRIND_MAKE_MEM_DEFINED (First, 4096);
}
#endif

namespace sim {

namespace {
Machine *ActiveMachine = nullptr;

constexpr UINT32 HUNG_TIMER_STEP = 64;

}  // namespace

Machine::Machine (const MachineConfig &Config, Trace &T)
    : Recorder (T), TimerDevice (Config.TimerStart, Config.TimerStopAt), PciDevice (Config.HostBridge) {
  FaultFn F     = [this] (const std::string &What) { Fault (What); };
  PmcDevice     = std::make_unique<PmcModel> (Config.Pmc, TimerDevice, F);
  MailboxDevice = std::make_unique<MailboxModel> (Config.Mailbox, Config.Pmc.Straps);
  CpuDevice     = std::make_unique<CpuModel> (Config.Cpu, Config.Pmc.Straps, F);
}

Machine::~Machine () {
  if (ActiveMachine == this) ActiveMachine = nullptr;
}

Machine *Machine::Active () { return ActiveMachine; }

Machine::Activation::Activation (Machine &M) : Previous (ActiveMachine) { ActiveMachine = &M; }
Machine::Activation::~Activation () { ActiveMachine = Previous; }

void Machine::Fault (const std::string &What) {
  Recorder.Record (FaultEvent { What });
  throw MachineFault (What);
}

UINT32 Machine::MmioRead (UINT32 Address, UINT8 Width) {
  if (Address % (Width / 8) != 0)
    Fault ("misaligned " + std::to_string (Width) + "-bit read of " + HexText (Address, 8));
  if (Address - PCI_WINDOW_BASE < PCI_WINDOW_SIZE) {
    const UINT32 Offset = Address - PCI_WINDOW_BASE;
    const UINT32 Seg = Offset >> 28, Bus = (Offset >> 20) & 0xFF, Dev = (Offset >> 15) & 0x1F, Fn = (Offset >> 12) & 7,
                 Reg = Offset & 0xFFF;
    const UINT32 V   = PciDevice.Read (Seg, Bus, Dev, Fn, Reg, Width);
    Recorder.Record (PciEvent { false, Width, Seg, UINT8 (Bus), UINT8 (Dev), UINT8 (Fn), UINT16 (Reg), V });
    return V;
  }
  UINT32 V = 0;
  if (Address - PmcModel::BASE < PmcModel::SIZE) {
    V = PmcDevice->Read (Address - PmcModel::BASE, Width);
  } else if (const UINT32 Off = Address - PciDevice.HostBridgeWindow ();
             Off == MailboxModel::DATA || Off == MailboxModel::INTERFACE) {
    if (Width != 32) Fault ("mailbox register " + HexText (Address, 8) + " read as " + std::to_string (Width) + "-bit");
    V = MailboxDevice->Read (Off);
  } else {
    Fault (std::to_string (Width) + "-bit read of " + HexText (Address, 8) + ", which no device claims");
  }
  Recorder.Record (MmioEvent { false, Width, Address, V });
  return V;
}

void Machine::MmioWrite (UINT32 Address, UINT8 Width, UINT32 Value) {
  if (Address % (Width / 8) != 0)
    Fault ("misaligned " + std::to_string (Width) + "-bit write of " + HexText (Address, 8));
  // A value the module never computed must not reach a device.
  PTP_CHECK_DEFINED (&Value, sizeof Value);
  Recorder.Record (MmioEvent { true, Width, Address, Value });
  if (Address - PCI_WINDOW_BASE < PCI_WINDOW_SIZE) {
    Fault ("write to PCI configuration space at " + HexText (Address, 8) + "; the module only reads it");
  } else if (Address - PmcModel::BASE < PmcModel::SIZE) {
    PmcDevice->Write (Address - PmcModel::BASE, Width, Value);
  } else if (const UINT32 Off = Address - PciDevice.HostBridgeWindow ();
             Off == MailboxModel::DATA || Off == MailboxModel::INTERFACE) {
    if (Width != 32)
      Fault ("mailbox register " + HexText (Address, 8) + " written as " + std::to_string (Width) + "-bit");
    MailboxDevice->Write (Off, Value);
  } else {
    Fault (std::to_string (Width) + "-bit write of " + HexText (Value, 8) + " to " + HexText (Address, 8) +
           ", which no device claims");
  }
}

UINT32 Machine::IoRead32 (UINT16 Port) {
  if (Port != PM_TIMER_PORT) Fault ("read of I/O port " + HexText (Port, 8) + ", which no device claims");
  const UINT64 Now = TimerDevice.Now ();
  // While a PMC command hangs, the module can only wait on it until it gives up: time then runs 64 ticks
  // (18 us) a read. A delay of up to 18 us ends at its second read, far below the 2^22 ticks a pass may
  // span before the 24-bit counter's wrap misleads it, and the one-second wait for the PMC costs a few
  // hundred thousand reads, not millions.
  const UINT32 V = TimerDevice.Read (PmcDevice->Hung () ? HUNG_TIMER_STEP : 1);
  Recorder.RecordTimerRead (UINT32 (Now - LastTimerRead));
  LastTimerRead = Now;
  return V;
}

void Machine::Cpuid (UINT32 Leaf, UINT32 SubLeaf, UINT32 (&Regs)[4]) {
  CpuDevice->Cpuid (Leaf, SubLeaf, Regs);
  Recorder.Record (CpuidEvent { Leaf, SubLeaf, Regs[0], Regs[1], Regs[2], Regs[3] });
}

UINT64 Machine::ReadMsr (UINT32 Index) {
  const UINT64 V = CpuDevice->ReadMsr (Index);
  Recorder.Record (MsrEvent { Index, V });
  return V;
}

UINT32 Machine::IdtBase () const { return UINT32 (reinterpret_cast<uintptr_t> (&IdtMemory[1])); }

void Machine::SetPeiServicesSlot (const void *PeiServices) {
  IdtMemory[0] = UINT32 (reinterpret_cast<uintptr_t> (PeiServices));
}

}  // namespace sim
