#include "core/ParamIds.h"

namespace {

// Slot word of each host-visible position p, channel I half (p 0..23);
// channel II positions 24..47 use the same words plus 39.
constexpr signed char kHostChannelWord[24] = {
    kChLfoSpeed,          kChLfoPwmDepth,    kChWidth,           kChNoise,      kChHpCutoff,
    kChHpResonance,       kChLpCutoff,       kChLpResonance,     kChVcfLevel,   kChSineLevel,
    kChVcfInitialLevel,   kChVcfAttackLevel, kChVcfAttack,       kChVcfDecay,   kChVcfRelease,
    kChVcaAttack,         kChVcaDecay,       kChVcaSustain,      kChVcaRelease, kChVcaLevel,
    kChInitialBrilliance, kChInitialLevel,   kChAfterBrilliance, kChAfterLevel,
};

// Slot word of each internal position q, channel I half (q 0..9); channel II
// positions 10..19 use the same words plus 39.
constexpr signed char kInternalChannelWord[10] = {
    kChSawTriangle, kChSquare,     kChKeyTracking, kChSineOn,     kChHpOn,
    kChLpOn,        kChFilterType, kChLfoWave,     kChLfoTrigger, kChLfoSync,
};

// Programme word of each internal global id 2000..2108 (-1: no word).
struct GlobalRange {
    int firstId;
    int lastId;
    int firstWord;
};

constexpr GlobalRange kHostGlobals[] = {
    {496, 499, 1231},  // sub-oscillator speed and amounts
    {500, 504, 1236},  // ring modulator
    {505, 506, 1241},  // global brilliance, resonance
    {507, 510, 1243},  // aftertouch
    {511, 514, 1247},  // keyboard scaling
    {515, 516, 1251},  // general level, portamento time
    {517, 518, 1253},  // chorus speed, depth
    {519, 521, 1257},  // delay time, feedback, wet
    {522, 545, 1176},  // pan, level, detune per part
    {546, 548, 1208},  // pitch bend, modulation wheel, expression
};

constexpr GlobalRange kInternalGlobals[] = {
    {2000, 2039, 1136},  // links, zones, portamento, ring, effects per part
    {2040, 2040, 1235},  // sub-oscillator wave
    {2041, 2042, 1255},  // chorus on, chorus or tremolo
    {2043, 2047, 1260},  // delay on, delay sync, pedals, sustain time
    {2048, 2051, 1266},  // sustain mode, glissando, expression and wah pedals
    {2052, 2059, 1200},  // transpose per part
    {2061, 2080, 1211},  // keyboard zones
    {2081, 2091, 1270},  // arpeggiator, cords enabled, multi mode, pitch bend
    {2092, 2092, 1265},  // modulation wheel to vibrato
    {2093, 2095, 1291},  // preset selection
    {2096, 2096, 1335},  // polyphony multiplier
    {2097, 2104, 1337},  // tune per part
    {2105, 2105, 1336},  // general tune
    {2106, 2108, 1345},  // ring modulator on, pop-up behaviour
};

template <std::size_t N>
int lookUp(const GlobalRange (&ranges)[N], int id)
{
    for (const GlobalRange& r : ranges)
        if (id >= r.firstId && id <= r.lastId)
            return r.firstWord + (id - r.firstId);
    return -1;
}

}  // namespace

int slotWordOfHostPosition(int p)
{
    if (p < 0 || p >= kSlotHostParams)
        return -1;
    if (p < kHostChannel2)
        return kHostChannelWord[p];
    if (p < 2 * kHostChannel2)
        return kSemChannel2 + kHostChannelWord[p - kHostChannel2];
    switch (p) {
    case kHostDetune:
        return kSemDetune;
    case kHostMix:
        return kSemMix;
    case kHostAccord1:
        return kChAccord;
    case kHostAccord2:
        return kSemChannel2 + kChAccord;
    default:
        return kSemModuls + 3 * (p - kHostCordAmount) + 2;
    }
}

int slotWordOfInternalPosition(int q)
{
    if (q < 0 || q >= kSlotInternalParams)
        return -1;
    if (q < kIntChannel2)
        return kInternalChannelWord[q];
    if (q < 2 * kIntChannel2)
        return kSemChannel2 + kInternalChannelWord[q - kIntChannel2];
    switch (q) {
    case kIntRange1:
        return kChRange;
    case kIntRange2:
        return kSemChannel2 + kChRange;
    case kIntDerivedOsc:
        return kSemDerivedOsc;
    case kIntSynchro:
        return kSemSynchro;
    default: {
        const int k = (q - kIntCordOutput) / 2;
        const int field = (q - kIntCordOutput) % 2;  // 0 output, 1 input
        return kSemModuls + 3 * k + field;
    }
    }
}

int programmeWordOfId(int id)
{
    if (id < 0)
        return -1;
    if (id < kFirstGlobalHostId)
        return kSemWords * (id / kSlotHostParams) + slotWordOfHostPosition(id % kSlotHostParams);
    if (id <= kLastHostId)
        return lookUp(kHostGlobals, id);
    if (id < kFirstSlotInternalId)
        return -1;
    if (id <= kLastSlotInternalId) {
        const int d = id - kFirstSlotInternalId;
        return kSemWords * (d / kSlotInternalParams) + slotWordOfInternalPosition(d % kSlotInternalParams);
    }
    if (id < kFirstGlobalInternalId || id > kLastGlobalInternalId)
        return -1;
    return lookUp(kInternalGlobals, id);
}

float* paramWord(ParamProgramme& programme, int id)
{
    const int w = programmeWordOfId(id);
    return w < 0 ? nullptr : programme.floatWord(w);
}

const float* paramWord(const ParamProgramme& programme, int id)
{
    const int w = programmeWordOfId(id);
    return w < 0 ? nullptr : programme.floatWord(w);
}

float readParam(const ParamProgramme& programme, int id)
{
    const float* w = paramWord(programme, id);
    return w ? loadWord(*w) : 0.0f;
}

bool storeParam(ParamProgramme& programme, int id, float value)
{
    float* w = paramWord(programme, id);
    if (!w)
        return false;
    storeWord(*w, value);
    return true;
}
