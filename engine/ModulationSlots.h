#pragma once
#include "engine/BufferAudio.h"

// The sources summed into one modulation input of one voice: six slots, each
// known by the id of the source wired into it (-1: empty).
struct ModulationSlots {
    BufferAudio* source[kModulationSlots] = {};
    long sourceId[kModulationSlots] = {-1, -1, -1, -1, -1, -1};
    int used = 0;  // slots taken: most inputs have none, and their read stops here
    // The wired sources in slot order, so a read visits no empty slot and
    // sums in the same order as a scan of the slots.
    const BufferAudio* wired[kModulationSlots] = {};
    int wiredCount = 0;

    void Clear()
    {
        for (int s = 0; s < kModulationSlots; ++s) {
            source[s] = nullptr;
            sourceId[s] = -1;
        }
        used = 0;
        wiredCount = 0;
    }

    // Takes the first empty slot; false when all six are taken.
    bool Add(BufferAudio* buffer, long id)
    {
        for (int s = 0; s < kModulationSlots; ++s) {
            if (sourceId[s] == -1) {
                source[s] = buffer;
                sourceId[s] = id;
                Recount();
                return true;
            }
        }
        return false;
    }

    // Empties every slot the source with this id is wired into.
    void Remove(long id)
    {
        for (int s = 0; s < kModulationSlots; ++s) {
            if (sourceId[s] == id) {
                source[s] = nullptr;
                sourceId[s] = -1;
            }
        }
        Recount();
    }

    void Recount()
    {
        used = 0;
        wiredCount = 0;
        for (int s = 0; s < kModulationSlots; ++s) {
            if (sourceId[s] == -1)
                continue;
            ++used;
            if (source[s] != nullptr)
                wired[wiredCount++] = source[s];
        }
    }

    // Modulation is read once per block: adds each wired source's first
    // sample to sum, slot by slot, and answers whether any source was read.
    bool AddFirstSamples(float& sum) const
    {
        bool read = false;
        for (int k = 0; k < wiredCount; ++k) {
            if (wired[k]->data != nullptr) {
                sum += wired[k]->data[0];
                read = true;
            }
        }
        return read;
    }
};
