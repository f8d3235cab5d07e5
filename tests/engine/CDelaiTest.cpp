/*
 * Drives the stereo delay with impulses, silence and noise and checks where echoes land, how large
 * they are and which parameter values are accepted. A rig owns one delay with its parameters:
 * tests set them, usually run silence until the glides have settled, then process a signal and
 * measure it. Echoes are measured as sums over a small window, because the interpolated read
 * smears an impulse over neighbouring samples. The last test compares whole outputs between
 * instruction sets bit by bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "AllocationProbe.h"
#include "support/EverySetRig.h"
#include "SignalFixtures.h"
#include "engine/BufferAudio.h"
#include "engine/CDelai.h"
#include "engine/InstructionSets.h"
#include "support/AudioAnalysis.h"

namespace {

constexpr float kRate = 44100.0f;

struct DelayRig {
    CDelai delay;
    ParamDelaiSte param;
    float rate;

    // Init is checked with EXPECT because gtest's ASSERT macros contain a return and cannot be
    // used in a constructor.
    explicit DelayRig(float sampleRate = kRate) : rate(sampleRate) { EXPECT_EQ(delay.Init(sampleRate), 0); }

    void Set(float timeMs, float feedback, float mix, int64_t sync = 0, float tempo = 120.0f, int64_t division = 1)
    {
        param.time = timeMs;
        param.feedback = feedback;
        param.mix = mix;
        param.sync = sync;
        param.tempo = tempo;
        param.division = division;
        delay.Parametrage(param, CDelai::kCmdSet);
    }
    void Process(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                 std::vector<float>& outR)
    {
        orvana::test::ProcessStereoInBlocks(inL, inR, outL, outR,
                                            [this](auto... block) { delay.TraitementStereo(block...); });
    }
    // Runs silence through the delay so that time and level glides reach their targets before a
    // measurement. The output is thrown away, but the line keeps its state for the next Process
    // call.
    void Settle(double seconds)
    {
        std::vector<float> zero(static_cast<size_t>(seconds * rate)), l, r;
        Process(zero, zero, l, r);
    }
};

// Adds the samples within halfWidth of the rounded centre, skipping positions outside the buffer.
// The sum recovers an echo's full gain however the read spreads it: centre 4410 with halfWidth 8
// covers samples 4402 to 4418.
double SumAround(const std::vector<float>& x, double centre, int halfWidth)
{
    double sum = 0.0;
    const long c = std::lround(centre);
    for (long k = c - halfWidth; k <= c + halfWidth; ++k)
        if (k >= 0 && k < static_cast<long>(x.size()))
            sum += x[static_cast<size_t>(k)];
    return sum;
}

}  // namespace

TEST(CDelai, RequestedTimeFollowsSyncTempoAndTheLineLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate;
        float time;
        int64_t sync;
        float tempo;
        int64_t division;
        float expected;
    };
    // At tempo 120 a beat lasts 500 ms, so division -3 means three beats (1500 ms) and division 4
    // a quarter beat (125 ms). At 48 kHz, 8000 ms is 384000 samples and fits; at 96 kHz it would
    // be 768000, so the time is held at 5001 * 96 - 2 = 480094 samples.
    const Case cases[] = {
        {kRate, 300.0f, 0, 120.0f, 4, 300.0f},
        {kRate, 300.0f, 1, 120.0f, -1, 500.0f},  // one beat
        {kRate, 300.0f, 1, 120.0f, -3, 1500.0f},
        {kRate, 300.0f, 1, 120.0f, 4, 125.0f},  // a quarter of a beat
        {kRate, 300.0f, 1, 0.0f, 4, 300.0f},    // no tempo: the unsynced time
        {kRate, 8000.0f, 0, 120.0f, 1, 5001.0f},
        {48000.0f, 8000.0f, 0, 120.0f, 1, 8000.0f},
        {96000.0f, 8000.0f, 0, 120.0f, 1, (5001.0f * 96.0f - 2.0f) / 96.0f},  // the line's last usable sample
        {kRate, -20.0f, 0, 120.0f, 1, 0.0f},
        {kRate, 300.0f, 1, -120.0f, 4, 0.0f},  // a negative host tempo
        {kRate, nan, 0, 120.0f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.time << " " << c.sync << " " << c.tempo << " "
                                        << c.division);
        DelayRig rig(c.rate);
        rig.Set(c.time, 0.5f, 0.5f, c.sync, c.tempo, c.division);
        // The tolerance scales with the expected time, so the cases that expect 0 must give
        // exactly 0.
        EXPECT_NEAR(rig.delay.GetRequestedTime(), c.expected, c.expected * 1e-6f);
    }
}

TEST(CDelai, FeedbackIsHeldBelow1)
{
    // A loop gain of 1 or more would let echoes repeat without dying away, so a request of 1.2 has
    // to come back as 0.99.
    DelayRig rig;
    rig.Set(100.0f, 1.2f, 0.5f);
    EXPECT_FLOAT_EQ(rig.delay.GetFeedbackTarget(), 0.99f);
}

TEST(CDelai, DamagedFeedbackNeitherRunsAwayNorStaysNonFinite)
{
    struct Case {
        float feedback;
        float target;
    };
    for (const Case& c : {Case{-1.0e30f, -0.99f}, Case{-std::numeric_limits<float>::infinity(), -0.99f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        SCOPED_TRACE(c.feedback);
        DelayRig rig;
        // At 10 ms the signal makes about 100 trips round the line in the one second processed
        // below, enough for a loop gain above 1 to break the limit of 2.
        rig.Set(10.0f, c.feedback, 0.5f);
        EXPECT_FLOAT_EQ(rig.delay.GetFeedbackTarget(), c.target);
        std::vector<float> in(static_cast<size_t>(kRate), 0.0f), l, r;
        in[0] = 1.0f;
        rig.Process(in, in, l, r);
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l[i])) << i;
            ASSERT_LE(std::fabs(l[i]), 2.0f) << i;
        }
    }
}

TEST(CDelai, MixSetsDryAndWetLevelsWithEqualPower)
{
    struct Case {
        float mix;
        float dry;
        bool wet;
    };
    const Case cases[] = {{0.0f, 1.0f, false}, {0.5f, 0.70710678f, true}, {1.0f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        DelayRig rig;
        rig.Set(100.0f, 0.0f, c.mix);
        // Lets the 100 ms delay time and the mix levels finish gliding; otherwise the impulse
        // would meet values still on their way.
        rig.Settle(1.0);
        std::vector<float> in(static_cast<size_t>(0.2 * kRate), 0.0f), l, r;
        in[10] = 1.0f;
        rig.Process(in, in, l, r);
        EXPECT_NEAR(l[10], c.dry, 1e-5f);
        EXPECT_NEAR(r[10], c.dry, 1e-5f);
        // The impulse enters at sample 10 and 100 ms is 4410 samples, so the echo is centred on
        // 4420. Feedback is 0, which leaves this one echo in the 0.2 s buffer.
        const double echo = SumAround(l, 10 + 0.1 * kRate, 8);
        if (c.wet)
            EXPECT_NEAR(echo, -std::sqrt(c.mix), 1e-3);  // the read inverts
        else
            EXPECT_NEAR(echo, 0.0, 1e-6);
    }
}

TEST(CDelai, LeftImpulseEchoesLeftAtTheTimeAndRightAtHalfWithFeedback)
{
    DelayRig rig;
    // Mix 1 removes the dry signal, so the outputs hold echoes alone and the silence before the
    // first one can be checked.
    rig.Set(100.0f, 0.5f, 1.0f);
    rig.Settle(1.0);  // the glide reaches 100 ms
    std::vector<float> inL(static_cast<size_t>(0.35 * kRate), 0.0f), inR(inL.size(), 0.0f), l, r;
    inL[0] = 1.0f;
    rig.Process(inL, inR, l, r);

    const double t = 0.1 * kRate;
    // The mono sum halves it, each pass through the line inverts it and the
    // feedback scales it.
    EXPECT_NEAR(SumAround(l, t, 8), -0.5, 1e-3);
    // Each further trip multiplies by -0.5: -0.5 at sample 4410 becomes 0.25 at 8820 and -0.125 at
    // 13230, still inside the buffer of about 15435 samples.
    EXPECT_NEAR(SumAround(l, 2 * t, 8), 0.25, 1e-3);
    EXPECT_NEAR(SumAround(l, 3 * t, 8), -0.125, 1e-3);
    // The right side reads at half the delay, so its first echo comes at 2205. The next follows a
    // full delay later, at 6615, because the feedback repeats at the left side's time.
    EXPECT_NEAR(SumAround(r, t / 2, 8), -0.5, 1e-3);
    EXPECT_NEAR(SumAround(r, 1.5 * t, 8), 0.25, 1e-3);
    // Spread over a few neighbours by the quadratic read, nothing elsewhere.
    EXPECT_NEAR(orvana::test::PeakAbs(l.data() + 1, static_cast<size_t>(t) - 10), 0.0, 1e-6);
    // The window's sum is -0.5, so a peak strictly below 0.5 shows that the echo is shared between
    // samples.
    EXPECT_LT(orvana::test::PeakAbs(l.data() + static_cast<size_t>(t) - 2, 5), 0.5);
}

TEST(CDelai, NewTimeGlidesTheEchoToItsNewPlace)
{
    DelayRig rig;
    rig.Set(100.0f, 0.0f, 1.0f);
    rig.Settle(1.0);
    // Changes the time on a running delay, so the second Settle has to carry the glide from 100 to
    // 200 ms.
    rig.Set(200.0f, 0.0f, 1.0f);
    rig.Settle(1.0);
    EXPECT_FLOAT_EQ(rig.delay.GetActiveTime(), 200.0f);
    std::vector<float> in(static_cast<size_t>(0.3 * kRate), 0.0f), l, r;
    in[0] = 1.0f;
    rig.Process(in, in, l, r);
    // Both inputs carry the impulse, so the halved mono sum is 1 and the inverted echo sums to -1.
    // On the left nothing may remain at the old 100 ms place; on the right 100 ms is now the
    // correct half time.
    EXPECT_NEAR(SumAround(l, 0.2 * kRate, 8), -1.0, 1e-3);
    EXPECT_NEAR(SumAround(l, 0.1 * kRate, 8), 0.0, 1e-6);
    EXPECT_NEAR(SumAround(r, 0.1 * kRate, 8), -1.0, 1e-3);
}

TEST(CDelai, ReInitSilencesTheLine)
{
    DelayRig rig;
    rig.Set(100.0f, 0.9f, 1.0f);
    rig.Settle(1.0);
    std::vector<float> in(static_cast<size_t>(0.05 * kRate), 0.5f), l, r;
    rig.Process(in, in, l, r);
    // The line holds 50 ms of signal at this point. With feedback 0.9 it would keep returning
    // during the 300 ms of silence that follow, three times the delay, if the call left it in
    // place.
    rig.delay.ReInitDelai();
    std::vector<float> zero(static_cast<size_t>(0.3 * kRate), 0.0f);
    rig.Process(zero, zero, l, r);
    EXPECT_LT(orvana::test::PeakAbs(l.data(), l.size()), 1e-20);
    EXPECT_LT(orvana::test::PeakAbs(r.data(), r.size()), 1e-20);
}

TEST(CDelai, ProcessingInPlaceAllocatesNothing)
{
    DelayRig rig;
    rig.Set(250.0f, 0.7f, 0.5f);
    float l[kBlockLength] = {1.0f}, r[kBlockLength] = {};
    // Read after the rig is built and set, so that only allocations made while processing can
    // change the count.
    const long before = orvana::test::CurrentAllocations().allocations;
    for (int b = 0; b < 100; ++b)
        rig.delay.TraitementStereo(l, r, l, r, kBlockLength);
    EXPECT_EQ(orvana::test::CurrentAllocations().allocations, before);
    for (float v : l)
        EXPECT_TRUE(std::isfinite(v));
}

// Under AVX2 the steady echo takes the line eight samples at a time once the
// time's glide has settled. Every path must give the baseline's bits: taps a
// few samples behind the writes, taps near the far end of the line, the
// writes' wrap to the start of the line and their copies read back a lap
// later, and block lengths that put the wrap anywhere in a turn.
TEST(CDelai, EveryInstructionSetGivesTheBaselineBits)
{
    struct Case {
        float rate;
        float timeMs;  // the right tap reads at half of it
        int block;
    };
    // The line's length in samples at 96 kHz. The runs below last a tenth longer, so the writes
    // wrap and early positions are used a second time.
    const float capacity = CDelai::kMaxDelayMs * 96.0f;
    const Case cases[] = {
        {kRate, 350.0f, 44},
        {kRate, 0.37f, 37},                          // taps 16 and 8 samples behind
        {kRate, 0.14f, 44},                          // taps 6 and 3 behind: one at a time
        {96000.0f, (capacity - 13.0f) / 96.0f, 44},  // the farthest tap taken eight at a time
        {96000.0f, 6000.0f, 41},                     // held at the line's end: one at a time
    };
    for (const Case& c : cases) {
        const size_t length = static_cast<size_t>(1.1 * capacity);
        std::vector<float> inL(length), inR(length);
        uint32_t noise = 12345u;
        for (size_t k = 0; k < length; ++k) {
            // The unsigned product wraps modulo 2^32, giving the same noise on each run. The top
            // 24 bits fit a float exactly and are scaled to the range from -0.5 up to, but not
            // including, 0.5.
            noise = noise * 1664525u + 1013904223u;
            inL[k] = static_cast<float>(noise >> 8) * (1.0f / 16777216.0f) - 0.5f;
            inR[k] = k % 5000 < 100 ? 0.0f : 0.3f * inL[k];  // stretches of silence on the right
        }
        SCOPED_TRACE(::testing::Message() << c.timeMs << " ms at " << c.rate);
        orvana::test::ExpectEverySetGivesTheBaselineBits(
            length, [&](std::vector<float>& outL, std::vector<float>& outR) {
                // The rig is built inside the callback, so each run starts from a fresh delay and
                // differences cannot come from state left by an earlier one.
                DelayRig rig(c.rate);
                rig.Set(c.timeMs, 0.6f, 0.4f);
                for (size_t start = 0; start < length; start += static_cast<size_t>(c.block)) {
                    // The last block is cut to what is left, since the length need not be a
                    // multiple of the block size.
                    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.block), length - start));
                    rig.delay.TraitementStereo(inL.data() + start, inR.data() + start, outL.data() + start,
                                               outR.data() + start, n);
                }
            });
        // A fatal gtest failure inside a helper returns from that helper alone, so the loop has to
        // check for it before starting another long case.
        if (HasFatalFailure())
            return;
    }
}
