/*
 * Drives the ring modulator with synthetic oversampled blocks and checks both the samples it
 * returns and its carrier, sweep and envelope readings. RingRig carries nearly all of this: it
 * initialises the modulator, sends one set command, then feeds it silence or a generated signal.
 * Carrier and envelope advance as blocks are processed, so a run of silence stands for time
 * passing before a measurement. Gate and set commands reuse the rig's parameter struct, so a test
 * can alter one field and send the command again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AllocationProbe.h"
#include "engine/CRingMod.h"
#include "support/AudioAnalysis.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr float kOversampled = 2.0f * kRate;
constexpr int kPair = 2 * kBlockLength;  // oversampled samples per engine block

struct RingRig {
    CRingMod ring;
    ParamRingMod param;

    // Sample rate and block length are in place before Init; the playing values follow it and
    // reach the modulator through one kCmdSet.
    RingRig(float frequency, float level, float depth = 0.0f, float attack = 0.0f, float decay = 1000.0f)
    {
        param.sampleRate = kRate;
        param.blockLength = kBlockLength;
        EXPECT_EQ(ring.Init(param), 0);
        param.frequency = frequency;
        param.level = level;
        param.depth = depth;
        param.attack = attack;
        param.decay = decay;
        ring.Parametrage(param, CRingMod::kCmdSet);
    }

    // Runs `blocks` blocks of an oversampled signal through the modulator.
    std::vector<float> Process(int blocks, float (*signal)(long))
    {
        std::vector<float> out;
        float left[kPair], right[kPair];
        for (int b = 0; b < blocks; ++b) {
            for (int j = 0; j < kPair; ++j)
                left[j] = right[j] = signal(sample++);
            // The length counts engine samples, not buffer entries: 44 here for the 88 oversampled
            // samples in each buffer.
            ring.TraitementSurech(left, right, nullptr, nullptr, kBlockLength);
            // Both channels got the same input, so one can stand for both in the result. The
            // comparison also fails on NaN, which never equals itself.
            for (int j = 0; j < kPair; ++j)
                EXPECT_EQ(left[j], right[j]);
            out.insert(out.end(), left, left + kPair);
        }
        return out;
    }
    void Silence(int blocks)
    {
        float left[kPair] = {}, right[kPair] = {};
        for (int b = 0; b < blocks; ++b)
            ring.TraitementSurech(left, right, nullptr, nullptr, kBlockLength);
        // Silence moves the signal clock too, so a later Process call continues at the phase it
        // would have had.
        sample += static_cast<long>(blocks) * kPair;
    }
    long sample = 0;
};

float Sine1000(long n)
{
    // The phase is computed in double because n runs past 100000 here, where a float phase would
    // lose accuracy.
    return static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / kOversampled));
}

}  // namespace

TEST(CRingMod, CommandSetsBaseFrequencyAndSweepBase)
{
    struct Case {
        float frequency;
        float base;
        float sweep;
    };
    // For 200 the base is 100, and 64 x 100 = 6400 is still too low while 128 x 100 = 12800 passes
    // 12000. A base already above the limit, such as 15000, keeps a factor of 1.
    const Case cases[] = {
        {200.0f, 100.0f, 128.0f},                        // 128 x 100 is the first power above 12000 Hz
        {24000.0f, 12000.0f, 2.0f},                      // 12000 itself is not above
        {30000.0f, 15000.0f, 1.0f}, {0.0f, 0.0f, 1.0f},  // no power of two lifts 0: no sweep
        {-50.0f, -25.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        RingRig rig(c.frequency, 1.0f);
        EXPECT_FLOAT_EQ(rig.ring.GetBaseFrequency(), c.base);
        EXPECT_FLOAT_EQ(rig.ring.GetSweepBase(), c.sweep);
    }
}

TEST(CRingMod, ClosedEnvelopeModulatesAtHalfTheCommandedFrequency)
{
    // Frequency 200: a 100 Hz carrier. A 1000 Hz input comes out with
    // sidebands at 900 and 1100 Hz.
    RingRig rig(200.0f, 1.0f);
    rig.Silence(300);  // the carrier state glides from 440 to its target
    const std::vector<float> out = rig.Process(1000, Sine1000);
    // 1000 blocks are 88000 samples, nearly one second, so the analysis resolves about 1 Hz and
    // 950 Hz lies well clear of both sidebands.
    const double lower = orvana::test::GoertzelAmplitude(out.data(), out.size(), kOversampled, 900.0);
    const double upper = orvana::test::GoertzelAmplitude(out.data(), out.size(), kOversampled, 1100.0);
    const double off = orvana::test::GoertzelAmplitude(out.data(), out.size(), kOversampled, 950.0);
    // An ideal product of two unit sines puts 0.5 in each sideband; 0.3 leaves room for losses.
    EXPECT_GT(lower, 0.3);
    EXPECT_GT(upper, 0.3);
    EXPECT_NEAR(lower / upper, 1.0, 0.1);
    EXPECT_LT(off, 0.02 * lower);
    // The state settles at half the base frequency: command 200, base 100, state 50.
    EXPECT_NEAR(rig.ring.GetCarrierState(), 50.0f, 0.1f);
}

TEST(CRingMod, LevelZeroLetsTheSignalThroughOnceSettled)
{
    RingRig rig(200.0f, 0.0f);
    rig.Silence(400);  // the carrier depth state fades with a 1000-sample time constant
    const std::vector<float> out = rig.Process(10, [](long) { return 0.5f; });
    for (float v : out)
        ASSERT_NEAR(v, 0.5f, 1e-4f);
}

TEST(CRingMod, CarrierStateGlidesWithA1000SampleTimeConstant)
{
    RingRig rig(200.0f, 1.0f);
    rig.Silence(12);  // 1056 oversampled samples, from 440 toward 50
    // 0.999^1056 is about 0.348, so some 136 of the initial distance of 390 remains and the state
    // should read near 186.
    EXPECT_NEAR(rig.ring.GetCarrierState(), 50.0f + 390.0f * std::pow(0.999f, 12.0f * kPair), 1.0f);
}

TEST(CRingMod, EnvelopeOpensAtTheGateDecaysAndReleases)
{
    RingRig rig(200.0f, 1.0f, 1.0f, 0.001f, 1000.0f);  // attack below 0.01 ms: no attack
    rig.Silence(1);
    EXPECT_EQ(rig.ring.GetEnvelope(), 0.0f);

    rig.ring.Parametrage(rig.param, CRingMod::kCmdGateOn);
    rig.Silence(1);
    EXPECT_EQ(rig.ring.GetEnvelope(), 1.0f);
    rig.Silence(100);
    // At about 0.00005 a block, 100 blocks take off roughly 0.005. That keeps 128^E above 120, so
    // the sweep is still at its 12000 Hz cap for the carrier check, whose state is half of that.
    const float decayed = rig.ring.GetEnvelope();
    EXPECT_LT(decayed, 1.0f);
    EXPECT_GT(decayed, 0.9f);
    // The sweep: 100 Hz x 128^E stays capped at 12000 Hz while E is near 1.
    EXPECT_NEAR(rig.ring.GetCarrierState(), 6000.0f, 10.0f);

    // A second gate-on while open does not restart the attack.
    rig.ring.Parametrage(rig.param, CRingMod::kCmdGateOn);
    rig.Silence(1);
    EXPECT_LT(rig.ring.GetEnvelope(), decayed);

    // The decay (about 0.00005 a block here) holds at 0.01.
    rig.Silence(25000);
    // 25000 blocks at that rate would cover 1.25, more than the fall from 1 to 0.01, so the floor
    // must have been reached.
    EXPECT_FLOAT_EQ(rig.ring.GetEnvelope(), 0.01f);

    rig.ring.Parametrage(rig.param, CRingMod::kCmdGateOff);
    rig.Silence(1);
    EXPECT_LT(rig.ring.GetEnvelope(), 0.01f);
    // Unlike the decay, the release goes through the floor and ends at exactly zero.
    rig.Silence(200);
    EXPECT_EQ(rig.ring.GetEnvelope(), 0.0f);
}

TEST(CRingMod, TimedAttackRisesOverSeveralBlocksThenDecays)
{
    RingRig rig(200.0f, 1.0f, 0.0f, 5.0f, 1000.0f);
    rig.ring.Parametrage(rig.param, CRingMod::kCmdGateOn);
    float last = 0.0f;
    int blocks = 0;
    // The limit of 1000 blocks turns an envelope that never gets there into a failure instead of
    // an endless loop.
    while (rig.ring.GetEnvelope() <= 0.99f && blocks < 1000) {
        rig.Silence(1);
        ASSERT_GT(rig.ring.GetEnvelope(), last);
        last = rig.ring.GetEnvelope();
        ++blocks;
    }
    EXPECT_GT(blocks, 1);
    EXPECT_LT(blocks, 1000);
    rig.Silence(1);
    EXPECT_LT(rig.ring.GetEnvelope(), last);
}

// The carrier states run on for the object's life: a damaged command must not
// leave them non-finite, or the bus stays silent after good values return.
TEST(CRingMod, ADamagedCommandLeavesTheCarrierFiniteAndGoodValuesModulateAgain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row damages one field through a member pointer, so a failure names a single cause. The
    // huge negative level is itself finite, so a plain finiteness test on the input would let it
    // pass.
    const struct {
        const char* name;
        float ParamRingMod::*field;
        float value;
    } cases[] = {
        {"NaN level", &ParamRingMod::level, nan},
        {"NaN depth", &ParamRingMod::depth, nan},
        {"NaN frequency", &ParamRingMod::frequency, nan},
        {"infinite level", &ParamRingMod::level, inf},
        {"infinite depth", &ParamRingMod::depth, inf},
        {"infinite frequency", &ParamRingMod::frequency, inf},
        {"huge negative level", &ParamRingMod::level, -3e38f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingRig rig(200.0f, 1.0f, 1.0f, 0.001f, 1000.0f);
        rig.ring.Parametrage(rig.param, CRingMod::kCmdGateOn);
        const float good = rig.param.*c.field;
        rig.param.*c.field = c.value;
        rig.ring.Parametrage(rig.param, CRingMod::kCmdSet);
        for (float v : rig.Process(20, Sine1000))
            ASSERT_TRUE(std::isfinite(v));
        rig.param.*c.field = good;
        rig.ring.Parametrage(rig.param, CRingMod::kCmdSet);
        // Gives the carrier states time to glide back from wherever the bad value drove them.
        rig.Silence(300);
        const std::vector<float> out = rig.Process(100, Sine1000);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(rig.ring.GetCarrierState()));
        // Silence is finite too, so the level check is what proves that the signal has returned.
        EXPECT_GT(orvana::test::Rms(out.data(), out.size()), 0.1);
    }
}

TEST(CRingMod, InitReportsAllocationFailureAndProcessingAllocatesNothing)
{
    {
        CRingMod ring;
        ParamRingMod param;
        // Lives in its own scope so that it is gone before the rig below, whose Init has to
        // succeed.
        orvana::test::FailingAllocations failing(0);
        EXPECT_EQ(ring.Init(param), 1);
    }
    RingRig rig(200.0f, 1.0f);
    // Read after the rig is built, so setup does not count. Silence works on stack arrays, whereas
    // Process would add the allocations of its result vector.
    const long before = orvana::test::CurrentAllocations().allocations;
    rig.Silence(10);
    EXPECT_EQ(orvana::test::CurrentAllocations().allocations, before);
}
