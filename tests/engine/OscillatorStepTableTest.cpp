/*
 * Checks the oscillator's step tables and the choice of table by sample rate. One test scans each
 * table that GetOscStepTable returns for its extremes and its first rise past one half, and
 * compares them with measured figures. The other asks GetOscRateClass about rates around each
 * boundary, then fetches a table with the class it got back, so the two functions must agree on
 * the length.
 */
#include <gtest/gtest.h>

#include "engine/OscStepTables.h"

namespace {

struct Characteristics {
    int rateClass;
    bool sharp;
    double atInstant;
    int firstHalf;
    double minimum;
    int minimumAt;
    double maximum;
    int maximumAt;
    double last;
};

// The measured shape of the instrument's steps.
const Characteristics kSteps[] = {
    {1, false, 0.1697, 8459, -0.0472, 7768, 1.0121, 10147, 1.0016},
    {1, true, 0.2514, 8331, -0.0774, 7780, 1.2494, 8939, 1.0017},
    {2, false, 0.8080, 16938, -0.0414, 15617, 1.0245, 20007, 1.0155},
    {2, true, 1.1707, 16700, -0.0624, 15653, 1.2722, 17887, 1.0149},
    {3, false, 0.7694, 18332, -0.0254, 14923, 1.0142, 32675, 1.0119},
    {3, true, 1.1225, 17660, -0.0392, 14891, 1.2488, 22408, 1.0114},
};

TEST(OscillatorStepTables, EachStepHasTheMeasuredShapeOfItsRateClass)
{
    for (const Characteristics& c : kSteps) {
        SCOPED_TRACE(testing::Message() << "class " << c.rateClass << (c.sharp ? " B" : " A"));
        const StepTable* table = GetOscStepTable(c.rateClass, c.sharp);
        ASSERT_NE(table, nullptr);
        const float* t = table->values;
        const int n = table->length;
        const int f = table->factor;
        int firstHalf = -1, minAt = 0, maxAt = 0;
        for (int k = 0; k < n; ++k) {
            // The start value of -1 means no crossing yet, so later ripples around 0.5 cannot move
            // the index, and a table that never gets there fails the comparison.
            if (firstHalf < 0 && t[k] >= 0.5f)
                firstHalf = k;
            if (t[k] < t[minAt])
                minAt = k;
            if (t[k] > t[maxAt])
                maxAt = k;
        }
        EXPECT_NEAR(t[0], 0.0, 1e-4);
        EXPECT_NEAR(t[n / 2], c.atInstant, 0.004);
        // With a factor of 512 the crossing may be off by 64 entries, the extremes by 256: a curve
        // is flat at its peaks, so tiny differences in value shift their index much further.
        EXPECT_NEAR(firstHalf, c.firstHalf, f / 8);
        EXPECT_NEAR(t[minAt], c.minimum, 0.002);
        EXPECT_NEAR(minAt, c.minimumAt, f / 2);
        EXPECT_NEAR(t[maxAt], c.maximum, 0.003);
        EXPECT_NEAR(maxAt, c.maximumAt, f / 2);
        EXPECT_NEAR(t[n - 1], c.last, 0.001);
    }
}

TEST(OscillatorStepTables, RateClassesChangeJustAbove44100And48000Hz)
{
    struct Case {
        float rate;
        int rateClass, factor, length, taps, lookahead;
    };
    const Case cases[] = {
        {22050.0f, 1, 512, 16384, 32, 8},  {44100.0f, 1, 512, 16384, 32, 8},  {44101.0f, 2, 1024, 34950, 34, 8},
        {48000.0f, 2, 1024, 34950, 34, 8}, {48001.0f, 3, 2048, 40400, 19, 4}, {96000.0f, 3, 2048, 40400, 19, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const OscRateClass rc = GetOscRateClass(c.rate);
        EXPECT_EQ(rc.rateClass, c.rateClass);
        EXPECT_EQ(rc.factor, c.factor);
        EXPECT_EQ(rc.length, c.length);
        EXPECT_EQ(rc.taps, c.taps);
        EXPECT_EQ(rc.lookahead, c.lookahead);
        EXPECT_EQ(GetOscStepTable(rc.rateClass, false)->length, c.length);
    }
    // Classes run from 1 to 3, and the numbers on either side give null instead of the nearest
    // table.
    EXPECT_EQ(GetOscStepTable(0, false), nullptr);
    EXPECT_EQ(GetOscStepTable(4, true), nullptr);
}

}  // namespace
