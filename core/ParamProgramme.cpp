/*
 * Gives the programme record its word numbering, its default sound and its copying between
 * threads. A programme word number is resolved first to a block and, inside a voice slot, on to a
 * channel value, a common value or a cord field. The load and store functions move single words or
 * ranges with relaxed atomics, while the default functions write plainly. A new default sound is
 * therefore built in a private copy and then put into a shared record with storeProgramme.
 */
#include "core/ParamProgramme.h"

#include <cstring>
#include <initializer_list>

// The cast to const selects the other overload; without it this would call itself for ever.
// Removing const from the result is valid because the object was reached through a non-const
// pointer.
float* ParamSem::word(int n)
{
    return const_cast<float*>(static_cast<const ParamSem*>(this)->word(n));
}

const float* ParamSem::word(int n) const
{
    if (n < 0 || n >= kSemWords)
        return nullptr;
    // Both channel blocks are resolved by one division: word 46 is channel[1][7], the low-pass
    // cutoff of channel II.
    if (n < 2 * kChannelWords)
        return &channel[n / kChannelWords][n % kChannelWords];
    if (n < kSemModuls)
        return &common[n - kSemSynchro];
    // Cords are three words each. Word 90 is offset 8, so 8 / 3 = 2 picks cord 2 and 8 % 3 = 2
    // picks its amount.
    const ParamModul& m = modul[(n - kSemModuls) / 3];
    switch ((n - kSemModuls) % 3) {
    case 0:
        return &m.output;
    case 1:
        return &m.input;
    default:
        return &m.amount;
    }
}

void ParamSem::setToDefault()
{
    // The list holds pointers to the two member arrays, so the writes land in the slot itself. All
    // 39 values are zeroed first, and the lines after that set only the exceptions.
    for (float* ch : {channel[0], channel[1]}) {
        for (int c = 0; c < kChannelWords; ++c)
            ch[c] = 0.0f;
        ch[kChRange] = 0.8f;
        ch[kChAccord] = 0.5f;
        ch[kChLpCutoff] = 1.0f;
        ch[kChVcfLevel] = 1.0f;
        ch[kChVcaLevel] = 1.0f;
        ch[kChLfoSpeed] = 0.5f;
        ch[kChVcaSustain] = 1.0f;
        ch[kChReserved31] = 1.0f;
        ch[kChLpOn] = 1.0f;
    }
    // Channel I starts on the saw, channel II on the square with some sine.
    channel[0][kChSawTriangle] = 1.0f;
    channel[1][kChSquare] = 1.0f;
    channel[1][kChSineLevel] = 0.5f;

    // The index is written as slot word minus 78 because common starts at slot word 78.
    common[kSemSynchro - kSemSynchro] = 0.0f;
    common[kSemDerivedOsc - kSemSynchro] = 0.0f;
    common[kSemDetune - kSemSynchro] = 0.5f;
    common[kSemMix - kSemSynchro] = 0.5f;

    // Covers all twenty cords, also the ten without ids. Output 38 means no destination and amount
    // 0.5 no modulation, so a default cord has no effect whatever its input.
    for (ParamModul& m : modul) {
        m.output = 38.0f;
        m.input = 12.0f;
        m.amount = 0.5f;
    }
}

float* ParamProgramme::floatWord(int n)
{
    return const_cast<float*>(static_cast<const ParamProgramme*>(this)->floatWord(n));
}

// The tests run in ascending order and each checks only an upper bound, so they can't be
// reordered. Word 466 is slot 466 / 142 = 3, slot word 40, the width of channel II. Words
// 1298..1334 are name bytes and 1348 is an integer, so they reach the final null.
const float* ParamProgramme::floatWord(int n) const
{
    if (n < 0)
        return nullptr;
    if (n < kWordGlobals)
        return sem[n / kSemWords].word(n % kSemWords);
    if (n < kWordReservedA)
        return &globals[n - kWordGlobals];
    if (n < kWordSelection)
        return &reservedA[n - kWordReservedA];
    if (n < kWordReservedB)
        return &selection[n - kWordSelection];
    if (n < kWordUnused)
        return &reservedB[n - kWordReservedB];
    if (n == kWordUnused)
        return &unused;
    switch (n) {
    case kWordPolyphony:
        return &polyphony;
    case kWordMasterTune:
        return &masterTune;
    case kWordRingModOn:
        return &ringModOn;
    case kWordPopupOver:
        return &popupOver;
    case kWordPopupClic:
        return &popupClic;
    default:
        break;
    }
    if (n >= kWordPartTune && n < kWordPartTune + 8)
        return &partTune[n - kWordPartTune];
    return nullptr;
}

