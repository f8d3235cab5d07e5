#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "AllocationProbe.h"
#include "support/EverySetRig.h"
#include "SignalFixtures.h"
#include "engine/CChorus.h"
#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "support/AudioAnalysis.h"

namespace {

constexpr float kRate = 44100.0f;

struct ChorusRig {
    EngineTables tables;
    CChorus chorus;
    ParamChorus param;

    ChorusRig(int64_t mode, float rate, float depth, float sampleRate = kRate)
    {
        EXPECT_EQ(tables.Build(), 0);
        param.sampleRate = sampleRate;
        param.sine = tables.sine;
        param.sineSize = kSineTableSize;
        EXPECT_EQ(chorus.Init(param), 0);
        Set(mode, rate, depth);
    }
    void Set(int64_t mode, float rate, float depth)
    {
        param.mode = mode;
        param.rate = rate;
        param.depth = depth;
        chorus.Parametrage(param, CChorus::kCmdSet);
    }
    // Processes in blocks of 44 samples, as the engine does, into left and right.
    void Process(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                 std::vector<float>& outR)
    {
        orvana::test::ProcessStereoInBlocks(inL, inR, outL, outR,
                                            [this](auto... block) { chorus.TraitementReplace(block...); });
    }
    void Settle(double seconds)
    {
        std::vector<float> zero(static_cast<size_t>(seconds * kRate)), l, r;
        Process(zero, zero, l, r);
    }
};

}  // namespace

TEST(CChorus, TypeAndSpeedSetTheLfoRatesAndDepthTarget)
{
    struct Case {
        int64_t mode;
        float rate, depth;
        float lfo1, lfo2, target;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0f, 2.0f, 0.22f, 0.85f},         {1, 5.0f, 1.0f, 0.5f, 0.055f, 1.0f},
        {1, 5.0f, 1.5f, 0.5f, 0.055f, 1.0f},          // capped at 1
        {0, 1.0f, 1.5f, 3.0f, 0.33f, 1.0f},           // 1.275, capped at 1
        {2, 0.0f, 0.4f, 0.000001f, 0.000001f, 0.4f},  // the LFO floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.rate << " " << c.depth);
        ChorusRig rig(c.mode, c.rate, c.depth);
        EXPECT_FLOAT_EQ(rig.chorus.GetLfoRate(0), c.lfo1);
        EXPECT_FLOAT_EQ(rig.chorus.GetLfoRate(1), c.lfo2);
        EXPECT_FLOAT_EQ(rig.chorus.GetDepthTarget(), c.target);
    }
}

TEST(CChorus, ImpulseComesBackAtTheTwoTapsWithOppositePolarity)
{
    // Depth 0: line 1 reads at 5.30 ms (inverted), line 2 another 3.20 ms
    // later (the input's polarity again), with 0.6 of the input at once.
    ChorusRig rig(1, 0.0f, 0.0f);
    rig.Settle(3.0);  // the depth glides from 0.5 to 0 over 200 ms time constants
    std::vector<float> in(static_cast<size_t>(0.02 * kRate), 0.0f), l, r;
    in[0] = 1.0f;
    rig.Process(in, in, l, r);

    EXPECT_NEAR(l[0], 0.6f, 1e-3f);
    for (size_t k = 0; k < l.size(); ++k)
        ASSERT_EQ(l[k], r[k]) << k;

    // Each quadratic read is centred half a sample late, and line 2 is read
    // before it is written: one more sample.
    const double first = 5.30e-3 * kRate + 0.5;
    const double second = 8.50e-3 * kRate + 2.0;
    size_t minAt = 1, maxAt = 1;
    for (size_t k = 1; k < l.size(); ++k) {
        if (l[k] < l[minAt])
            minAt = k;
        if (k > first + 20 && l[k] > l[maxAt])
            maxAt = k;
    }
    EXPECT_NEAR(static_cast<double>(minAt), first, 1.5);
    EXPECT_NEAR(static_cast<double>(maxAt), second, 1.5);
    EXPECT_LT(l[minAt], -0.05f);
    EXPECT_GT(l[maxAt], 0.05f);
}

TEST(CChorus, BandPassKeepsTheMidsOfTheDelayedSignal)
{
    ChorusRig rig(1, 0.0f, 0.0f);
    rig.Settle(3.0);
    auto wetLevel = [&rig](double hz) {
        std::vector<float> in(static_cast<size_t>(0.5 * kRate)), l, r;
        for (size_t k = 0; k < in.size(); ++k)
            in[k] = static_cast<float>(std::sin(2.0 * M_PI * hz * k / kRate));
        rig.Process(in, in, l, r);
        // Take the dry share out, measure what the lines add.
        for (size_t k = 0; k < in.size(); ++k)
            l[k] -= 0.6f * in[k];
        const size_t skip = in.size() / 2;
        return orvana::test::GoertzelAmplitude(&l[skip], l.size() - skip, kRate, hz);
    };
    const double mid = wetLevel(1000.0);
    EXPECT_GT(mid, 0.5);
    EXPECT_LT(wetLevel(60.0), 0.25 * mid);
    EXPECT_LT(wetLevel(12000.0), 0.25 * mid);
}

