/*
 * Turns a parameter id into text, once as a short host name and once as a longer name for display.
 * Both writers test the id against disjoint ranges, take its offset in the matching range, and use
 * that offset to pick a table entry or to print a number. The tables are constant and the caller
 * supplies the buffer, so nothing is kept between calls. Table order has to follow the id order of
 * core/ParamIds.h: ids that are reordered or inserted there need the same change here.
 */
#include "core/ParamNames.h"

#include <cstdio>

#include "core/ParamIds.h"

namespace {

constexpr int kNumParts = 8;  // the per-part ids come in eights
// 522 - 496 = 26. It sizes both tables of global names and also the id range tested against them,
// so the two can't drift apart. An initialiser left out would still compile, as a null pointer at
// the end of the table, and copyText must not be given null.
constexpr int kNumNamedGlobals = kIdPartPan - kIdVibSpeed;

// Suffix of the host name by position in a voice slot (positions 0..51; the
// cord amounts 52..61 are numbered).
const char* const kSlotHostSuffix[kHostCordAmount] = {
    "lf1Sp", "lf1PW", "o1Wid", "o1Noi", "FrHi1", "ReHi1", "FrLo1", "ReLo1", "LevF1", "o1Sin", "ev1In",
    "ev1Al", "ev1At", "ev1Dc", "ev1Re", "ev2At", "ev2Dc", "ev2Su", "ev2Re", "Lev1",  "InBr1", "InLe1",
    "AfBr1", "AfLe1", "lf2Sp", "lf2PW", "o2Wid", "o2Noi", "FrHi2", "ReHi2", "FrLo2", "ReLo2", "LevF2",
    "o2Sin", "ev3In", "ev3Al", "ev3At", "ev3Dc", "ev3Re", "ev4At", "ev4Dc", "ev4Su", "ev4Re", "Lev2",
    "InBr2", "InLe2", "AfBr2", "AfLe2", "Detun", "Mix",   "o1Acc", "o2Acc"};

// Host names of the globals 496..521; the per-part groups 522..545 are numbered.
const char* const kGlobalHostName[kNumNamedGlobals] = {
    "subfrq", "subAvco", "subAvcf", "subAvca", "ringAt", "ringDc", "ringDp", "ringSp", "ringMo",
    "brill",  "resonn",  "atinit",  "atspee",  "atavco", "atavcf", "kbbrlo", "kbbrhi", "kblvlo",
    "kblvhi", "volume",  "portam",  "specho",  "depcho", "spedel", "depdel", "drydel"};

// Display names of a channel's 24 positions; the channel digit is appended.
const char* const kChannelDisplayName[kHostChannel2] = {
    "Lfo%d Speed",          "Lfo%d PWM",          "Osc%d Width",         "Osc%d Noise",        "HighPass%d CutOff",
    "HighPass%d Resonance", "LowPass%d CutOff",   "LowPass%d Resonance", "VCF%d Level",        "Osc%d Sine",
    "VCF%d Initial Level",  "VCF%d Attack Level", "VCF%d Attack Time",   "VCF%d Decay Time",   "VCF%d Release Time",
    "VCA%d Attack Time",    "VCA%d Decay Time",   "VCA%d Sustain Level", "VCA%d Release Time", "VCA%d Level",
    "Initial Brilliance%d", "Initial Level%d",    "After Brilliance%d",  "After Level%d"};

// Indexed by p - 48, so p = 50 gives "Osc1 Accord". These names are complete and are copied as
// text, unlike the channel names, which are formats.
const char* const kCommonDisplayName[4] = {"Detune Osc1 Osc2", "Mix Osc1 Osc2", "Osc1 Accord", "Osc2 Accord"};

// Display names of the internal slot positions; null where a position has none.
const char* const kSlotInternalDisplayName[kSlotInternalParams] = {
    "Osc1 Saw Tri", "Osc1 Square", nullptr,      nullptr,      nullptr,        nullptr,
    "Filtre1 Type", "Lfo1 Wave",   "Lfo1 Mode",  "Lfo1 Sync",  "Osc2 Saw Tri", "Osc2 Square",
    nullptr,        nullptr,       nullptr,      nullptr,      "Filtre2 Type", "Lfo2 Wave",
    "Lfo2 Mode",    "Lfo2 Sync",   "Range Osc1", "Range Osc2", "Lfo Link",     "Osc Synchro"};

// Same order and length as kGlobalHostName: entry i names id 496 + i in both. Entry 19, for
// instance, is "volume" there and "General Level" here, for id 515.
const char* const kGlobalDisplayName[kNumNamedGlobals] = {"Sub Speed",
                                                          "Sub Vco",
                                                          "Sub Vcf",
                                                          "Sub Vca",
                                                          "RingMod Attack",
                                                          "RingMod Decay",
                                                          "RingMod Depth",
                                                          "RingMod Speed",
                                                          "RingMod Modulation",
                                                          "Brilliance",
                                                          "Resonance",
                                                          "Initial Pitch",
                                                          "AfterTouch Sub Speed",
                                                          "AfterTouch Sub Vco",
                                                          "AfterTouch Sub Vcf",
                                                          "Keyboard Low Brilliance",
                                                          "Keyboard High Brilliance",
                                                          "Keyboard Low Level",
                                                          "Keyboard High Level",
                                                          "General Level",
                                                          "Portamento Time",
                                                          "Chorus Speed",
                                                          "Chorus Depth",
                                                          "Delay Time",
                                                          "Delay FeedBack",
                                                          "Delay Wet"};

// Internal globals 2040..2051, then 2081..2087 and 2090, 2091.
const char* const kInternalGlobalDisplayName[kIdPartTranspose - kIdVibWave] = {
    "Sub Wave",       "Chorus On",    "Chorus/Tremolo", "Delay On",  "Delay Sync", "Pedal Sustain On",
    "Pedal Port. On", "Sustain Time", "Sustain Mode",   "Glissendo", "Exp. Pedal", "Exp. Wha Pedal"};
// Entry i belongs to id 2081 + i. The length is the distance to the next id after the block, 2088
// - 2081 = 7.
const char* const kArpeggiatorDisplayName[kIdCordsEnabled - kIdArpMode] = {
    "Arpeggiator Mode",    "Arpeggiator Speed", "Arpeggiator Sync",  "Arpeggiator Hold",
    "Arpeggiator Octave ", "Arpeggiator Play",  "Arpeggiator Repeat"};

// Passes the text through "%s" so that a percent sign in a name would be printed and not read as a
// format. Text longer than size - 1 is cut and still terminated.
void copyText(char* dst, std::size_t size, const char* text)
{
    std::snprintf(dst, size, "%s", text);
}

// Index of id inside [first, first + count), or -1.
int indexIn(int id, int first, int count)
{
    // 0 is a valid index, so callers test the result with >= 0. With first 530 and count 8, id 537
    // gives 7 and id 538 gives -1.
    return (id >= first && id < first + count) ? id - first : -1;
}

}  // namespace

