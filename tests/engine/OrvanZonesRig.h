#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "OrvanProbe.h"
#include "bench/EnginePlayer.h"

// The engine player that runs, in place of audio, the note work of each block
// (ring drain, zones, arpeggiators), as the renderer does at a block's start.
// The per-block marks the renderer clears at the end of a block are cleared
// before the next one, so a test sees those of the last block.
struct ZoneRig : orvana::EnginePlayer {
    using P = OrvanProbe;

    // A fresh record: each test fills in what its commands read.
    ZoneRig() { rec = ParamOrvan{}; }

    void VoicesPerPart(int64_t n)
    {
        rec.count = n;
        Send(kCmdVoicesPerPart);
    }
    void Assign(std::initializer_list<int> parts, int zone)
    {
        for (int part : parts) {
            rec.part = part;
            rec.zone = zone;
            Send(kCmdZonePart);
        }
    }
    void SetZone(int zone, int64_t mode, int64_t channel = 16, int64_t low = 0, int64_t high = 127, int64_t arp = 0)
    {
        rec.zone = zone;
        rec.code = arp;
        rec.zoneChannel = channel;
        rec.lowKey = low;
        rec.highKey = high;
        rec.zoneMode = mode;
        Send(kCmdZone);
    }
    void On(int64_t note, int64_t velocity = 100, int64_t channel = 0) { NoteOn(note, velocity, channel); }
    void Off(int64_t note, int64_t channel = 0) { NoteOff(note, channel); }
    void AllOff() { Off(-1); }

    void Block()
    {
        for (int v = 0; v < kNbVoices; ++v) {
            int64_t* g = P::Gate(e(), v);
            g[kRetriggWord] = g[kLegatoWord] = g[kReleasedWord] = 0;
            P::NewNote(e(), v) = 0;
        }
        P::PrepareBlockNotes(e());
    }

    // Voice -> note of every voice that holds a key.
    std::map<int, int64_t> Sounding()
    {
        std::map<int, int64_t> held;
        for (int v = 0; v < kNbVoices; ++v)
            if (P::VoiceNote(e(), v) > 0)
                held[v] = P::VoiceNote(e(), v);
        return held;
    }

    // Notes started in the last block, by voice order.
    std::vector<int64_t> Started()
    {
        std::vector<int64_t> notes;
        for (int v = 0; v < kNbVoices; ++v)
            if (P::NewNote(e(), v))
                notes.push_back(P::VoiceNote(e(), v));
        return notes;
    }

    // Nothing held anywhere: no voice note positive, no gate up, every zone's table empty.
    ::testing::AssertionResult NothingHeld()
    {
        for (int v = 0; v < kNbVoices; ++v) {
            if (P::VoiceNote(e(), v) > 0)
                return ::testing::AssertionFailure() << "voice " << v << " holds note " << P::VoiceNote(e(), v);
            if (P::Gate(e(), v)[kGateWord] != 0)
                return ::testing::AssertionFailure() << "voice " << v << " has its gate up";
        }
        for (int z = 0; z < kNbZones; ++z) {
            const KeyZone& zone = P::Zone(e(), z);
            if (zone.heldCount != 0)
                return ::testing::AssertionFailure() << "zone " << z << " counts " << zone.heldCount << " held keys";
            for (int64_t n : zone.heldNotes)
                if (n != -1)
                    return ::testing::AssertionFailure() << "zone " << z << " still holds key " << n;
        }
        return ::testing::AssertionSuccess();
    }
};
