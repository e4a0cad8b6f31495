// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated platform's tuning service: the service's own model (tuning_service/) behind the PPI,
// each call recorded as a trace event and each call the interface rules out ended with a fault's text.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pi/pei_services.h"
#include "sim/record/trace.h"
#include "tuning_service/model.h"

namespace sim {

struct StateKey;

struct ClockState {
  UINT32 Value                                 = 0;
  UINT32 Divisor                               = 0;
  UINT32 DefaultValue                          = 0;
  bool   operator== (const ClockState &) const = default;
};

/// What a service rewrites a data request's Buffer pointer to after an operation.
enum class BufferRewrite { Null, ServiceOwn };

struct ServiceConfig {
  bool                              Present = true;
  std::set<UINT32>                  Refuse;  // sub-interfaces GetInterface refuses (EFI_NOT_FOUND)
  std::map<std::string, EFI_STATUS> Fail;    // operation -> the status it returns (an error from GetBlock: it writes
                                             // nothing)
  std::map<UINT32, EFI_STATUS> FailItems;    // ProcessItem of one item -> the status it returns
  // One call of an operation fails: operation -> the 1-based number of the call in this boot -> the
  // status it returns. The call behaves as a call of an operation listed in Fail; a failing GetInterface
  // hands nothing out.
  std::map<std::string, std::map<UINT32, EFI_STATUS>> FailCalls;
  // Answers in fields the module does not expect them in: operation -> 32-bit word of the request record
  // -> the value the operation leaves there after acting. The data request's Buffer word is not one of them.
  std::map<std::string, std::map<UINT32, UINT32>> Scribble;
  // Data-request operations that leave another Buffer pointer in the record after acting.
  std::map<std::string, BufferRewrite> RewriteBuffer;
  // GetInterface of one index -> the status it returns while still handing the interface out: a warning
  // the caller may accept, or an error whose interface the caller must not use.
  std::map<UINT32, EFI_STATUS> InterfaceStatus;
  // Block contents over a fixed background: offset -> byte, then offset -> 32-bit word. By default
  // block 0 offers 8 performance and 8 efficient cores, and block 4 a ratio reference of 10000 / 100.
  std::map<UINT32, std::map<UINT32, UINT8>>  BlockBytes = { { 0, { { 0x9D5, 8 }, { 0x9D6, 8 } } } };
  std::map<UINT32, std::map<UINT32, UINT32>> BlockWords = { { 4, { { 0x8F8, 100 }, { 0x8FC, 10000 } } } };
  std::map<UINT32, ClockState> Clocks = { { 0, { 0, 100, 10000 } }, { 3, { 0, 0, 0 } }, { 11, { 0, 0, 4000 } } };
  // Per clock, the Value each GetClock answers in turn, the last repeating (until a SetClock writes one).
  std::map<UINT32, std::vector<UINT32>> ClockValues;
  std::map<UINT32, UINT32>              Domains                = { { 0, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } };
  std::vector<UINT32>                   StatusWords            = { 0 };  // one per boot; the last repeats
  UINT32                                RunCommandResult       = 1;
  bool                                  RunCommandWritesResult = true;  // false: Result left as the caller set it
  EFI_STATUS                            ProbeStatus            = EFI_SUCCESS;
  std::optional<UINT32>                 HandleStatusResult;  // what HandleStatus leaves in Result
};

/// The service's operations by name: GetInterface, then the sub-interfaces' operations.
const std::vector<std::string> &ServiceOperationNames ();

/// The size of each data block the service holds.
UINT32 BlockSize (UINT32 Block);
/// A block as the service holds it at the start of a boot: a fixed background, then the scenario's bytes and words.
std::vector<UINT8> InitialBlock (const ServiceConfig &Config, UINT32 Block);

/// The service's part of the PPI: its first member is GetInterface.
struct TUNING_SERVICE_PPI_ENTRY {
  EFI_STATUS (EFIAPI *GetInterface) (const VOID *This, VOID **SubInterface, UINT32 Index);
};

class TuningServiceModel {
 public:
  /// Fault records a call the interface rules out and ends the boot (it does not return).
  using FaultFn = std::function<void (const std::string &)>;
  TuningServiceModel (const ServiceConfig &Config, UINT32 BootIndex, Trace &T, FaultFn Fault);
  ~TuningServiceModel ();
  TuningServiceModel (const TuningServiceModel &)            = delete;
  TuningServiceModel &operator= (const TuningServiceModel &) = delete;

  const EFI_PEI_PPI_DESCRIPTOR *Descriptor () const { return &Desc; }

  /// Called with an operation's name and the number of the call in this boot (from 1) before the
  /// operation acts: where another module's code may come in while the caller waits for the service.
  using OperationHook = std::function<void (const std::string &Op, UINT32 Number)>;
  void SetOperationHook (OperationHook Hook) { BeforeAct = std::move (Hook); }

  // What the service holds now.
  std::map<UINT32, std::vector<UINT8>> Blocks () const;
  std::map<UINT32, ClockState>         Clocks () const;
  std::map<UINT32, UINT32>             Domains () const;
  std::vector<UINT32>                  Commands () const;
  UINT32                               StatusWord () const { return State->StatusWord; }
  const ServiceConfig                 &Config () const { return Settings; }

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  /// The scenario's answers to the questions the service's model asks (tuning_service/model.h).
  struct Answers;
  struct PpiBlock {
    TUNING_SERVICE_PPI_ENTRY Ppi;
    TuningServiceModel      *Owner;
  };

  static EFI_STATUS EFIAPI GetInterface (const VOID *This, VOID **SubInterface, UINT32 Index);
  /// The service of this boot: operations are reached through a Context the caller may have mixed up.
  static TuningServiceModel                              &Active ();
  template <UINT32 OP> static EFI_STATUS EFIAPI           Operation (VOID *Context, VOID *Request);
  template <UINT32 INTERFACE> static EFI_STATUS EFIAPI    Unoffered (VOID *Context, VOID *Request);
  template <UINT32... OPS> static tuning_service::ENTRIES Entries (std::integer_sequence<UINT32, OPS...>);

  /// One call: the record checked for what the caller wrote, the request recorded as it was, the
  /// model's call, its fault or status.
  EFI_STATUS Call (UINT32 Op, VOID *Context, VOID *Request);
  void       Snapshot (UINT32 Op, const VOID *Request, ServiceEvent &E);
  void       NoteBuffer (UINT32 Op, const tuning_service::DataRequest &R, ServiceEvent &E);
  /// Why the request breaks the operation's contract, in words.
  std::string Why (UINT32 Op, const tuning_service::OUTCOME &Out, const VOID *Request) const;
  /// Ends the boot when one of the model's tables ran full, rather than go on with less than the boot did.
  void CheckRoom ();

  ServiceConfig                          Settings;
  std::unique_ptr<Answers>               Scenario;
  Trace                                 &Recorder;
  FaultFn                                Fault;
  PpiBlock                               Service;
  EFI_PEI_PPI_DESCRIPTOR                 Desc {};
  std::unique_ptr<tuning_service::STATE> State;
  std::map<const VOID *, UINT32>         BufferSizes;  // the size of each buffer last handed over with a block
  OperationHook                          BeforeAct;
};

}  // namespace sim
