/*
 * Holds a bank together with its parameter block and turns each kind of setting into one call that
 * fills in the fields and sends the matching command. Render repeats note and Synthese and gathers
 * the blocks into one vector. The parameter block is shared by these calls, so fields a call does
 * not set keep their last value.
 */
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/COscillateur.h"
#include "engine/EngineTables.h"

namespace orvana::test {

// One oscillator bank driven the way the engine drives it: Init at 44100 Hz,
// the real rate by ChgtFreq, the note re-sent before every block.
struct OscillatorRig {
    COscillateur osc;
    ParamOscillateur param;
    float rate;
    // param.sineTable points into this vector, so it must not be resized after the constructor.
    std::vector<float> sineTable;

    explicit OscillatorRig(float sampleRate, int instance = 1, bool harmonicSine = false) : rate(sampleRate)
    {
        if (harmonicSine) {
            // One entry more than the size given to the bank.
            sineTable.resize(kSineTableSize + 1);
            FillHarmonicSineTable(sineTable.data());
            param.sineTable = sineTable.data();
            param.sineSize = kSineTableSize;
        }
        // Table and size must be in param by now. A constructor cannot return an error, so a
        // failed Init is reported as a test failure.
        EXPECT_EQ(osc.Init(param, 44100.0f, instance), 0);
        if (sampleRate != 44100.0f)
            osc.ChgtFreq(sampleRate);
    }

    void Levels(int voice, int saw, int pulse, int triangle)
    {
        param.voice = voice;
        param.sawLevel = saw;
        param.pulseLevel = pulse;
        param.triangleLevel = triangle;
        osc.Parametrage(param, COscillateur::kCmdLevels);
    }

    // Sends the whole note, so leaving out width or syncMode sets them back to 0.5 and 0.
    void Note(int voice, float hz, float width = 0.5f, int64_t syncMode = 0)
    {
        param.voice = voice;
        param.frequency = hz;
        param.width = width;
        param.voiceState = kVoiceSounding;
        param.syncMode = syncMode;
        osc.Parametrage(param, COscillateur::kCmdVoice);
    }

    void Noise(int voice, float level)
    {
        param.voice = voice;
        param.noiseLevel = level;
        osc.Parametrage(param, COscillateur::kCmdNoise);
    }

    // Renders blocks of one voice's output, re-sending its note before each.
    std::vector<float> Render(const BufferAudio* out, int blocks, int voice, float hz, float width = 0.5f,
                              int64_t syncMode = 0)
    {
        std::vector<float> samples;
        samples.reserve(static_cast<size_t>(blocks) * kBlockLength);
        for (int b = 0; b < blocks; ++b) {
            Note(voice, hz, width, syncMode);
            osc.Synthese();
            // Copied at once, because the next Synthese writes into the same buffer.
            samples.insert(samples.end(), out->data, out->data + out->block);
        }
        return samples;
    }

    // Cuts off the fraction and adds one, so the result covers at least the time asked for and is
    // 1 for zero seconds.
    int BlocksFor(double seconds) const { return static_cast<int>(seconds * rate / kBlockLength) + 1; }
};

}  // namespace orvana::test
