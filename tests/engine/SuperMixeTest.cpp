/*
 * Checks the mixer, whose channels either start a sum or add into the sum of the channel before
 * them. MixerRig sends commands through Parametrage, connects constant signals and holds on to
 * output pointers; the tests run blocks and read samples straight from those buffers. Indexes
 * below zero reach the history kept from earlier blocks. A changed level glides, so a test that
 * expects a settled value first runs kSettleBlocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "SignalFixtures.h"
#include "engine/CSuperMixe.h"

namespace {

using orvana::test::TestSignal;

// 400 blocks of 44 samples are 17600 samples, about 13.3 time constants of 1323 samples, which
// leaves under two millionths of a step. The exact comparisons below still need the mixer to end
// the glide on the target itself.
constexpr int kSettleBlocks = 400;  // a 30 ms glide is within 0.0001 after about 280 blocks

// The mixer as the engine sets it up: channels 0, 2 and 4 start sums at level 1,
// channels 1 and 3 add at level 0, channel 5 adds at level 1; outputs 0, 2, 4 taken.
class MixerRig {
public:
    MixerRig()
    {
        ParamSuperMixe p;
        EXPECT_EQ(mixer.Init(p, CSuperMixe::kInitMode, 44100.0f), 0);
        const float levels[6] = {1, 0, 1, 0, 1, 1};
        const int64_t adds[6] = {0, 1, 0, 1, 0, 1};
        for (int c = 0; c < 6; ++c) {
            for (int v = 0; v < kNbVoices; ++v)
                SetLevel(c, levels[c], v);
            p.channel = c;
            p.addFlag = adds[c];
            mixer.Parametrage(p, CSuperMixe::kCmdAddFlag);
            inputs[c] = std::make_unique<TestSignal>(0.0f);
        }
        for (int c : {0, 2, 4})
            outputs[c] = mixer.GetAdrOutput(c, 0);
        SetState(0, kVoiceSounding);
    }
    void SetLevel(int channel, float level, int voice = 0)
    {
        ParamSuperMixe p;
        p.voice = voice;
        p.channel = channel;
        p.level = level;
        mixer.Parametrage(p, CSuperMixe::kCmdLevel);
    }
    void SetState(int voice, int64_t state)
    {
        ParamSuperMixe p;
        p.voice = voice;
        p.voiceState = state;
        mixer.Parametrage(p, CSuperMixe::kCmdVoiceState);
    }
    void Feed(int channel, float value)
    {
        inputs[channel]->Fill(value);
        mixer.SetAdrBufferInput(channel, inputs[channel]->get(), 0);
    }
    void Run(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            mixer.GestionSuperMixe();
    }

    CSuperMixe mixer;
    std::unique_ptr<TestSignal> inputs[6];
    BufferAudio* outputs[6] = {};
};

TEST(SuperMixe, DefaultPairsAddTheSecondChannelIntoTheFirst)
{
    MixerRig rig;
    rig.Feed(0, 0.5f);
    rig.Feed(1, 0.25f);
    rig.Feed(4, 0.3f);
    rig.Feed(5, 0.2f);
    rig.Run(kSettleBlocks);
    for (int i = 0; i < kBlockLength; ++i) {
        ASSERT_EQ(rig.outputs[0]->data[i], 0.5f);  // channel 1 adds silence at level 0
        ASSERT_EQ(rig.outputs[4]->data[i], 0.5f);
    }
    rig.SetLevel(1, 1.0f);
    rig.Run(kSettleBlocks);
    EXPECT_EQ(rig.outputs[0]->data[0], 0.75f);
}

TEST(SuperMixe, LevelModulationIsAQuarterOfTheSumClampedToTheUnitRange)
{
    struct Case {
        float level, sum, expected;
    };
    // A sum of 0.4 gives 0.5 + 0.4 / 4 = 0.6; a sum of 4 on level 0.5 gives 1.5, cut to 1; a sum
    // of -10 on level 1 gives -1.5, cut to 0.
    const Case cases[] = {
        {0.5f, 0.4f, 0.6f}, {0.5f, 4.0f, 1.0f}, {0.0f, 4.0f, 1.0f}, {0.5f, -4.0f, 0.0f}, {1.0f, -10.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " sum " << c.sum);
        MixerRig rig;
        rig.Feed(2, 1.0f);
        rig.SetLevel(2, c.level);
        TestSignal a(c.sum / 2, 1), b(c.sum / 2, 1);
        ASSERT_EQ(rig.mixer.SetAdrBufferModulation(2, a.get(), 0, 32), 0);
        ASSERT_EQ(rig.mixer.SetAdrBufferModulation(2, b.get(), 0, 33), 0);
        rig.Run(kSettleBlocks);
        EXPECT_FLOAT_EQ(rig.outputs[2]->data[0], c.expected);
        EXPECT_GE(rig.outputs[2]->data[kBlockLength - 1], 0.0f);
    }
}

TEST(SuperMixe, LevelsGlidePerSampleOnlyWhileTheyMove)
{
    MixerRig rig;
    rig.Feed(0, 1.0f);
    rig.Run(1);
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(rig.outputs[0]->data[i], 1.0f);
    rig.SetLevel(0, 0.5f);
    rig.Run(1);
    // One step covers c, about 0.00076, of the remaining distance, so the first sample after the
    // change is already below 1, at about 0.99962.
    const float c = static_cast<float>(1.0 - std::exp(-1.0 / (30.0 * 44.1)));
    EXPECT_FLOAT_EQ(rig.outputs[0]->data[0], 1.0f - 0.5f * c);
    EXPECT_LT(rig.outputs[0]->data[kBlockLength - 1], rig.outputs[0]->data[0]);
    rig.Run(kSettleBlocks);
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(rig.outputs[0]->data[i], 0.5f);  // snapped to the target, no residue
}

TEST(SuperMixe, AddChannelsRunOnlyWhenTheyOrTheirPredecessorAreTaken)
{
    MixerRig rig;
    // Channels 6 and 7: 6 starts a sum nobody takes, 7 adds into it.
    ParamSuperMixe p;
    p.channel = 7;
    p.addFlag = 1;
    rig.mixer.Parametrage(p, CSuperMixe::kCmdAddFlag);
    TestSignal six(0.3f), seven(0.4f);
    rig.mixer.SetAdrBufferInput(6, six.get(), 0);
    rig.mixer.SetAdrBufferInput(7, seven.get(), 0);
    // Taking the output and letting it go leaves a pointer to watch while the channel counts as
    // untaken.
    BufferAudio* out7 = rig.mixer.GetAdrOutput(7, 0);
    rig.mixer.LibereAdrOutput(7, 0);
    rig.Feed(0, 0.5f);
    rig.Run(3);
    for (int i = 0; i < kBlockLength; ++i) {
        ASSERT_EQ(out7->data[i], 0.0f);
        ASSERT_EQ(rig.outputs[0]->data[i], 0.5f);
    }
    // Taking channel 6 brings channel 7 along.
    BufferAudio* out6 = rig.mixer.GetAdrOutput(6, 0);
    rig.Run(1);
    // Channel 6 holds 0.3 + 0.4 while channel 7 holds its own signal alone. The test sets no level
    // for either, so this rests on a level of 1 after Init.
    EXPECT_FLOAT_EQ(out6->data[0], 0.7f);
    EXPECT_FLOAT_EQ(out7->data[0], 0.4f);
}

TEST(SuperMixe, AChannelWithoutInputStartsASumOfZeros)
{
    MixerRig rig;
    rig.SetLevel(3, 1.0f);
    rig.Feed(3, 0.4f);
    // Channel 2 has no input, so the mixer must clear its buffer before channel 3 adds; otherwise
    // this 9 and the earlier blocks' sums would show up in the result.
    rig.outputs[2]->data[7] = 9.0f;
    rig.Run(kSettleBlocks);
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_FLOAT_EQ(rig.outputs[2]->data[i], 0.4f);
}

TEST(SuperMixe, AChannelLetGoWritesZerosIntoItsHistoryAndAgainAfterAnotherChannelAddedIntoIt)
{
    MixerRig rig;
    rig.Feed(2, 0.7f);
    rig.Run(kSettleBlocks);
    rig.mixer.LibereAdrInput(2, 0);
    rig.Run(1);
    const float* out = rig.outputs[2]->data;
    // The last sounding block moves into the guard, so zeros fill the block first and reach the
    // history only with the next run.
    for (int i = -kDefaultGuardLength; i < kBlockLength; ++i)
        ASSERT_EQ(out[i], i < 0 ? 0.7f : 0.0f) << i;
    rig.Run(1);
    for (int i = -kDefaultGuardLength; i < kBlockLength; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;

    // Channel 3 adds into the silent sum, then is let go: the sum is silent again.
    rig.SetLevel(3, 1.0f);
    rig.Feed(3, 0.25f);
    rig.Run(kSettleBlocks);
    ASSERT_EQ(out[0], 0.25f);
    // Channel 2 was silent before channel 3 wrote into its buffer, so having cleared it once is
    // not enough: the 0.25 must be cleared too.
    rig.mixer.LibereAdrInput(3, 0);
    rig.Run(1);
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(SuperMixe, OutputsFollowTheInputRateAndHistory)
{
    MixerRig rig;
    TestSignal blockRate(0.5f, 1);
    rig.mixer.SetAdrBufferInput(4, blockRate.get(), 0);
    rig.Run(1);
    EXPECT_EQ(rig.outputs[4]->blockRate, 1);
    rig.Feed(0, 0.0f);
    for (int i = 0; i < kBlockLength; ++i)
        rig.inputs[0]->data()[i] = static_cast<float>(i);
    rig.Run(1);
    EXPECT_EQ(rig.outputs[0]->blockRate, 0);
    // This run moves the end of the ramp into the guard, so the value just before sample 0 is 43,
    // the last one of the previous block.
    rig.Run(1);
    for (int i = 0; i < kDefaultGuardLength; ++i)
        EXPECT_EQ(rig.outputs[0]->data[i - kDefaultGuardLength],
                  static_cast<float>(kBlockLength - kDefaultGuardLength + i));
}

TEST(SuperMixe, IdleVoicesKeepTheirOutputUntilClearedByTheirStop)
{
    MixerRig rig;
    rig.Feed(0, 0.5f);
    rig.Run(1);
    rig.SetState(0, kVoiceIdle);
    for (int i = -kDefaultGuardLength; i < kBlockLength; ++i)
        ASSERT_EQ(rig.outputs[0]->data[i], 0.0f);
    rig.outputs[0]->data[0] = 3.0f;
    rig.Run(1);
    EXPECT_EQ(rig.outputs[0]->data[0], 3.0f);
}

TEST(SuperMixe, IndexesAreClampedAndModulationHoldsSixSources)
{
    MixerRig rig;
    TestSignal s(0.0f, 1);
    for (int i = 0; i < kModulationSlots; ++i)
        ASSERT_EQ(rig.mixer.SetAdrBufferModulation(40, s.get(), 99, i), 0);  // channel 15, voice 31
    // The in-range indexes meet the full slots, which shows that channel 40 and voice 99 were
    // clamped to 15 and 31. Freeing source 2 makes room again.
    EXPECT_EQ(rig.mixer.SetAdrBufferModulation(15, s.get(), 31, 9), 1);
    rig.mixer.LibereAdrMod(15, 31, 2);
    EXPECT_EQ(rig.mixer.SetAdrBufferModulation(15, s.get(), 31, 9), 0);

    EXPECT_EQ(rig.mixer.GetAdrOutput(-3, 0), rig.outputs[0]);  // channel 0

    // Channel 0 always starts a sum.
    ParamSuperMixe p;
    p.channel = 0;
    p.addFlag = 1;
    // The flag has no effect here because channel 0 has no channel before it to add into.
    rig.mixer.Parametrage(p, CSuperMixe::kCmdAddFlag);
    rig.Feed(0, 0.5f);
    rig.Run(1);
    EXPECT_EQ(rig.outputs[0]->data[0], 0.5f);
}

}  // namespace
