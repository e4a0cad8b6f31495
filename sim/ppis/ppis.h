// SPDX-License-Identifier: BSD-2-Clause-Patent
// The other modules' PPIs: PCD, read-only variable, reset, the silicon policy table, signals.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pi/ppis.h"
#include "sim/pei/pei_core.h"

namespace sim {

struct StateKey;

/// EFI_PEI_PCD_PPI with dynamic Boolean PCDs keyed by token space and number. Its members take no
/// This, so the one active database answers them.
class PcdPpi {
 public:
  PcdPpi (const std::map<UINT32, bool> &PlatformTokens, Trace &T);
  ~PcdPpi ();
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor () const { return &Desc; }
  /// Another module writes a PCD of the platform token space.
  void Set (UINT32 Token, bool Value) { Values[{ PlatformSpace (), Token }] = Value; }
  /// The platform token space's Boolean PCDs.
  std::map<UINT32, bool> PlatformValues () const;

  static PcdPpi      &Active ();
  std::optional<bool> Find (const EFI_GUID *Space, UINTN Token) const;
  EFI_STATUS          Write (const EFI_GUID *Space, UINTN Token, bool Value);
  Trace              &Events () { return Recorder; }

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  static std::string                            PlatformSpace ();
  std::map<std::pair<std::string, UINTN>, bool> Values;
  EFI_PEI_PCD_PPI                               Ppi {};
  EFI_PEI_PPI_DESCRIPTOR                        Desc {};
  Trace                                        &Recorder;
};

struct VariableValue {
  std::vector<UINT8>        Data;
  UINT32                    Attributes = 0x7;  // non-volatile, boot-service and runtime access
  std::optional<EFI_STATUS> Fail;              // what GetVariable of it answers instead, writing nothing
};

/// EFI_PEI_READ_ONLY_VARIABLE2_PPI with the exact GetVariable contract.
class VariablePpi {
 public:
  explicit VariablePpi (Trace &T);
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor () const { return &Desc; }
  void                          Put (const std::u16string &Name, const EFI_GUID &Vendor, VariableValue Value);
  /// The variable store's header cannot be read: every GetVariable answers EFI_DEVICE_ERROR.
  void SetDeviceError (bool Broken) { DeviceError = Broken; }

  EFI_STATUS Get (const CHAR16 *Name, const EFI_GUID *Vendor, UINT32 *Attributes, UINTN *DataSize, VOID *Data);

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  struct Block {
    EFI_PEI_READ_ONLY_VARIABLE2_PPI Ppi;
    VariablePpi                    *Owner;
  };
  static EFI_STATUS EFIAPI GetThunk (const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, const CHAR16 *Name,
                                     const EFI_GUID *Vendor, UINT32 *Attributes, UINTN *DataSize, VOID *Data);
  std::map<std::pair<std::u16string, std::string>, VariableValue> Store;
  Block                                                           Interface;
  EFI_PEI_PPI_DESCRIPTOR                                          Desc {};
  bool                                                            DeviceError = false;
  Trace                                                          &Recorder;
};

/// EFI_PEI_RESET2_PPI: records the reset, then ends the boot unless the platform's reset returns.
class ResetPpi {
 public:
  ResetPpi (PeiCore &Core, bool Returns);
  ~ResetPpi ();
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor () const { return &Desc; }
  void                          ResetSystem (EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data);
  static ResetPpi              &Active ();

 private:
  PeiCore               &Core;
  bool                   Returns;
  EFI_PEI_RESET2_PPI     Ppi {};
  EFI_PEI_PPI_DESCRIPTOR Desc {};
};

/// A block of the silicon policy table.
struct PolicyBlockConfig {
  EFI_GUID           Guid;
  std::vector<UINT8> Data;  // what follows the block's 0x1C-byte header
};

/// POLICY_TABLE_PPI: its interface is the table itself, sized exactly, so reads past it are caught.
class PolicyTable {
 public:
  static constexpr UINT32 TABLE_HEADER = 0x24, BLOCK_HEADER = 0x1C;
  explicit PolicyTable (const std::vector<PolicyBlockConfig> &Blocks);
  explicit PolicyTable (std::vector<UINT8> Raw);
  const EFI_PEI_PPI_DESCRIPTOR *Descriptor () const { return &Desc; }
  /// The table as it is now (the module rewrites one word of it in place).
  std::vector<UINT8> Bytes () const;
  size_t             Size () const { return Table.size (); }
  /// CoreThreadControl as the table holds it now, found by a bounded walk that passes over a core/thread
  /// block too short for the word; empty when there is none.
  std::optional<UINT32> CoreThreadControl () const;
  /// Where that walk finds CoreThreadControl in the table; empty when there is none.
  std::optional<size_t> CoreThreadControlOffset () const;

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  void                     Publish ();
  std::vector<UINT8>       Table;   // as built
  std::unique_ptr<UINT8[]> Memory;  // what the module sees
  EFI_PEI_PPI_DESCRIPTOR   Desc {};
};

/// The default table: a block before and after the core/thread block, whose first word is given.
std::vector<PolicyBlockConfig> DefaultPolicyBlocks (UINT32 CoreThreadControl);

/// Signal PPIs (no interface), one descriptor per install so that each install is its own instance.
class SignalPpis {
 public:
  const EFI_PEI_PPI_DESCRIPTOR *Make (const EFI_GUID &Guid);

  friend struct StateKey;  // exploring merges boots whose whole state is equal
 private:
  std::deque<EFI_PEI_PPI_DESCRIPTOR> Descriptors;
};

}  // namespace sim
