/*
 * Turns normalised parameter words into engine units by evaluating constant tables and closed
 * formulas. Each conversion is a stateless function: most hand their table to tableCurve, which
 * assumes evenly spaced points, while two use segmentCurve, whose breakpoints carry their own x.
 * The tempo divisions pick an entry by interval without interpolating, and fine tune, transpose
 * and part volume are computed directly. NaN and out-of-range input is dealt with before a float
 * becomes an index or an int.
 */
#include "core/ParamCurves.h"

#include <cmath>
#include <limits>

namespace {

// Linear interpolation through N + 1 points at x = 0, 1/N, .., 1. Written as
// !(x > 0) so that NaN takes the first point; the index is kept below N for
// values a hair under 1 whose product with N rounds up to N.
template <int Points>
float tableCurve(const float (&t)[Points], float x)
{
    // N intervals need N + 1 points. With the 11 points of kFreq and x = 0.25, pos is 2.5, so i =
    // 2, f = 0.5 and the result is halfway between 40 and 60, which is 50.
    constexpr int n = Points - 1;
    if (!(x > 0.0f))
        return t[0];
    // Returning here also keeps huge and infinite values away from the int conversion below, which
    // is undefined for them.
    if (x >= 1.0f)
        return t[n];
    const float pos = static_cast<float>(n) * x;
    int i = static_cast<int>(pos);
    float f = pos - static_cast<float>(i);
    if (i >= n) {
        i = n - 1;
        f = 1.0f;
    }
    return (1.0f - f) * t[i] + f * t[i + 1];
}

struct Point {
    float x;
    float y;
};

// Straight segments between breakpoints; the first and last segments extend
// beyond the ends.
template <int Points>
float segmentCurve(const Point (&p)[Points], float x)
{
    // NaN fails every comparison, so it would run to the last segment and come out as NaN; as 0 it
    // gives the first breakpoint.
    if (std::isnan(x))
        x = 0.0f;
    int s = 0;
    // Stops at the last segment at the latest, so s + 1 stays a valid index. An x equal to a
    // breakpoint belongs to the segment that starts there.
    while (s < Points - 2 && !(x < p[s + 1].x))
        ++s;
    const Point& a = p[s];
    const Point& b = p[s + 1];
    // Breakpoints must rise strictly in x, or this divides by zero. For kDelaiSte, x = 0.3 gives f
    // = 0.5 and 300; x = 1.1 gives f = 1.5 in the last segment and 6500.
    const float f = (x - a.x) / (b.x - a.x);
    return a.y + f * (b.y - a.y);
}

// Replaces NaN only; infinities and values outside 0..1 pass through to the caller's formula.
float nanAsZero(float x)
{
    return std::isnan(x) ? 0.0f : x;
}

// The length of a table sets its spacing, so adding or removing a value shifts the x of the inner
// points. This one falls through 0 at x = 0.5.
const float kBrillance[] = {1, 0.5f, 0.3f, 0.1f, 0.05f, 0, -0.05f, -0.1f, -0.3f, -0.5f, -1};
const float kFreqVib[] = {0.0125f, 0.25f, 1, 4, 25, 60};
const float kVibAmount[] = {0, 0.005f, 0.025f, 0.1f, 0.5f, 1};
const float kLfoSpeed[] = {0.0125f, 0.25f, 1, 4, 25, 50};
const float kAmountPwm[] = {0, 0.08f, 0.36f, 0.5f, 0.82f, 1};
const float kWidth[] = {0.48f, 0.46f, 0.38f, 0.3f, 0.2f, 0.1f};
const float kVolGen[] = {0, 0.25f, 0.5f, 1, 3};
const float kMilliSecAttaque[] = {0, 1, 5, 10, 20, 50, 100, 200, 500, 5000, 20000};
const float kMilliSecDecay[] = {4, 10, 30, 50, 100, 200, 400, 800, 1000, 5000, 20000};
const float kMilliSecRelease[] = {10, 20, 50, 100, 300, 500, 1000, 2000, 5000, 10000, 30000};
const float kMilliSecSustain[] = {0, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 50000};
const float kMilliSecPort[] = {0, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
// Serves both the attack and the decay conversion, so an edit here changes both.
const float kMilliSecRing[] = {0, 0.5f, 1, 5, 10, 20, 30, 50, 70, 100, 500};
const float kFreq[] = {20, 35, 40, 60, 150, 350, 500, 1200, 2600, 6200, 20000};
const float kFreqRing[] = {0.05f, 1, 10, 20, 50, 100, 200, 300, 800, 2000, 6000};
const float kResonnance[] = {0, 0.02f, 0.05f, 0.1f, 0.5f, 1, 1.5f, 2, 2.5f, 4, 6};
const float kInitialLevel[] = {0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f};
const float kAttaqueLevel[] = {0, 0.02f, 0.03f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.6f, 0.8f, 1};
const float kVolNoise[] = {0, 0.07f, 0.35f, 0.57f, 0.8f, 1, 1.26f, 1.5f, 1.82f, 2, 2.24f};
const float kVolSinus[] = {0, 0.035f, 0.2f, 0.61f, 0.84f, 1.04f, 1.32f, 1.54f, 1.86f, 2.22f, 2.56f};
const float kVolVca[] = {0, 0.01f, 0.035f, 0.07f, 0.168f, 0.275f, 0.42f, 0.57f, 0.75f, 0.96f, 1};
const float kVolVcf[] = {0, 0.035f, 0.14f, 0.27f, 0.37f, 0.46f, 0.56f, 0.67f, 0.78f, 0.93f, 1};

const Point kDelaiSte[] = {{0, 0.2f}, {0.1f, 100}, {0.5f, 500}, {0.8f, 2000}, {1, 5000}};
const Point kLowFreq[] = {{0, 0.00625f}, {0.1f, 0.025f}, {0.2f, 0.1f}, {0.3f, 1}, {1, 20}};

// The two tables run in opposite directions: x = 0.5 selects index 8, which is 2 here and -2 in
// kSyncArp.
const int kSyncLfo[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const int kSyncArp[16] = {8, 7, 6, 5, 4, 3, 2, 1, -2, -3, -4, -5, -6, -7, -8, -9};

// Bipolar cord amounts, flattest around the middle; B[63 - i] = -B[i].
const float kGainModul[64] = {
    -1,      -0.8f,   -0.7f,   -0.6f,   -0.5f,   -0.4f,   -0.3f,  -0.2f,  -0.19f, -0.18f, -0.17f, -0.16f,  -0.15f,
    -0.14f,  -0.13f,  -0.12f,  -0.09f,  -0.08f,  -0.07f,  -0.06f, -0.05f, -0.04f, -0.03f, -0.02f, -0.009f, -0.008f,
    -0.007f, -0.006f, -0.005f, -0.004f, -0.003f, -0.002f, 0.002f, 0.003f, 0.004f, 0.005f, 0.006f, 0.007f,  0.008f,
    0.009f,  0.02f,   0.03f,   0.04f,   0.05f,   0.06f,   0.07f,  0.08f,  0.09f,  0.12f,  0.13f,  0.14f,   0.15f,
    0.16f,   0.17f,   0.18f,   0.19f,   0.2f,    0.3f,    0.4f,   0.5f,   0.6f,   0.7f,   0.8f,   1,
};

// Sixteen intervals of width 1/16; x * 16 is exact, so the truncation is the
// interval of x.
int syncInterval(float x)
{
    // The negated test sends NaN and negative values to the first interval.
    if (!(x >= 1.0f / 16.0f))
        return 0;
    if (x >= 15.0f / 16.0f)
        return 15;
    return static_cast<int>(x * 16.0f);
}

}  // namespace

float ParamToBrillance(float x)
{
    return tableCurve(kBrillance, x);
}
float ParamToFreqVib(float x)
{
    return tableCurve(kFreqVib, x);
}
float ParamToVibAmount(float x)
{
    return tableCurve(kVibAmount, x);
}
float ParamToLfoSpeed(float x)
{
    return tableCurve(kLfoSpeed, x);
}
float ParamToAmountPwm(float x)
{
    return tableCurve(kAmountPwm, x);
}
float ParamToWidth(float x)
{
    return tableCurve(kWidth, x);
}
float ParamToVolGen(float x)
{
    return tableCurve(kVolGen, x);
}
float ParamToMilliSecAttaque(float x)
{
    return tableCurve(kMilliSecAttaque, x);
}
float ParamToMilliSecDecay(float x)
{
    return tableCurve(kMilliSecDecay, x);
}
float ParamToMilliSecRelease(float x)
{
    return tableCurve(kMilliSecRelease, x);
}
float ParamToMilliSecSustain(float x)
{
    return tableCurve(kMilliSecSustain, x);
}
float ParamToMilliSecPort(float x)
{
    return tableCurve(kMilliSecPort, x);
}
float ParamToMilliSecAttRing(float x)
{
    return tableCurve(kMilliSecRing, x);
}
float ParamToMilliSecDecRing(float x)
{
    return tableCurve(kMilliSecRing, x);
}
float ParamToFreq(float x)
{
    return tableCurve(kFreq, x);
}
float ParamToFreqRing(float x)
{
    return tableCurve(kFreqRing, x);
}
float ParamToResonnance(float x)
{
    // The factor scales the whole curve, so the top of the table, 6, comes out as about 10.61.
    return tableCurve(kResonnance, x) * 1.769f;
}
float ParamToInitialLevel(float x)
{
    return tableCurve(kInitialLevel, x);
}
float ParamToAttaqueLevel(float x)
{
    return tableCurve(kAttaqueLevel, x);
}
float ParamToVolNoise(float x)
{
    return tableCurve(kVolNoise, x);
}
float ParamToVolSinus(float x)
{
    return tableCurve(kVolSinus, x);
}
float ParamToVolVca(float x)
{
    return tableCurve(kVolVca, x);
}
float ParamToVolVcf(float x)
{
    return tableCurve(kVolVcf, x);
}

float ParamToMilliSecDelaiSte(float x)
{
    // Below 0 the first segment runs into negative times: x = -0.1 gives about -99.6. Callers that
    // need a real time can hold the word with unitValue first.
    return segmentCurve(kDelaiSte, x);
}
float ParamToLowFreq(float x)
{
    return segmentCurve(kLowFreq, x);
}

// The ratio runs from 0.97 at x = 0 to about 1.032 at x = 1, and is about 0.9993 at x = 0.5.
// Outside 0..1 the first and last lines simply continue.
float ParamToFineTune(float x)
{
    // Five separate lines over t = 63x; they do not meet at the range ends.
    const float t = 63.0f * nanAsZero(x);
    if (t < 2.0f)
        return 0.002958f * t + 0.97f;
    if (t < 21.0f)
        return 0.001127f * t + 0.974f;
    if (t < 42.0f)
        return 0.0002958f * t + 0.99f;
    if (t < 61.0f)
        return 0.001158f * t + 0.954f;
    return 0.002958f * t + 0.846f;
}

int ParamToTransposeMulti(float x)
{
    // Saturates at the largest float an int holds, 2^31 - 128.
    constexpr int64_t kLargestIntFloat = 2147483520;
    // Truncation toward zero makes the step for 0 twice as wide as its neighbours: x = 0.49 and x
    // = 0.51 give -0.72 and 0.72, and both become 0.
    return static_cast<int>(truncateToRange(72.0f * nanAsZero(x) - 36.0f, -kLargestIntFloat, kLargestIntFloat));
}

float ParamTodBVolMulti(float x)
{
    const float t = 63.0f * nanAsZero(x);
    // The lower piece is linear in t and ends at about 0.146 for t = 45; just above, the dB piece
    // starts at about 0.173 and reaches about 0.997 at t = 63.
    if (t <= 45.0f)
        return t * 0.22f * (1.0f / 68.0f);
    // The upper piece in dB, computed in double; it does not meet the lower one.
    double gain = std::pow(10.0, (0.845 * t - 53.259) * 0.05) * 68.0;
    // Far beyond the range the double no longer fits a float.
    if (!(gain <= std::numeric_limits<float>::max()))
        gain = std::numeric_limits<float>::max();
    return static_cast<float>(gain) * (1.0f / 68.0f);
}

int ParamToSyncLfo(float x)
{
    return kSyncLfo[syncInterval(x)];
}
int ParamToSyncArp(float x)
{
    return kSyncArp[syncInterval(x)];
}

float ParamToGainModul(float x, long)
{
    // Clamped: the interpolation below would read past the table outside -1..1.
    if (!(x > -1.0f))
        x = std::isnan(x) ? 0.0f : -1.0f;
    if (x >= 1.0f)
        return kGainModul[63];
    if (x <= -1.0f)
        return -kGainModul[63];
    const bool negative = x < 0.0f;
    // The end returns above leave the magnitude of x below 1, so pos stays within 0..63 and
    // converts to int without overflow.
    const float pos = 63.0f * (negative ? -x : x);
    int i = static_cast<int>(pos);
    float f = pos - static_cast<float>(i);
    // Index 63 has no right-hand neighbour, so it is expressed as the end of interval 62, which
    // yields the last entry.
    if (i >= 63) {
        i = 62;
        f = 1.0f;
    }
    const float v = (1.0f - f) * kGainModul[i] + f * kGainModul[i + 1];
    return negative ? -v : v;
}
