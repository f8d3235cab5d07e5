/*
 * Turns queued key events into voices that start, get stolen, change pitch or fall silent.
 * PrepareBlockNotes is called by Synthese before the envelopes run, so a key drained here sounds
 * in the same block. An event passes from the ring to GestionNoteOn or GestionNoteOff, then zone
 * by zone to the polyphonic pair or the arpeggiator lists, and ends in NoteOn or a release. The
 * two polyphonic methods share three records that must stay in step: a zone's held keys with their
 * count, its allocCount, and mVoiceNote, which is positive while a key sounds and negative once
 * the voice is free.
 */
#include "engine/COrvan.h"

#include <cmath>

// Keyboard zones and voice allocation: the note ring is drained at the start
// of each block, every event is offered to the four zones, and a zone that
// takes it allocates copies of its parts by its mode (or hands the key to its
// arpeggiator).

namespace {

// The copies of one part lie kNbParts apart, so copy 0 of all parts fills voices 0 to kNbParts -
// 1, copy 1 the next kNbParts, and so on.
int VoiceOf(int64_t part, int copy)
{
    return static_cast<int>(part) + kNbParts * copy;
}

}  // namespace

void COrvan::PrepareBlockNotes()
{
    // Draining comes before the counters advance: a reference key set in this block leaves with a
    // count of 1. With a grouping window of 3, keys drained up to 3 blocks later still belong to
    // its group and one drained 4 blocks later starts a new group.
    DrainNoteRing();
    for (auto& zone : mZones)
        ++zone.blocksSinceReference;
    if (mArpOn)
        StepArpeggiators();
}

void COrvan::DrainNoteRing()
{
    int read = mRingRead.load(std::memory_order_relaxed);
    // The write index is read once, so events queued during the drain wait for the next block and
    // the loop has a fixed end.
    const int write = mRingWrite.load(std::memory_order_acquire);
    while (read != write) {
        const NoteEvent e = mNoteRing[read];
        if (e.note > 0)
            GestionNoteOn(e.channel, e.note, e.velocity);
        else if (e.note == -1)
            GestionNoteOff(e.channel, -1, e.velocity);
        else
            GestionNoteOff(e.channel, -e.note, e.velocity);
        read = (read + 1) % kNoteRingSize;
        // The slot is handed back only after its event has been copied and handled; storing the
        // index earlier would let the writer reuse the slot too soon.
        mRingRead.store(read, std::memory_order_release);
    }
}

bool COrvan::ZoneAccepts(const KeyZone& zone, int64_t channel, int64_t note) const
{
    // Both ends of the range belong to the zone.
    if (note < zone.lowKey || note > zone.highKey)
        return false;
    // Zone channel 16 listens to every channel. The parts test does not apply to negative
    // channels, so NoteOnPolyphonique checks for an empty zone itself.
    const bool hasParts = zone.partCount > 0;
    // A negative channel (the on-screen keyboard) reaches every zone whose range holds the key.
    return (zone.channel == 16 && hasParts) || (hasParts && channel == zone.channel) || channel < 0;
}

void COrvan::GestionNoteOn(int64_t channel, int64_t note, int64_t velocity)
{
    for (int z = 0; z < kNbZones; ++z) {
        KeyZone& zone = mZones[z];
        if (!ZoneAccepts(zone, channel, note))
            continue;

        const bool keyDownBefore = zone.keysDown > 0;
        const bool keyHeldBefore = zone.channel == 16 ? keyDownBefore : zone.heldCount > 0;
        ++zone.keysDown;
        // Read before the group test may replace it. If the reference is 48 and key 60 opens a new
        // group, 60 glides from 48; key 64 inside the window then glides from 60.
        const int64_t reference = zone.referenceNote;
        if (zone.blocksSinceReference > mGroupingWindow) {
            // A new group of keys: later keys within the window glide from this one.
            zone.referenceNote = note;
            zone.blocksSinceReference = 0;
            if ((mArpHold == 0 || mArpHold == 2) && !keyHeldBefore)
                RestartArpeggiator(z);
        }

        if (mArpOn && zone.arpeggiatorOn)
            CollectArpeggioKey(z, note, velocity, keyDownBefore);
        else
            NoteOnPolyphonique(note, velocity, z, reference);
    }
}

