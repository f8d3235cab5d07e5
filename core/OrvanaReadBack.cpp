#include "core/Orvana.h"

#include "core/ParamIds.h"

// How an id splits into position, voice slot and section, and which ids a MIDI
// controller may drive. The editor's fan-out and its learn menu rely on both.

namespace {

constexpr long kSectionSlotValues = 0;
constexpr long kSectionSlotSwitches = 1;
constexpr long kSectionGlobalValues = 2;
constexpr long kSectionInternalGlobals = 3;

// Switches and choices of a voice slot that make sense on a controller; the
// routing switches, trigger modes, derived oscillator and cord routes do not.
bool isControllableSlotSwitch(long position)
{
    switch (position) {
    case kIntSawTriangle:
    case kIntSquare:
    case kIntKeyTracking:
    case kIntFilterType:
    case kIntLfoWave:
    case kIntLfoSync:
    case kIntChannel2 + kIntSawTriangle:
    case kIntChannel2 + kIntSquare:
    case kIntChannel2 + kIntKeyTracking:
    case kIntChannel2 + kIntFilterType:
    case kIntChannel2 + kIntLfoWave:
    case kIntChannel2 + kIntLfoSync:
    case kIntRange1:
    case kIntRange2:
    case kIntSynchro:
        return true;
    default:
        return false;
    }
}

}  // namespace

void Orvana::TransformIndexMultiToIndexVoix(long id, long* index, long* slot, long* section, long* base)
{
    long i, s, sec, b;
    if (id < kSlotHostParams) {
        i = id;
        s = 0;
        sec = kSectionSlotValues;
        b = 0;
    } else if (id < kFirstGlobalHostId) {
        i = id % kSlotHostParams;
        s = id / kSlotHostParams;
        sec = kSectionSlotValues;
        b = 0;
    } else if (id < kFirstSlotInternalId) {
        i = id - kFirstGlobalHostId;
        s = -1;
        sec = kSectionGlobalValues;
        b = kFirstGlobalHostId;
    } else if (id < kFirstSlotInternalId + kSlotInternalParams * (kNumVoiceSlots - 1)) {
        i = (id - kFirstSlotInternalId) % kSlotInternalParams;
        s = (id - kFirstSlotInternalId) / kSlotInternalParams;
        sec = kSectionSlotSwitches;
        b = kFirstSlotInternalId;
    } else if (id < kFirstGlobalInternalId) {
        // Everything up to 1999 counts to the last slot.
        i = id - (kFirstSlotInternalId + kSlotInternalParams * (kNumVoiceSlots - 1));
        s = kNumVoiceSlots - 1;
        sec = kSectionSlotSwitches;
        b = kFirstSlotInternalId;
    } else {
        // The part links report the part as their slot.
        i = id - kFirstGlobalInternalId;
        s = id < kIdPartLink + 8 ? i : -1;
        sec = kSectionInternalGlobals;
        b = kFirstGlobalInternalId;
    }
    if (index != nullptr)
        *index = i;
    if (slot != nullptr)
        *slot = s;
    if (section != nullptr)
        *section = sec;
    if (base != nullptr)
        *base = b;
}

int Orvana::TestParametreMidi(int id)
{
    long index, slot, section, base;
    TransformIndexMultiToIndexVoix(id, &index, &slot, &section, &base);
    switch (section) {
    case kSectionSlotValues:
        return 1;
    case kSectionGlobalValues:
        // Pitch bend and modulation wheel have their own MIDI messages.
        return index == kIdPitchBend - kFirstGlobalHostId || index == kIdModWheel - kFirstGlobalHostId ? 0 : 1;
    case kSectionSlotSwitches:
        return isControllableSlotSwitch(index) ? 1 : 0;
    default:
        // Vibrato wave to wah pedal, and the arpeggiator.
        return (index >= 40 && index <= 51) || (index >= 81 && index <= 87) ? 1 : 0;
    }
}
