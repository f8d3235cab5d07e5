/*
 * Compares the engine's lookup tables, generators and sample buffer helper with values worked out
 * again inside the tests. The table tests share a fixture that builds a new set of tables before
 * each test body, so they only read finished tables. The allocation test builds its own tables,
 * because it needs the build to fail. The generator tests mostly run one object through a
 * sequence, so an error in the carried state shows up in later values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "AllocationProbe.h"
#include "engine/BufferAudio.h"
#include "engine/EngineTables.h"
#include "engine/Generators.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class EngineTablesTest : public ::testing::Test {
protected:
    // ASSERT rather than EXPECT: a failed fatal assertion in SetUp skips the test body, which
    // would otherwise read table pointers that may be null.
    void SetUp() override { ASSERT_EQ(tables.Build(), 0); }
    EngineTables tables;
};

TEST_F(EngineTablesTest, SemitoneTableIsCentredOnAnExactUnitRatio)
{
    // The centre is compared exactly, so an untransposed note keeps its rate with no rounding
    // error. The other entries fix the layout at 12 per octave around index 120: entry 132 is
    // 2^(12/12) = 2, and entry 0 is 2^(-120/12) = 2^-10.
    EXPECT_EQ(tables.semitone[kSemitoneCentre], 1.0f);
    EXPECT_FLOAT_EQ(tables.semitone[0], std::ldexp(1.0f, -10));
    EXPECT_FLOAT_EQ(tables.semitone[240], 1024.0f);
    EXPECT_FLOAT_EQ(tables.semitone[132], 2.0f);
    EXPECT_FLOAT_EQ(tables.semitone[127], static_cast<float>(std::pow(2.0, 7.0 / 12.0)));
}

TEST_F(EngineTablesTest, HarmonicSineFollowsItsFourPartialsAndWrapsOntoItsStart)
{
    // The table holds one entry past its nominal size, equal to the first, so a reader that takes
    // entry j and entry j + 1 can cross the end of the cycle without a wrap test.
    EXPECT_EQ(tables.sine[kSineTableSize], tables.sine[0]);
    for (int j : {0, 1, 512, 1000, 2048, 4096, 5000, 6144, 8191}) {
        const double w = 2.0 * kPi * j / 8192.0;
        // The partials are 1, 2, 3 and 5; the fourth harmonic is absent. At j = 2048, w is a
        // quarter turn and the sum is 1 + 0 - 0.005203 + 0.0015 = 0.996297.
        const double expected = std::sin(w) + 0.013867 * std::sin(2 * w) + 0.005203 * std::sin(3 * w) +
                                0.0015 * std::sin(5 * w);
        EXPECT_NEAR(tables.sine[j], expected, 1e-6) << "entry " << j;
    }
}

TEST_F(EngineTablesTest, FilterTablesSpanTheirRanges)
{
    for (int j : {0, 1, 2048, 4096, 8000}) {
        // The tolerance grows with the tangent, which is about 27 at j = 8000; a fixed 1e-5 would
        // be too strict for single precision there.
        EXPECT_NEAR(tables.tangent[j], std::tan(0.5 * kPi * j / 8192.0),
                    1e-5 * (1 + std::fabs(std::tan(0.5 * kPi * j / 8192.0))));
        // The exponent runs linearly from -3 towards +3 across 8192 entries. Entry 2048 is
        // 256^-1.5 = 2^-12, and entry 4096 is the unit point.
        const double e = std::pow(256.0, -3.0 + 6.0 * j / 8192.0);
        EXPECT_NEAR(tables.exponential[j], e, e * 1e-6);
    }
    EXPECT_EQ(tables.tangent[0], 0.0f);
    EXPECT_FLOAT_EQ(tables.exponential[0], std::ldexp(1.0f, -24));  // 256^-3
    EXPECT_FLOAT_EQ(tables.exponential[4096], 1.0f);
}

TEST_F(EngineTablesTest, VelocityAndPitchRatioTables)
{
    EXPECT_EQ(tables.velocity[0], 0.0f);
    EXPECT_EQ(tables.velocity[127], 1.0f);
    EXPECT_FLOAT_EQ(tables.velocity[64], 64.0f / 127.0f);
    EXPECT_EQ(tables.pitchRatio[kPitchRatioCentre], 1.0f);
    EXPECT_FLOAT_EQ(tables.pitchRatio[0], 0.125f);  // three octaves down
    EXPECT_FLOAT_EQ(tables.pitchRatio[kPitchRatioCentre + 12], 2.0f);
    // With the centre at 36, three octaves above entry 0, entry 107 lies 71 semitones up.
    EXPECT_FLOAT_EQ(tables.pitchRatio[107], static_cast<float>(std::pow(2.0, 71.0 / 12.0)));
}

TEST_F(EngineTablesTest, NoteFrequenciesAreCutToTwoDecimalsAndSilentBelowA0)
{
    struct Case {
        int note;
        float hz;
    };
    // Note 60 shows the cut: equal temperament gives about 261.6256 Hz, stored as 261.62, where
    // rounding would store 261.63.
    const Case cases[] = {{69, 440.0f}, {60, 261.62f}, {21, 27.5f}, {127, 12543.85f}, {81, 880.0f}, {72, 523.25f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tables.noteFrequency[c.note], c.hz) << "note " << c.note;
    for (int n = 0; n <= 20; ++n)
        EXPECT_EQ(tables.noteFrequency[n], 0.0f) << "note " << n;
    // Starts at 22 so that the first comparison is with note 21, the lowest one with a frequency.
    // The strict comparison also rules out two neighbours becoming equal through the cut.
    for (int n = 22; n < 128; ++n)
        EXPECT_GT(tables.noteFrequency[n], tables.noteFrequency[n - 1]);
}

TEST(EngineTablesBuild, AFailedAllocationIsReportedAndFreeLeavesEveryPointerNull)
{
    const auto before = orvana::test::CurrentAllocations();
    // The number of permitted allocations goes from 0 to 6, so the refusal falls on a different
    // one of the build's first seven allocations in each round.
    for (long allowed = 0; allowed < 7; ++allowed) {
        EngineTables tables;
        int result;
        {
            // The inner scope limits the refusals to Build, so that the expectations and Free
            // below run with normal allocation.
            orvana::test::FailingAllocations failing(allowed);
            result = tables.Build();
        }
        EXPECT_EQ(result, 1) << "allowed " << allowed;
        // Free runs here on tables that are only partly built, so it has to cope with pointers
        // that never received memory.
        tables.Free();
        EXPECT_EQ(tables.semitone, nullptr);
        EXPECT_EQ(tables.sine, nullptr);
        EXPECT_EQ(tables.tangent, nullptr);
        EXPECT_EQ(tables.exponential, nullptr);
        EXPECT_EQ(tables.velocity, nullptr);
        EXPECT_EQ(tables.pitchRatio, nullptr);
        EXPECT_EQ(tables.noteFrequency, nullptr);
    }
    EXPECT_EQ(orvana::test::CurrentAllocations().live, before.live);
}

TEST(Generators, LogisticMapStaysInsideTheOpenInterval)
{
    // From 0 the map gives 4 * r * 0 * 1 = 0 and would stay there for good. From 0.5 with r = 1 it
    // gives exactly 1, whose successor is 0. The limits 0.000001 and 0.999999 keep the sequence
    // out of both traps.
    LogisticGenerator fromZero(0.0, 0.999);
    EXPECT_EQ(fromZero.Next(), 0.000001);
    LogisticGenerator toOne(0.5, 1.0);
    EXPECT_EQ(toOne.Next(), 0.999999);
    LogisticGenerator engine;  // the engine's start: single-precision 0.1, r = 0.9999999
    // 0.1f widened to double differs from the double 0.1, and a chaotic map magnifies such a
    // difference, so the start value is compared exactly.
    EXPECT_EQ(engine.x, static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(engine.Next(), 4.0 * 0.9999999 * static_cast<double>(0.1f) * (1.0 - static_cast<double>(0.1f)));
    std::set<double> seen;
    for (int i = 0; i < 1000; ++i) {
        const double x = engine.Next();
        ASSERT_GT(x, 0.0);
        ASSERT_LT(x, 1.0);
        seen.insert(x);
    }
    EXPECT_GT(seen.size(), 990u);  // chaotic, not stuck in a short cycle
}

TEST(Generators, LcgWrapsAroundIn32Bits)
{
    Lcg lcg;
    // The first value equals the increment, as a step from state 0 gives 0 * 196314165 +
    // 907633515.
    EXPECT_EQ(lcg.Next(), 907633515);
    // Computed in unsigned arithmetic, where wrapping modulo 2^32 is defined; the same overflow in
    // signed integers would be undefined.
    const uint32_t expected = 907633515u * 196314165u + 907633515u;
    EXPECT_EQ(static_cast<uint32_t>(lcg.Next()), expected);
    for (int i = 0; i < 1000; ++i) {
        const float u = lcg.NextUnit();
        ASSERT_GE(u, -1.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(Generators, LcgFillsAStretchWithTheValuesOfSingleSteps)
{
    // Lengths within one jump table, at its end and past it, one after another.
    Lcg stepped(12345), filled(12345);
    // Both generators carry their state from one length to the next, so a stretch that starts
    // where a shorter one ended is covered too. Length 0 must write nothing and leave the state
    // alone.
    for (int n : {1, 3, 4, 64, 65, 130, 0, 7}) {
        // The extra last element holds 9, which lies outside the generator's range of -1 to 1, so
        // an overrun can't go unnoticed.
        std::vector<float> values(static_cast<size_t>(n) + 1, 9.0f);
        filled.FillUnits(values.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(values[i], stepped.NextUnit()) << "length " << n << ", value " << i;
        EXPECT_EQ(values[n], 9.0f) << "length " << n;  // nothing written past the stretch
        ASSERT_EQ(filled.state, stepped.state) << "length " << n;
    }
}

TEST(BufferAudio, KeepingHistoryPutsTheLastGuardSamplesInFrontOfTheBlock)
{
    // Every copy width and the lengths between them, histories shorter and
    // longer than the block (then the two ranges overlap), and past the inline widths.
    for (int guard : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 24, 31, 40}) {
        for (int block : {1, 2, 5, 8, 9, 16, 44}) {
            // Layout: guard samples, then the block, then one sample that must stay untouched.
            // With guard 3 and block 2 the ramp 1 2 3 | 4 5 | 6 becomes 3 4 5 | 4 5 | 6.
            std::vector<float> storage(static_cast<size_t>(guard + block) + 1);
            for (size_t i = 0; i < storage.size(); ++i)
                storage[i] = static_cast<float>(i + 1);
            const std::vector<float> before = storage;
            BufferAudio record;
            record.Attach(storage.data(), guard, block);
            record.KeepHistory();
            for (int i = 0; i < guard; ++i)
                ASSERT_EQ(storage[i], before[i + block]) << "guard " << guard << ", block " << block << ", " << i;
            for (size_t i = static_cast<size_t>(guard); i < storage.size(); ++i)  // the block and past it
                ASSERT_EQ(storage[i], before[i]) << "guard " << guard << ", block " << block << ", " << i;
        }
    }
}

TEST(Generators, HeldPowerGivesThePowerOfEachExponentInTurn)
{
    // Held, changed, back to a value seen two steps before, both zeros, a NaN and after it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    HeldPower held;
    // The two zeros compare equal and both give 1, so a held result may serve for either. NaN is
    // unequal even to itself, so comparing exponents with == never recognises it as held.
    for (float e : {0.0f, 0.25f, 0.25f, -0.5f, 0.25f, -0.0f, 0.0f, nan, nan, 1.5f, 1.5f}) {
        const float expected = std::pow(10.0f, e);
        const float got = held.Of(10.0f, e);
        if (std::isnan(e))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, expected) << "exponent " << e;
    }
}

TEST(Generators, DitherIsTinyAndKeepsBitThirtySet)
{
    DitherGenerator dither;
    float largest = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        const float d = dither.Next();
        // With bit 30 as the only exponent bit set and the sign clear, the pattern reads as a
        // float from 2 up to 4. Subtracting 3 centres it between -1 and 1 before the scaling by
        // 1e-30.
        ASSERT_EQ(dither.state & 0xBF800000u, 0x00000000u);  // only bit 30 and the mantissa
        ASSERT_NE(dither.state & 0x40000000u, 0u);
        largest = std::max(largest, std::fabs(d));
    }
    EXPECT_LE(largest, 1e-30f);
    EXPECT_GT(largest, 0.0f);
    DitherGenerator first;
    // A mantissa of 16807 stands for 2 * (1 + 16807 / 2^23), the first bracket of this formula.
    EXPECT_EQ(first.Next(), (2.0f + 16807.0f / 8388608.0f * 2.0f - 3.0f) * 1e-30f);
}

TEST(Generators, OnePoleCoefficientsFollowTheTimeConstant)
{
    EXPECT_FLOAT_EQ(OnePoleCoef(1.0, 1.0), static_cast<float>(1.0 - std::exp(-1.0)));
    // The exponent is elapsed samples over the time constant in samples: 10 * 44.1 = 441 for a
    // single step. The block form below covers 44 samples in one step, so it uses 44 / (5 * 44.1)
    // = 44 / 220.5.
    EXPECT_FLOAT_EQ(OnePoleCoef(10.0, 44.1), static_cast<float>(1.0 - std::exp(-1.0 / 441.0)));
    EXPECT_FLOAT_EQ(OnePoleBlockCoef(5.0, 44.1, 44), static_cast<float>(1.0 - std::exp(-44.0 / 220.5)));
}

}  // namespace