void COrvan::GestionNoteOff(int64_t channel, int64_t note, int64_t velocity)
{
    // A negative note releases everything in all zones, whatever the channel or key range.
    if (note < 0) {
        for (int z = 0; z < kNbZones; ++z) {
            KeyZone& zone = mZones[z];
            zone.keysDown = 0;
            if (zone.partCount > 0)
                NoteOffPolyphonique(-1, velocity, z);
            if (mArpOn && zone.arpeggiatorOn) {
                ClearArpeggiator(z);
                RestartArpeggiator(z);
            }
        }
        return;
    }

    note = note < 21 ? 21 : (note > 127 ? 127 : note);
    for (int z = 0; z < kNbZones; ++z) {
        KeyZone& zone = mZones[z];
        if (zone.keysDown > 0)
            --zone.keysDown;
        if (!ZoneAccepts(zone, channel, note))
            continue;
        if (mArpOn && zone.arpeggiatorOn) {
            if (mArpHold != 0)
                continue;  // held keys stay in the arpeggio
            // Marked released; the next step takes it out of the lists.
            Arpeggiator& a = mArps[z];
            // A key can sit at different positions in the two lists, so each is tested on its own.
            // Negating 60 to -60 also stops a second release from matching it again.
            for (int i = 0; i < a.count; ++i) {
                if (a.sorted[i] == note) {
                    a.sorted[i] = -a.sorted[i];
                    a.sortedVelocity[i] = -a.sortedVelocity[i];
                }
                if (a.played[i] == note) {
                    a.played[i] = -a.played[i];
                    a.playedVelocity[i] = -a.playedVelocity[i];
                }
            }
        } else {
            NoteOffPolyphonique(note, velocity, z);
        }
    }
}

