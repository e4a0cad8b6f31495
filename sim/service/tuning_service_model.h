// The outside tuning service: sub-interfaces 0, 2, 3 and 6, data blocks, clocks, domains, status word.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "module/tuning/tuning_service.h"
#include "sim/trace/trace.h"

namespace sim {

struct ClockState {
  UINT32 Value        = 0;
  UINT32 Divisor      = 0;
  UINT32 DefaultValue = 0;
  bool operator== (const ClockState &) const = default;
};

struct ServiceConfig {
  bool                                       Present = true;
  std::set<UINT32>                           Refuse;   // sub-interfaces GetInterface refuses (EFI_NOT_FOUND)
  std::map<std::string, EFI_STATUS>          Fail;     // operation -> the status it returns (an error from GetBlock: it writes nothing)
  std::map<UINT32, EFI_STATUS>               FailItems;   // ProcessItem of one item -> the status it returns
  // One call of an operation fails: operation -> the 1-based number of the call in this boot -> the
  // status it returns. The call behaves as a call of an operation listed in Fail.
  std::map<std::string, std::map<UINT32, EFI_STATUS>> FailCalls;
  // Answers in fields the module does not expect them in: operation -> 32-bit word of the request record
  // -> the value the operation leaves there after acting. The data request's Buffer word is not one of them.
  std::map<std::string, std::map<UINT32, UINT32>> Scribble;
  // GetInterface of one index -> the status it returns while still handing the interface out: a warning
  // the caller may accept, or an error whose interface the caller must not use.
  std::map<UINT32, EFI_STATUS>               InterfaceStatus;
  // Block contents over a fixed background: offset -> byte, then offset -> 32-bit word. By default
  // block 0 offers 8 performance and 8 efficient cores, and block 4 a ratio reference of 10000 / 100.
  std::map<UINT32, std::map<UINT32, UINT8>>  BlockBytes = { { 0, { { 0x9D5, 8 }, { 0x9D6, 8 } } } };
  std::map<UINT32, std::map<UINT32, UINT32>> BlockWords = { { 4, { { 0x8F8, 100 }, { 0x8FC, 10000 } } } };
  std::map<UINT32, ClockState>               Clocks = { { 0, { 0, 100, 10000 } }, { 3, { 0, 0, 0 } }, { 11, { 0, 0, 4000 } } };
  std::map<UINT32, UINT32>                   Domains = { { 0, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } };
  std::vector<UINT32>                        StatusWords = { 0 };   // one per boot; the last repeats
  UINT32                                     RunCommandResult = 1;
  EFI_STATUS                                 ProbeStatus = EFI_SUCCESS;
  std::optional<UINT32>                      HandleStatusResult;   // what HandleStatus leaves in Result
};

/// The size of each data block the service holds.
UINT32 BlockSize (UINT32 Block);
/// A block as the service holds it at the start of a boot: a fixed background, then the scenario's bytes and words.
std::vector<UINT8> InitialBlock (const ServiceConfig &Config, UINT32 Block);

class TuningServiceModel {
 public:
  TuningServiceModel (const ServiceConfig &Config, UINT32 BootIndex, Trace &T);
  TuningServiceModel (const TuningServiceModel &) = delete;
  TuningServiceModel &operator= (const TuningServiceModel &) = delete;

  const EFI_PEI_PPI_DESCRIPTOR *Descriptor () const { return &Desc; }

  /// Called with an operation's name and the number of the call in this boot (from 1) before the
  /// operation acts: where another module's code may come in while the caller waits for the service.
  using OperationHook = std::function<void (const std::string &Op, UINT32 Number)>;
  void SetOperationHook (OperationHook Hook) { BeforeAct = std::move (Hook); }

  // What the service holds now.
  const std::map<UINT32, std::vector<UINT8>> &Blocks () const { return BlockData; }
  const std::map<UINT32, ClockState>         &Clocks () const { return ClockData; }
  const std::map<UINT32, UINT32>             &Domains () const { return DomainData; }
  const std::vector<UINT32>                  &Commands () const { return CommandList; }
  UINT32                                      StatusWord () const { return Status; }
  const ServiceConfig                        &Config () const { return Settings; }

 private:
  struct PpiBlock {
    TUNING_SERVICE_PPI  Ppi;
    TuningServiceModel *Owner;
  };

  static EFI_STATUS EFIAPI GetInterface (const TUNING_SERVICE_PPI *This, VOID **SubInterface, UINT32 Index);

  // One traced call: the request as it was, then the operation, then its status.
  template <typename REQUEST, typename ACT>
  EFI_STATUS Call (const char *Op, INT32 Interface, REQUEST *Request, ACT Act);

  EFI_STATUS OnSetBlock (TUNING_DATA_REQUEST &R, ServiceEvent &E);
  /// Notes what the service could read through a data request's Buffer at the call.
  void NoteBuffer (const TUNING_DATA_REQUEST &R, const char *Op, ServiceEvent &E);
  EFI_STATUS OnGetBlock (TUNING_DATA_REQUEST &R);

  ServiceConfig                        Settings;
  Trace                               &Recorder;
  PpiBlock                             Service;
  EFI_PEI_PPI_DESCRIPTOR               Desc {};
  TUNING_COMMAND_INTERFACE             CommandIf {};
  TUNING_CLOCK_INTERFACE               ClockIf {};
  TUNING_DOMAIN_INTERFACE              DomainIf {};
  TUNING_DATA_INTERFACE                DataIf {};
  std::map<UINT32, std::vector<UINT8>> BlockData;
  std::map<UINT32, std::vector<UINT8>> Delivered;   // what GetBlock last handed out, per block
  std::map<UINT32, ClockState>         ClockData;
  std::map<UINT32, UINT32>             DomainData;
  std::vector<UINT32>                  CommandList;
  std::map<std::string, UINT32>        CallCount;   // calls of each operation so far in this boot
  std::map<const VOID *, UINT32>       BufferSizes;   // the size of each buffer last handed over with a block
  UINT32                               Status;
  OperationHook                        BeforeAct;
};

}  // namespace sim
