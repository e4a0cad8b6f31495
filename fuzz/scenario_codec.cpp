// SPDX-License-Identifier: BSD-2-Clause-Patent
// The fuzzers' input format: a scenario as a stream of tagged records laid over the default platform.
// The records of the scenario's keys are the schema's; three more aim at the bytes the module reads.
#include "fuzz/scenario_codec.h"

#include "fuzz/platform_facts.h"

#include <algorithm>
#include <utility>

#include "sim/scenario/schema.h"
#include "sim/ppis/ppis.h"
#include "sim/world/format.h"

namespace ptp_fuzz {

namespace {

// The fuzzers' own records, after the schema's tags.
enum EXTRA : size_t {
  SETUP_FIELD,   // u8 field (index into the "Setup" bytes the module reads), u8 value
  BLOCK_FIELD,   // u8 field (index into BLOCK_FIELDS), u32 value
  POLICY_PATCH,  // u16 offset, u8 value: a byte of the policy table (the default one unless raw)
  EXTRA_COUNT
};

// The bytes of "Setup" the module reads: the mode selectors, the counts, multithreading, and the
// efficient-core states (one per possible core). The order of the first five is the input format's.
constexpr UINT32 SETUP_FIXED_FIELDS[] = { setup::MODE_A, setup::MODE_B, setup::PERF_CORES, setup::EFF_CORES,
                                          setup::THREADING };
constexpr UINT32 SETUP_FIELDS         = 5 + setup::EFF_CORE_STATES;

UINT32 SetupField (UINT8 Index) {
  const UINT32 I = Index % SETUP_FIELDS;
  return I < 5 ? SETUP_FIXED_FIELDS[I] : setup::EFF_CORE_STATE + (I - 5);
}

struct FIELD_OF_BLOCK {
  UINT32 Block, Offset;
};
// The words of the blocks the module reads or writes.
constexpr FIELD_OF_BLOCK BLOCK_FIELDS[] = {
  { 0, 0x9D4 }, { 0, 0x9D5 }, { 0, 0x9D6 }, { 1, 0x43C }, { 1, 0x448 }, { 1, 0x44C }, { 1, 0x450 },
  { 1, 0x46C }, { 1, 0x470 }, { 1, 0x474 }, { 1, 0x478 }, { 1, 0x47C }, { 1, 0x480 }, { 1, 0x484 },
  { 4, 0x8B4 }, { 4, 0x8CC }, { 4, 0x8E0 }, { 4, 0x8E4 }, { 4, 0x8F8 }, { 4, 0x8FC }, { 5, 0x1C },
  { 5, 0x20 },  { 5, 0x24 },  { 5, 0x28 },  { 5, 0x2C },  { 5, 0x30 },
};

constexpr UINT32 POLICY_RAW_MAX = 0x2000;

}  // namespace

std::vector<uint8_t> TableAsPublished (std::vector<uint8_t> Raw) {
  if (Raw.size () < sim::PolicyTable::TABLE_HEADER) Raw.resize (sim::PolicyTable::TABLE_HEADER, 0);
  Raw.resize (std::max<size_t> (sim::PolicyTable::TABLE_HEADER, sim::Le16 (Raw, 0x02)), 0);
  return Raw;
}

sim::Scenario DecodeScenario (const uint8_t *Data, size_t Size) {
  sim::Scenario S = sim::DefaultScenario ();
  S.Name          = "fuzz";
  sim::ByteReader                       R (Data, Size);
  std::vector<std::pair<UINT32, UINT8>> Patches;
  const size_t                          Tags = sim::ScenarioRecordTags ();
  while (R.More ()) {
    const size_t Tag = R.U8 () % (Tags + EXTRA_COUNT);
    if (Tag < Tags) {
      sim::DecodeScenarioRecord (Tag, R, S);
      continue;
    }
    switch (EXTRA (Tag - Tags)) {
      case SETUP_FIELD: {
        const UINT32 Offset                = SetupField (R.U8 ());
        S.Variables["Setup"].Bytes[Offset] = R.U8 ();
        break;
      }
      case BLOCK_FIELD: {
        const FIELD_OF_BLOCK F                  = BLOCK_FIELDS[R.U8 () % std::size (BLOCK_FIELDS)];
        S.Service.BlockWords[F.Block][F.Offset] = UINT32 (R.Le (4));
        break;
      }
      case POLICY_PATCH: {
        const UINT32 Offset = UINT32 (R.Le (2)) % POLICY_RAW_MAX;
        Patches.emplace_back (Offset, R.U8 ());
        break;
      }
      case EXTRA_COUNT: break;
    }
  }
  if (S.Policy.Raw || !Patches.empty ()) {
    std::vector<uint8_t> Table =
        S.Policy.Raw ? *S.Policy.Raw
                     : sim::PolicyTable (sim::DefaultPolicyBlocks (S.Policy.CoreThreadControl)).Bytes ();
    for (const auto &[Offset, Value] : Patches) {
      if (Offset >= Table.size ()) Table.resize (Offset + 1, 0);
      Table[Offset] = Value;
    }
    S.Policy.Raw = TableAsPublished (std::move (Table));
  }
  // A timer that stops ends each of the module's waits only after thousands of readings, and a PMC
  // command that hangs is waited on a hundred thousand times: both together make a boot of some 400
  // million timer reads, seconds each, for nothing either does not show alone.
  if (S.Machine.TimerStopAt) S.Machine.Pmc.StuckCommands = 0;
  return S;
}

std::vector<uint8_t> EncodeScenario (const sim::Scenario &S) {
  sim::Scenario Published = S;
  if (Published.Policy.Raw) Published.Policy.Raw = TableAsPublished (*Published.Policy.Raw);
  sim::ByteWriter W;
  sim::EncodeScenarioRecords (Published, W);
  return W.Out;
}

}  // namespace ptp_fuzz
