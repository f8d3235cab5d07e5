#pragma once
#include <memory>

#include "engine/COrvan.h"

// Command application alone, as a preset load or a knob sweep makes the audio
// thread do it: every "block" sends each engine command (but the note and the
// sample rate) for each of the eight parts, with values that change from
// block to block, and renders nothing.
namespace orvana::bench {

class CommandSceneRun {
public:
    CommandSceneRun(float rate, int /*hostBlock*/) : mEngine(std::make_unique<COrvan>())
    {
        ParamOrvan init{};
        init.sampleRate = rate;
        init.count = 2;
        mStarted = mEngine->Init(&init) == 0;
        if (!mStarted)
            return;
        mRec.sampleRate = rate;
        mEngine->Parametrage(&mRec, kCmdSampleRate);
    }
    bool Started() const { return mStarted; }

    void SendAll()
    {
        mStep = (mStep + 1) % 16;
        const float x = mStep / 16.0f;
        for (int part = 0; part < kNbParts; ++part) {
            ParamOrvan& r = mRec;
            r.part = part;
            r.zone = part % kNbZones;
            r.index = part % 2;
            r.cutoff = 200.0f + 4000.0f * x;
            r.resonance = x;
            r.pulseWidth = 0.5f * x;
            r.semitones = part - 4;
            r.level = 0.5f + 0.25f * x;
            r.pan = x;
            r.pitchFactor = 1.0f + 0.001f * x;
            r.valueA = x;
            r.valueB = 1.0f - x;
            r.valueC = 0.5f;
            r.valueD = 0.25f;
            r.switch1 = 1;
            r.switch2 = part % 2;
            r.rate = 2.0f + x;
            r.wave = 65;
            r.tempo = 120.0f;
            r.division = 1;
            r.period = 250.0f;
            r.octaves = 1;
            r.repeats = 1;
            r.attack = 5.0f;
            r.decay = 200.0f;
            r.release = 300.0f;
            r.level1 = 0.0f;
            r.level2 = 1.0f;
            r.level3 = 0.7f;
            r.portamento = 10.0f * x;
            r.controller = x;
            r.bend = x - 0.5f;
            r.pressure = x;
            r.note = -1;
            r.code = 1;
            r.on = 1;
            r.count = 4;
            r.zoneChannel = 16;
            r.lowKey = 0;
            r.highKey = 127;
            r.zoneMode = 1;
            for (OrvanCommand command : COrvan::Commands())
                if (command != kCmdNote && command != kCmdSampleRate)
                    mEngine->Parametrage(&mRec, command);
        }
    }

private:
    std::unique_ptr<COrvan> mEngine;
    ParamOrvan mRec{};
    bool mStarted = false;
    int mStep = 0;
};

}  // namespace orvana::bench