namespace {

// The record as 32-bit words (names included), for the word-wise copies.
using SharedWord = std::uint32_t __attribute__((may_alias));

}  // namespace

// Uses the generic __atomic_load since the _n form takes integers and pointers, not floats.
float loadWord(const float& word)
{
    float value;
    __atomic_load(&word, &value, __ATOMIC_RELAXED);
    return value;
}

void storeWord(float& word, float value)
{
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}

// Each word arrives whole, but a store running meanwhile can leave the copy with some words from
// before it and some from after. The destination is written without atomics and must belong to the
// calling thread.
void loadProgramme(const ParamProgramme& shared, ParamProgramme& copy)
{
    const auto* from = reinterpret_cast<const SharedWord*>(&shared);
    auto* to = reinterpret_cast<SharedWord*>(&copy);
    for (int w = 0; w < kProgrammeWords; ++w)
        to[w] = __atomic_load_n(from + w, __ATOMIC_RELAXED);
}

// Both ends are included and clamped to the record; a first word above the last stores nothing.
// Slot 2 is 284..425. Word 1322 holds the last two bytes of pathName and the first two of
// programmeName, so storing either name whole also writes two bytes of the other.
void storeProgramme(ParamProgramme& shared, const ParamProgramme& copy, int firstWord, int lastWord)
{
    const auto* from = reinterpret_cast<const SharedWord*>(&copy);
    auto* to = reinterpret_cast<SharedWord*>(&shared);
    firstWord = firstWord < 0 ? 0 : firstWord;
    lastWord = lastWord >= kProgrammeWords ? kProgrammeWords - 1 : lastWord;
    for (int w = firstWord; w <= lastWord; ++w)
        __atomic_store_n(to + w, from[w], __ATOMIC_RELAXED);
}

namespace {

// Globals table as offsets from programme word 1136.
constexpr int g(int programmeWord)
{
    return programmeWord - kWordGlobals;
}

// Takes absolute programme words, both ends included, and expects the start of globals, because g
// subtracts 1136.
void fill(float* words, int first, int last, float value)
{
    for (int w = first; w <= last; ++w)
        words[g(w)] = value;
}

}  // namespace

// The writes to globals cover 1136..1280 without a gap. The seven bytes copied into the name are
// the six letters and the terminator.
void ParamProgramme::setToDefaultV1()
{
    for (ParamSem& s : sem)
        s.setToDefault();

    for (int part = 0; part < kNumVoiceSlots; ++part)
        globals[g(1136 + part)] = static_cast<float>(part);  // part n plays slot n - 1
    fill(globals, 1144, 1175, 0.0f);                         // zone, portamento, ring, effects per part
    fill(globals, 1176, 1199, 0.5f);                         // pan, level, detune per part
    fill(globals, 1200, 1207, 0.5f);                         // transpose per part
    globals[g(1208)] = 0.5f;                                 // pitch bend centred
    globals[g(1209)] = 0.0f;
    globals[g(1210)] = 0.0f;
    // Five words per zone: zone 3 starts at 1226 and ends at 1230, just before the next fill. The
    // notes are plain note numbers, not normalised values.
    for (int zone = 0; zone < 4; ++zone) {
        float* z = &globals[g(1211 + 5 * zone)];
        z[0] = 0.5f;    // input channel
        z[1] = 24.0f;   // lowest note
        z[2] = 108.0f;  // highest note
        z[3] = 0.5f;    // mode
        z[4] = 0.0f;    // arpeggiator
    }
    fill(globals, 1231, 1254, 0.5f);
    fill(globals, 1255, 1256, 0.0f);
    fill(globals, 1257, 1258, 0.5f);
    globals[g(1259)] = 0.0f;          // delay dry
    globals[g(1260)] = 1.0f;          // delay on
    fill(globals, 1261, 1278, 0.0f);  // cords disabled, multi mode
    globals[g(1279)] = 1.0f;          // pitch-bend range
    globals[g(1280)] = 1.0f;          // pitch bend enabled

    for (float& w : reservedA)
        w = 0.0f;
    for (float& w : reservedB)
        w = 0.0f;
    polyphony = 0.0f;
    ringModOn = 0.0f;

    // Only the name itself: the rest of its field keeps what it held.
    std::memcpy(programmeName, "defaut", 7);
}
