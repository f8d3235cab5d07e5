// One mapping's value path: range, smoothing and its two phases.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controlmap/ControlMapEntry.h"

namespace {

// The loop runs until a pass reports no movement. The pass that snaps onto 1.0 still returns true,
// so it is counted among the 939 and the value it leaves is exactly 1.0.
TEST(ControlSmoothing, AGlideFromZeroToOneRunsFastThenSlowAndSnapsExactlyOntoTheTarget)
{
    ControlMapEntry entry(12);
    entry.processTargetValue(1.0f);
    std::vector<float> values;
    int fastPasses = 0;
    // Here before is the value the coming pass starts from, because the coefficient is chosen by
    // the distance left before the step. Starting at 0, the first pass moves 1.0 * 0.0224205758.
    // After 132 fast passes about 0.0501 is left, so the 133rd is still fast, and the other 806
    // are slow.
    for (float before = 0.0f; entry.processSmoothedValue(); before = entry.getSmoothedValue()) {
        if (1.0f - before > ControlSmoothing::kSmoothingCoeffThreshold)
            ++fastPasses;
        values.push_back(entry.getSmoothedValue());
        // Stops a glide that never settles from looping forever and growing the vector.
        ASSERT_LT(values.size(), 10000u);
    }
    const float first = values.front();
    const int passes = static_cast<int>(values.size());
    EXPECT_EQ(first, 0.0224205758f);
    EXPECT_EQ(passes, 939);
    EXPECT_EQ(fastPasses, 133);
    EXPECT_EQ(entry.getSmoothedValue(), 1.0f);
    EXPECT_FALSE(entry.isActive());
}

TEST(ControlSmoothing, ADistanceOfExactlyTheThresholdTakesTheSlowCoefficient)
{
    ControlMapEntry entry(0);
    entry.processTargetValue(0.05f);
    ASSERT_TRUE(entry.processSmoothedValue());
    EXPECT_EQ(entry.getSmoothedValue(), 0.0f + 0.05f * ControlSmoothing::sSmoothingCoeffSlow);
    // The comparison with the threshold is strict: a distance of 0.05 is slow, while one just
    // above it is already fast.
    EXPECT_EQ(ControlSmoothing::process(0.0500001f, 0.0f), 0.0500001f * ControlSmoothing::sSmoothingCoeffFast);
}

TEST(ControlSmoothing, CoefficientsFollowARateOnlyWhenAskedAndStartAt44100)
{
    const float fast = ControlSmoothing::sSmoothingCoeffFast;
    const float slow = ControlSmoothing::sSmoothingCoeffSlow;
    EXPECT_NEAR(fast, 0.0224206f, 1e-7f);
    EXPECT_NEAR(slow, 0.0028305f, 1e-7f);
    // The coefficients are static and shared with the other tests, so the rate must go back to
    // 44100 before this test ends, or later exact comparisons would see those of 88200.
    ControlSmoothing::initCoeff(88200);
    // The time constant is one millisecond in samples: 88200 / 1000 = 88.2.
    EXPECT_EQ(ControlSmoothing::sSmoothingCoeffFast, static_cast<float>(1.0 - std::exp(-1.0 / 88.2f)));
    ControlSmoothing::initCoeff(44100);
    EXPECT_EQ(ControlSmoothing::sSmoothingCoeffFast, fast);
    EXPECT_EQ(ControlSmoothing::sSmoothingCoeffSlow, slow);
}

TEST(ControlMapEntry, ReportsOnlyWhileMovingAndOnceForATargetItAlreadyHolds)
{
    ControlMapEntry entry(3);
    EXPECT_FALSE(entry.processSmoothedValue());  // new: nothing to report

    entry.processTargetValue(0.0f);  // the value it already holds
    EXPECT_TRUE(entry.processSmoothedValue());
    EXPECT_EQ(entry.getSmoothedValue(), 0.0f);
    EXPECT_FALSE(entry.processSmoothedValue());
}

struct RangeCase {
    float min, max, controller, target;
};

TEST(ControlMapEntry, TheRangeMapsControllerValuesWithoutClamping)
{
    // The target is min + controller * (max - min). The inverted row gives 1 + 0.25 * (0 - 1) =
    // 0.75, and the last row lets a controller value of 2 through as 2.
    const RangeCase cases[] = {
        {0.0f, 1.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.25f, 0.75f},  // inverted
        {0.3f, 0.3f, 0.9f, 0.3f},                              // constant
        {0.2f, 0.8f, 1.0f, 0.8f}, {0.0f, 1.0f, 2.0f, 2.0f},
    };
    for (const RangeCase& c : cases) {
        ControlMapEntry entry(0);
        entry.setRange(c.min, c.max);
        entry.processTargetValue(c.controller);
        EXPECT_FLOAT_EQ(entry.getTargetValue(), c.target) << c.min << ".." << c.max << " at " << c.controller;
        EXPECT_FLOAT_EQ(entry.getValue(c.controller), c.target);
    }
}

TEST(ControlMapEntry, ARangeChangeMidGlideKeepsTheTargetAndTheNextValueUsesIt)
{
    ControlMapEntry entry(0);
    entry.processTargetValue(1.0f);
    entry.processSmoothedValue();
    const float smoothed = entry.getSmoothedValue();
    entry.setMin(0.5f);
    entry.setMax(0.6f);
    EXPECT_EQ(entry.getTargetValue(), 1.0f);
    EXPECT_EQ(entry.getSmoothedValue(), smoothed);
    // Setting a range does not recompute the target, so the controller value has to arrive again:
    // 0.5 + 1.0 * (0.6 - 0.5) = 0.6.
    entry.processTargetValue(1.0f);
    EXPECT_FLOAT_EQ(entry.getTargetValue(), 0.6f);
}

}  // namespace
