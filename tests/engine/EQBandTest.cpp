/*
 * Checks the equaliser band in two ways: by the response its coefficients imply, and bit by bit
 * against simpler or separate runs of the same filter. Setters only move targets; each Process
 * call takes one glide step toward them and then filters with that block's coefficients, so the
 * tests count calls, not samples, to let a band settle. The bit comparisons need both sides to
 * start alike and to receive the same setters and the same number of glides, since filter memory,
 * dither and glide carry over from call to call. They run on every instruction set that the
 * support helper offers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/EverySetRig.h"
#include "engine/EQBand.h"
#include "engine/InstructionSets.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr double kPi = 3.14159265358979323846;

// Magnitude of the band's transfer function at hz, from its coefficients.
double Magnitude(const EQBand& band, double hz)
{
    // The first three coefficients weigh the input taps and the last two the output taps, with the
    // leading denominator term taken as 1. At 0 Hz z1 is 1 and at half the sample rate it is -1,
    // which makes those two probes simple sums of coefficients.
    float f[5];
    band.GetCoefs(f);
    const double c[5] = {f[0], f[1], f[2], f[3], f[4]};
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / kRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2));
}

// Feeds zeros in place just to advance the glide, one step per call whatever the length.
void RunBlocks(EQBand& band, int blocks)
{
    std::vector<float> buffer(44, 0.0f);
    for (int b = 0; b < blocks; ++b)
        band.Process(buffer.data(), buffer.data(), 44);
}

TEST(EQBand, EachTypeHasTheCookbookResponseOnceSettled)
{
    struct Case {
        int type;
        float freq, bandwidth, gainDb;
        double probeHz, expectedGain;
    };
    // 6 dB as an amplitude factor, about 1.995; its square root, about 1.41, is the 3 dB expected
    // at the shelf corner.
    const double plus6 = std::pow(10.0, 6.0 / 20.0);
    const Case cases[] = {
        {EQBand::kLowPass, 1000, 1, 0, 0.0, 1.0},
        {EQBand::kLowPass, 1000, 1, 0, kRate / 2, 0.0},
        {EQBand::kHighPass, 1000, 1, 0, 0.0, 0.0},
        {EQBand::kHighPass, 1000, 1, 0, kRate / 2, 1.0},
        {EQBand::kBandPass, 2000, 1, 0, 2000.0, 1.0},
        {EQBand::kPeaking, 3000, 1, 6, 3000.0, plus6},
        {EQBand::kPeaking, 3000, 1, 6, 0.0, 1.0},
        {EQBand::kLowShelf, 500, 0.5, 6, 0.0, plus6},
        {EQBand::kLowShelf, 500, 0.5, 6, kRate / 2, 1.0},
        {EQBand::kLowShelf, 500, 0.5, 6, 500.0, std::sqrt(plus6)},  // half the shelf gain at the corner
        {EQBand::kHighShelf, 4000, 1, -6, kRate / 2, 1.0 / plus6},
        {EQBand::kHighShelf, 4000, 1, -6, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        EQBand band;
        band.Initialize(1.0f / kRate);
        band.SetType(c.type);
        band.SetFreq(c.freq);
        // The rows asking for 0.5 actually run at 0.7, the lowest bandwidth the setter accepts.
        band.SetQ(c.bandwidth);
        band.SetGainDb(c.gainDb);
        // After 400 steps 0.9^400 of the distance is left, which is nothing at float precision. An
        // error of 0.01 dB is a factor of about 1.0012, inside the tolerance of 0.002.
        RunBlocks(band, 400);
        // The gain stops being recomputed within 0.01 dB of its target.
        EXPECT_NEAR(Magnitude(band, c.probeHz), c.expectedGain, 2e-3 * std::max(1.0, c.expectedGain))
            << "type " << c.type << " at " << c.probeHz << " Hz";
    }
}

TEST(EQBand, BandwidthWidensTheBandPass)
{
    // Probes one octave above the centre, where a wider band lets more through. SetQ takes a
    // bandwidth, so a larger number means a wider band, the reverse of a usual Q.
    auto edgeGain = [](float bandwidth) {
        EQBand band;
        band.Initialize(1.0f / kRate);
        band.SetType(EQBand::kBandPass);
        band.SetFreq(1000.0f);
        band.SetQ(bandwidth);
        RunBlocks(band, 400);
        return Magnitude(band, 2000.0);
    };
    EXPECT_LT(edgeGain(0.7f), edgeGain(2.0f));
    EXPECT_LT(edgeGain(2.0f), edgeGain(4.0f));
}

TEST(EQBand, SettersClampBandwidthAndFrequency)
{
    // No block is run: the limits apply in the setters themselves, to the targets.
    EQBand band;
    band.SetQ(0.5f);
    EXPECT_EQ(band.GetQTarget(), 0.7f);
    band.SetQ(9.0f);
    EXPECT_EQ(band.GetQTarget(), 4.0f);
    band.SetFreq(5.0f);
    EXPECT_EQ(band.GetFreqTarget(), 10.0f);
    band.SetFreq(30000.0f);
    EXPECT_EQ(band.GetFreqTarget(), 20000.0f);
    band.SetGainDb(-40.0f);
    EXPECT_EQ(band.GetGainDbTarget(), -40.0f);  // gain is not limited
}

TEST(EQBand, GlidesTenPercentPerBlockFromTheDefaults)
{
    EQBand band;
    // Set before Initialize to show that the call discards a pending target as well as the current
    // value.
    band.SetFreq(700.0f);
    band.Initialize(1.0f / kRate);  // snaps back to the defaults
    EXPECT_EQ(band.GetType(), EQBand::kPeaking);
    EXPECT_EQ(band.GetFreq(), 1000.0f);
    EXPECT_EQ(band.GetFreqTarget(), 1000.0f);
    // The starting value lies below the 0.7 that SetQ would allow, so it can only come from
    // Initialize.
    EXPECT_EQ(band.GetQ(), 0.5f);
    EXPECT_EQ(band.GetGainDb(), 0.0f);

    band.SetType(EQBand::kHighPass);
    band.SetFreq(10.0f);
    band.SetQ(1.0f);
    RunBlocks(band, 1);
    // One step covers a tenth of the distance: 1000 + (10 - 1000) x 0.1 = 901.
    EXPECT_FLOAT_EQ(band.GetFreq(), 901.0f);
    RunBlocks(band, 49);
    // After 50 steps 0.9^50, about 0.005, of the 990 Hz is left, so the value is near 15.1. After
    // 100 steps it is near 10.03, under the limit checked next.
    EXPECT_NEAR(band.GetFreq(), 10.0f + 990.0f * std::pow(0.9f, 50.0f), 0.01f);
    RunBlocks(band, 50);
    EXPECT_LT(band.GetFreq(), 10.05f);
    EXPECT_NEAR(Magnitude(band, 0.0), 0.0, 1e-6);
}

TEST(EQBand, CoefficientsStopChangingOnceWithinTheThresholds)
{
    EQBand band;
    band.Initialize(1.0f / kRate);
    band.SetFreq(2000.0f);
    // 120 steps leave about 0.003 Hz of the 1000 Hz distance. That is close enough for the
    // coefficients to rest, yet the next step is still larger than the float spacing near 2000, so
    // the frequency itself keeps moving.
    RunBlocks(band, 120);
    float before[5], after[5];
    band.GetCoefs(before);
    const float freqBefore = band.GetFreq();
    RunBlocks(band, 10);
    band.GetCoefs(after);
    EXPECT_NE(band.GetFreq(), freqBefore);  // the value still creeps on...
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(after[i], before[i]);  // ...but nothing is recomputed

    // A change of type alone waits for the next recomputation.
    band.SetType(EQBand::kLowPass);
    RunBlocks(band, 1);
    band.GetCoefs(after);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(after[i], before[i]);
    // Moving the frequency forces a recomputation, which then picks up the waiting type: full gain
    // at 0 Hz and none at half the sample rate.
    band.SetFreq(3000.0f);
    RunBlocks(band, 200);
    EXPECT_NEAR(Magnitude(band, 0.0), 1.0, 1e-4);
    EXPECT_NEAR(Magnitude(band, kRate / 2), 0.0, 1e-4);
}

TEST(EQBand, ASettledBandGlidesAgainWhenAnyTargetMoves)
{
    struct Case {
        void (*set)(EQBand&);
        float (*value)(const EQBand&);
        float target;
    };
    // Each row moves one target alone, so a setter that failed to wake the band could not hide
    // behind another. The lambdas capture nothing and therefore convert to plain function
    // pointers.
    const Case cases[] = {
        {[](EQBand& b) { b.SetFreq(5000.0f); }, [](const EQBand& b) { return b.GetFreq(); }, 5000.0f},
        {[](EQBand& b) { b.SetQ(3.0f); }, [](const EQBand& b) { return b.GetQ(); }, 3.0f},
        {[](EQBand& b) { b.SetGainDb(-9.0f); }, [](const EQBand& b) { return b.GetGainDb(); }, -9.0f},
    };
    for (const Case& c : cases) {
        EQBand band;
        band.Initialize(1.0f / kRate);
        band.SetFreq(2000.0f);
        RunBlocks(band, 400);  // long past the last change of any value
        const float before = c.value(band);
        float coefsBefore[5], coefsAfter[5];
        band.GetCoefs(coefsBefore);
        c.set(band);
        RunBlocks(band, 1);
        // The very first block must take a full step: from 2000 toward 5000 that is about 2300,
        // and from 0 dB toward -9 it is -0.9. Exact equality ties the test to this form of the
        // expression.
        EXPECT_EQ(c.value(band), before + (c.target - before) * 0.1f);
        band.GetCoefs(coefsAfter);
        EXPECT_NE(std::memcmp(coefsBefore, coefsAfter, sizeof coefsBefore), 0);
    }
}

TEST(EQBand, PeakingAtZeroDecibelsPassesTheSignalUnchanged)
{
    EQBand band;
    band.Initialize(1.0f / kRate);
    std::vector<float> in(44), out(44);
    for (int block = 0; block < 20; ++block) {
        // The running index keeps the sines continuous across blocks. At 0 dB the filter's
        // numerator and denominator match, so only rounding and the tiny dither separate output
        // from input.
        for (int i = 0; i < 44; ++i)
            in[i] = std::sin(0.05f * (block * 44 + i)) + 0.3f * std::sin(1.3f * (block * 44 + i));
        band.Process(in.data(), out.data(), 44);
        for (int i = 0; i < 44; ++i)
            ASSERT_NEAR(out[i], in[i], 1e-5f);
    }
}

// The one-line formula, one sample at a time, with the band's coefficients of
// the block: what the chunked passes must give to the bit.
struct ReferenceBand {
    EQBand coefs;  // glides like the band under test; supplies the coefficients
    // Must start from the seed the band itself uses, or the first quiet rounds would already
    // differ.
    Lcg dither{0};
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};

    // gain: the input's scale (1: none); add: the output added to out.
    void Process(const float* const* in, float* const* out, int channels, int n, float gain = 1.0f, bool add = false)
    {
        // With zero samples the null buffers are not read; the call only takes the glide step, so
        // the coefficients fetched next are those of the band under test for this block.
        coefs.Process(nullptr, nullptr, 0);  // the block's glide
        float c[5];
        coefs.GetCoefs(c);
        for (int i = 0; i < n; ++i) {
            // One draw per sample, shared by the channels. A draw for each channel would run
            // through the sequence twice as fast in stereo.
            const float d = dither.NextUnit() * 1e-20f;
            for (int ch = 0; ch < channels; ++ch) {
                const float x = (gain != 1.0f ? in[ch][i] * gain : in[ch][i]) + d;
                // The order of the terms is part of the reference: float sums regrouped another
                // way can differ in the last bit.
                const float y = c[0] * x + c[1] * x1[ch] + c[2] * x2[ch] - c[3] * y1[ch] - c[4] * y2[ch];
                // The older tap is saved first, before x1 is overwritten.
                x2[ch] = x1[ch];
                x1[ch] = x;
                y2[ch] = y1[ch];
                y1[ch] = y;
                out[ch][i] = add ? out[ch][i] + y : y;
            }
        }
    }
};

// Stricter than ==, which takes 0 and -0 as equal, and usable on NaN, which == never matches.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(EQBand, ChunkedProcessingGivesTheSampleBySampleBitsAtAnyLength)
{
    // Lengths around the chunk size and past it, while the band glides and
    // after a new target.
    const int lengths[] = {1, 3, 44, 63, 64, 65, 129, 512, 0, 44, 7};
    // The mono band also scales its input and adds its output (ProcessScaled).
    enum Entry { kPlain, kScaled, kScaledAdded };
    struct Way {
        int channels;
        bool inPlace;
        Entry entry;
    };
    const Way ways[] = {{1, false, kPlain}, {1, true, kPlain},   {2, false, kPlain},
                        {2, true, kPlain},  {1, false, kScaled}, {1, false, kScaledAdded}};
    // Bands, reference and noise are created anew inside, so each instruction set sees the same
    // input from the same initial state.
    orvana::test::ForEachInstructionSet([&](InstructionSet) {
        for (const Way& way : ways) {
            const int channels = way.channels;
            const bool inPlace = way.inPlace;
            EQBand band;
            ReferenceBand reference;
            // The reference's own band gets the same settings, and both glide once a round, so
            // their coefficients stay in step.
            for (EQBand* b : {&band, &reference.coefs}) {
                b->Initialize(1.0f / kRate);
                b->SetType(EQBand::kLowShelf);
                b->SetFreq(300.0f);
                b->SetGainDb(6.0f);
            }
            uint32_t noise = 12345u;
            for (int round = 0; round < 40; ++round) {
                // A round of length 0 filters nothing but still counts as a block for the glide.
                const int n = lengths[round % 11];
                // First so small that the dither decides the output, then loud.
                const float scale = round < 14 ? 1e-22f : (round % 2 == 0 ? 1.0f : 3e4f);
                std::vector<float> in[2], out[2], expected[2];
                for (int ch = 0; ch < channels; ++ch) {
                    for (int i = 0; i < n; ++i) {
                        noise = noise * 1664525u + 1013904223u;
                        // The top 24 bits divided by 2^23 span 0 to just under 2, so the result
                        // lies in -1 up to but not including 1, and each step is exact in float
                        // before scaling.
                        in[ch].push_back(scale * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f));
                    }
                    // Out of place, the -7 marks samples that were never written, which then fail
                    // the comparison.
                    out[ch] = inPlace ? in[ch] : std::vector<float>(n, -7.0f);
                    expected[ch].resize(n);
                }
                const float gain = way.entry == kPlain ? 1.0f : 0.3f + 0.15f * static_cast<float>(round % 7);
                const bool add = way.entry == kScaledAdded;
                if (add) {
                    // Added output depends on what was there, so both buffers start with the same
                    // contents. With n at 0 the body does not run and the remainder is never
                    // taken.
                    for (int i = 0; i < n; ++i)
                        out[0][i] = expected[0][i] = 0.25f * in[0][(i * 7) % n];
                }
                const float* refIn[2] = {in[0].data(), in[1].data()};
                float* refOut[2] = {expected[0].data(), expected[1].data()};
                reference.Process(refIn, refOut, channels, n, gain, add);
                // In place the band reads the copy in out, so in stays intact. In mono the second
                // vectors are empty and their pointers go unused.
                const float* src[2] = {inPlace ? out[0].data() : in[0].data(), inPlace ? out[1].data() : in[1].data()};
                if (way.entry != kPlain)
                    band.ProcessScaled(src[0], gain, out[0].data(), add, n);
                else if (channels == 1)
                    band.Process(src[0], out[0].data(), n);
                else
                    band.Process(src[0], src[1], out[0].data(), out[1].data(), n);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE(SameBits(out[ch][i], expected[ch][i]))
                            << channels << " channel(s), in place " << inPlace << ", entry " << way.entry << ", round "
                            << round << ", sample " << i << ": " << out[ch][i] << " against " << expected[ch][i];
                if (round == 20) {  // a new target: the coefficients move again
                    band.SetFreq(2000.0f);
                    // Both bands must get the new target after the same round, or their glides
                    // would part.
                    reference.coefs.SetFreq(2000.0f);
                }
            }
        }
    });
}

TEST(EQBand, PairedBandsGiveEachTheBitsItGivesAlone)
{
    // Two bands apart in type, corner and gain, gliding, each with its own
    // scale and add flag, over lengths around the chunk size.
    const int lengths[] = {44, 3, 64, 65, 129, 1, 44};
    struct Flags {
        bool addA, addB;
    };
    const Flags flags[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    orvana::test::ForEachInstructionSet([&](InstructionSet) {
        EQBand pairA, pairB, aloneA, aloneB;
        for (EQBand* b : {&pairA, &aloneA}) {
            b->Initialize(1.0f / kRate);
            b->SetType(EQBand::kLowPass);
            b->SetFreq(9000.0f);
        }
        for (EQBand* b : {&pairB, &aloneB}) {
            b->Initialize(1.0f / kRate);
            b->SetType(EQBand::kPeaking);
            b->SetFreq(700.0f);
            b->SetGainDb(-9.0f);
        }
        uint32_t noise = 777u;
        // All buffers draw from one running noise state, so the inputs and old outputs of A and B
        // differ and a mix-up between the bands would show.
        auto fill = [&](std::vector<float>& v, float scale) {
            for (float& x : v) {
                noise = noise * 1664525u + 1013904223u;
                x = scale * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
            }
        };
        for (int round = 0; round < 42; ++round) {
            const int n = lengths[round % 7];
            // Seven lengths and four flag pairs share no factor, so 28 of the 42 rounds already
            // bring every combination.
            const Flags f = flags[round % 4];
            std::vector<float> inA(n), inB(n), outA(n), outB(n);
            fill(inA, 1.0f);
            fill(inB, round < 8 ? 1e-22f : 2.0f);  // first the dither alone, then loud
            fill(outA, 0.5f);
            fill(outB, 0.5f);
            // Copied before the paired call, because an adding band needs the old output as its
            // starting point.
            std::vector<float> expectedA = outA, expectedB = outB;
            const float gainA = 0.2f + 0.1f * static_cast<float>(round % 5), gainB = 1.7f;
            EQBand::ProcessScaledPair(pairA, inA.data(), gainA, outA.data(), f.addA, pairB, inB.data(), gainB,
                                      outB.data(), f.addB, n);
            aloneA.ProcessScaled(inA.data(), gainA, expectedA.data(), f.addA, n);
            aloneB.ProcessScaled(inB.data(), gainB, expectedB.data(), f.addB, n);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(SameBits(outA[i], expectedA[i])) << "round " << round << ", band A sample " << i;
                ASSERT_TRUE(SameBits(outB[i], expectedB[i])) << "round " << round << ", band B sample " << i;
            }
            if (round == 20)  // band B moves again while A has settled
                for (EQBand* b : {&pairB, &aloneB})
                    b->SetFreq(3000.0f);
        }
    });
}

TEST(EQBand, AScaledRunCarriedOnWithoutAGlideGivesTheBitsOfOneRun)
{
    // Splits inside a group of the first pass, on its edges and across a chunk,
    // while the band still glides (a glide between the parts would move it).
    const int splits[][2] = {{24, 20}, {1, 43}, {22, 22}, {8, 0}, {63, 2}, {64, 66}};
    orvana::test::ForEachInstructionSet([&](InstructionSet) {
        EQBand whole, split;
        for (EQBand* b : {&whole, &split}) {
            b->Initialize(1.0f / kRate);
            b->SetType(EQBand::kLowPass);
            b->SetFreq(9000.0f);
        }
        uint32_t noise = 99u;
        for (int round = 0; round < 24; ++round) {
            // The split {8, 0} leaves an empty second part, which must change neither the output
            // nor the filter's memory.
            const int first = splits[round % 6][0], second = splits[round % 6][1], n = first + second;
            const bool add = round % 2 == 1;
            std::vector<float> in(n), expected(n);
            for (int i = 0; i < n; ++i) {
                noise = noise * 1664525u + 1013904223u;
                in[i] = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
                expected[i] = 0.125f * static_cast<float>(i % 5);
            }
            std::vector<float> out = expected;
            whole.ProcessScaled(in.data(), 0.3f, expected.data(), add, n);
            split.ProcessScaled(in.data(), 0.3f, out.data(), add, first);
            // ProcessScaled has already taken this round's glide step; this call goes on with the
            // same coefficients and memory. For {24, 20} the first call gives samples 0 to 23 and
            // this one 24 to 43. A second glide here would put the split band a step ahead of the
            // whole one.
            split.ProcessScaledOn(in.data() + first, 0.3f, out.data() + first, add, second);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(SameBits(out[i], expected[i])) << "round " << round << ", sample " << i;
        }
    });
}

TEST(EQBand, StereoFormFiltersBothChannelsAlikeInPlace)
{
    EQBand stereo, mono;
    for (EQBand* b : {&stereo, &mono}) {
        b->Initialize(1.0f / kRate);
        b->SetType(EQBand::kHighPass);
        b->SetFreq(10.0f);
        b->SetQ(1.0f);
    }
    // The stereo band overwrites its input, so the mono band reads a separate copy of the same
    // signal.
    std::vector<float> left(44), right(44), reference(44), monoOut(44);
    for (int block = 0; block < 30; ++block) {
        for (int i = 0; i < 44; ++i)
            left[i] = right[i] = reference[i] = 0.5f + 0.2f * std::sin(0.01f * (block * 44 + i));
        stereo.Process(left.data(), right.data(), left.data(), right.data(), 44);
        mono.Process(reference.data(), monoOut.data(), 44);
        for (int i = 0; i < 44; ++i) {
            ASSERT_EQ(left[i], right[i]);
            ASSERT_EQ(left[i], monoOut[i]);
        }
    }
    // A constant offset dies away through the 10 Hz high-pass.
    for (int block = 0; block < 2000; ++block) {
        // Refilled for each block because the in-place call has replaced the offset with filtered
        // output.
        for (int i = 0; i < 44; ++i)
            left[i] = right[i] = 0.5f;
        stereo.Process(left.data(), right.data(), left.data(), right.data(), 44);
    }
    // 2000 blocks are about two seconds, many time constants of a 10 Hz high-pass, so the last
    // sample should hold almost none of the 0.5.
    EXPECT_LT(std::fabs(left[43]), 1e-4f);
}

}  // namespace
