/*
 * Holds the key tables of the text preset files and two ways to read a key. find turns a whole key
 * into its position in one table, and that position is what the id ranges are built on, so the
 * order of the entries is data as much as their spelling. parseCordKey reads modulation keys by
 * their structure and not from a table, so it also accepts cord numbers above the ten that
 * kSlotValues and kSlotSwitches list. Both functions depend only on their arguments and the
 * constant tables, and keep nothing between calls.
 */
#include "presets/PresetKeys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace PresetKeys {

// An entry's place fixes its id: "VOLUME" at 19 has id 496 + 19 = 515. Inserting or dropping a
// line would shift the ids of all keys after it. The nulls at 50 and 52 hold places, so that
// "MODULATION_WHEEL_CONTROL" stays at 51, id 547. The per-part groups hold eight keys in a row, so
// part n of DETUNE is at 42 + n - 1. Spellings such as "BRILLANCE" and "HIGHT" belong to the file
// format: find compares them exactly, so a changed one would no longer match keys already written.
const char* const kGlobalValues[kGlobalValueCount] = {
    "VIB_RATE",                  // 0
    "VIB_AMOUNT_VCO",            // 1
    "VIB_AMOUNT_VCF",            // 2
    "VIB_AMOUNT_VCA",            // 3
    "RING_ATTACK",               // 4
    "RING_DECAY",                // 5
    "RING_DEPTH",                // 6
    "RING_SPEED",                // 7
    "RING_MODULATION",           // 8
    "BRILLANCE",                 // 9
    "RESONANCE",                 // 10
    "TOUCH_INITIAL",             // 11
    "TOUCH_SPEED",               // 12
    "TOUCH_AMOUNT_VCO",          // 13
    "TOUCH_AMOUNT_VCF",          // 14
    "KEYB_BRILLANCE_LOW",        // 15
    "KEYB_BRILLANCE_HIGHT",      // 16
    "KEYB_LEVEL_LOW",            // 17
    "KEYB_LEVEL_HIGHT",          // 18
    "VOLUME",                    // 19
    "PORTAMENTO",                // 20
    "SPEED_CHORUS",              // 21
    "DEPTH_CHORUS",              // 22
    "SPEED_DELAI",               // 23
    "DEPTH_DELAI",               // 24
    "DRY_WET_DELAI",             // 25
    "PANORAMIQUE_VOIE1",         // 26
    "PANORAMIQUE_VOIE2",         // 27
    "PANORAMIQUE_VOIE3",         // 28
    "PANORAMIQUE_VOIE4",         // 29
    "PANORAMIQUE_VOIE5",         // 30
    "PANORAMIQUE_VOIE6",         // 31
    "PANORAMIQUE_VOIE7",         // 32
    "PANORAMIQUE_VOIE8",         // 33
    "VOLUME_VOIE1",              // 34
    "VOLUME_VOIE2",              // 35
    "VOLUME_VOIE3",              // 36
    "VOLUME_VOIE4",              // 37
    "VOLUME_VOIE5",              // 38
    "VOLUME_VOIE6",              // 39
    "VOLUME_VOIE7",              // 40
    "VOLUME_VOIE8",              // 41
    "DETUNE_VOIE1",              // 42
    "DETUNE_VOIE2",              // 43
    "DETUNE_VOIE3",              // 44
    "DETUNE_VOIE4",              // 45
    "DETUNE_VOIE5",              // 46
    "DETUNE_VOIE6",              // 47
    "DETUNE_VOIE7",              // 48
    "DETUNE_VOIE8",              // 49
    nullptr,                     // 50
    "MODULATION_WHEEL_CONTROL",  // 51
    nullptr,                     // 52
};

