/*
 * Pins the curves that turn a parameter setting, nominally 0 to 1, into a working value such as a
 * time or a frequency, and checks how they behave on any float at all. Curves are handled as plain
 * function pointers of type Curve, so a single loop can run many of them, and small wrappers adapt
 * the functions whose signature differs. One test compares chosen inputs with worked numbers,
 * others cover shape and steps, and the last two feed the values of kHostile to the table curves
 * and to the remaining ones. The shared arrays are constant, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ParamCurves.h"

namespace {

using Curve = float (*)(float);

// Here lowest is the result at x = 0 and highest the result at x = 1, not the smaller and larger
// value: a falling curve such as Width has lowest 0.48 and highest 0.1.
struct NamedCurve {
    const char* name;
    Curve curve;
    float lowest, highest;  // end points of the table
};

// Only curves that hold their end value outside 0..1 belong here, because the bounds test requires
// exactly that. A curve that extrapolates, as ParamToMilliSecDelaiSte does, would fail it at 1e30.
const NamedCurve kTableCurves[] = {
    {"Brillance", ParamToBrillance, 1, -1},
    {"FreqVib", ParamToFreqVib, 0.0125f, 60},
    {"VibAmount", ParamToVibAmount, 0, 1},
    {"LfoSpeed", ParamToLfoSpeed, 0.0125f, 50},
    {"AmountPwm", ParamToAmountPwm, 0, 1},
    {"Width", ParamToWidth, 0.48f, 0.1f},
    {"VolGen", ParamToVolGen, 0, 3},
    {"MilliSecAttaque", ParamToMilliSecAttaque, 0, 20000},
    {"MilliSecDecay", ParamToMilliSecDecay, 4, 20000},
    {"MilliSecRelease", ParamToMilliSecRelease, 10, 30000},
    {"MilliSecSustain", ParamToMilliSecSustain, 0, 50000},
    {"MilliSecPort", ParamToMilliSecPort, 0, 10000},
    {"MilliSecAttRing", ParamToMilliSecAttRing, 0, 500},
    {"MilliSecDecRing", ParamToMilliSecDecRing, 0, 500},
    {"Freq", ParamToFreq, 20, 20000},
    {"FreqRing", ParamToFreqRing, 0.05f, 6000},
    {"Resonnance", ParamToResonnance, 0, 10.614f},
    {"InitialLevel", ParamToInitialLevel, 0, 0.5f},
    {"AttaqueLevel", ParamToAttaqueLevel, 0, 1},
    {"VolNoise", ParamToVolNoise, 0, 2.24f},
    {"VolSinus", ParamToVolSinus, 0, 2.56f},
    {"VolVca", ParamToVolVca, 0, 1},
    {"VolVcf", ParamToVolVcf, 0, 1},
};

// Curve accepts a single float, so the second argument is fixed at 0 to let this function sit in
// the same arrays as the others.
float gainModul(float x)
{
    return ParamToGainModul(x, 0);
}
// The cast fits the result to Curve's return type. The whole steps expected within the range, -36
// to 36, are exact in a float, so nothing is lost in comparisons.
float transpose(float x)
{
    return static_cast<float>(ParamToTransposeMulti(x));
}
float syncLfo(float x)
{
    return static_cast<float>(ParamToSyncLfo(x));
}
float syncArp(float x)
{
    return static_cast<float>(ParamToSyncArp(x));
}

// Inputs picked to upset table lookups and conversions: both signs of NaN and infinity, magnitudes
// whose next multiplication may overflow to infinity, and the floats directly on either side of 1,
// where an index can slip past the last entry. Negative zero and the smallest denormal probe the
// lower end, while 1.5 and -0.5 are plain out-of-range settings.
const float kHostile[] = {
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    1e30f,
    -1e30f,
    3.4e38f,
    -3.4e38f,
    std::nextafter(1.0f, 0.0f),
    std::nextafter(1.0f, 2.0f),
    -0.0f,
    std::numeric_limits<float>::denorm_min(),
    1.5f,
    -0.5f,
};

}  // namespace

TEST(ParamCurves, WorkedValues)
{
    struct Case {
        const char* what;
        Curve curve;
        float x;
        float expected;
    };
    // Besides table nodes and points between them, the rows record what happens outside 0..1. Freq
    // stays at 20 or 20000, but DelaiSte continues its end segments. It rises from 0.2 at x = 0 to
    // 100 at 0.1, a slope of 998, so x = -0.1 gives 0.2 - 99.8 = -99.6. TransposeMulti at 0.49
    // lies at -0.72 on the line from -36 to 36, and the expected 0 rules out rounding down to -1.
    const Case cases[] = {
        {"Freq mid", ParamToFreq, 0.5f, 350},
        {"Freq between the first points", ParamToFreq, 0.05f, 27.5f},
        {"Freq above 1", ParamToFreq, 1.2f, 20000},
        {"Freq below 0", ParamToFreq, -0.1f, 20},
        {"Freq interpolated", ParamToFreq, 0.85f, 4400},
        {"MilliSecDecay at 0", ParamToMilliSecDecay, 0, 4},
        {"MilliSecDecay interpolated", ParamToMilliSecDecay, 0.65f, 600},
        {"MilliSecAttaque interpolated", ParamToMilliSecAttaque, 0.95f, 12500},
        {"MilliSecRelease node", ParamToMilliSecRelease, 0.4f, 300},
        {"MilliSecSustain interpolated", ParamToMilliSecSustain, 0.95f, 30000},
        {"MilliSecPort node", ParamToMilliSecPort, 0.7f, 1000},
        {"MilliSecAttRing interpolated", ParamToMilliSecAttRing, 0.05f, 0.25f},
        {"MilliSecDecRing node", ParamToMilliSecDecRing, 0.9f, 100},
        {"FreqRing node", ParamToFreqRing, 0.2f, 10},
        {"Width at 0", ParamToWidth, 0, 0.48f},
        {"Width at 1", ParamToWidth, 1, 0.1f},
        {"Width interpolated", ParamToWidth, 0.5f, 0.34f},
        {"Resonnance mid", ParamToResonnance, 0.5f, 1.769f},
        {"Resonnance at 1", ParamToResonnance, 1, 10.614f},
        {"Resonnance below 0", ParamToResonnance, -1, 0},
        {"Brillance mid", ParamToBrillance, 0.5f, 0},
        {"Brillance falls", ParamToBrillance, 0.85f, -0.4f},
        {"FreqVib interpolated", ParamToFreqVib, 0.1f, 0.13125f},
        {"VibAmount node", ParamToVibAmount, 0.6f, 0.1f},
        {"LfoSpeed top segment", ParamToLfoSpeed, 0.9f, 37.5f},
        {"AmountPwm node", ParamToAmountPwm, 0.8f, 0.82f},
        {"VolGen interpolated", ParamToVolGen, 0.875f, 2},
        {"InitialLevel node", ParamToInitialLevel, 0.3f, 0.15f},
        {"AttaqueLevel node", ParamToAttaqueLevel, 0.7f, 0.5f},
        {"VolNoise node", ParamToVolNoise, 0.6f, 1.26f},
        {"VolSinus node", ParamToVolSinus, 0.3f, 0.61f},
        {"VolVca node", ParamToVolVca, 0.4f, 0.168f},
        {"VolVcf node", ParamToVolVcf, 0.5f, 0.46f},
        {"DelaiSte at 0", ParamToMilliSecDelaiSte, 0, 0.2f},
        {"DelaiSte at a breakpoint", ParamToMilliSecDelaiSte, 0.1f, 100},
        {"DelaiSte inside", ParamToMilliSecDelaiSte, 0.3f, 300},
        {"DelaiSte at 1", ParamToMilliSecDelaiSte, 1, 5000},
        {"DelaiSte extrapolated below", ParamToMilliSecDelaiSte, -0.1f, -99.6f},
        {"DelaiSte extrapolated above", ParamToMilliSecDelaiSte, 1.2f, 8000},
        {"LowFreq at a breakpoint", ParamToLowFreq, 0.3f, 1},
        {"LowFreq first segment", ParamToLowFreq, 0.05f, 0.015625f},
        {"LowFreq at 1", ParamToLowFreq, 1, 20},
        {"FineTune centred", ParamToFineTune, 0.5f, 0.9993177f},
        {"FineTune at 0", ParamToFineTune, 0, 0.97f},
        {"FineTune at 1", ParamToFineTune, 1, 1.032354f},
        {"FineTune second line", ParamToFineTune, 10.0f / 63, 0.98527f},
        {"dBVolMulti at 1", ParamTodBVolMulti, 1, 0.9972406f},
        {"dBVolMulti mid", ParamTodBVolMulti, 0.5f, 0.1019118f},
        {"dBVolMulti at the knee", ParamTodBVolMulti, 45.0f / 63, 0.1455882f},
        {"GainModul between table points", gainModul, 0.75f, 0.0975f},
        {"GainModul at 0", gainModul, 0, -1},
        {"GainModul mid", gainModul, 0.5f, 0},
        {"GainModul at 1", gainModul, 1, 1},
        {"GainModul at -1", gainModul, -1, -1},
        {"GainModul clamped above", gainModul, 2, 1},
        {"GainModul clamped below", gainModul, -3, -1},
        {"TransposeMulti at 0", transpose, 0, -36},
        {"TransposeMulti mid", transpose, 0.5f, 0},
        {"TransposeMulti at 1", transpose, 1, 36},
        {"TransposeMulti truncates toward zero", transpose, 0.49f, 0},
    };
    // The tolerance is relative for large results and absolute for small ones: 20000 may be off by
    // 0.2, whereas anything up to 1 in size may be off by 0.00001. A purely relative limit would
    // leave no room at all where 0 is expected.
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve(c.x), c.expected, 1e-5f * std::max(1.0f, std::fabs(c.expected))) << c.what;
}

TEST(ParamCurves, PartVolumePiecesDoNotMeetAtTheKnee)
{
    // The knee itself belongs to the lower piece, and the very next float already uses the upper
    // one. The result jumps by about 0.0275 there, far more than the 0.0001 tolerance, so
    // smoothing the join or moving the knee to the other piece fails this test.
    const float knee = 45.0f / 63.0f;
    EXPECT_NEAR(ParamTodBVolMulti(knee), 0.1456f, 1e-4f);
    EXPECT_NEAR(ParamTodBVolMulti(std::nextafter(knee, 1.0f)), 0.1731f, 1e-4f);
}

TEST(ParamCurves, GainModulIsOddAndFlattestAroundTheMiddle)
{
    // Odd means that negating the input negates the result, so negative settings must mirror
    // positive ones. EXPECT_FLOAT_EQ leaves a few units in the last place for rounding.
    for (float x : {0.1f, 0.25f, 0.5f, 0.75f, 0.99f})
        EXPECT_FLOAT_EQ(ParamToGainModul(-x), -ParamToGainModul(x)) << x;
    // The table has 0.5 at its centre, so equal steps change little there.
    EXPECT_LT(std::fabs(ParamToGainModul(0.52f) - ParamToGainModul(0.5f)),
              std::fabs(ParamToGainModul(1.0f) - ParamToGainModul(0.98f)));
}

TEST(ParamCurves, TempoDivisionsPerSixteenthOfTheRange)
{
    // Index k is the sixteenth of the range that x falls in. The lists have no 0 and no -1: lfo
    // steps from -2 straight to 1, and arp from 1 straight to -2.
    const int lfo[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int arp[16] = {8, 7, 6, 5, 4, 3, 2, 1, -2, -3, -4, -5, -6, -7, -8, -9};
    for (int k = 0; k < 16; ++k) {
        // Sixteenths are exact in binary floating point, so start lies precisely on the boundary
        // and last is the largest float still below the next one. Testing both catches a step that
        // switches one float too early or too late.
        const float start = static_cast<float>(k) / 16.0f;
        const float last = std::nextafter(static_cast<float>(k + 1) / 16.0f, 0.0f);
        for (float x : {start, last}) {
            EXPECT_EQ(ParamToSyncLfo(x), lfo[k]) << "x " << x;
            EXPECT_EQ(ParamToSyncArp(x), arp[k]) << "x " << x;
        }
    }
    // 0.46 * 16 = 7.36 falls in sixteenth 7 and gives 1, while 0.5 * 16 = 8 opens the next one. An
    // input of 1.0 would reach index 16, so it has to share the last step, and inputs beyond the
    // range take the nearest end.
    EXPECT_EQ(ParamToSyncLfo(0.46f), 1);
    EXPECT_EQ(ParamToSyncLfo(0.5f), 2);
    EXPECT_EQ(ParamToSyncArp(0.5f), -2);
    EXPECT_EQ(ParamToSyncLfo(1.0f), 9);
    EXPECT_EQ(ParamToSyncArp(1.0f), -9);
    EXPECT_EQ(ParamToSyncLfo(-4.0f), -8);
    EXPECT_EQ(ParamToSyncArp(7.0f), -9);
}

TEST(ParamCurves, TableCurvesStayWithinTheirEndPointsForAnyFloat)
{
    for (const NamedCurve& c : kTableCurves) {
        // Brillance and Width fall as x grows, so the bounds have to be sorted before they can
        // serve as a range.
        const float lo = std::min(c.lowest, c.highest);
        const float hi = std::max(c.lowest, c.highest);
        EXPECT_FLOAT_EQ(c.curve(0.0f), c.lowest) << c.name;
        EXPECT_FLOAT_EQ(c.curve(1.0f), c.highest) << c.name;
        // NaN has to act like a setting of 0, which is why it is expected to give the value at x =
        // 0 rather than just something in range.
        EXPECT_FLOAT_EQ(c.curve(std::numeric_limits<float>::quiet_NaN()), c.lowest) << c.name;
        EXPECT_FLOAT_EQ(c.curve(-std::numeric_limits<float>::infinity()), c.lowest) << c.name;
        EXPECT_FLOAT_EQ(c.curve(std::numeric_limits<float>::infinity()), c.highest) << c.name;
        EXPECT_FLOAT_EQ(c.curve(1e30f), c.highest) << c.name;
        for (float x : kHostile) {
            // Both comparisons are false for NaN, so this check also rejects a curve that returns
            // NaN. The 1e-4 margin only absorbs rounding at the ends.
            const float y = c.curve(x);
            EXPECT_TRUE(y >= lo - 1e-4f && y <= hi + 1e-4f) << c.name << " at " << x << " gave " << y;
        }
    }
}

TEST(ParamCurves, EveryCurveTakesAnyFloatAndNaNReadsAsZero)
{
    // The two zeros in each row merely fill the end point fields, which this test does not read.
    // Some of these curves go on past their ends, so no fixed bounds are checked for them.
    const NamedCurve others[] = {
        {"MilliSecDelaiSte", ParamToMilliSecDelaiSte, 0, 0},
        {"LowFreq", ParamToLowFreq, 0, 0},
        {"FineTune", ParamToFineTune, 0, 0},
        {"dBVolMulti", ParamTodBVolMulti, 0, 0},
        {"TransposeMulti", transpose, 0, 0},
        {"SyncLfo", syncLfo, 0, 0},
        {"SyncArp", syncArp, 0, 0},
        {"GainModul", gainModul, 0, 0},
    };
    for (const NamedCurve& c : others) {
        // The comparison is exact, and it fails as well if the curve passes NaN through, since NaN
        // equals nothing.
        EXPECT_EQ(c.curve(std::numeric_limits<float>::quiet_NaN()), c.curve(0.0f)) << c.name;
        for (float x : kHostile)
            EXPECT_FALSE(std::isnan(c.curve(x))) << c.name << " at " << x;
    }
    // Ends that must not wrap round or overflow into the wrong sign.
    EXPECT_GT(ParamToTransposeMulti(1e30f), 36);
    // TransposeMulti is not held to -36..36: a huge input must land beyond the end on its own
    // side. GainModul, in contrast, stops at exactly 1 and -1.
    EXPECT_LT(ParamToTransposeMulti(-1e30f), -36);
    EXPECT_GT(ParamTodBVolMulti(1e30f), 1.0f);
    EXPECT_EQ(ParamToGainModul(1e30f), 1.0f);
    EXPECT_EQ(ParamToGainModul(-std::numeric_limits<float>::infinity()), -1.0f);
}
