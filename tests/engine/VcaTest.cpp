/*
 * Checks the amplifier: for a sounding voice the output is the audio times level, envelope and a
 * modulation factor, with a negative gain turned into silence. AmplifierRig connects one voice to
 * a constant input of 1, so its output shows the gain directly. Once ChgtFreq has been called,
 * levels and factors glide, though a flagged note start makes the factor jump; before that call
 * both move at once. The last test renders several voices on each instruction set and compares the
 * bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "support/EverySetRig.h"
#include "SignalFixtures.h"
#include "engine/CVca.h"
#include "engine/InstructionSets.h"

namespace {

using orvana::test::TestSignal;

// Amplifier with voice 0 sounding, fed a constant audio signal of 1.
class AmplifierRig {
public:
    // No level is set, so tests that read 1 or 10 straight away depend on the level of 1 that Init
    // leaves.
    AmplifierRig()
    {
        ParamVca p;
        EXPECT_EQ(vca.Init(p, CVca::kInitMode, 44100.0f), 0);
        vca.SetAdrBufferInput(CVca::kAudioInput, audio.get(), 0);
        out = vca.GetAdrOutput(2, 0);
        SetState(0, kVoiceSounding);
    }
    void SetState(int voice, int64_t state)
    {
        ParamVca p;
        p.voice = voice;
        p.voiceState = state;
        vca.Parametrage(p, CVca::kCmdVoiceState);
    }
    void SetLevel(float level)
    {
        ParamVca p;
        p.voice = 0;
        p.level = level;
        vca.Parametrage(p, CVca::kCmdLevel);
    }
    void Run(bool noteStart = false)
    {
        unsigned char flags[kNbVoices] = {};
        flags[0] = noteStart ? 1 : 0;
        vca.GestionVca(flags);
    }

    CVca vca;
    TestSignal audio{1.0f};
    BufferAudio* out = nullptr;
};

TEST(Vca, BeforeTheFirstRateChangeLevelAndFactorFollowAtOnce)
{
    AmplifierRig rig;
    // Init already received the rate, yet without ChgtFreq the new level holds from the first
    // sample.
    rig.SetLevel(0.5f);
    rig.Run();
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(rig.out->data[i], 0.5f);
}

TEST(Vca, ModulationSumsScaleTheGainByTenToTheThreeM)
{
    struct Case {
        const char* what;
        int kind;
        float value;
        float expectedFactor;
    };
    const float third = 1.0f / 3.0f;
    // Each ten-fold row reaches m = 1/3, and 10^(3 * 1/3) = 10: the LFO by 1/3 * 4 / 4, the
    // pressure by 2/3 * 0.5, the velocity by 1/6 * 2, the summed kind by 1/6 from each of two
    // sources.
    const Case cases[] = {
        {"key tracking up 20 dB", CVca::kModKeyTracking, third, 10.0f},
        {"key tracking down 20 dB", CVca::kModKeyTracking, -third, 0.1f},
        {"LFO through a quarter of depth 4", CVca::kModLfo, third, 10.0f},
        {"pressure through voice depth 0.5", CVca::kModPressure, 2 * third, 10.0f},
        {"velocity through voice depth 2", CVca::kModVelocity, third / 2, 10.0f},
        {"kind 3, two summed sources", CVca::kModSummed, third / 2, 10.0f},
        {"zero sum", CVca::kModKeyTracking, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmplifierRig rig;
        rig.vca.ChgtFreq(44100.0f);
        ParamVca depths;
        depths.voice = 0;
        depths.lfoDepth = 4.0f;
        depths.pressureDepth = 0.5f;
        depths.velocityDepth = 2.0f;
        rig.vca.Parametrage(depths, CVca::kCmdLfoDepth);
        rig.vca.Parametrage(depths, CVca::kCmdVoiceDepths);
        TestSignal a(c.value, 1), b(c.value, 1);
        ASSERT_EQ(rig.vca.SetAdrModulation(c.kind, a.get(), 0, 31), 0);
        if (c.kind == CVca::kModSummed) {
            ASSERT_EQ(rig.vca.SetAdrModulation(c.kind, b.get(), 0, 32), 0);
        }
        rig.Run(true);
        for (int i = 0; i < kBlockLength; ++i)
            ASSERT_NEAR(rig.out->data[i], c.expectedFactor, 1e-5f * c.expectedFactor) << i;
    }
}

TEST(Vca, TheFactorJumpsAtANoteStartAndGlidesOtherwise)
{
    AmplifierRig rig;
    rig.vca.ChgtFreq(44100.0f);
    const float c = static_cast<float>(1.0 - std::exp(-1.0 / (5.0 * 44.1)));
    TestSignal mod(1.0f / 3.0f, 1);
    rig.vca.SetAdrModulation(CVca::kModKeyTracking, mod.get(), 0, 21);
    rig.Run(false);  // the factor starts from 0
    // c is about 0.0045 for one sample of a 5 ms glide, so the first two samples are near 0.045
    // and 0.090.
    EXPECT_FLOAT_EQ(rig.out->data[0], 10.0f * c);
    EXPECT_FLOAT_EQ(rig.out->data[1], 10.0f * c + (10.0f - 10.0f * c) * c);

    rig.Run(true);
    EXPECT_FLOAT_EQ(rig.out->data[0], 10.0f);
    mod.Fill(0.0f);  // back to 1: glides down
    rig.Run(false);
    EXPECT_FLOAT_EQ(rig.out->data[0], 10.0f + (1.0f - 10.0f) * c);
    // After 44 samples the glide is still near 8.4, so this fails if the factor jumps to 1 without
    // a note start.
    EXPECT_GT(rig.out->data[kBlockLength - 1], 1.5f);
}

TEST(Vca, LevelMovesOncePerBlockAndSettlesOnExactZero)
{
    AmplifierRig rig;
    rig.vca.ChgtFreq(44100.0f);
    rig.Run(true);
    ASSERT_EQ(rig.out->data[0], 1.0f);
    rig.SetLevel(0.0f);
    // The level takes one step for the whole block, so the exponent holds all 44 samples: c is
    // about 0.18 and the block is flat at about 0.82.
    const float c = static_cast<float>(1.0 - std::exp(-44.0 / (5.0 * 44.1)));
    rig.Run();
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_FLOAT_EQ(rig.out->data[i], 1.0f - c);
    int blocks = 1;
    while (rig.out->data[0] != 0.0f && blocks < 2000) {
        rig.Run();
        ++blocks;
    }
    // (1 - c)^n passes 1e-30 long before single precision would underflow.
    EXPECT_LT(blocks, 360);
}

TEST(Vca, EnvelopeShapesTheGainAndANegativeGainSilences)
{
    AmplifierRig rig;
    TestSignal env;
    for (int i = 0; i < kBlockLength; ++i)
        env.data()[i] = (i % 2 == 0) ? 0.5f : -0.5f;
    rig.vca.SetAdrModulation(CVca::kModEnvelope, env.get(), 0, 13);
    rig.audio.Fill(-0.8f);
    rig.SetLevel(0.5f);
    rig.Run(true);
    // Even samples give -0.8 * 0.5 * 0.5 = -0.2. Odd ones have a gain of -0.25, which must give 0,
    // not an inverted 0.2.
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(rig.out->data[i], (i % 2 == 0) ? -0.2f : 0.0f) << i;
}

TEST(Vca, IdleVoicesAreSkippedAndClearedWhenTheyStop)
{
    AmplifierRig rig;
    rig.Run(true);
    ASSERT_EQ(rig.out->data[5], 1.0f);
    rig.audio.Fill(0.25f);
    rig.SetState(0, kVoiceIdle);  // 16 -> 18 clears the output
    for (int i = -kDefaultGuardLength; i < kBlockLength; ++i)
        ASSERT_EQ(rig.out->data[i], 0.0f);
    rig.out->data[3] = 7.0f;
    rig.Run();
    EXPECT_EQ(rig.out->data[3], 7.0f);  // not processed
    rig.SetState(0, kVoiceIdle);        // repeated states count the voice once
    rig.SetState(0, kVoiceSounding);
    rig.SetState(0, kVoiceSounding);
    rig.Run();
    EXPECT_EQ(rig.out->data[3], 0.25f);
    // One idle must undo two sounding states. If the second had been counted as well, the voice
    // would still run and overwrite the planted 7.
    rig.SetState(0, kVoiceIdle);
    rig.out->data[3] = 7.0f;
    rig.Run();
    EXPECT_EQ(rig.out->data[3], 7.0f);
    rig.SetState(0, kVoiceSounding);
    rig.vca.LibereAdrInput(CVca::kAudioInput, 0, 0);
    rig.vca.SetAdrBufferInput(2, rig.audio.get(), 0);  // another slot keeps it on but carries no audio
    rig.Run();
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(rig.out->data[i], 0.0f);
}

TEST(Vca, RunsOnlyWithAnInputAndATakenOutput)
{
    CVca vca;
    ParamVca p;
    ASSERT_EQ(vca.Init(p, CVca::kInitMode, 44100.0f), 0);
    p.voice = 0;
    p.voiceState = kVoiceSounding;
    vca.Parametrage(p, CVca::kCmdVoiceState);
    TestSignal audio(1.0f);
    BufferAudio* out = vca.GetAdrOutput(2, 0);
    EXPECT_FALSE(vca.IsOn());
    // The output is taken but no input is connected, so this call renders nothing. The flags may
    // be null even when a block is rendered, as the next call shows.
    vca.GestionVca(nullptr);
    EXPECT_EQ(out->data[0], 0.0f);
    vca.SetAdrBufferInput(CVca::kAudioInput, audio.get(), 0);
    EXPECT_TRUE(vca.IsOn());
    vca.GestionVca(nullptr);
    EXPECT_EQ(out->data[0], 1.0f);

    vca.LibereAdrOutput(2, 0);
    EXPECT_FALSE(vca.IsOn());
    vca.GestionVca(nullptr);  // the reset requested when it came on clears the buffers once
    EXPECT_EQ(out->data[0], 0.0f);
}

TEST(Vca, SummedInputTakesSixSourcesAndOtherKindsAreRefused)
{
    AmplifierRig rig;
    TestSignal s(0.1f, 1);
    for (int i = 0; i < kModulationSlots; ++i)
        ASSERT_EQ(rig.vca.SetAdrModulation(CVca::kModSummed, s.get(), 4, 60 + i), 0);
    EXPECT_EQ(rig.vca.SetAdrModulation(CVca::kModSummed, s.get(), 4, 99), 1);
    rig.vca.LibereAdrModulation(CVca::kModSummed, 4, 63);
    EXPECT_EQ(rig.vca.SetAdrModulation(CVca::kModSummed, s.get(), 4, 99), 0);
    for (int kind : {0, 1, 2, 9, 80})
        EXPECT_EQ(rig.vca.SetAdrModulation(kind, s.get(), 4, 99), 1) << kind;
}

// Voices run side by side in lanes, as many as the instruction set holds;
// every path must give each voice the bits the baseline gives it. Eleven
// sounding voices leave a part-filled pass; some voices lack an envelope or an
// input, the envelopes dip below zero, and each voice glides to its own
// factor. A block length short of a whole square takes the last samples
// apart.
TEST(Vca, EveryInstructionSetGivesEachVoiceTheBaselineBits)
{
    const std::vector<int> sounding = {0, 1, 2, 4, 5, 6, 7, 8, 9, 12, 31};
    // 44 and 28 divide by 4, while 30 leaves two samples over.
    for (const int block : {kBlockLength, 28, 30}) {
        // Kept outside the callback, so the baseline's samples last until the other sets are
        // compared; the baseline has to run first, or the size check fails on an empty reference.
        std::vector<float> reference;
        SCOPED_TRACE(::testing::Message() << "block " << block);
        orvana::test::ForEachInstructionSet([&](InstructionSet set) {
            CVca vca;
            ParamVca p;
            p.blockLength = block;
            ASSERT_EQ(vca.Init(p, CVca::kInitMode, 44100.0f), 0);
            vca.ChgtFreq(44100.0f);
            // The amplifier works from the buffers' addresses, so the signals must outlive the
            // render loop; owning each through a pointer keeps its address fixed while the vector
            // grows.
            std::vector<std::unique_ptr<TestSignal>> signals;
            auto signal = [&](float value, int64_t rate) {
                signals.push_back(std::make_unique<TestSignal>(value, rate, kDefaultGuardLength, block));
                return signals.back().get();
            };
            BufferAudio* outs[kNbVoices] = {};
            for (int v : sounding) {
                // Of the sounding voices only 8 lacks audio; 1, 5 and 9 lack an envelope.
                if (v % 5 != 3) {
                    TestSignal* audio = signal(0.0f, 0);
                    for (int i = 0; i < block; ++i)
                        audio->data()[i] = std::sin(0.3f * static_cast<float>(i + 7 * v));
                    vca.SetAdrBufferInput(CVca::kAudioInput, audio->get(), v);
                }
                if (v % 4 != 1) {
                    TestSignal* env = signal(0.0f, 0);
                    for (int i = 0; i < block; ++i)
                        env->data()[i] = 0.25f * static_cast<float>(3 - (i + v) % 7);
                    vca.SetAdrModulation(CVca::kModEnvelope, env->get(), v, 100 + v);
                }
                // Sums from -0.05 to 0.07 give factors from about 0.71 to 1.62.
                vca.SetAdrModulation(CVca::kModKeyTracking, signal(0.02f * static_cast<float>(v % 7) - 0.05f, 1)->get(),
                                     v, 200 + v);
                outs[v] = vca.GetAdrOutput(2, v);
                p.voice = v;
                p.voiceState = kVoiceSounding;
                vca.Parametrage(p, CVca::kCmdVoiceState);
                p.level = 0.25f + 0.05f * static_cast<float>(v % 9);
                vca.Parametrage(p, CVca::kCmdLevel);
            }
            std::vector<float> rendered;
            for (int b = 0; b < 6; ++b) {
                unsigned char noteStart[kNbVoices] = {};
                // Voices 4 and 31 jump to their factor in the first block while the others glide,
                // so both ways are compared.
                noteStart[4] = noteStart[31] = b == 0 ? 1 : 0;
                vca.GestionVca(noteStart);
                for (int v : sounding)
                    rendered.insert(rendered.end(), outs[v]->data, outs[v]->data + block);
            }
            if (set == InstructionSet::kBaseline) {
                reference = rendered;
                EXPECT_NE(std::count(rendered.begin(), rendered.end(), 0.0f), 0);  // negative gains silenced
                EXPECT_NE(std::count(rendered.begin(), rendered.end(), 0.0f), static_cast<long>(rendered.size()));
            } else {
                ASSERT_EQ(rendered.size(), reference.size());
                // Comparing bytes is stricter than comparing floats: it also tells 0 from -0.
                EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0);
            }
        });
        // A fatal failure inside the callback leaves only the callback, so the loop over block
        // lengths has to be stopped here.
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