// Voice-slot ids are split into slot and position, globals are looked up or numbered, and whatever
// matches nothing, internal ids included, ends in the default of the switch.
void writeParameterHostName(int id, char* dst, std::size_t size)
{
    // A size of 0 leaves no room even for the terminator, so the buffer is left untouched.
    if (dst == nullptr || size == 0)
        return;
    // The lower bound matters: -1 % 62 is -1 in C++, which would index before the start of the
    // suffix table.
    if (id >= 0 && id < kFirstGlobalHostId) {
        const int slot = id / kSlotHostParams;
        const int p = id % kSlotHostParams;
        // Id 92 is slot 1, position 30, and becomes "s2FrLo2". The last id, 495, is slot 7,
        // position 61, and becomes "s8M10Am". Slots and cords both count from 1 here, and the
        // two-digit cord number keeps these names at seven characters.
        if (p < kHostCordAmount)
            std::snprintf(dst, size, "s%d%s", slot + 1, kSlotHostSuffix[p]);
        else
            std::snprintf(dst, size, "s%dM%02dAm", slot + 1, p - kHostCordAmount + 1);
        return;
    }
    if (int i = indexIn(id, kIdVibSpeed, kNumNamedGlobals); i >= 0)
        return copyText(dst, size, kGlobalHostName[i]);
    // Part ids carry no table: the offset plus 1 is the part number, so id 529 gives "panv8". The
    // cast drops the result of snprintf, which lets the line return from a void function in the
    // same form as copyText.
    if (int i = indexIn(id, kIdPartPan, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "panv%d", i + 1);
    if (int i = indexIn(id, kIdPartLevel, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "volv%d", i + 1);
    if (int i = indexIn(id, kIdPartDetune, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Tunv%d", i + 1);
    // The three host ids left after the numbered groups, 546..548, have one fixed name each.
    switch (id) {
    case kIdPitchBend:
        return copyText(dst, size, "Bend");
    case kIdModWheel:
        return copyText(dst, size, "Mod");
    case kIdExpression:
        return copyText(dst, size, "exp");
    default:
        return copyText(dst, size, "def");
    }
}

// Works like the host name but also covers internal ids, and the names of voice-slot values don't
// say which slot they belong to. An id that no test matches falls off the end with the text still
// empty.
void writeParameterDisplayName(int id, char* dst, std::size_t size)
{
    if (dst == nullptr || size == 0)
        return;
    // Has to come before the tests: the paths that find no name return without writing anything
    // more.
    dst[0] = '\0';
    if (id >= 0 && id < kFirstGlobalHostId) {
        // Only the position is kept, so ids 30 and 92 get the same name.
        const int p = id % kSlotHostParams;
        // The table entry itself is the format here, so each one must hold exactly one %d and no
        // other conversion. Position 30 uses entry 30 % 24 = 6 and digit 30 / 24 + 1 = 2, giving
        // "LowPass2 CutOff". Cord amounts are numbered from 0 in this text, so position 52 is
        // "Amount Mod0" while its host name has M01.
        if (p < kHostDetune)
            std::snprintf(dst, size, kChannelDisplayName[p % kHostChannel2], p / kHostChannel2 + 1);
        else if (p < kHostCordAmount)
            copyText(dst, size, kCommonDisplayName[p - kHostDetune]);
        else
            std::snprintf(dst, size, "Amount Mod%d", p - kHostCordAmount);
        return;
    }
    // The bounds keep the remainder within 0..43. Id 1061 is offset 61, position 61 % 44 = 17,
    // hence "Lfo2 Wave".
    if (id >= kFirstSlotInternalId && id <= kLastSlotInternalId) {
        // Only 24 of the 44 entries are written out. The rest, the cord selectors at 24..43, are
        // null by initialisation, as are the explicit nullptr entries, and must not reach
        // copyText.
        if (const char* name = kSlotInternalDisplayName[(id - kFirstSlotInternalId) % kSlotInternalParams])
            copyText(dst, size, name);
        return;
    }
    if (int i = indexIn(id, kIdVibSpeed, kNumNamedGlobals); i >= 0)
        return copyText(dst, size, kGlobalDisplayName[i]);
    if (int i = indexIn(id, kIdPartPan, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice%d Panorama", i + 1);
    if (int i = indexIn(id, kIdPartLevel, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice%d Level", i + 1);
    if (int i = indexIn(id, kIdPartDetune, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice%d Detune", i + 1);
    // Of the ids 546..548 only the modulation wheel has a display name; the other two leave the
    // text empty.
    if (id == kIdModWheel)
        return copyText(dst, size, "Modulation Wheel");
    if (int i = indexIn(id, kIdPartPortamento, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice %d Portamento On", i + 1);
    if (int i = indexIn(id, kIdPartRing, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice %d Ring Modulation On", i + 1);
    if (int i = indexIn(id, kIdPartEffects, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice %d Effects On", i + 1);
    // The count is the same expression that sizes the table, 2052 - 2040 = 12, so the index stays
    // inside it.
    if (int i = indexIn(id, kIdVibWave, kIdPartTranspose - kIdVibWave); i >= 0)
        return copyText(dst, size, kInternalGlobalDisplayName[i]);
    if (int i = indexIn(id, kIdPartTranspose, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice%d Transpose", i + 1);
    if (int i = indexIn(id, kIdArpMode, kIdCordsEnabled - kIdArpMode); i >= 0)
        return copyText(dst, size, kArpeggiatorDisplayName[i]);
    // Ids 2088 and 2089, between the arpeggiator block and this one, have no display name.
    if (id == kIdPitchBendRange)
        return copyText(dst, size, "PitchBend Coarse");
    if (id == kIdPitchBendOn)
        return copyText(dst, size, "PitchBend Enabled");
    // Separate from the "Detune" group above: these are the internal ids 2097..2104, those the
    // host ids 538..545.
    if (int i = indexIn(id, kIdPartTune, kNumParts); i >= 0)
        return (void)std::snprintf(dst, size, "Voice%d Tune", i + 1);
    if (id == kIdMasterTune)
        return copyText(dst, size, "ORVANA General Tune");
}
