// SPDX-License-Identifier: BSD-2-Clause-Patent
// The scenario schema: every key of a scenario file, declared once. The loader, its messages, the TOML
// writer (`ptsim show`), the format reference, the fuzzers' input codec and the expectation comparer all
// follow from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/boot/scenario.h"

namespace sim {

/// One key as the format reference documents it.
struct KeyDoc {
  std::string Path;     // "pmc.busy_us"
  std::string Type;     // "integer 0 to 0xFFFFFFFF"
  std::string Default;  // the default scenario's value, as TOML
  std::string Doc;
};
std::vector<KeyDoc> ScenarioKeyDocs ();

/// The scenario as a scenario file that sets every key: loading it gives the same scenario back.
std::string ScenarioToml (const Scenario &S);

/// The fuzzers' byte stream: records of a tag byte and the key's value.
class ByteReader {
 public:
  ByteReader (const uint8_t *Data, size_t Size) : Data (Data), Size (Size) {}
  bool  More () const { return At < Size; }
  UINT8 U8 () { return At < Size ? Data[At++] : 0; }
  /// The next Bytes bytes, little-endian (missing bytes read as 0).
  UINT64 Le (size_t Bytes);

 private:
  const uint8_t *Data;
  size_t         Size;
  size_t         At = 0;
};

class ByteWriter {
 public:
  ByteWriter &U8 (UINT64 V) {
    Out.push_back (uint8_t (V));
    return *this;
  }
  ByteWriter          &Le (UINT64 V, size_t Bytes);
  std::vector<uint8_t> Out;
};

/// How many record tags the schema uses: two per key (set, and clear to empty).
size_t ScenarioRecordTags ();
/// Records that rebuild S from the default scenario (the name and the expectations left out).
void EncodeScenarioRecords (const Scenario &S, ByteWriter &W);
/// Applies the record of Tag (below ScenarioRecordTags) read from R.
void DecodeScenarioRecord (size_t Tag, ByteReader &R, Scenario &S);

}  // namespace sim
