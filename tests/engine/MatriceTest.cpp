/*
 * Drives the modulation matrix block by block and reads the output buffers it hands out. A test
 * connects a source to a channel and voice, sends amounts and voice states as commands, then calls
 * Gestion, which does the work for one block. Commands and connections show in the output only
 * after that call, so the order of calls matters throughout.
 */
#include <gtest/gtest.h>

#include "SignalFixtures.h"
#include "engine/CMatrice.h"

namespace {

using orvana::test::TestSignal;

// Owns an initialised matrix and wraps its two commands. Each helper starts from a default
// parameter record and fills in only the fields its command needs.
class MatrixRig {
public:
    MatrixRig()
    {
        ParamMatrice p;
        // EXPECT, since ASSERT returns from the enclosing function and can't be used in a
        // constructor.
        EXPECT_EQ(matrix.Init(p, CMatrice::kInitMode, 44100.0f), 0);
    }
    void SetAmount(int channel, int voice, float amount)
    {
        ParamMatrice p;
        p.channel = channel;
        p.voice = voice;
        p.amount = amount;
        matrix.Parametrage(p, CMatrice::kCmdAmount);
    }
    void SetState(int voice, int64_t state)
    {
        ParamMatrice p;
        p.voice = voice;
        p.voiceState = state;
        matrix.Parametrage(p, CMatrice::kCmdVoiceState);
    }
    CMatrice matrix;
};

TEST(Matrice, BlockRateSourcesAreScaledIntoBothCurrentAndPreviousValue)
{
    MatrixRig rig;
    TestSignal source(0.5f, 1);
    BufferAudio* out = rig.matrix.GetAdrOutput(3, 0);
    ASSERT_EQ(rig.matrix.SetAdrBufferInput(3, source.get(), 0, 24), 0);
    rig.SetAmount(3, 0, 0.2f);
    rig.matrix.Gestion();
    EXPECT_EQ(out->blockRate, 1);
    EXPECT_FLOAT_EQ(out->data[0], 0.1f);
    // Index -1 is the previous value. Writing 0.5 * 0.2 = 0.1 to both places means a reader that
    // interpolates between them sees a constant.
    EXPECT_FLOAT_EQ(out->data[-1], 0.1f);
}

TEST(Matrice, SampleRateSourcesKeepTheirSamplesAndHistory)
{
    MatrixRig rig;
    TestSignal source(0.0f, 0);
    BufferAudio* out = rig.matrix.GetAdrOutput(0, 0);
    rig.matrix.SetAdrBufferInput(0, source.get(), 0, 29);
    rig.SetAmount(0, 0, 2.0f);
    for (int block = 0; block < 2; ++block) {
        for (int k = 0; k < kBlockLength; ++k)
            source.data()[k] = static_cast<float>(block * kBlockLength + k);
        rig.matrix.Gestion();
    }
    EXPECT_EQ(out->blockRate, 0);
    // Negative indexes reach into the guard, which must hold the end of the first block. At k = -1
    // the source value was kBlockLength - 1, so the ramp runs on without a break across the block
    // boundary.
    for (int k = -kDefaultGuardLength; k < kBlockLength; ++k)
        ASSERT_EQ(out->data[k], 2.0f * (kBlockLength + k)) << k;
}

TEST(Matrice, AChannelWithoutInputOutputsZero)
{
    MatrixRig rig;
    TestSignal source(0.7f, 1);
    BufferAudio* out = rig.matrix.GetAdrOutput(9, 0);
    rig.matrix.SetAdrBufferInput(9, source.get(), 0, 23);
    rig.matrix.Gestion();
    ASSERT_FLOAT_EQ(out->data[0], 0.7f);
    rig.matrix.LibereAdrInput(9, 0, 23);
    rig.matrix.Gestion();
    // Zero, not the last value of 0.7: a disconnected input must not leave a frozen modulation
    // behind.
    EXPECT_EQ(out->data[0], 0.0f);
    EXPECT_EQ(out->data[-1], 0.0f);
}

TEST(Matrice, IdleVoicesWaitButVoiceZeroAlwaysFollows)
{
    MatrixRig rig;
    TestSignal source(1.0f, 1);
    BufferAudio* v0 = rig.matrix.GetAdrOutput(2, 0);
    BufferAudio* v5 = rig.matrix.GetAdrOutput(2, 5);
    rig.matrix.SetAdrBufferInput(2, source.get(), 0, 31);
    rig.matrix.SetAdrBufferInput(2, source.get(), 5, 31);
    rig.SetAmount(2, 0, 0.25f);
    rig.SetAmount(2, 5, 0.5f);
    rig.matrix.Gestion();
    EXPECT_EQ(v0->data[0], 0.25f);  // idle, yet processed
    EXPECT_EQ(v5->data[0], 0.0f);   // idle: untouched
    // The amount of 0.5 has been sent but is still pending; an idle voice takes it over only when
    // it is next processed, so the default of 1 is still in force.
    EXPECT_EQ(rig.matrix.GetAmount(2, 5), 1.0f);
    rig.SetState(5, kVoiceSounding);
    rig.matrix.Gestion();
    EXPECT_EQ(v5->data[0], 0.5f);
    rig.SetState(5, kVoiceIdle);
    source.Fill(0.3f);
    rig.matrix.Gestion();
    // Processing would have given 0.3 * 0.5 = 0.15.
    EXPECT_EQ(v5->data[0], 0.5f);  // keeps its last output
}

TEST(Matrice, OutsideIndexesAddressTheNearestEdgeCell)
{
    MatrixRig rig;
    EXPECT_EQ(rig.matrix.GetAdrOutput(25, 40), rig.matrix.GetAdrOutput(19, 31));
    EXPECT_EQ(rig.matrix.GetAdrOutput(-1, -1), rig.matrix.GetAdrOutput(0, 0));
    rig.SetAmount(25, 40, 0.125f);
    // Voice 31 is idle in this block, so the amount stays pending and must survive until the voice
    // sounds.
    rig.matrix.Gestion();
    rig.SetState(31, kVoiceSounding);
    rig.matrix.Gestion();
    EXPECT_EQ(rig.matrix.GetAmount(19, 31), 0.125f);
}

TEST(Matrice, AReleasedChannelIsClearedOnce)
{
    MatrixRig rig;
    TestSignal source(0.6f, 0);
    BufferAudio* out = rig.matrix.GetAdrOutput(4, 0);
    // Each GetAdrOutput call registers one more consumer of the same cell, and each
    // LibereAdrOutput takes one away. The channel runs until the count reaches zero.
    BufferAudio* second = rig.matrix.GetAdrOutput(4, 0);
    rig.matrix.SetAdrBufferInput(4, source.get(), 0, 12);
    rig.matrix.Gestion();
    rig.matrix.Gestion();
    rig.matrix.LibereAdrOutput(4, 0);
    rig.matrix.Gestion();
    EXPECT_FLOAT_EQ(second->data[0], 0.6f);  // one consumer left: still running
    rig.matrix.LibereAdrOutput(4, 0);
    rig.matrix.Gestion();
    for (int k = -kDefaultGuardLength; k < kBlockLength; ++k)
        ASSERT_EQ(out->data[k], 0.0f);
    // A marker written after the clearing pass; a matrix that cleared unused channels in each
    // block would wipe it out.
    out->data[0] = 5.0f;
    rig.matrix.Gestion();
    EXPECT_EQ(out->data[0], 5.0f);  // only once
}

}  // namespace