void COrvan::NoteOnPolyphonique(int64_t note, int64_t velocity, int z, int64_t referenceNote)
{
    KeyZone& zone = mZones[z];
    const int partCount = static_cast<int>(zone.partCount);
    if (partCount == 0)
        return;
    // The note indexes the frequency table later on, so anything outside it is dropped before the
    // zone's records change.
    if (note < 0 || note >= kNoteFrequencyTableSize)
        return;
    const int copies = static_cast<int>(mVoicesPerPart);

    if (mSustainMode) {
        // Released copies make way quickly for the new note.
        for (int i = 0; i < partCount; ++i)
            for (int c = 0; c < copies; ++c)
                for (auto& e : mEnvelopes)
                    e.FinRelease(VoiceOf(zone.parts[i], c));
    }

    // The same key struck again restarts the voice that holds it.
    for (const int64_t held : zone.heldNotes) {
        if (held != note)
            continue;
        for (int c = 0; c < copies; ++c)
            for (int i = 0; i < partCount; ++i) {
                const int v = VoiceOf(zone.parts[i], c);
                if (mVoiceNote[v] == note) {
                    NoteOn(note, v, 0);
                    return;
                }
            }
        // The key is held but no copy in use plays it, as after a steal. The strike is ignored,
        // and the key can still get a voice back when another key is released.
        return;
    }

    for (auto& held : zone.heldNotes)
        if (held == -1) {
            held = note;
            ++zone.heldCount;
            break;
        }

    const float velocityValue = mTables.velocity
                                    ? mTables.velocity[velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity)]
                                    : static_cast<float>(velocity) / 127.0f;
    // The note and velocity must be stored before NoteOn runs, because NoteOn reads mVelocityValue
    // for the velocity signal and the scoop. Flag 1 marks a fresh start, 0 a legato one.
    auto play = [&](int v, int flag) {
        mVoiceNote[v] = note;
        mVelocityValue[v] = velocityValue;
        NoteOn(note, v, flag);
    };
    // Sets the position from which PushVoicePitch moves towards the new note. A reference of 0 or
    // one outside the table leaves the voice's own last position.
    auto glideFromReference = [&](int v) {
        if (referenceNote > 0 && referenceNote < kNoteFrequencyTableSize)
            mGlidePosition[v] = static_cast<float>(referenceNote);
    };
    auto playAllCopies = [&](int flag) {
        for (int i = 0; i < partCount; ++i) {
            for (int c = 0; c < copies; ++c)
                play(VoiceOf(zone.parts[i], c), flag);
            mCopyRotation[zone.parts[i]] = 0;
        }
        zone.rotation = 0;
    };
    // Lowest or highest note now on copy 0 of the zone's parts (0 when none sounds).
    auto copyZeroNote = [&](bool highest) {
        int64_t found = 0;
        for (int i = 0; i < partCount; ++i) {
            const int64_t n = mVoiceNote[VoiceOf(zone.parts[i], 0)];
            if (n > 0 && (found == 0 || (highest ? n > found : n < found)))
                found = n;
        }
        return found;
    };
    // First in copy order (copy 0 of every part, then copy 1, ...); -1 when none.
    auto firstFreeByCopy = [&]() {
        for (int c = 0; c < copies; ++c)
            for (int i = 0; i < partCount; ++i) {
                const int v = VoiceOf(zone.parts[i], c);
                if (mVoiceNote[v] < 0)
                    return v;
            }
        return -1;
    };

    switch (zone.mode) {
    case 0:
    case 1: {
        if (copies == 0)
            break;
        int chosenPart = -1;
        int chosenCopy = -1;
        // Starts after the part used last and comes back to it at the end: with 3 parts and
        // rotation 2, the order is 0, 1, 2. The copies of each part rotate the same way.
        for (int step = 1; step <= partCount && chosenPart < 0; ++step) {
            const int pi = static_cast<int>((zone.rotation + step) % partCount);
            const int64_t part = zone.parts[pi];
            for (int k = 1; k <= copies; ++k) {
                const int c = static_cast<int>((mCopyRotation[part] + k) % copies);
                if (mVoiceNote[VoiceOf(part, c)] < 0) {
                    chosenPart = pi;
                    chosenCopy = c;
                    break;
                }
            }
        }
        int flag = 1;
        if (chosenPart >= 0) {
            // Only a free voice raises allocCount. A steal leaves it behind heldCount, and that
            // difference tells NoteOffPolyphonique that some key is waiting for a voice.
            ++zone.allocCount;
        } else {
            // Every copy busy: steal the next one in rotation, whatever it plays.
            chosenPart = static_cast<int>((zone.rotation + 1) % partCount);
            chosenCopy = static_cast<int>((mCopyRotation[zone.parts[chosenPart]] + 1) % copies);
            flag = 0;
        }
        const int64_t part = zone.parts[chosenPart];
        zone.rotation = chosenPart;
        mCopyRotation[part] = chosenCopy;
        const int v = VoiceOf(part, chosenCopy);
        if (zone.mode == 0)
            glideFromReference(v);
        play(v, flag);
        break;
    }

    case 2:
    case 3: {
        if (copies == 0)
            break;
        int v = -1;
        // Mode 2 first looks for the free voice that last played this key, since a released voice
        // keeps its note negated; mode 3 goes straight to the first free one.
        if (zone.mode == 2)
            for (int i = 0; i < partCount && v < 0; ++i)
                for (int c = 0; c < copies; ++c)
                    if (mVoiceNote[VoiceOf(zone.parts[i], c)] == -note) {
                        v = VoiceOf(zone.parts[i], c);
                        break;
                    }
        if (v < 0)
            v = firstFreeByCopy();
        if (v >= 0) {
            ++zone.allocCount;
            play(v, 1);
        } else {
            // The last voice scanned: last copy of the last part.
            play(VoiceOf(zone.parts[partCount - 1], copies - 1), 0);
        }
        break;
    }

    case 4:
    case 5: {
        // Mode 4 gives priority to the lowest key, mode 5 to the highest. With 60 sounding in mode
        // 4, key 55 takes over all voices while 64 is only recorded as held. Copy 0 is enough to
        // look at because all copies play the same note, and allocCount stays 1 for the whole
        // stack.
        const int64_t current = copyZeroNote(zone.mode == 4);
        if (zone.allocCount == 0 || current == 0) {
            zone.allocCount = 1;
            playAllCopies(1);
        } else if (zone.mode == 4 ? note < current : note > current) {
            playAllCopies(0);
        }
        break;
    }

    case 6:
        if (zone.allocCount == 0) {
            zone.allocCount = 1;
            playAllCopies(1);
        } else {
            playAllCopies(0);  // legato
        }
        break;

    // Picks at random among parts that have a free copy, and never steals: with none free, the key
    // stays held but silent.
    case 7: {
        int candidates[kNbParts];
        int nbCandidates = 0;
        for (int i = 0; i < partCount; ++i)
            for (int c = 0; c < copies; ++c)
                if (mVoiceNote[VoiceOf(zone.parts[i], c)] < 0) {
                    candidates[nbCandidates++] = i;
                    break;
                }
        zone.rotation = 0;
        if (nbCandidates == 0)
            break;
        int pick = static_cast<int>(nbCandidates * NextRandom());
        // Keeps the index in the list should the random value reach 1.0. With 3 candidates, 0.7
        // gives 2.1 and so index 2.
        if (pick >= nbCandidates)
            pick = nbCandidates - 1;
        const int64_t part = zone.parts[candidates[pick]];
        for (int k = 1; k <= copies; ++k) {
            const int v = VoiceOf(part, static_cast<int>((mCopyRotation[part] + k) % copies));
            if (mVoiceNote[v] < 0) {
                ++zone.allocCount;
                glideFromReference(v);
                play(v, 1);
                break;
            }
        }
        break;
    }

    default:
        break;  // an unknown mode plays nothing
    }
}

