// SPDX-License-Identifier: BSD-2-Clause-Patent
// The simulated world's names: statuses, boot modes, reset types, PPIs and the other GUIDs it knows.
#include "sim/world/names.h"

#include <algorithm>
#include <cstring>

#include "module/platform/guids.h"
#include "pi/guids.h"
#include "sim/world/format.h"
#include "vocabulary/ppis.h"

namespace sim {

namespace {

// Translates between the simulation's codes or GUIDs and the names used for them in text, by
// linear search through constant tables in which the first matching row wins. Depending on the
// function, a value without a row gives null, nothing, a fixed word or its number as text. The
// name lists are built from the same tables on first use and handed out by reference, so they
// follow any row added. ParseNumber and Closest work on text alone: one reads numbers, the other
// finds a near match for a misspelt word.
struct NAMED_STATUS {
  EFI_STATUS  Status;
  const char *Name;
};
// Read in both directions: a status without a row prints as hex in StatusText and cannot be given
// by name to StatusFromName.
constexpr NAMED_STATUS STATUSES[] = {
  { EFI_SUCCESS, "EFI_SUCCESS" },
  { EFI_LOAD_ERROR, "EFI_LOAD_ERROR" },
  { EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER" },
  { EFI_UNSUPPORTED, "EFI_UNSUPPORTED" },
  { EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE" },
  { EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL" },
  { EFI_NOT_READY, "EFI_NOT_READY" },
  { EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR" },
  { EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED" },
  { EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES" },
  { EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED" },
  { EFI_VOLUME_FULL, "EFI_VOLUME_FULL" },
  { EFI_NO_MEDIA, "EFI_NO_MEDIA" },
  { EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED" },
  { EFI_NOT_FOUND, "EFI_NOT_FOUND" },
  { EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED" },
  { EFI_NO_RESPONSE, "EFI_NO_RESPONSE" },
  { EFI_NO_MAPPING, "EFI_NO_MAPPING" },
  { EFI_TIMEOUT, "EFI_TIMEOUT" },
  { EFI_NOT_STARTED, "EFI_NOT_STARTED" },
  { EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED" },
  { EFI_ABORTED, "EFI_ABORTED" },
  { EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION" },
  { EFI_NOT_AVAILABLE_YET, "EFI_NOT_AVAILABLE_YET" },
  { EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL" },
};

struct NAMED_MODE {
  EFI_BOOT_MODE Mode;
  const char   *Name;
};
// The names are matched exactly, case included: "s3" is found, "S3" is not.
constexpr NAMED_MODE BOOT_MODES[] = {
  { BOOT_WITH_FULL_CONFIGURATION, "full" },
  { BOOT_WITH_MINIMAL_CONFIGURATION, "minimal" },
  { BOOT_ASSUMING_NO_CONFIGURATION_CHANGES, "no_change" },
  { BOOT_WITH_DEFAULT_SETTINGS, "defaults" },
  { BOOT_ON_S2_RESUME, "s2" },
  { BOOT_ON_S3_RESUME, "s3" },
  { BOOT_ON_S4_RESUME, "s4" },
  { BOOT_ON_S5_RESUME, "s5" },
  { BOOT_ON_FLASH_UPDATE, "flash_update" },
  { BOOT_IN_RECOVERY_MODE, "recovery" },
};

constexpr const char *RESET_TYPES[] = { "cold", "warm", "shutdown", "platform-specific" };
// ResetTypeName uses the enum value as the index into RESET_TYPES, so a change of numbering has to
// stop the build here.
static_assert (EfiResetCold == 0 && EfiResetWarm == 1 && EfiResetShutdown == 2 && EfiResetPlatformSpecific == 3);

// The other GUIDs the trace names: a policy block, the token space, the marker HOB.
struct NAMED_GUID {
  const EFI_GUID *Guid;
  const char     *Name;
};
constexpr NAMED_GUID OTHER_GUIDS[] = {
  { &CORE_THREAD_BLOCK_GUID, "CORE_THREAD_BLOCK" },
  { &PLATFORM_PCD_TOKEN_SPACE_GUID, "PLATFORM_PCD_TOKEN_SPACE" },
  { &ENTRY_MARKER_HOB_GUID, "ENTRY_MARKER_HOB" },
};

// Depends on the numeric order of PPI_OWNER: a row is kept when its owner is at or below Last, so
// a higher Last can only add names. The result keeps the order of the table.
std::vector<std::string> PpisUpTo (vocabulary::PPI_OWNER Last) {
  std::vector<std::string> Out;
  for (const vocabulary::PPI_ROW &P : vocabulary::PPIS)
    if (P.Owner <= Last) Out.push_back (P.Name);
  return Out;
}

}  // namespace

std::optional<UINT64> ParseNumber (const std::string &Text) {
  // A bare "0x" does not count as hex; it is read as decimal and refused at the x.
  const bool   Hex   = Text.size () > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const size_t Begin = Hex ? 2 : 0;
  // The length limit is what keeps Value from overflowing: 16 hex digits fill 64 bits exactly, and
  // the largest number of 19 decimal digits is still below 2^64. Leading zeros count towards the
  // limit, and a decimal of 20 digits is refused even if its value would fit.
  if (Text.size () == Begin || Text.size () - Begin > (Hex ? 16u : 19u)) return std::nullopt;
  UINT64 Value = 0;
  for (size_t I = Begin; I < Text.size (); ++I) {
    const char C = Text[I];
    UINT64     Digit;
    if (C >= '0' && C <= '9') Digit = UINT64 (C - '0');
    else if (Hex && C >= 'a' && C <= 'f') Digit = UINT64 (C - 'a' + 10);
    else if (Hex && C >= 'A' && C <= 'F') Digit = UINT64 (C - 'A' + 10);
    else return std::nullopt;
    // For "0x1F", Value goes from 1 to 1 * 16 + 15 = 31.
    Value = Value * (Hex ? 16 : 10) + Digit;
  }
  return Value;
}

std::string Closest (const std::string &Word, const std::vector<std::string> &Known) {
  // Edits: a letter added, dropped, changed, or two neighbours swapped. Ties go to the first of Known.
  std::string Best;
  // Starts one above the largest distance accepted, since the test below is strict. A word of 6
  // letters gives 3, so 2 edits pass and 3 do not; a word of 2 letters still gets 1 edit.
  size_t      BestDistance = std::max<size_t> (1, Word.size () / 3) + 1;
  for (const std::string &K : Known) {
    std::vector<std::vector<size_t>> D (Word.size () + 1, std::vector<size_t> (K.size () + 1));
    for (size_t I = 0; I <= Word.size (); ++I) D[I][0] = I;
    for (size_t J = 0; J <= K.size (); ++J) D[0][J] = J;
    for (size_t I = 1; I <= Word.size (); ++I)
      for (size_t J = 1; J <= K.size (); ++J) {
        D[I][J] = std::min ({ D[I - 1][J] + 1, D[I][J - 1] + 1, D[I - 1][J - 1] + (Word[I - 1] == K[J - 1] ? 0 : 1) });
        // A swap costs one edit instead of two changes. "wram" against "warm" gives 1 this way; it
        // would give 2 without it, too far for a word of 4 letters.
        if (I > 1 && J > 1 && Word[I - 1] == K[J - 2] && Word[I - 2] == K[J - 1])
          D[I][J] = std::min (D[I][J], D[I - 2][J - 2] + 1);
      }
    // Word itself is passed over, so a word that is already in Known can still return a neighbour:
    // "s3" among the boot modes gives "s2". Callers wanting exact matches have to test for them
    // first.
    if (D[Word.size ()][K.size ()] < BestDistance && K != Word) BestDistance = D[Word.size ()][K.size ()], Best = K;
  }
  return Best;
}

// Null for a status without a row, so the result needs a check before use as a string; StatusText
// does that and falls back to 8 hex digits.
const char *StatusName (EFI_STATUS Status) {
  for (const NAMED_STATUS &N : STATUSES)
    if (N.Status == Status) return N.Name;
  return nullptr;
}

std::string StatusText (EFI_STATUS Status) {
  const char *Name = StatusName (Status);
  return Name != nullptr ? Name : HexText (Status, 8);
}

std::optional<EFI_STATUS> StatusFromName (const std::string &Name) {
  for (const NAMED_STATUS &N : STATUSES)
    if (Name == N.Name) return N.Status;
  return std::nullopt;
}

const std::vector<EFI_STATUS> &NamedStatuses () {
  // Built once, on the first call; the reference stays valid for later calls.
  static const std::vector<EFI_STATUS> ALL = [] {
    std::vector<EFI_STATUS> Out;
    for (const NAMED_STATUS &N : STATUSES) Out.push_back (N.Status);
    return Out;
  }();
  return ALL;
}

const char *BootModeName (EFI_BOOT_MODE Mode) {
  for (const NAMED_MODE &M : BOOT_MODES)
    if (M.Mode == Mode) return M.Name;
  return nullptr;
}

std::optional<EFI_BOOT_MODE> BootModeFromName (const std::string &Name) {
  for (const NAMED_MODE &M : BOOT_MODES)
    if (Name == M.Name) return M.Mode;
  return std::nullopt;
}

const std::vector<std::string> &BootModeNames () {
  static const std::vector<std::string> ALL = [] {
    std::vector<std::string> Out;
    for (const NAMED_MODE &M : BOOT_MODES) Out.push_back (M.Name);
    return Out;
  }();
  return ALL;
}

const char *ResetTypeName (EFI_RESET_TYPE Type) {
  // The unsigned cast turns a negative value into a large one, so a single comparison guards both
  // ends of the table.
  return UINT32 (Type) < std::size (RESET_TYPES) ? RESET_TYPES[Type] : "unknown";
}

const std::vector<std::string> &ResetTypeNames () {
  static const std::vector<std::string> ALL (std::begin (RESET_TYPES), std::end (RESET_TYPES));
  return ALL;
}

const std::vector<std::string> &PlatformPpiNames () {
  static const std::vector<std::string> NAMES = PpisUpTo (vocabulary::PPI_OF_PLATFORM);
  return NAMES;
}

const std::vector<std::string> &KnownPpiNames () {
  static const std::vector<std::string> NAMES = PpisUpTo (vocabulary::PPI_OF_MODULE);
  return NAMES;
}

// Null when no row has this name.
const EFI_GUID *PpiGuid (const std::string &Name) {
  const vocabulary::PPI_ROW *Row = vocabulary::RowNamed (vocabulary::PPIS, Name.data (), Name.size ());
  return Row != nullptr ? Row->Guid : nullptr;
}

std::string GuidText (const EFI_GUID &G) {
  char B[40];
  // The text is 32 hex digits and 4 hyphens, 36 characters and the NUL, which fits B.
  std::snprintf (B, sizeof B, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", G.Data1, G.Data2, G.Data3, G.Data4[0],
                 G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4], G.Data4[5], G.Data4[6], G.Data4[7]);
  return B;
}

// PPIs are searched before the other GUIDs, so a PPI's name wins if both tables hold the same
// value. A GUID in neither comes back in its written form.
std::string GuidName (const EFI_GUID &Guid) {
  for (const vocabulary::PPI_ROW &P : vocabulary::PPIS)
    if (std::memcmp (P.Guid, &Guid, sizeof Guid) == 0) return P.Name;
  for (const NAMED_GUID &G : OTHER_GUIDS)
    if (std::memcmp (G.Guid, &Guid, sizeof Guid) == 0) return G.Name;
  return GuidText (Guid);
}

}  // namespace sim
