/*
 * Pushes known samples into a delay line with EntreeFifo and reads them back with SortieFifo,
 * whose argument is a delay in milliseconds counted from the newest sample. At the fixture's 1000
 * Hz a delay is also a sample count, so expected values can be worked out by hand. The mode sent
 * through Parametrage decides how a delay between two samples becomes a value. Later tests check
 * wrapping, clamping and a rate change that keeps the stored samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/CGestionFifo.h"

namespace {

// A line at 1000 Hz, so one millisecond is one sample.
class DelayLineTest : public ::testing::Test {
protected:
    // The capacity comes from 1 ms counted at 96 kHz, not at the 1000 Hz passed here: 96000 *
    // 0.001 = 96.
    void SetUp() override { ASSERT_EQ(line.Init(1000.0f, 1.0f), 0); }  // capacity 96 samples
    void SetMode(int mode)
    {
        ParamGestionFifo p;
        p.readMode = mode;
        line.Parametrage(p, CGestionFifo::kCmdReadMode);
    }
    CGestionFifo line;
};

TEST_F(DelayLineTest, LinearReadsInterpolateBetweenNeighbours)
{
    SetMode(1);
    for (float x : {1.0f, 2.0f, 3.0f})
        line.EntreeFifo(x);
    EXPECT_EQ(line.SortieFifo(0.0f), 3.0f);
    // Delay 1.5 lies midway between 2 (delay 1) and 1 (delay 2); 0.25 below gives 0.75 * 3 + 0.25
    // * 2 = 2.75.
    EXPECT_EQ(line.SortieFifo(1.5f), 1.5f);
    EXPECT_EQ(line.SortieFifo(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(line.SortieFifo(0.25f), 2.75f);
}

TEST_F(DelayLineTest, ReadModesByTable)
{
    for (float x : {1.0f, 2.0f, 4.0f, 8.0f})
        line.EntreeFifo(x);
    struct Case {
        int mode;
        float delay;
        float expected;
    };
    // For fraction f the quadratic weights are 0.5(1-f)^2, 0.5+f(1-f) and 0.5f^2, which sum to 1.
    // At f = 0.5 that is 0.125 * 8 + 0.75 * 4 + 0.125 * 2 = 4.25, then negated.
    const Case cases[] = {
        {5, 1.7f, 4.0f},                          // truncated
        {4, 0.0f, -(0.5f * 8.0f + 0.5f * 4.0f)},  // quadratic, inverted
        {4, 1.0f, -(0.5f * 4.0f + 0.5f * 2.0f)},
        {4, 0.5f, -(0.5f * 0.25f * 8.0f + 0.75f * 4.0f + 0.5f * 0.25f * 2.0f)},
        {7, 0.5f, 6.0f},  // unknown modes read linearly
    };
    for (const Case& c : cases) {
        SetMode(c.mode);
        EXPECT_FLOAT_EQ(line.SortieFifo(c.delay), c.expected) << "mode " << c.mode << " delay " << c.delay;
    }
}

TEST_F(DelayLineTest, QuadraticReadOfAConstantReturnsItsNegative)
{
    // No SetMode here: mode 4 is what Init leaves. The 200 writes exceed the 96 slots, so no
    // initial content remains to disturb the reads.
    EXPECT_EQ(line.GetReadMode(), 4);
    for (int i = 0; i < 200; ++i)
        line.EntreeFifo(0.75f);
    for (float d : {0.0f, 0.3f, 10.5f, 93.99f})
        EXPECT_NEAR(line.SortieFifo(d), -0.75f, 1e-6f) << d;
}

TEST_F(DelayLineTest, AllPassReadCarriesItsState)
{
    SetMode(2);
    for (float x : {1.0f, 2.0f, 3.0f})
        line.EntreeFifo(x);
    // y = (p0 - s)(1 - f) + p1, then s = y.
    const float y1 = line.SortieFifo(0.5f);
    // With s starting at 0 this is 3.5; the second, identical read then gives (3 - 3.5) * 0.5 + 2
    // = 1.75, so reading changes later reads.
    EXPECT_FLOAT_EQ(y1, (3.0f - 0.0f) * 0.5f + 2.0f);
    const float y2 = line.SortieFifo(0.5f);
    EXPECT_FLOAT_EQ(y2, (3.0f - y1) * 0.5f + 2.0f);
}

TEST_F(DelayLineTest, WrapsWithoutAGapAfterTwiceTheCapacity)
{
    SetMode(5);
    const int64_t n = line.GetCapacity();
    ASSERT_EQ(n, 96);
    EXPECT_EQ(line.GetWriteIndex(), n);
    for (int64_t i = 0; i < 2 * n; ++i)
        line.EntreeFifo(static_cast<float>(i));
    EXPECT_EQ(line.GetWriteIndex(), n);
    // Each extra write moves the seam, so the longer delays read across it at changing places.
    // First pass: newest is 192, and delay 94 must give 98.
    for (int i = 0; i < 37; ++i) {
        line.EntreeFifo(static_cast<float>(2 * n + i));
        const float newest = static_cast<float>(2 * n + i);
        for (int d : {0, 1, 13, 50, 94})
            ASSERT_EQ(line.SortieFifo(static_cast<float>(d)), newest - d) << "after " << i << " delay " << d;
    }
}

TEST_F(DelayLineTest, DelaysOutsideTheLineAreClampedInsteadOfReadOutOfBounds)
{
    SetMode(5);
    for (int i = 0; i < 300; ++i)
        line.EntreeFifo(static_cast<float>(i));
    EXPECT_EQ(line.SortieFifo(-5.0f), 299.0f);
    EXPECT_EQ(line.SortieFifo(std::numeric_limits<float>::quiet_NaN()), 299.0f);
    EXPECT_EQ(line.SortieFifo(-std::numeric_limits<float>::infinity()), 299.0f);
    EXPECT_EQ(line.SortieFifo(1e9f), 299.0f - 94.0f);  // capacity - 2
    EXPECT_EQ(line.SortieFifo(std::numeric_limits<float>::infinity()), 299.0f - 94.0f);
}

TEST(DelayLine, CapacityIsMeasuredAt96kHzAndSurvivesARateChange)
{
    CGestionFifo line;
    ASSERT_EQ(line.Init(96000.0f, 1000.0f), 0);
    EXPECT_EQ(line.GetCapacity(), 96000);
    ParamGestionFifo p;
    p.readMode = 5;
    line.Parametrage(p, CGestionFifo::kCmdReadMode);
    // More writes than slots, so the line has wrapped before the long delays are read. 999 ms is
    // 999 * 96 = 95904 samples.
    for (int i = 0; i < 100000; ++i)
        line.EntreeFifo(static_cast<float>(i));
    // 1000 ms at 96 kHz is the whole line less two samples: clamped to that.
    EXPECT_EQ(line.SortieFifo(1000.0f), 99999.0f - 95998.0f);
    EXPECT_EQ(line.SortieFifo(999.0f), 99999.0f - 95904.0f);

    line.ChgtFreq(48000.0f);
    EXPECT_EQ(line.GetCapacity(), 96000);
    // At 48 kHz a millisecond is 48 samples: 1999 * 48 = 95952 still fits, while 2000 * 48 = 96000
    // is clamped to 95998.
    EXPECT_EQ(line.SortieFifo(1999.0f), 99999.0f - 95952.0f);  // contents kept
    EXPECT_EQ(line.SortieFifo(2000.0f), 99999.0f - 95998.0f);

    line.ReInitFifo();
    EXPECT_EQ(line.SortieFifo(10.0f), 0.0f);
}

}  // namespace