// Each zone takes five places from 61 on, so "ZONE3_MODE" is at 61 + 2 x 5 + 3 = 74, id 2074. The
// nulls at 97 to 105 keep "ON_RINGMOD" at 106. kFirstLink, kStartCounter, kFirstSelection and
// kLastSelection point into this table by number and must move with their entries. Dropping a line
// still compiles: C++ fills the end of the array with null and the later keys slip down by one, so
// the position comments are worth checking after an edit.
const char* const kGlobalSettings[kGlobalSettingCount] = {
    "NUM_PATCH_VOIE1",       // 0
    "NUM_PATCH_VOIE2",       // 1
    "NUM_PATCH_VOIE3",       // 2
    "NUM_PATCH_VOIE4",       // 3
    "NUM_PATCH_VOIE5",       // 4
    "NUM_PATCH_VOIE6",       // 5
    "NUM_PATCH_VOIE7",       // 6
    "NUM_PATCH_VOIE8",       // 7
    "AFFECTE_VOIE1",         // 8
    "AFFECTE_VOIE2",         // 9
    "AFFECTE_VOIE3",         // 10
    "AFFECTE_VOIE4",         // 11
    "AFFECTE_VOIE5",         // 12
    "AFFECTE_VOIE6",         // 13
    "AFFECTE_VOIE7",         // 14
    "AFFECTE_VOIE8",         // 15
    "PORTAMENTO_VOIE1",      // 16
    "PORTAMENTO_VOIE2",      // 17
    "PORTAMENTO_VOIE3",      // 18
    "PORTAMENTO_VOIE4",      // 19
    "PORTAMENTO_VOIE5",      // 20
    "PORTAMENTO_VOIE6",      // 21
    "PORTAMENTO_VOIE7",      // 22
    "PORTAMENTO_VOIE8",      // 23
    "RING_MOD_VOIE1",        // 24
    "RING_MOD_VOIE2",        // 25
    "RING_MOD_VOIE3",        // 26
    "RING_MOD_VOIE4",        // 27
    "RING_MOD_VOIE5",        // 28
    "RING_MOD_VOIE6",        // 29
    "RING_MOD_VOIE7",        // 30
    "RING_MOD_VOIE8",        // 31
    "EFFETS_VOIE1",          // 32
    "EFFETS_VOIE2",          // 33
    "EFFETS_VOIE3",          // 34
    "EFFETS_VOIE4",          // 35
    "EFFETS_VOIE5",          // 36
    "EFFETS_VOIE6",          // 37
    "EFFETS_VOIE7",          // 38
    "EFFETS_VOIE8",          // 39
    "VIB_WAVE",              // 40
    "ON_CHORUS",             // 41
    "TYPE_CHORUS",           // 42
    "ON_DELAI",              // 43
    "SYNC_DELAI",            // 44
    "PEDALE_SUSTAIN_ON",     // 45
    "PEDALE_PORTAMENTO_ON",  // 46
    "SUSTAIN_TIME",          // 47
    "SUSTAIN_MODE",          // 48
    "GLISSENDO",             // 49
    "PEDALE_EXPRESSION",     // 50
    "PEDALE_WHA",            // 51
    "TRANSPOSE_VOIE1",       // 52
    "TRANSPOSE_VOIE2",       // 53
    "TRANSPOSE_VOIE3",       // 54
    "TRANSPOSE_VOIE4",       // 55
    "TRANSPOSE_VOIE5",       // 56
    "TRANSPOSE_VOIE6",       // 57
    "TRANSPOSE_VOIE7",       // 58
    "TRANSPOSE_VOIE8",       // 59
    "PARAM_FREQ_ECOUT",      // 60
    "ZONE1_INPUT",           // 61
    "ZONE1_INF",             // 62
    "ZONE1_SUP",             // 63
    "ZONE1_MODE",            // 64
    "ZONE1_ARP",             // 65
    "ZONE2_INPUT",           // 66
    "ZONE2_INF",             // 67
    "ZONE2_SUP",             // 68
    "ZONE2_MODE",            // 69
    "ZONE2_ARP",             // 70
    "ZONE3_INPUT",           // 71
    "ZONE3_INF",             // 72
    "ZONE3_SUP",             // 73
    "ZONE3_MODE",            // 74
    "ZONE3_ARP",             // 75
    "ZONE4_INPUT",           // 76
    "ZONE4_INF",             // 77
    "ZONE4_SUP",             // 78
    "ZONE4_MODE",            // 79
    "ZONE4_ARP",             // 80
    "ARP_MODE",              // 81
    "ARP_SPEED",             // 82
    "ARP_SYNC",              // 83
    "ARP_HOLD",              // 84
    "ARP_OCTAVE",            // 85
    "ARP_PLAY",              // 86
    "ARP_REPEAT",            // 87
    "TRAPPE_MODUL",          // 88
    "TRAPPE_MULTI",          // 89
    "PITCH_BEND_COARSE",     // 90
    "PITCH_BEND_ACTIF",      // 91
    "MODUL_TO_VIB",          // 92
    "FICHIER_MENU",          // 93
    "BANQUE_MENU",           // 94
    "INSTRUMENT_MENU",       // 95
    "NBR_POLY_CARTE",        // 96
    nullptr,                 // 97
    nullptr,                 // 98
    nullptr,                 // 99
    nullptr,                 // 100
    nullptr,                 // 101
    nullptr,                 // 102
    nullptr,                 // 103
    nullptr,                 // 104
    nullptr,                 // 105
    "ON_RINGMOD",            // 106
    nullptr,                 // 107
    nullptr,                 // 108
};

