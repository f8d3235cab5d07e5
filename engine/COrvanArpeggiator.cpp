#include "engine/COrvan.h"

// Arpeggiators: the keys of a zone whose arpeggiator is on are collected in a
// key-ordered list and a pressed-order list, and one of them is played per step
// through the zone's allocation. The settings are shared by the four zones.

namespace {

constexpr int64_t kModeUp = 0;
constexpr int64_t kModeDown = 1;
constexpr int64_t kModeUpDown = 2;
constexpr int64_t kModeRandom = 3;
constexpr int64_t kModeAsPlayed = 4;
constexpr int64_t kArpListSize = 128;

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// Removes entry k of a key list and its velocities, later entries moving up.
void RemoveEntry(int64_t* keys, int64_t* velocities, int64_t count, int64_t k)
{
    for (int64_t i = k; i + 1 < count; ++i) {
        keys[i] = keys[i + 1];
        velocities[i] = velocities[i + 1];
    }
    keys[count - 1] = -1;
    velocities[count - 1] = 0;
}

}  // namespace

void COrvan::RestartArpeggiator(int z)
{
    mArps[z].stepTimer = mArpStepMs;
    mArps[z].restart = 1;
}

void COrvan::CollectArpeggioKey(int z, int64_t note, int64_t velocity, bool keyDownBefore)
{
    KeyZone& zone = mZones[z];
    Arpeggiator& a = mArps[z];

    if (mArpHold == 2) {
        // Hold with replacement: the first key of a new group replaces the arpeggio.
        if (zone.blocksSinceReference == 0 && !keyDownBefore) {
            NoteOffPolyphonique(-1, 0, z);
            ClearArpeggiator(z);
        }
        ++zone.blocksSinceReference;
    }

    bool known = false;
    for (int64_t i = 0; i < a.count; ++i) {
        if (Abs(a.sorted[i]) == note) {
            a.sorted[i] = note;
            a.sortedVelocity[i] = Abs(a.sortedVelocity[i]);
            known = true;
        }
        if (Abs(a.played[i]) == note) {
            a.played[i] = note;
            a.playedVelocity[i] = Abs(a.playedVelocity[i]);
        }
    }
    if (known || a.count >= kArpListSize)
        return;

    int64_t at = a.count;
    for (int64_t i = 0; i < a.count; ++i)
        if (Abs(a.sorted[i]) > note) {
            at = i;
            break;
        }
    for (int64_t i = a.count; i > at; --i) {
        a.sorted[i] = a.sorted[i - 1];
        a.sortedVelocity[i] = a.sortedVelocity[i - 1];
    }
    a.sorted[at] = note;
    a.sortedVelocity[at] = velocity;
    // Keeps the position on the key it played last.
    if (mArpModeInEffect != kModeAsPlayed && at <= a.position)
        ++a.position;
    a.played[a.count] = note;
    a.playedVelocity[a.count] = velocity;
    ++a.count;
}

void COrvan::StepArpeggiators()
{
    for (int z = 0; z < kNbZones; ++z) {
        if (!mZones[z].arpeggiatorOn || mArps[z].count == 0) {
            RestartArpeggiator(z);  // so the first key to come plays at once
            continue;
        }
        StepArpeggiator(z);
    }
}

