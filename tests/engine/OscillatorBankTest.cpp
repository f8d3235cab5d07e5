#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "OscillatorRig.h"
#include "engine/COscillateur.h"
#include "support/AudioAnalysis.h"

namespace {

using orvana::test::OscillatorRig;
namespace an = orvana::test;

enum Wave { kSaw, kPulse, kTriangle, kSine };

const char* WaveName(Wave w)
{
    switch (w) {
    case kSaw:
        return "saw";
    case kPulse:
        return "pulse";
    case kTriangle:
        return "triangle";
    default:
        return "sine";
    }
}

// Renders a wave of one voice after the first `skip` blocks.
std::vector<float> RenderWave(OscillatorRig& rig, Wave wave, float hz, int blocks, int skip = 10, float width = 0.5f)
{
    const BufferAudio* out = rig.osc.GetAdrOutput(wave == kSine ? COscillateur::kOutSine : COscillateur::kOutMain, 0);
    rig.Levels(0, wave == kSaw, wave == kPulse, wave == kTriangle);
    rig.Render(out, skip, 0, hz, width);
    return rig.Render(out, blocks, 0, hz, width);
}

double CentsApart(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

TEST(OscillatorBank, AveragedPitchMatchesTheNoteForEveryWaveAndRate)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    const Wave waves[] = {kSaw, kPulse, kTriangle, kSine};
    const float notes[] = {55.0f, 440.0f, 1975.5f};
    for (float rate : rates)
        for (Wave wave : waves)
            for (float hz : notes) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << WaveName(wave) << " at " << hz);
                OscillatorRig rig(rate);
                const std::vector<float> x = RenderWave(rig, wave, hz, rig.BlocksFor(0.6));
                const double measured =
                    an::PitchByZeroCrossings(x.data(), x.size(), rate, 0.5 * rate / hz);
                const bool withinHz = std::fabs(measured - hz) <= 0.05;
                const bool withinCents = std::fabs(CentsApart(measured, hz)) <= 0.3;
                EXPECT_TRUE(withinHz || withinCents) << "measured " << measured;
            }
}

TEST(OscillatorBank, SawtoothRisesByTheFrequencyOverTheRateBetweenEdgesAroundZero)
{
    OscillatorRig rig(44100.0f);
    const std::vector<float> x = RenderWave(rig, kSaw, 440.0f, 200);
    const double slope = 440.0 / 44100.0;
    int edges = 0;
    std::vector<int> edgeAt;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] - x[i - 1] < -0.3f && (edgeAt.empty() || static_cast<int>(i) - edgeAt.back() > 20))
            edgeAt.push_back(static_cast<int>(i));
    ASSERT_GT(edgeAt.size(), 80u);
    // Away from the ringing of each edge, every step is the ramp's increment.
    for (size_t e = 0; e + 1 < edgeAt.size(); ++e) {
        for (int i = edgeAt[e] + 20; i < edgeAt[e + 1] - 20; ++i)
            ASSERT_NEAR(x[i] - x[i - 1], slope, 2e-5) << "at " << i;
        ++edges;
    }
    EXPECT_GT(edges, 80);
    const size_t span = static_cast<size_t>(edgeAt.back() - edgeAt.front());
    EXPECT_NEAR(an::Mean(x.data() + edgeAt.front(), span), 0.0, 0.01);
    // The ramp itself spans about -0.5 .. 0.5; table B's overshoot rings past it next to each edge.
    const float mid = x[static_cast<size_t>(edgeAt[5] + (edgeAt[6] - edgeAt[5]) / 2)];
    EXPECT_NEAR(mid, 0.0f, 0.05f);
    EXPECT_GT(an::PeakAbs(x.data(), x.size()), 0.6);
}

TEST(OscillatorBank, BandLimitedEdgesTouchTheSamplesOfTheirRateClass)
{
    struct Case {
        float rate;
        int fewest, most;  // samples touched by one edge, both sides of its instant
    };
    const Case cases[] = {{44100.0f, 31, 32}, {48000.0f, 33, 35}, {96000.0f, 18, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        OscillatorRig rig(c.rate);
        // A slow pulse: long flat stretches between isolated edges.
        const std::vector<float> x = RenderWave(rig, kPulse, 40.0f, rig.BlocksFor(0.1));
        int checked = 0;
        for (size_t i = 100; i + 100 < x.size(); ++i) {
            if (std::fabs(x[i] - x[i - 1]) < 0.3f)
                continue;
            const float before = x[i - 80];
            const float after = x[i + 80];
            size_t first = i - 80, last = i + 80;
            while (x[first] == before)
                ++first;
            while (x[last] == after)
                --last;
            const int touched = static_cast<int>(last - first + 1);
            EXPECT_GE(touched, c.fewest);
            EXPECT_LE(touched, c.most);
            ++checked;
            i += 100;
        }
        EXPECT_GE(checked, 4);
    }
}

TEST(OscillatorBank, AliasesOfASawtoothStayFortyDecibelsBelowItsFundamental)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    const float notes[] = {1000.0f, 2637.0f, 3951.0f};
    for (float rate : rates)
        for (float hz : notes) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, saw at " << hz);
            OscillatorRig rig(rate);
            const std::vector<float> x = RenderWave(rig, kSaw, hz, rig.BlocksFor(0.4));
            size_t size = 0;
            const std::vector<double> spectrum = an::AmplitudeSpectrum(x.data(), x.size(), &size);
            const double fundamental = an::GoertzelAmplitude(x.data(), size, rate, hz);
            const double alias = an::LargestNonHarmonic(spectrum, rate, size, hz, 30.0);
            EXPECT_LT(an::ToDb(alias / fundamental), -40.0);
        }
}

TEST(OscillatorBank, SineCarriesTheHarmonicsOfTheEngineTable)
{
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        OscillatorRig rig(rate, 1, true);
        const float hz = 440.0f;
        const std::vector<float> x = RenderWave(rig, kSine, hz, rig.BlocksFor(0.5), rig.BlocksFor(0.4));
        const double h1 = an::GoertzelAmplitude(x.data(), x.size(), rate, hz);
        EXPECT_NEAR(h1, 1.0, 0.01);
        EXPECT_NEAR(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 2 * hz) / h1), -37.2, 0.2);
        EXPECT_NEAR(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 3 * hz) / h1), -45.7, 0.2);
        EXPECT_NEAR(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 5 * hz) / h1), -56.5, 0.2);
        EXPECT_LT(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 4 * hz) / h1), -90.0);
    }
}

}  // namespace