// Channel I at 0..23, channel II at the same position + 24.
const char* const kSlotValues[kSlotValueCount] = {
    "LFO1_SPEED",           // 0
    "LFO1_DEPTH_PWM",       // 1
    "OSC1_WIDTH",           // 2
    "OSC1_NOISE",           // 3
    "CUTOFF_HIGHT1",        // 4
    "RES_HIGHT1",           // 5
    "CUTOFF_LOW1",          // 6
    "RES_LOW1",             // 7
    "LEVEL_VCF1",           // 8
    "OSC1_SINUS",           // 9
    "INIT_LEVEL_VCF1",      // 10
    "ATTACK_LEVEL_VCF1",    // 11
    "ATTACK_TEMPS_VCF1",    // 12
    "DECAY_TEMPS_VCF1",     // 13
    "RELEASE_TEMPS_VCF1",   // 14
    "ATTACK_TEMPS_VCA1",    // 15
    "DECAY_TEMPS_VCA1",     // 16
    "SUSTAIN_LEVEL_VCA1",   // 17
    "RELEASE_TEMPS_VCA1",   // 18
    "VOLUME_VCA1",          // 19
    "INITIAL_BRILLANCE1",   // 20
    "INITIAL_LEVEL1",       // 21
    "AFTER_BRILLANCE1",     // 22
    "AFTER_LEVEL1",         // 23
    "LFO2_SPEED",           // 24
    "LFO2_DEPTH_PWM",       // 25
    "OSC2_WIDTH",           // 26
    "OSC2_NOISE",           // 27
    "CUTOFF_HIGHT2",        // 28
    "RES_HIGHT2",           // 29
    "CUTOFF_LOW2",          // 30
    "RES_LOW2",             // 31
    "LEVEL_VCF2",           // 32
    "OSC2_SINUS",           // 33
    "INIT_LEVEL_VCF2",      // 34
    "ATTACK_LEVEL_VCF2",    // 35
    "ATTACK_TEMPS_VCF2",    // 36
    "DECAY_TEMPS_VCF2",     // 37
    "RELEASE_TEMPS_VCF2",   // 38
    "ATTACK_TEMPS_VCA2",    // 39
    "DECAY_TEMPS_VCA2",     // 40
    "SUSTAIN_LEVEL_VCA2",   // 41
    "RELEASE_TEMPS_VCA2",   // 42
    "VOLUME_VCA2",          // 43
    "INITIAL_BRILLANCE2",   // 44
    "INITIAL_LEVEL2",       // 45
    "AFTER_BRILLANCE2",     // 46
    "AFTER_LEVEL2",         // 47
    "DETUNE",               // 48
    "MIXE",                 // 49
    "OSC1_ACCORD",          // 50
    "OSC2_ACCORD",          // 51
    "MODULATION01_AMOUNT",  // 52
    "MODULATION02_AMOUNT",  // 53
    "MODULATION03_AMOUNT",  // 54
    "MODULATION04_AMOUNT",  // 55
    "MODULATION05_AMOUNT",  // 56
    "MODULATION06_AMOUNT",  // 57
    "MODULATION07_AMOUNT",  // 58
    "MODULATION08_AMOUNT",  // 59
    "MODULATION09_AMOUNT",  // 60
    "MODULATION10_AMOUNT",  // 61
};

// Channel I at 0..9, channel II at the same position + 10.
const char* const kSlotSwitches[kSlotSwitchCount] = {
    "OSC1_SAW_TRI",         // 0
    "OSC1_SQR",             // 1
    "OSC1_KEYB",            // 2
    "OSC1_ON_SIN",          // 3
    "ON_HIGHT1",            // 4
    "ON_LOW1",              // 5
    "FILTRE1_TYPE",         // 6
    "LFO1_WAVE",            // 7
    "LFO1_TRIGG",           // 8
    "LFO1_SYNC",            // 9
    "OSC2_SAW_TRI",         // 10
    "OSC2_SQR",             // 11
    "OSC2_KEYB",            // 12
    "OSC2_ON_SIN",          // 13
    "ON_HIGHT2",            // 14
    "ON_LOW2",              // 15
    "FILTRE2_TYPE",         // 16
    "LFO2_WAVE",            // 17
    "LFO2_TRIGG",           // 18
    "LFO2_SYNC",            // 19
    "RANGE1",               // 20
    "RANGE2",               // 21
    "OSC2_DERIVE",          // 22
    "OSC1_SYNCHRO",         // 23
    "MODULATION01_OUTPUT",  // 24
    "MODULATION01_INPUT",   // 25
    "MODULATION02_OUTPUT",  // 26
    "MODULATION02_INPUT",   // 27
    "MODULATION03_OUTPUT",  // 28
    "MODULATION03_INPUT",   // 29
    "MODULATION04_OUTPUT",  // 30
    "MODULATION04_INPUT",   // 31
    "MODULATION05_OUTPUT",  // 32
    "MODULATION05_INPUT",   // 33
    "MODULATION06_OUTPUT",  // 34
    "MODULATION06_INPUT",   // 35
    "MODULATION07_OUTPUT",  // 36
    "MODULATION07_INPUT",   // 37
    "MODULATION08_OUTPUT",  // 38
    "MODULATION08_INPUT",   // 39
    "MODULATION09_OUTPUT",  // 40
    "MODULATION09_INPUT",   // 41
    "MODULATION10_OUTPUT",  // 42
    "MODULATION10_INPUT",   // 43
};

