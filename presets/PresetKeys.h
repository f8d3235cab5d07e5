#pragma once

// The vocabulary of the text preset files: one key per stored value, in the
// order the writers emit them. A key's position in its table is also its id
// offset in the table's id range. Null marks a position without a key.
namespace PresetKeys {

// Global values, ids 496 + position (multi-patch file, first block).
constexpr int kGlobalValueCount = 53;
extern const char* const kGlobalValues[kGlobalValueCount];

// Global settings and part links, ids 2000 + position (second block).
constexpr int kGlobalSettingCount = 109;
extern const char* const kGlobalSettings[kGlobalSettingCount];
constexpr int kFirstLink = 0;        // "NUM_PATCH_VOIE1".."NUM_PATCH_VOIE8"
constexpr int kStartCounter = 60;    // "PARAM_FREQ_ECOUT": no word, the start counter
constexpr int kFirstSelection = 93;  // the selection keys: known, never stored or written
constexpr int kLastSelection = 95;

// Voice-slot values, ids 62 x slot + position (single-patch file, first block).
constexpr int kSlotValueCount = 62;
extern const char* const kSlotValues[kSlotValueCount];

// Voice-slot switches and cords, ids 1000 + 44 x slot + position (second block).
constexpr int kSlotSwitchCount = 44;
extern const char* const kSlotSwitches[kSlotSwitchCount];

// Position of a whole key in a table, case-sensitive; -1 when absent.
int find(const char* const* table, int count, const char* key);

// A cord key: "MODULATION", two characters read as a number the way atoi reads
// them, one character skipped, then "OUTPUT", "INPUT" or "AMOUNT". Any key of
// more than ten characters that starts with "MODULATION" is taken as a cord
// key, so one with another ending is a cord key with field kNoField.
enum CordField { kNoField = -1, kOutput = 0, kInput = 1, kAmount = 2 };
struct CordKey {
    bool isCordKey = false;
    int number = 0;  // 1-based cord number as written
    int field = kNoField;
};
CordKey parseCordKey(const char* key);

// Cords the reader stores (01..20) and the ones with ids, which the writers emit (01..10).
constexpr int kStoredCords = 20;
constexpr int kCordsWithIds = 10;

}  // namespace PresetKeys