void COrvan::NoteOffPolyphonique(int64_t note, int64_t velocity, int z)
{
    (void)velocity;
    KeyZone& zone = mZones[z];
    const int partCount = static_cast<int>(zone.partCount);
    if (partCount == 0)
        return;
    if (note < 0) {
        ReleaseZone(z);
        return;
    }

    // Every copy counts here, whatever the voices-per-part count: a copy left
    // sounding by a larger count must still be released.
    auto forEachVoicePlaying = [&](int64_t n, auto&& action) {
        for (int i = 0; i < partCount; ++i)
            for (int c = 0; c < kCopiesPerPart; ++c) {
                const int v = VoiceOf(zone.parts[i], c);
                if (mVoiceNote[v] == n)
                    action(v);
            }
    };
    auto isPlayed = [&](int64_t n) {
        bool played = false;
        forEachVoicePlaying(n, [&](int) { played = true; });
        return played;
    };
    auto releaseVoicesOf = [&](int64_t n) {
        forEachVoicePlaying(n, [&](int v) {
            ReleaseVoice(v);
            // The floor at 0 matters in unison, where allocCount is 1 but many voices are released
            // for one key.
            if (zone.allocCount > 0)
                --zone.allocCount;
        });
    };
    auto removeHeld = [&](bool countEach) {
        for (auto& held : zone.heldNotes)
            if (held == note) {
                held = -1;
                if (countEach && zone.heldCount > 0)
                    --zone.heldCount;
            }
    };

    // Equal counts are taken to mean that no held key waits for a voice, so the key's voices are
    // simply released.
    if (zone.allocCount == zone.heldCount) {
        for (auto& held : zone.heldNotes)
            if (held == note) {
                held = -1;
                --zone.heldCount;
            }
        releaseVoicesOf(note);
        if (zone.heldCount < 0)
            zone.heldCount = 0;
        return;
    }

    // More keys held than voices allocated (unison, or after a steal): the
    // voices of this key return to a key still held that no voice plays.
    if (!isPlayed(note)) {
        removeHeld(true);
        return;
    }
    // The count is left alone here because the end of the method lowers it once for both outcomes.
    removeHeld(false);
    int64_t back = -1;
    for (const int64_t held : zone.heldNotes) {
        if (held < 0 || isPlayed(held))
            continue;
        // The lowest waiting key wins, except in mode 5, where the highest does. In mode 4 with 60
        // sounding and 64 and 67 held, releasing 60 brings back 64.
        if (back < 0 || (zone.mode == 5 ? held > back : held < back))
            back = held;
    }
    if (back > 0) {
        const float hz = mTables.noteFrequency ? mTables.noteFrequency[back] : 0.0f;
        // The voices stay in use, so allocCount does not change.
        forEachVoicePlaying(note, [&](int v) {
            // Retuned without a new gate: no attack, no scoop.
            mVoiceNote[v] = back;
            mVoiceFreq[v] = hz;
            // PushVoicePitch treats a nonzero offset as the first block of a note; 1.0 therefore
            // puts the voice on its pitch at once, without a slide.
            mScoopOffset[v] = 1.0f;
            UpdateKeyTracking(v, back);
            if (float* storage = mVoiceSignals[kSigVelocity][v].Storage())
                for (int i = 0; i < mBufferLength; ++i)
                    storage[i] = mVelocityValue[v];
        });
    } else {
        releaseVoicesOf(note);
    }
    if (zone.heldCount > 0)
        --zone.heldCount;
}

void COrvan::NoteOn(int64_t note, int v, int flag)
{
    if (note < 0 || note >= kNoteFrequencyTableSize || v < 0 || v >= kNbVoices)
        return;
    mVoiceFreq[v] = mTables.noteFrequency ? mTables.noteFrequency[note] : 0.0f;
    UpdateKeyTracking(v, note);
    if (float* storage = mVoiceSignals[kSigVelocity][v].Storage())
        for (int i = 0; i < mBufferLength; ++i)
            storage[i] = mVelocityValue[v];

    if (int64_t* g = mVoiceSignals[kSigGate][v].gate) {
        // Tested before the gate is raised, or every note would look like a retrigger. The
        // released word catches a key let go and struck again within one block, as Synthese clears
        // it at the block's end.
        if (g[kGateWord] == 1 || g[kReleasedWord] == 1)
            g[kRetriggWord] = 1;
        g[kGateWord] = 1;
        g[kLegatoWord] = flag == 0 ? 1 : 0;
    }
    for (auto& e : mEnvelopes)
        e.KeybEnCours(1, v);

    // Pitch scoop: harder notes start lower and slide up to pitch.
    mScoopOffset[v] = static_cast<float>(std::pow(mSemitone, -mVelocityToPitch * mVelocityValue[v]));
    // The added 0.5 keeps the time above zero at velocity 0; at full velocity it is 30.5.
    mScoopCoef[v] = OnePoleCoef(30.0 * mVelocityValue[v] + 0.5, mSamplesPerMs);
    // Both amplifiers read this mark in RunModules, which then clears it.
    mNewNote[v] = 1;
}