// Scans from the front and gives the first match. count must be the length of that very table,
// because there is no end marker: a null entry is a hole, not the end. With kSlotValues,
// "OSC2_WIDTH" gives 26, which is "OSC1_WIDTH" at 2 plus the channel offset 24; in slot 1 that
// makes id 62 + 26 = 88.
int find(const char* const* table, int count, const char* key)
{
    // strcmp must not be given a null pointer, so a null key is answered before the scan.
    if (key == nullptr)
        return -1;
    // Null entries are stepped over and do not stop the loop; otherwise "ON_RINGMOD", behind nine
    // of them, would not be found.
    for (int position = 0; position < count; ++position)
        if (table[position] != nullptr && std::strcmp(table[position], key) == 0)
            return position;
    // Position 0 is a valid result, so callers have to compare with -1 or test for a negative
    // value, not for zero.
    return -1;
}

// Cuts the key at fixed offsets: number at 10 and 11, a skipped character at 12, field from 13.
// "MODULATION03_AMOUNT" gives number 3 and kAmount. In the tables that cord's amount is at 52 + 3
// - 1 = 54 of kSlotValues, and its output and input are at 24 + 2 x (3 - 1) = 28 and 29 of
// kSlotSwitches, in the order of kOutput and kInput.
CordKey parseCordKey(const char* key)
{
    static constexpr char kPrefix[] = "MODULATION";
    // sizeof counts the terminator too, so the prefix length is 11 - 1 = 10.
    static constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    // The early returns hand back these defaults: no cord key, number 0, kNoField.
    CordKey cord;
    if (key == nullptr)
        return cord;
    const size_t length = std::strlen(key);
    // The bare word "MODULATION" fails the length test. "MODULATION_WHEEL_CONTROL" from
    // kGlobalValues passes both tests and comes out as a cord key with number 0 and kNoField, so
    // isCordKey alone does not tell it from a real cord.
    if (length <= kPrefixLength || std::strncmp(key, kPrefix, kPrefixLength) != 0)
        return cord;
    // Set before the rest is read, so it stays true even when number or field turns out to be
    // unusable.
    cord.isCordKey = true;
    // The number is the two characters after the prefix (fewer when the key
    // ends sooner); one separator follows, then the field.
    const std::string digits(key + kPrefixLength, std::min<size_t>(2, length - kPrefixLength));
    // The two-character copy keeps atoi from reading on: "MODULATION123AMOUNT" gives 12, skips the
    // "3" and still finds "AMOUNT". Text without a leading digit gives 0. The range is not checked
    // here, so a caller has to compare the number with kStoredCords or kCordsWithIds before using
    // it as an index.
    cord.number = std::atoi(digits.c_str());
    // A key of 13 characters or fewer has no field. Without this test the pointer could lie beyond
    // the terminator of a short key. The number must be written with two digits: in
    // "MODULATION7_AMOUNT" the "A" is the skipped character, leaving "MOUNT" and so kNoField.
    const char* field = length > kPrefixLength + 3 ? key + kPrefixLength + 3 : "";
    // The whole rest must match, case included, so "OUTPUT2" or "output" leaves kNoField.
    if (std::strcmp(field, "OUTPUT") == 0)
        cord.field = kOutput;
    else if (std::strcmp(field, "INPUT") == 0)
        cord.field = kInput;
    else if (std::strcmp(field, "AMOUNT") == 0)
        cord.field = kAmount;
    // number is still counted from 1 as in the key, while table positions count from 0.
    return cord;
}

}  // namespace PresetKeys
