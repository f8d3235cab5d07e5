#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/COrvan.h"

// Plays an engine the way the plug-in does: commands through one record,
// audio pulled through SortieEchantillons in host slices, each ending where
// the engine's queue runs empty. The benchmark's scenes and the engine tests
// all drive it through this one player.
namespace orvana {

struct EnginePlayer {
    float rate;
    int outputs;
    std::unique_ptr<COrvan> engine;  // null when the engine failed to start
    ParamOrvan rec;

    explicit EnginePlayer(float sampleRate = 44100.0f, bool partOutputs = false)
        : rate(sampleRate), outputs(partOutputs ? kMaxOutputQueues : 2), engine(std::make_unique<COrvan>())
    {
        engine->SetPartOutputs(partOutputs);
        rec.count = 2;
        if (engine->Init(&rec) != 0) {
            engine.reset();
            return;
        }
        rec.sampleRate = sampleRate;
        Send(kCmdSampleRate);
        rec.level = 1.0f;
        Send(kCmdMasterVolume);
    }
    ~EnginePlayer()
    {
        if (engine)
            engine->Fin();
    }
    EnginePlayer(const EnginePlayer&) = delete;
    EnginePlayer& operator=(const EnginePlayer&) = delete;

    bool Started() const { return engine != nullptr; }
    COrvan& e() { return *engine; }
    void Send(OrvanCommand command) { engine->Parametrage(&rec, command); }

    void NoteOn(int64_t note, int64_t velocity = 100, int64_t channel = 0)
    {
        rec.code = kNoteOnCode;
        rec.note = note;
        rec.velocity = velocity;
        rec.channel = channel;
        Send(kCmdNote);
    }
    // Note -1 releases every key.
    void NoteOff(int64_t note, int64_t channel = 0)
    {
        rec.code = kNoteOffCode;
        rec.note = note;
        rec.velocity = 0;
        rec.channel = channel;
        Send(kCmdNote);
    }

    // Samples from..end-1 of the channels, in host slices of at most `slice`
    // samples; answers where it stopped (short of end only if the engine
    // gave nothing).
    int Pull(float** channels, int from, int end, int slice)
    {
        int position = from;
        while (position < end) {
            int count = std::min(slice, end - position);
            int waiting = 0;
            engine->SortieEchantillons(channels, position, &count, &waiting);
            if (count <= 0)
                break;
            position += count;
        }
        return position;
    }
};

}  // namespace orvana