void COrvan::StepArpeggiator(int z)
{
    KeyZone& zone = mZones[z];
    Arpeggiator& a = mArps[z];

    a.stepTimer += mBlockMs;
    if (!(a.stepTimer > mArpStepMs))
        return;
    a.stepTimer -= mArpStepMs;

    const int64_t octaves = mArpOctaves > 0 ? mArpOctaves : 1;
    const int64_t repeats = mArpRepeats > 0 ? mArpRepeats : 1;
    auto transposed = [&](int64_t key) { return key + 12 * a.octaveIndex; };

    // Released keys leave the arpeggio; the position follows the list it plays.
    const bool followsPlayed = mArpModeInEffect == kModeAsPlayed;
    for (int64_t k = 0; k < a.count;) {
        if (a.sorted[k] >= 0) {
            ++k;
            continue;
        }
        const int64_t key = -a.sorted[k];
        if (transposed(key) < kNoteFrequencyTableSize)
            NoteOffPolyphonique(transposed(key), -a.sortedVelocity[k], z);
        int64_t inPlayed = -1;
        for (int64_t i = 0; i < a.count; ++i)
            if (a.played[i] == -key) {
                inPlayed = i;
                break;
            }
        const int64_t removedAt = followsPlayed ? inPlayed : k;
        RemoveEntry(a.sorted, a.sortedVelocity, a.count, k);
        if (inPlayed >= 0)
            RemoveEntry(a.played, a.playedVelocity, a.count, inPlayed);
        --a.count;
        // An entry removed at or before the position moves it back one, so the
        // position stays on the key played last (or, when that key went, on the
        // one before it, and the next step goes on from there).
        if (removedAt >= 0 && a.position >= removedAt && a.position > 0)
            --a.position;
    }

    if (a.count == 0) {
        a.restart = 1;
        return;
    }

    const int64_t* keys = followsPlayed ? a.played : a.sorted;
    const int64_t* velocities = followsPlayed ? a.playedVelocity : a.sortedVelocity;
    if (a.position >= 0 && a.position < a.count && keys[a.position] != -1) {
        const int64_t last = transposed(Abs(keys[a.position]));
        if (last < kNoteFrequencyTableSize)
            NoteOffPolyphonique(last, Abs(velocities[a.position]), z);
        mRing1.Parametrage(mParamRing, CRingMod::kCmdGateOff);
        mRing2.Parametrage(mParamRing, CRingMod::kCmdGateOff);
    }

    mArpModeInEffect = mArpMode;
    const bool restarting = a.restart != 0;
    if (restarting) {
        a.position = 0;
        a.repeatIndex = 0;
        a.octaveIndex = 0;
        a.goingDown = 0;
    }

    auto advanceCycle = [&]() {
        if (!restarting)
            ++a.repeatIndex;
        if (a.repeatIndex >= repeats) {
            a.repeatIndex = 0;
            if (!restarting)
                a.octaveIndex = (a.octaveIndex + 1) % octaves;
        }
    };

    switch (mArpModeInEffect) {
    case kModeUp:
    case kModeAsPlayed:
        if (!restarting)
            ++a.position;
        if (a.position >= a.count) {
            a.position = 0;
            advanceCycle();
        }
        break;

    case kModeDown:
        --a.position;
        if (a.position < 0) {
            a.position = a.count - 1;
            if (restarting) {
                a.octaveIndex = octaves - 1;
            } else if (++a.repeatIndex >= repeats) {
                a.repeatIndex = 0;
                a.octaveIndex = a.octaveIndex == 0 ? octaves - 1 : a.octaveIndex - 1;
            }
        }
        break;

    case kModeUpDown:
        if (!a.goingDown) {
            if (!restarting)
                ++a.position;
            if (a.position >= a.count) {
                if (a.count == 1) {
                    a.position = 0;
                    advanceCycle();
                } else {
                    a.goingDown = 1;
                    a.position = a.count - 2;
                }
            }
        } else {
            --a.position;
            if (a.position <= 0) {
                a.goingDown = 0;
                a.position = 0;
                advanceCycle();
            }
        }
        break;

    case kModeRandom:
        a.position = static_cast<int64_t>((a.count - 1) * NextRandom() + 0.5);
        if (++a.repeatIndex >= repeats) {
            a.repeatIndex = 0;
            a.octaveIndex = (a.octaveIndex + 1) % octaves;
        }
        break;

    default:
        break;  // the position stays
    }

    a.restart = 0;
    keys = mArpModeInEffect == kModeAsPlayed ? a.played : a.sorted;
    velocities = mArpModeInEffect == kModeAsPlayed ? a.playedVelocity : a.sortedVelocity;
    if (a.position < 0 || a.position >= a.count)
        return;
    const int64_t key = keys[a.position];
    if (key > 0) {
        // A key transposed past the top of the note table is not played.
        if (velocities[a.position] > 0 && transposed(key) < kNoteFrequencyTableSize)
            NoteOnPolyphonique(transposed(key), velocities[a.position], z, zone.referenceNote);
        mRing1.Parametrage(mParamRing, CRingMod::kCmdGateOn);
        mRing2.Parametrage(mParamRing, CRingMod::kCmdGateOn);
    }
}
