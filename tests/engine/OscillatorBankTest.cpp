/*
 * Renders blocks from oscillator banks and checks the samples, or the frequency, width and gain
 * the bank reports, against figures worked out by hand or against a second bank run alongside. A
 * test takes an output pointer, which switches the voice on, sets levels and inputs, then sends
 * the note and calls Synthese for each block. Buffers are read through that pointer after
 * Synthese. Rigs are built inside the test that uses them, so bank state does not pass between
 * tests. Two rigs with the same settings give equal results, drift included, and several
 * comparisons rest on this.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AllocationProbe.h"
#include "support/EverySetRig.h"
#include "OscillatorRig.h"
#include "SignalFixtures.h"
#include "engine/COscillateur.h"
#include "engine/InstructionSets.h"
#include "support/AudioAnalysis.h"

namespace {

using orvana::test::OscillatorRig;
using orvana::test::TestSignal;
namespace an = orvana::test;

// The first three are levels mixed into the main output, while the sine has an output of its own.
enum Wave { kSaw, kPulse, kTriangle, kSine };

// The default branch stands for kSine, so each path returns a string for the trace messages.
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
    // For kSine all three levels below come out as 0, so the choice of output alone selects the
    // wave.
    const BufferAudio* out = rig.osc.GetAdrOutput(wave == kSine ? COscillateur::kOutSine : COscillateur::kOutMain, 0);
    rig.Levels(0, wave == kSaw, wave == kPulse, wave == kTriangle);
    // These blocks are dropped so that level smoothing and start-up have passed; the voice runs
    // on, so the returned samples follow without a break in phase.
    rig.Render(out, skip, 0, hz, width);
    return rig.Render(out, blocks, 0, hz, width);
}

// Signed distance in cents, 1200 to the octave: 440 against 220 gives 1200, and swapped it gives
// -1200. Both values must be above zero for the logarithm.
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
                // The last argument is half a period in samples, about 50 for 440 Hz at 44100.
                const double measured = an::PitchByZeroCrossings(x.data(), x.size(), rate, 0.5 * rate / hz);
                // Either tolerance is enough, because each suits one end of the range: 0.05 Hz is
                // about 1.6 cents at 55 Hz, while 0.3 cents is about 0.34 Hz at 1975.5 Hz.
                const bool withinHz = std::fabs(measured - hz) <= 0.05;
                const bool withinCents = std::fabs(CentsApart(measured, hz)) <= 0.3;
                EXPECT_TRUE(withinHz || withinCents) << "measured " << measured;
            }
}

TEST(OscillatorBank, SawtoothRisesByTheFrequencyOverTheRateBetweenEdgesAroundZero)
{
    OscillatorRig rig(44100.0f);
    const std::vector<float> x = RenderWave(rig, kSaw, 440.0f, 200);
    // About 0.00998 per sample, so the ramp climbs by 1 over a period of about 100.2 samples.
    const double slope = 440.0 / 44100.0;
    int edges = 0;
    std::vector<int> edgeAt;
    // An edge is a fall of more than 0.3 in one sample. The 20-sample gap keeps one edge from
    // being entered twice, and is well below the period of 100.
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] - x[i - 1] < -0.3f && (edgeAt.empty() || static_cast<int>(i) - edgeAt.back() > 20))
            edgeAt.push_back(static_cast<int>(i));
    // Also guarantees that edgeAt[5] and edgeAt[6], read further down, exist.
    ASSERT_GT(edgeAt.size(), 80u);
    // Away from the ringing of each edge, every step is the ramp's increment.
    for (size_t e = 0; e + 1 < edgeAt.size(); ++e) {
        // Skipping 20 samples at both ends leaves about 60 steps of each period. The tolerance of
        // 2e-5 leaves room for the drift, since 0.3 Hz changes the step by only 0.3 / 44100, about
        // 7e-6.
        for (int i = edgeAt[e] + 20; i < edgeAt[e + 1] - 20; ++i)
            ASSERT_NEAR(x[i] - x[i - 1], slope, 2e-5) << "at " << i;
        ++edges;
    }
    EXPECT_GT(edges, 80);
    // Running from edge to edge takes in whole periods, so no cut-off ramp pulls the mean away
    // from zero.
    const size_t span = static_cast<size_t>(edgeAt.back() - edgeAt.front());
    EXPECT_NEAR(an::Mean(x.data() + edgeAt.front(), span), 0.0, 0.01);
    // The ramp itself spans about -0.5 .. 0.5; table B's overshoot rings past it next to each edge.
    const float mid = x[static_cast<size_t>(edgeAt[5] + (edgeAt[6] - edgeAt[5]) / 2)];
    // Halfway between two edges the ramp crosses zero; 0.05 allows for about five samples of
    // slope.
    EXPECT_NEAR(mid, 0.0f, 0.05f);
    // The ramp alone stops near 0.5, so a peak above 0.6 can come only from the overshoot at the
    // edges.
    EXPECT_GT(an::PeakAbs(x.data(), x.size()), 0.6);
}

// Counts how many samples differ from the flat level on either side of a pulse edge. At 40 Hz and
// half width an edge comes about every 551 samples at 44100, so the flat parts 80 samples away
// belong to this edge alone.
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
        // The margin of 100 at both ends keeps i - 80 and i + 80 inside the vector.
        for (size_t i = 100; i + 100 < x.size(); ++i) {
            if (std::fabs(x[i] - x[i - 1]) < 0.3f)
                continue;
            const float before = x[i - 80];
            const float after = x[i + 80];
            size_t first = i - 80, last = i + 80;
            // Exact comparison works because a plateau repeats the same value. Both scans stop at
            // the jump at the latest, since the two plateaus differ.
            while (x[first] == before)
                ++first;
            while (x[last] == after)
                --last;
            const int touched = static_cast<int>(last - first + 1);
            EXPECT_GE(touched, c.fewest);
            EXPECT_LE(touched, c.most);
            ++checked;
            // Steps over the rest of this edge, where a second steep sample would count it again;
            // the next edge is still hundreds of samples away.
            i += 100;
        }
        // A tenth of a second at 40 Hz holds four periods and so about eight edges. Without this
        // check a render with no edges would pass.
        EXPECT_GE(checked, 4);
    }
}

// Partials above half the rate fold back between the harmonics: the ninth of 2637 Hz is 23733 Hz,
// which at 44100 would appear at 20367 Hz, no multiple of 2637. The largest such component is
// compared with the fundamental.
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
            // This call sets size, so it has to come before the two measurements that use it; the
            // fundamental is then taken over the same number of samples.
            const std::vector<double> spectrum = an::AmplitudeSpectrum(x.data(), x.size(), &size);
            const double fundamental = an::GoertzelAmplitude(x.data(), size, rate, hz);
            const double alias = an::LargestNonHarmonic(spectrum, rate, size, hz, 30.0);
            // Minus 40 dB is one hundredth of the fundamental's amplitude.
            EXPECT_LT(an::ToDb(alias / fundamental), -40.0);
        }
}

TEST(OscillatorBank, SineCarriesTheHarmonicsOfTheEngineTable)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        // The third argument makes the rig fill in the harmonic sine table before Init.
        OscillatorRig rig(rate, 1, true);
        const float hz = 440.0f;
        // The sine fades in with a time constant of about 50 ms, so skipping 0.4 s, eight of them,
        // leaves less than 0.1 % of the fade.
        const std::vector<float> x = RenderWave(rig, kSine, hz, rig.BlocksFor(0.5), rig.BlocksFor(0.4));
        const double h1 = an::GoertzelAmplitude(x.data(), x.size(), rate, hz);
        EXPECT_NEAR(h1, 1.0, 0.01);
        // The harmonics are taken relative to h1, so a small error in overall gain cancels. Minus
        // 37.2 dB is about 1.4 % of the fundamental; the fourth harmonic must be practically
        // absent.
        EXPECT_NEAR(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 2 * hz) / h1), -37.2, 0.2);
        EXPECT_NEAR(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 3 * hz) / h1), -45.7, 0.2);
        EXPECT_NEAR(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 5 * hz) / h1), -56.5, 0.2);
        EXPECT_LT(an::ToDb(an::GoertzelAmplitude(x.data(), x.size(), rate, 4 * hz) / h1), -90.0);
    }
}

}  // namespace

namespace {

TEST(OscillatorBank, TriangleStaysSilentForItsCountdownAfterARestartThenSwingsAboutOnePeakToPeak)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        OscillatorRig rig(rate);
        const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        rig.Levels(0, 0, 0, 1);
        // Nothing is rendered and dropped first, because the countdown starts with the restart and
        // its zeros are in the first samples.
        const std::vector<float> x = rig.Render(out, rig.BlocksFor(0.3), 0, 220.0f);
        // The countdown writes 4D - 1 zeros 2D samples behind the write position,
        // which starts at the read position: 2D - 1 of them are heard.
        const int zeros = 2 * rig.osc.GetLookahead() - 1;
        for (int i = 0; i < zeros; ++i)
            ASSERT_EQ(x[static_cast<size_t>(i)], 0.0f) << "sample " << i;
        // The sample right after the zeros has to sound, which pins the count exactly and not just
        // as a minimum.
        EXPECT_NE(x[static_cast<size_t>(zeros)], 0.0f);
        // Settled: about -0.5 .. 0.5 around zero.
        const size_t tail = x.size() / 2;
        // Both iterators point into x. Taking the second half leaves out the countdown and the
        // settling after it.
        const auto [lo, hi] = std::minmax_element(x.begin() + static_cast<long>(tail), x.end());
        EXPECT_NEAR(*hi - *lo, 1.0f, 0.05f);
        EXPECT_NEAR(an::Mean(x.data() + tail, x.size() - tail), 0.0, 0.02);
    }
}

TEST(OscillatorBank, SwitchingTheTriangleOnRestartsThePhaseButTheSameLevelAgainDoesNot)
{
    // Two banks play the same note; at block 20 the second one is sent a
    // triangle level: switched on from 0, or the level it already had.
    for (int before : {0, 1}) {
        SCOPED_TRACE(before ? "same level again" : "switched on");
        // Both rigs get the same calls up to block 20, so a later difference can only come from
        // the extra Levels call.
        OscillatorRig reference(44100.0f), changed(44100.0f);
        const BufferAudio* ref = reference.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        const BufferAudio* chg = changed.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        reference.Levels(0, 1, 0, before);
        changed.Levels(0, 1, 0, before);
        const int countdown = 2 * changed.osc.GetLookahead() - 1;  // zeros heard from the triangle
        for (int b = 0; b < 40; ++b) {
            // Sent before this block's note and Synthese, so a restart shows within block 20
            // itself.
            if (b == 20)
                changed.Levels(0, 1, 0, 1);
            reference.Note(0, 330.0f);
            changed.Note(0, 330.0f);
            reference.osc.Synthese();
            changed.osc.Synthese();
            if (b < 20 || before == 1) {
                // FindDifference answers -1 when nothing differs, and the tolerance of zero asks
                // for equal samples. With the level already at 1 this holds for all 40 blocks,
                // with the level at 0 for the first 20.
                ASSERT_EQ(an::FindDifference(ref->data, chg->data, kBlockLength, 0.0f), -1) << "block " << b;
            } else if (b == 20) {
                // While the triangle counts down, the sawtooth plays alone, from a new phase.
                EXPECT_NE(an::FindDifference(ref->data, chg->data, static_cast<size_t>(countdown), 0.01f), -1);
            }
        }
    }
}

TEST(OscillatorBank, WidthAndFrequencyAreHeldWithinTheirBounds)
{
    struct Case {
        float hz, width;
        int triangle;
        float expectedHz, expectedWidth;
    };
    const Case cases[] = {
        {30000.0f, 0.5f, 0, 20000.0f, 0.5f}, {0.0001f, 0.5f, 0, 0.001f, 0.5f}, {440.0f, 0.0f, 0, 440.0f, 0.02f},
        {440.0f, 1.0f, 0, 440.0f, 0.98f},    {440.0f, 0.0f, 1, 440.0f, 0.2f},  {440.0f, 1.0f, 1, 440.0f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, width " << c.width << ", triangle " << c.triangle);
        OscillatorRig rig(44100.0f);
        const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        rig.Levels(0, 0, 1, c.triangle);
        const std::vector<float> x = rig.Render(out, 20, 0, c.hz, c.width);
        // The fixed 0.3 covers the random drift and the relative part covers rounding: for 20000
        // Hz the two add up to 0.7 Hz.
        EXPECT_NEAR(rig.osc.GetCurrentFrequency(0), c.expectedHz, c.expectedHz * 2e-5 + 0.3);
        // Drift acts on the frequency and no width input is connected, so the width can be
        // compared to float precision.
        EXPECT_FLOAT_EQ(rig.osc.GetCurrentWidth(0), c.expectedWidth);
        for (float s : x)
            ASSERT_TRUE(std::isfinite(s));
    }
}

// Plays a modulated and a plain bank side by side for each case and compares frequencies, then
// follows one voice's width as sources are added and taken away.
TEST(OscillatorBank, ModulationInputsMoveThePitchAndWidth)
{
    // pitchDepth is a fixed depth, while depthScale counts only through depthInput, the signal on
    // the depth input.
    struct Case {
        const char* name;
        int kind;
        float value;
        float bendAmount;
        float pitchDepth, depthScale, depthInput;
        float expectedRatio;
    };
    const double semi = std::pow(2.0, 1.0 / 12.0);
    // A pitch LFO of 1 at depth 1 is one octave: -1 * 0.5 * 1/3 gives -1/6 octave, two semitones
    // down. A bend amount above zero is in semitones (0.5 * 24 = 12, ratio 2), zero makes the bend
    // a factor (1 + 0.25), and -1 turns it off. The summed source adds 24 * 6 = 144 semitones,
    // held at 119.
    const Case cases[] = {
        {"pitch LFO at depth 1/12", COscillateur::kModPitchLfo, 1.0f, 24.0f, 1.0f / 12.0f, 0.0f, 0.0f, float(semi)},
        {"pitch LFO with a depth input", COscillateur::kModPitchLfo, -1.0f, 24.0f, 0.0f, 0.5f, 1.0f / 3.0f,
         float(std::pow(semi, -2.0))},
        {"bend in semitones", COscillateur::kModBend, 0.5f, 24.0f, 0.0f, 0.0f, 0.0f, 2.0f},
        {"bend as a factor", COscillateur::kModBend, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1.25f},
        {"bend ignored", COscillateur::kModBend, 0.25f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {"summed pitch source", COscillateur::kModPitch, 0.5f, 24.0f, 0.0f, 0.0f, 0.0f, 2.0f},
        {"summed pitch beyond the table", COscillateur::kModPitch, 6.0f, 24.0f, 0.0f, 0.0f, 0.0f,
         float(std::pow(semi, 119.0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The drift is the same in both banks, so the ratio of their frequencies is the modulation's.
        OscillatorRig rig(44100.0f), plain(44100.0f);
        TestSignal input(c.value), depth(c.depthInput);
        const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        const BufferAudio* plainOut = plain.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        rig.param.bendAmount = c.bendAmount;
        // Changing param alone does nothing; the bank takes the values over when the matching
        // command is sent.
        rig.osc.Parametrage(rig.param, COscillateur::kCmdBend);
        rig.param.pitchDepth = c.pitchDepth;
        rig.param.pitchDepthScale = c.depthScale;
        rig.osc.Parametrage(rig.param, COscillateur::kCmdPitchDepth);
        // Connecting hands over a buffer that is read while rendering, so the signals must live as
        // long as the blocks that follow.
        EXPECT_EQ(rig.osc.SetAdrBufferModulation(c.kind, input.get(), 0, 26), 0);
        if (c.depthInput != 0.0f) {
            EXPECT_EQ(rig.osc.SetAdrBufferModulation(COscillateur::kModPitchDepth, depth.get(), 0, 25), 0);
        }
        rig.Levels(0, 1, 0, 0);
        plain.Levels(0, 1, 0, 0);
        // The low note leaves room for the largest ratio: 119 semitones up from 10 Hz is about
        // 9665 Hz, below the 20000 Hz limit that would otherwise hide the result.
        rig.Render(out, 5, 0, 10.0f);
        plain.Render(plainOut, 5, 0, 10.0f);
        EXPECT_NEAR(rig.osc.GetCurrentFrequency(0) / plain.osc.GetCurrentFrequency(0), c.expectedRatio,
                    c.expectedRatio * 1e-4);
    }

    // Width: the voice's depth scales the width input, the six sources add, 0.48 per unit.
    OscillatorRig rig(44100.0f);
    // With a depth of 0.5 the LFO counts as 0.25, so the sum is 0.25 + 0.25 - 0.125 = 0.375 and
    // the width 0.3 + 0.48 * 0.375 = 0.48.
    TestSignal lfo(0.5f), a(0.25f), b(-0.125f);
    rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
    rig.param.voice = 0;
    rig.param.widthDepth = 0.5f;
    rig.osc.Parametrage(rig.param, COscillateur::kCmdWidthDepth);
    EXPECT_EQ(rig.osc.SetAdrBufferModulation(COscillateur::kModWidth, lfo.get(), 0, 29), 0);
    EXPECT_EQ(rig.osc.SetAdrBufferModulation(COscillateur::kModWidthSum, a.get(), 0, 32), 0);
    EXPECT_EQ(rig.osc.SetAdrBufferModulation(COscillateur::kModWidthSum, b.get(), 0, 33), 0);
    rig.Levels(0, 0, 1, 0);
    for (int i = 0; i < 20; ++i) {
        rig.Note(0, 200.0f, 0.3f);
        rig.osc.Synthese();
    }
    EXPECT_NEAR(rig.osc.GetCurrentWidth(0), 0.3f + 0.48f * (0.25f + 0.25f - 0.125f), 0.001f);
    // Sources are released by the id they were connected with. Dropping 32 removes a and keeps b,
    // so the width falls to 0.3 + 0.48 * 0.125 = 0.36.
    rig.osc.LibereAdrInput(COscillateur::kModWidthSum, 0, 32);
    for (int i = 0; i < 20; ++i) {
        rig.Note(0, 200.0f, 0.3f);
        rig.osc.Synthese();
    }
    EXPECT_NEAR(rig.osc.GetCurrentWidth(0), 0.3f + 0.48f * (0.25f - 0.125f), 0.001f);
}

// Below the key the ratio comes from the interval below the sum, as above it
// comes from the interval above: a bend a hair short of an octave down is an
// octave down, and the table's straight-line steps stay within a cent of the
// true curve on both sides of the key.
TEST(OscillatorBank, PitchSumsBelowTheKeyInterpolateTheIntervalBelow)
{
    // The tolerance follows the table's straight lines. Halfway between two semitones the line
    // lies highest above the curve: at -0.5 it gives (0.94387 + 1) / 2 = 0.97194 against a true
    // 0.97153, about 0.72 cents. On whole semitones, or a hair beside them, the error almost
    // vanishes, so 0.05 is enough.
    const struct {
        float sum;
        double centsTolerance;
    } cases[] = {
        {std::nextafter(-12.0f, 0.0f), 0.05},
        {std::nextafter(-24.0f, 0.0f), 0.05},
        {-12.0f, 0.05},
        {std::nextafter(12.0f, 0.0f), 0.05},
        {-0.5f, 0.75},
        {0.5f, 0.75},
        {-7.25f, 0.75},
        {-30.5f, 0.75},
        {-118.5f, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch sum " << c.sum);
        OscillatorRig rig(44100.0f), plain(44100.0f);
        TestSignal input(c.sum / 24.0f);  // a summed pitch source adds 24 x its value
        const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        const BufferAudio* plainOut = plain.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        ASSERT_EQ(rig.osc.SetAdrBufferModulation(COscillateur::kModPitch, input.get(), 0, 26), 0);
        rig.Levels(0, 1, 0, 0);
        plain.Levels(0, 1, 0, 0);
        // From 2000 Hz even the extremes stay within the frequency limits: an octave up is 4000 Hz
        // and -118.5 semitones is about 2.1 Hz.
        rig.Render(out, 3, 0, 2000.0f);
        plain.Render(plainOut, 3, 0, 2000.0f);
        const double ratio = double(rig.osc.GetCurrentFrequency(0)) / plain.osc.GetCurrentFrequency(0);
        // The expected ratio is worked out from the float in the buffer, so the rounding of c.sum
        // / 24 is not counted as an error.
        EXPECT_NEAR(CentsApart(ratio, std::pow(2.0, double(input.get()->data[0]) * 24.0 / 12.0)), 0.0,
                    c.centsTolerance);
    }
}

// Slots are counted per kind and per voice. Ids 0 to 5 fill voice 3, id 6 is refused with 1,
// releasing id 2 makes room for id 7, and id 8 is refused again. The next kind then starts with
// six free slots on the same bank. The same buffer under several ids takes a slot for each.
TEST(OscillatorBank, SummedInputsTakeSixSourcesAndUnknownKindsAreRefused)
{
    OscillatorRig rig(44100.0f);
    TestSignal s(0.0f);
    for (int kind : {COscillateur::kModPitch, COscillateur::kModWidthSum, COscillateur::kModNoise}) {
        SCOPED_TRACE(kind);
        for (long id = 0; id < 6; ++id)
            EXPECT_EQ(rig.osc.SetAdrBufferModulation(kind, s.get(), 3, id), 0);
        EXPECT_EQ(rig.osc.SetAdrBufferModulation(kind, s.get(), 3, 6), 1);
        rig.osc.LibereAdrInput(kind, 3, 2);
        EXPECT_EQ(rig.osc.SetAdrBufferModulation(kind, s.get(), 3, 7), 0);
        EXPECT_EQ(rig.osc.SetAdrBufferModulation(kind, s.get(), 3, 8), 1);
    }
    // An unknown input kind is answered with 1 and an unknown output with a null pointer.
    EXPECT_EQ(rig.osc.SetAdrBufferModulation(16, s.get(), 0, 1), 1);
    EXPECT_EQ(rig.osc.GetAdrOutput(5, 0), nullptr);
}

TEST(OscillatorBank, DriftMovesTheFrequencyByAtMostThreeTenthsOfAHertzPerBlock)
{
    OscillatorRig rig(44100.0f);
    const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
    rig.Levels(0, 1, 0, 0);
    rig.Render(out, 2, 0, 440.0f);
    // Starting far outside the range makes the first offset replace both limits.
    double lo = 1e9, hi = -1e9;
    for (int b = 0; b < 200; ++b) {
        // One block per call, because the frequency is read back once a block and each block has
        // its own offset.
        rig.Render(out, 1, 0, 440.0f);
        const double offset = rig.osc.GetCurrentFrequency(0) - 440.0;
        lo = std::min(lo, offset);
        hi = std::max(hi, offset);
    }
    EXPECT_GE(lo, -0.3);
    EXPECT_LT(hi, 0.3);
    // The offsets can spread over 0.6 Hz at most; a fixed or missing drift would give a spread of
    // zero.
    EXPECT_GT(hi - lo, 0.3);  // a fresh random offset each block
}

// Measures the small loss in the height of a pulse step: 0.0001 at 20 Hz on bank 1 and twice that
// on bank 2, shrinking to 0.00001 at 300 Hz.
TEST(OscillatorBank, LowNotesLoseALittleStepHeightMoreOnBankTwo)
{
    struct Case {
        int instance;
        float hz;
        float height;  // pulse plateau to plateau
    };
    const Case cases[] = {
        {1, 20.0f, 0.9999f}, {2, 20.0f, 0.9998f}, {2, 100.0f, 1.0f - 0.00006f}, {2, 300.0f, 1.0f - 0.00001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank " << c.instance << " at " << c.hz);
        OscillatorRig rig(44100.0f, c.instance);
        const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        rig.Levels(0, 0, 1, 0);
        // The first tenth of a second is dropped so that start-up does not reach the plateaus
        // measured below.
        rig.Render(out, rig.BlocksFor(0.1), 0, c.hz);
        const std::vector<float> x = rig.Render(out, rig.BlocksFor(0.1), 0, c.hz);
        // Plateaus: runs of equal samples between the edges.
        float low = 0.0f, high = 0.0f;
        // low and high keep the last plateau value found, and the counts show that both kinds
        // occurred.
        int lows = 0, highs = 0;
        for (size_t i = 1; i + 1 < x.size(); ++i) {
            // Three equal samples in a row rule out the ringing samples of an edge.
            if (x[i - 1] == x[i] && x[i] == x[i + 1]) {
                if (x[i] > 0.0f)
                    low = x[i], ++lows;  // the output is the inverted ring
                else
                    high = x[i], ++highs;
            }
        }
        // Without enough plateau samples low and high could still hold their starting zeros.
        ASSERT_GT(lows, 10);
        ASSERT_GT(highs, 10);
        // The tolerance is a fifth of the smallest loss in the table, 0.00001, so that loss still
        // shows.
        EXPECT_NEAR(low - high, c.height, 2e-6);
    }
}

TEST(OscillatorBank, SilentVoiceCarriesTailNoiseForThreeBlocksThenStaysUnchanged)
{
    OscillatorRig rig(44100.0f);
    const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
    rig.Levels(0, 1, 0, 0);
    rig.Render(out, 10, 0, 440.0f);
    rig.Levels(0, 0, 0, 0);
    // The sawtooth fades by its level smoothing until it snaps to zero.
    std::vector<float> x;
    // The limit of 400 blocks ends the loop if the voice does not fade, and the check after it
    // then fails.
    for (int b = 0; b < 400; ++b) {
        x = rig.Render(out, 1, 0, 440.0f);
        if (an::PeakAbs(x.data(), x.size()) < 1e-19)
            break;
    }
    ASSERT_LT(an::PeakAbs(x.data(), x.size()), 1e-19);
    // What is left is not exact zero but very faint noise, and the block held in x is the first of
    // the three.
    ASSERT_GT(an::PeakAbs(x.data(), x.size()), 0.0);
    const std::vector<float> second = rig.Render(out, 1, 0, 440.0f);
    const std::vector<float> third = rig.Render(out, 1, 0, 440.0f);
    EXPECT_GT(an::PeakAbs(third.data(), third.size()), 0.0);
    // The second and third blocks differ because the noise is still being written; after them the
    // buffer keeps what the third block left.
    EXPECT_NE(second, third);
    const std::vector<float> later = rig.Render(out, 5, 0, 440.0f);
    // Each of the five later blocks is compared with the third in full.
    for (int b = 0; b < 5; ++b)
        EXPECT_TRUE(std::equal(third.begin(), third.end(), later.begin() + b * kBlockLength));
}

TEST(OscillatorBank, SineFadesInOverAboutFiftyMillisecondsWhenItsOutputIsTaken)
{
    OscillatorRig rig(44100.0f);
    const BufferAudio* sine = rig.osc.GetAdrOutput(COscillateur::kOutSine, 0);
    // The fade belongs to the sine output, so the three main levels can stay at zero.
    rig.Levels(0, 0, 0, 0);
    const std::vector<float> x = rig.Render(sine, rig.BlocksFor(0.4), 0, 1000.0f);
    const std::vector<double> rms = an::BlockRms(x.data(), x.size(), 441);  // 10 ms blocks
    // The rms of a sine with amplitude 1, about 0.707.
    const double full = 1.0 / std::sqrt(2.0);
    // The gain follows 1 - exp(-t / 50 ms): in the middle of the first 10 ms it is about 0.10, and
    // in the middle of the fifth, at 45 ms, about 0.59.
    EXPECT_LT(rms[0], 0.15 * full);
    // One time constant of 50 ms: about 63 % by then.
    EXPECT_NEAR(rms[4], 0.6 * full, 0.1 * full);
    EXPECT_NEAR(rms.back(), full, 0.005);
    EXPECT_GE(rig.osc.GetSineGain(0), 0.99f);

    // A second consumer starts the fade again.
    rig.osc.GetAdrOutput(COscillateur::kOutSine, 0);
    // Read before another block is rendered, so the gain is still exactly zero.
    EXPECT_EQ(rig.osc.GetSineGain(0), 0.0f);
}

TEST(OscillatorBank, NoiseIsLowPassedAndScaledByItsLevelAndModulation)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        OscillatorRig rig(rate);
        TestSignal mod(0.0f);
        const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        rig.Levels(0, 0, 0, 0);
        rig.Noise(0, 0.25f);
        // A modulation of zero leaves the level as set, since ten to the zero is 1. That makes
        // this the reference for the louder run below.
        ASSERT_EQ(rig.osc.SetAdrBufferModulation(COscillateur::kModNoise, mod.get(), 0, 24), 0);
        rig.Render(out, 100, 0, 440.0f);  // the noise filter glides to its corner
        const std::vector<float> x = rig.Render(out, 200, 0, 440.0f);
        const double rms = an::Rms(x.data(), x.size());
        EXPECT_GT(rms, 0.05);
        EXPECT_LT(rms, 0.25 * 0.75);
        size_t size = 0;
        const std::vector<double> spectrum = an::AmplitudeSpectrum(x.data(), x.size(), &size);
        // Root mean square of the bins from `from` up to but not including `to`, where bin k lies
        // at k * rate / size. Dividing by n makes bands of different widths comparable.
        auto band = [&](double from, double to) {
            double sum = 0.0;
            int n = 0;
            for (size_t k = 0; k < spectrum.size(); ++k) {
                const double hz = static_cast<double>(k) * rate / static_cast<double>(size);
                if (hz >= from && hz < to)
                    sum += spectrum[k] * spectrum[k], ++n;
            }
            return std::sqrt(sum / n);
        };
        // Minus 12 dB is about a quarter of the amplitude. The upper band ends at 22000 Hz to stay
        // below half of the lowest rate, 22050.
        EXPECT_LT(an::ToDb(band(18000.0, 22000.0) / band(500.0, 4000.0)), -12.0);

        mod.Fill(0.5f);  // ten to the 0.6: about four times louder
        const std::vector<float> y = rig.Render(out, 200, 0, 440.0f);
        // The two stretches hold different random samples, so the ratio of about 3.98 is met only
        // within 0.3.
        EXPECT_NEAR(an::Rms(y.data(), y.size()) / rms, std::pow(10.0, 0.6), 0.3);
    }
}

// Plays the same two banks twice, with the noise filtered inside each Synthese and with it left to
// one joint call afterwards, and asks for identical bits. The cases vary how many voices of each
// bank have noise.
TEST(OscillatorBank, TwoBanksNoiseRunTogetherAfterBothGivesTheBitsOfEachBankInTurn)
{
    // Per voice: a saw or pulse level (the noise then adds onto it) and a noise level.
    struct VoiceSetup {
        int saw, pulse;
        float noise;
    };
    constexpr int kVoices = 6;
    struct Case {
        const char* name;
        VoiceSetup bank[2][kVoices];
    };
    const Case cases[] = {
        {"noise on every voice of both banks, over waves on some",
         {{{1, 0, 0.3f}, {0, 0, 0.3f}, {1, 0, 0.2f}, {0, 0, 0.5f}, {1, 0, 0.1f}, {0, 0, 0.3f}},
          {{0, 0, 0.4f}, {0, 1, 0.3f}, {0, 0, 0.2f}, {0, 1, 0.3f}, {0, 0, 0.6f}, {0, 0, 0.3f}}}},
        {"more noisy voices in bank II than in bank I",
         {{{1, 0, 0.0f}, {0, 0, 0.3f}, {1, 0, 0.0f}, {0, 1, 0.0f}, {1, 0, 0.2f}, {0, 0, 0.0f}},
          {{0, 0, 0.4f}, {0, 1, 0.3f}, {0, 0, 0.2f}, {0, 1, 0.3f}, {1, 0, 0.0f}, {0, 0, 0.3f}}}},
        {"bank II without noise",
         {{{0, 0, 0.3f}, {1, 0, 0.3f}, {0, 0, 0.0f}, {0, 0, 0.5f}, {0, 1, 0.1f}, {0, 0, 0.3f}},
          {{1, 0, 0.0f}, {0, 1, 0.0f}, {1, 0, 0.0f}, {0, 1, 0.0f}, {1, 0, 0.0f}, {0, 0, 0.0f}}}},
    };
    // The rigs are built inside the callback, so each instruction set starts with new banks.
    // Results are compared within one set, not between sets.
    orvana::test::ForEachInstructionSet([&](InstructionSet) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name);
            // Each bank once filtering its noise in turn and once with the noise left to RunNoiseBands.
            OscillatorRig inTurn[2] = {OscillatorRig(44100.0f, 1), OscillatorRig(44100.0f, 2)};
            OscillatorRig together[2] = {OscillatorRig(44100.0f, 1), OscillatorRig(44100.0f, 2)};
            const BufferAudio* expected[2][kVoices];
            const BufferAudio* got[2][kVoices];
            for (int b = 0; b < 2; ++b) {
                for (int v = 0; v < kVoices; ++v) {
                    expected[b][v] = inTurn[b].osc.GetAdrOutput(COscillateur::kOutMain, v);
                    got[b][v] = together[b].osc.GetAdrOutput(COscillateur::kOutMain, v);
                    for (OscillatorRig* rig : {&inTurn[b], &together[b]}) {
                        const VoiceSetup& setup = c.bank[b][v];
                        rig->Levels(v, setup.saw, setup.pulse, 0);
                        rig->Noise(v, setup.noise);
                    }
                }
            }
            float loudest = 0.0f;
            for (int block = 0; block < 60; ++block) {
                if (block == 30)  // a voice's noise switched on or off while the others play on
                    for (OscillatorRig* rig : {&inTurn[0], &together[0]})
                        rig->Noise(2, c.bank[0][2].noise == 0.0f ? 0.25f : 0.0f);
                // The 37 Hz offset keeps bank II off bank I's notes, so swapped bank results would
                // show.
                for (int b = 0; b < 2; ++b)
                    for (int v = 0; v < kVoices; ++v)
                        for (OscillatorRig* rig : {&inTurn[b], &together[b]})
                            rig->Note(v, 110.0f * static_cast<float>(v + 1) + 37.0f * static_cast<float>(b));
                inTurn[0].osc.Synthese();
                inTurn[1].osc.Synthese();
                // The last blocks undeferred: RunNoiseBands has ended the deferral.
                const bool defer = block < 50;
                // Deferral lasts for one block, so it is asked for again before each pair of
                // Synthese calls.
                if (defer) {
                    together[0].osc.DeferNoise(true);
                    together[1].osc.DeferNoise(true);
                }
                together[0].osc.Synthese();
                together[1].osc.Synthese();
                // Both banks must have rendered first, because their noise is added onto the waves
                // already in the outputs.
                if (defer)
                    COscillateur::RunNoiseBands(together[0].osc, together[1].osc);
                for (int b = 0; b < 2; ++b)
                    for (int v = 0; v < kVoices; ++v)
                        for (int i = 0; i < kBlockLength; ++i) {
                            ASSERT_TRUE(SameBits(got[b][v]->data[i], expected[b][v]->data[i]))
                                << "block " << block << ", bank " << b + 1 << ", voice " << v << ", sample " << i;
                            loudest = std::max(loudest, std::fabs(got[b][v]->data[i]));
                        }
            }
            // Two silent renders would also match, so something audible is required.
            EXPECT_GT(loudest, 0.05f);
        }
    });
}

// Outputs are counted as they are taken. Two are held here, so the bank stays on after the first
// release and goes off after the second.
TEST(OscillatorBank, ReleasingTheLastOutputSwitchesTheBankOffAndClearsTheVoices)
{
    OscillatorRig rig(44100.0f);
    BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
    BufferAudio* sync = rig.osc.GetAdrOutput(COscillateur::kOutSync, 0);
    rig.Levels(0, 1, 0, 0);
    rig.Render(out, 10, 0, 440.0f);
    EXPECT_TRUE(rig.osc.IsOn());
    EXPECT_GT(an::PeakAbs(out->data, kBlockLength), 0.1);
    rig.osc.LibereAdrOutput(COscillateur::kOutMain, 0);
    EXPECT_TRUE(rig.osc.IsOn());
    // Starts at the guard samples before data, so those are checked for leftovers as well as the
    // block.
    EXPECT_EQ(an::PeakAbs(out->data - out->guard, out->guard + out->block), 0.0);
    rig.osc.LibereAdrOutput(COscillateur::kOutSync, 0);
    rig.osc.LibereAdrOutput(COscillateur::kOutSync, 0);  // not below zero
    EXPECT_FALSE(rig.osc.IsOn());
    // The sync output is cleared to the no-edge mark in its gate array, not to zero samples.
    for (int i = 0; i < kBlockLength; ++i)
        EXPECT_EQ(sync->gate[i], COscillateur::kNoEdge);
    // The released buffer can still be read through the old pointer, and a bank that is off leaves
    // it silent.
    rig.osc.Synthese();
    EXPECT_EQ(an::PeakAbs(out->data, kBlockLength), 0.0);
}

}  // namespace

namespace {

TEST(OscillatorBank, AVoiceLetGoAndTakenAgainWhileItSoundsPlaysFromTheFirstBlock)
{
    OscillatorRig rig(44100.0f);
    rig.osc.GetAdrOutput(COscillateur::kOutMain, 1);  // keeps the bank on
    const BufferAudio* out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
    rig.Levels(0, 1, 0, 0);
    rig.Render(out, 10, 0, 220.0f);
    // Different waits release and retake the voice at different points of its run-down, both
    // within and beyond the three blocks of tail noise.
    for (int wait : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(wait);
        rig.osc.LibereAdrOutput(COscillateur::kOutMain, 0);
        rig.Render(out, wait, 0, 220.0f);
        // The levels are not sent again: the voice has to come back with those it had when it was
        // let go.
        out = rig.osc.GetAdrOutput(COscillateur::kOutMain, 0);
        for (int b = 0; b < 8; ++b) {
            const std::vector<float> x = rig.Render(out, 1, 0, 220.0f);
            EXPECT_GT(an::PeakAbs(x.data(), x.size()), 0.1) << "block " << b;
        }
    }
}

// Repeats Init with one more allocation permitted each time, so each allocation in it gets its
// turn to fail. The loop ends at the first start in which none was refused.
TEST(OscillatorBank, AFailedStartAnswersOneAndReleasesWhatItTook)
{
    // Called before the baseline is read, since these tables stay allocated and would otherwise
    // look like a leak.
    GetOscStepTable(1, false);  // the shared step tables stay for the whole process
    const long baseline = an::CurrentAllocations().live;
    std::vector<long> leaks;
    std::vector<long> wrongAnswers;
    long allowed = 0;
    for (;; ++allowed) {
        COscillateur osc;
        ParamOscillateur param;
        int result;
        bool refused;
        {
            // The scope ends the failing mode before the results are examined, so the test's own
            // containers can allocate.
            an::FailingAllocations failing(allowed);
            result = osc.Init(param, 44100.0f, 1);
            refused = failing.failed();
        }
        if (!refused) {
            EXPECT_EQ(result, 0);
            break;
        }
        if (result != 1)
            wrongAnswers.push_back(allowed);
        // The bank still exists here, so Init itself must have released what it took; the
        // destructor has not run yet.
        if (an::CurrentAllocations().live != baseline)
            leaks.push_back(allowed);
        if (allowed > 2000)
            break;
    }
    // A count above 100 shows that the failures really reached Init and that the loop did not end
    // at once.
    EXPECT_GT(allowed, 100);
    EXPECT_LT(allowed, 2000);
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(wrongAnswers.empty()) << "first at " << wrongAnswers.front();
    EXPECT_TRUE(leaks.empty()) << "first at " << leaks.front();
}

TEST(OscillatorBank, RenderingAllocatesNothing)
{
    // The second bank supplies the sync signal, so the synchronised path is covered too.
    OscillatorRig rig(44100.0f), master(44100.0f, 2);
    BufferAudio* sync = master.osc.GetAdrOutput(COscillateur::kOutSync, 0);
    master.Levels(0, 1, 0, 0);
    for (int v = 0; v < 4; ++v) {
        rig.osc.GetAdrOutput(COscillateur::kOutMain, v);
        rig.osc.GetAdrOutput(COscillateur::kOutSine, v);
        rig.osc.SetAdrBufferModulation(COscillateur::kInSync, sync, v, 5);
        // One voice of the four also has the triangle, which brings its code into the measurement.
        rig.Levels(v, 1, 1, v == 3);
        rig.Noise(v, 0.1f);
    }
    // Read after setup, so allocations made while connecting outputs and inputs are not counted.
    const long before = an::CurrentAllocations().allocations;
    for (int b = 0; b < 100; ++b) {
        for (int v = 0; v < 4; ++v)
            rig.Note(v, 100.0f * (v + 1), 0.3f, 1);
        master.Note(0, 150.0f);
        // The synced bank renders before its master, so it reads the edges the master wrote in the
        // block before.
        rig.osc.Synthese();
        master.osc.Synthese();
    }
    // Compares the running total and not the live count, so memory taken and given back within a
    // block would show as well.
    EXPECT_EQ(an::CurrentAllocations().allocations, before);
}

TEST(OscillatorBank, ExtremeAndJumpingSettingsKeepTheOutputFiniteAndBounded)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        OscillatorRig rig(rate), master(rate, 2);
        BufferAudio* sync = master.osc.GetAdrOutput(COscillateur::kOutSync, 0);
        master.Levels(0, 1, 0, 0);
        const BufferAudio* out[8];
        for (int v = 0; v < 8; ++v) {
            out[v] = rig.osc.GetAdrOutput(COscillateur::kOutMain, v);
            rig.osc.SetAdrBufferModulation(COscillateur::kInSync, sync, v, 5);
            // Mixes the waves over the voices: each has a saw, odd ones a pulse, and voices 0, 3
            // and 6 a triangle.
            rig.Levels(v, 1, v % 2, v % 3 == 0);
        }
        double peak = 0.0;
        bool finite = true;
        for (int b = 0; b < rig.BlocksFor(0.3); ++b) {
            for (int v = 0; v < 8; ++v) {
                // Every block a new frequency from 20 Hz to 20 kHz and a new width.
                const float hz = 20.0f * std::pow(1000.0f, static_cast<float>((v * 7 + b * 5) % 32) / 31.0f);
                // From 0.02 to 0.98, the full width range of a voice without a triangle.
                const float width = 0.02f + 0.96f * static_cast<float>((b * 3 + v) % 17) / 16.0f;
                rig.Note(v, hz, width, v % 3);
            }
            master.Note(0, b % 2 ? 3000.0f : 90.0f);
            rig.osc.Synthese();
            master.osc.Synthese();
            for (int v = 0; v < 8; ++v)
                for (int i = 0; i < kBlockLength; ++i) {
                    // Kept apart from the peak, because std::max(peak, NaN) returns peak and would
                    // hide a NaN.
                    finite = finite && std::isfinite(out[v]->data[i]);
                    peak = std::max(peak, static_cast<double>(std::fabs(out[v]->data[i])));
                }
        }
        // Jumps of three decades leave the triangle's integrator and the saw's
        // phase off centre for a while; what must never happen is a runaway.
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 10.0);
    }
}

}  // namespace