TEST(CChorus, IdenticalInputsGiveOutputsThatDifferOnlyThroughTheLfos)
{
    ChorusRig rig(1, 5.0f, 1.0f);
    rig.Settle(1.0);
    std::vector<float> in(static_cast<size_t>(kRate)), l, r;
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = static_cast<float>(std::sin(2.0 * M_PI * 700.0 * k / kRate));
    rig.Process(in, in, l, r);
    double diff = 0.0;
    for (size_t k = 0; k < in.size(); ++k)
        diff = std::max(diff, static_cast<double>(std::fabs(l[k] - r[k])));
    EXPECT_GT(diff, 0.05);

    // At depth 0 the two sides are the same.
    rig.Set(1, 5.0f, 0.0f);
    rig.Settle(3.0);
    rig.Process(in, in, l, r);
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_NEAR(l[k], r[k], 1e-6f) << k;
}

TEST(CChorus, ProcessesInPlaceAsItDoesOutOfPlace)
{
    ChorusRig a(0, 1.0f, 0.7f), b(0, 1.0f, 0.7f);
    std::vector<float> inL(4400), inR(4400);
    for (size_t k = 0; k < inL.size(); ++k) {
        inL[k] = static_cast<float>(std::sin(0.05 * k));
        inR[k] = static_cast<float>(std::cos(0.031 * k));
    }
    std::vector<float> outL, outR;
    a.Process(inL, inR, outL, outR);
    for (size_t k = 0; k < inL.size(); k += kBlockLength)
        b.chorus.TraitementReplace(&inL[k], &inR[k], &inL[k], &inR[k], kBlockLength);
    for (size_t k = 0; k < inL.size(); ++k) {
        ASSERT_EQ(inL[k], outL[k]) << k;
        ASSERT_EQ(inR[k], outR[k]) << k;
    }
}

TEST(CChorus, ProcessingAllocatesNothing)
{
    ChorusRig rig(0, 1.0f, 1.0f);
    float l[kBlockLength] = {}, r[kBlockLength] = {};
    const long before = orvana::test::CurrentAllocations().allocations;
    for (int b = 0; b < 100; ++b)
        rig.chorus.TraitementReplace(l, r, l, r, kBlockLength);
    EXPECT_EQ(orvana::test::CurrentAllocations().allocations, before);
}

TEST(CChorus, AbsurdSpeedsStillProcessTheBlockAndGiveFiniteSound)
{
    // A damaged chunk can store any float as the chorus speed.
    for (float rate : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0e12f}) {
        SCOPED_TRACE(rate);
        ChorusRig rig(1, rate, 1.0f);
        std::vector<float> in(441, 0.5f), l, r;
        rig.Process(in, in, l, r);
        ASSERT_EQ(l.size(), in.size());
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l[i])) << i;
            ASSERT_TRUE(std::isfinite(r[i])) << i;
        }
    }
}

TEST(CChorus, DamagedDepthsLeaveTheEffectFiniteAndItRecovers)
{
    for (float depth : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), -1.0e30f}) {
        SCOPED_TRACE(depth);
        ChorusRig rig(1, 1.0f, depth);
        std::vector<float> in(4410, 0.5f), l, r;
        rig.Process(in, in, l, r);
        rig.Set(1, 1.0f, 0.5f);
        rig.Process(in, in, l, r);
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l[i])) << i;
            ASSERT_TRUE(std::isfinite(r[i])) << i;
        }
    }
}

// Under AVX2 the lines take eight samples a turn where every tap of the turn
// lies far enough behind the writes. Every path must give the baseline's bits:
// slow and fast sweeps, full and negative depth, taps too near the writes at
// a low rate (one at a time), block lengths that put the turns and the lines'
// wrap anywhere, past a lap of the lines.
TEST(CChorus, EveryInstructionSetGivesTheBaselineBits)
{
    struct Case {
        int64_t mode;
        float speed, depth, rate;
        int block;
    };
    const Case cases[] = {
        {1, 0.7f, 0.7f, kRate, 44},
        {0, 30.0f, 1.0f, kRate, 37},
        {1, 3.0f, -1.0f, 96000.0f, 64},
        {0, 10.0f, 1.0f, 2000.0f, 44},  // taps within eight samples of the writes
    };
    for (const Case& c : cases) {
        const size_t length = 110000;  // a lap of the lines and more
        std::vector<float> inL(length), inR(length);
        uint32_t noise = 777u;
        for (size_t k = 0; k < length; ++k) {
            noise = noise * 1664525u + 1013904223u;
            inL[k] = static_cast<float>(noise >> 8) * (1.0f / 16777216.0f) - 0.5f;
            inR[k] = k % 3000 < 200 ? 0.0f : 0.5f * inL[k];
        }
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " speed " << c.speed << " at " << c.rate);
        orvana::test::ExpectEverySetGivesTheBaselineBits(
            length, [&](std::vector<float>& outL, std::vector<float>& outR) {
                ChorusRig rig(c.mode, c.speed, c.depth, c.rate);
                for (size_t start = 0; start < length; start += static_cast<size_t>(c.block)) {
                    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.block), length - start));
                    rig.chorus.TraitementReplace(inL.data() + start, inR.data() + start, outL.data() + start,
                                                 outR.data() + start, n);
                }
            });
        if (HasFatalFailure())
            return;
    }
}
