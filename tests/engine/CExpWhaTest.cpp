/*
 * Drives the expression and wah effect block by block and compares the resulting gain, samples or
 * bits with a formula or with a second instance. The object carries a smoothed gain, filter
 * coefficients and filter states from one call to the next, so what a test reads depends on the
 * calls before it. That is why several tests repeat a value, or discard the first half of a run,
 * before they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AllocationProbe.h"
#include "support/EverySetRig.h"
#include "engine/CExpWha.h"
#include "engine/InstructionSets.h"
#include "support/AudioAnalysis.h"

namespace {

constexpr float kRate = 44100.0f;

// Runs a sine through one voice in blocks and answers the output's level in dB
// relative to the input, measured after the coefficients have settled.
double WahGainDb(CExpWha& wah, int mode, int voice, float value, double hz)
{
    // Only the second half of the blocks is kept, so the coefficient glide and the filter's
    // start-up do not colour the measured level.
    const int blocks = 600;
    std::vector<float> out;
    float buffer[kBlockLength];
    // Counts samples across blocks, so the sine has no phase jump at a block's edge. It restarts
    // at 0 on each call, while the wah keeps the states and targets of earlier calls.
    long n = 0;
    for (int b = 0; b < blocks; ++b) {
        for (float& x : buffer)
            x = static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(n++) / kRate));
        wah.Traitement(mode, voice, buffer, buffer, kBlockLength, value);
        if (b >= blocks / 2)
            out.insert(out.end(), buffer, buffer + kBlockLength);
    }
    return orvana::test::ToDb(orvana::test::GoertzelAmplitude(out.data(), out.size(), kRate, hz));
}

}  // namespace

TEST(CExpWha, ExpressionScalesFromMinus36DbToUnity)
{
    CExpWha exp;
    ASSERT_EQ(exp.Init(kRate), 0);
    float in[kBlockLength], out[kBlockLength];
    for (int k = 0; k < kBlockLength; ++k)
        in[k] = 0.01f * static_cast<float>(k) - 0.2f;

    // Full value must be a true bypass: the formula used further down would give 0.984151 +
    // 0.015845 = 0.999996, which fails an exact comparison.
    exp.Traitement(CExpWha::kExpression, 0, in, out, kBlockLength, 1.0f);
    for (int k = 0; k < kBlockLength; ++k)
        ASSERT_EQ(out[k], in[k]);  // exactly unchanged

    exp.Traitement(CExpWha::kExpression, 0, in, out, kBlockLength, 0.0f);  // glides within a few samples
    // The gain reported is the pedal value before scaling: it reads 0 while the signal is still
    // multiplied by 0.015845, which is -36 dB.
    EXPECT_EQ(exp.GetGain(), 0.0f);
    // The call before contains the glide from 1 to 0, so a second block is needed to see one
    // constant factor from its first sample on.
    exp.Traitement(CExpWha::kExpression, 0, in, out, kBlockLength, 0.0f);
    for (int k = 0; k < kBlockLength; ++k)
        ASSERT_FLOAT_EQ(out[k], 0.015845f * in[k]);

    exp.Traitement(CExpWha::kExpression, 0, in, out, kBlockLength, 0.5f);
    exp.Traitement(CExpWha::kExpression, 0, in, out, kBlockLength, 0.5f);
    // At half value the factor is 0.4920755 + 0.015845 = 0.5079205, linear in the value rather
    // than in dB.
    for (int k = 0; k < kBlockLength; ++k)
        ASSERT_FLOAT_EQ(out[k], (0.5f * 0.984151f + 0.015845f) * in[k]);
}

TEST(CExpWha, WahPeaksAt250Times8PowerValueWith6Plus6ValueDb)
{
    for (float v : {0.2f, 0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(v);
        // A new instance for each value, so no targets or states are left over from the previous
        // peak.
        CExpWha wah;
        ASSERT_EQ(wah.Init(kRate), 0);
        // The peak moves three octaves over the pedal's travel: 0.2 gives about 379 Hz, 0.5 gives
        // 707 Hz and 1 gives 2000 Hz.
        const double f0 = 250.0 * std::pow(8.0, v);
        const double peak = WahGainDb(wah, CExpWha::kWah, 0, v, f0);
        EXPECT_NEAR(peak, 6.0 + 6.0 * v, 0.3);
        // 0.8 and 1.25 are reciprocals, so the two probes lie equally far from the peak on a
        // logarithmic scale. Both must be at least 1 dB down, which pins the peak between them.
        EXPECT_LT(WahGainDb(wah, CExpWha::kWah, 0, v, f0 * 0.8), peak - 1.0);
        EXPECT_LT(WahGainDb(wah, CExpWha::kWah, 0, v, f0 * 1.25), peak - 1.0);
        // Far from the peak: the -24 dB output factor.
        EXPECT_NEAR(WahGainDb(wah, CExpWha::kWah, 0, v, 20000.0), -24.0, 1.5);
        EXPECT_TRUE(wah.IsSettled());
    }
}

TEST(CExpWha, ValueZeroKeepsTheLastTargets)
{
    CExpWha wah;
    ASSERT_EQ(wah.Init(kRate), 0);
    // Before any value: the flat filter at -24 dB.
    EXPECT_NEAR(WahGainDb(wah, CExpWha::kWah, 0, 0.0f, 379.0), 20.0 * std::log10(0.063), 0.01);
    // 379 Hz is the peak for 0.2, since 250 x 8^0.2 = 378.9. This has to follow the measurement at
    // 0, which needs an instance that has had no other value.
    const double peak = WahGainDb(wah, CExpWha::kWah, 0, 0.2f, 379.0);
    // If 0 were taken as a pedal position, the peak would move to 250 Hz and the level at 379 Hz
    // would drop.
    EXPECT_NEAR(WahGainDb(wah, CExpWha::kWah, 0, 0.0f, 379.0), peak, 0.01);
}

TEST(CExpWha, ExpressionThenWahInMode2)
{
    CExpWha both, wahOnly;
    ASSERT_EQ(both.Init(kRate), 0);
    ASSERT_EQ(wahOnly.Init(kRate), 0);
    const double f0 = 250.0 * std::pow(8.0, 0.5);
    // The two stages multiply, so their dB add: about 9 dB from the wah at 0.5 and 20
    // log10(0.5079) = -5.9 dB from the expression, about 3.1 dB in all.
    const double expected = WahGainDb(wahOnly, CExpWha::kWah, 0, 0.5f, f0) +
                            orvana::test::ToDb(0.5 * 0.984151 + 0.015845);
    EXPECT_NEAR(WahGainDb(both, CExpWha::kExpressionWah, 0, 0.5f, f0), expected, 0.05);
}

TEST(CExpWha, VoicesShareTheFilterButKeepTheirOwnStates)
{
    CExpWha a, b;
    ASSERT_EQ(a.Init(kRate), 0);
    ASSERT_EQ(b.Init(kRate), 0);
    float sineA[kBlockLength], sineB[kBlockLength], silence[kBlockLength];
    long n = 0;
    for (int blk = 0; blk < 50; ++blk) {
        for (int k = 0; k < kBlockLength; ++k, ++n) {
            sineA[k] = sineB[k] = static_cast<float>(std::sin(2.0 * M_PI * 500.0 * n / kRate));
            silence[k] = 0.0f;
        }
        // a runs voice 3 alone; b interleaves voice 7 with silence.
        a.Traitement(CExpWha::kWah, 3, sineA, sineA, kBlockLength, 0.4f);
        b.Traitement(CExpWha::kWah, 3, sineB, sineB, kBlockLength, 0.4f);
        b.Traitement(CExpWha::kWah, 7, silence, silence, kBlockLength, 0.4f);
        for (int k = 0; k < kBlockLength; ++k) {
            // Exact zero, since sound from voice 3's state leaking into voice 7 would show up
            // here.
            ASSERT_EQ(silence[k], 0.0f);
            // The shared coefficients glide once more per block in b.
            ASSERT_NEAR(sineA[k], sineB[k], 1e-3f) << blk << " " << k;
        }
    }
}

TEST(CExpWha, VoicesTogetherGiveTheBitsOfVoicesInTurn)
{
    // Voice lists of several sizes (groups of eight lanes, short ones, one
    // voice), a value that jumps now and then (coefficients gliding from voice
    // to voice) and holds in between, whole blocks and a short one.
    std::vector<int> all, odd;
    for (int v = 0; v < kNbVoices; ++v) {
        all.push_back(v);
        if (v % 2)
            odd.push_back(v);
    }
    // The seven-voice list is out of order on purpose: the coefficients glide in list order, so
    // sorting the voices would give other bits.
    const std::vector<std::vector<int>> cases = {{5}, {0, 1, 2, 3, 4, 5, 6, 7}, {31, 2, 17, 9, 4, 22, 13}, all, odd};
    orvana::test::ForEachInstructionSet([&](InstructionSet) {
        for (int mode : {CExpWha::kExpression, CExpWha::kWah, CExpWha::kExpressionWah}) {
            for (const std::vector<int>& voices : cases) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << voices.size() << " voices");
                CExpWha together, inTurn;
                ASSERT_EQ(together.Init(kRate), 0);
                ASSERT_EQ(inTurn.Init(kRate), 0);
                uint32_t noise = 99u;
                for (int block = 0; block < 60; ++block) {
                    const int n = block % 10 == 9 ? 7 : kBlockLength;
                    // The first 20 blocks step from 0 to 0.3 and fall back, with 0 at blocks 0, 7
                    // and 14 to hold the earlier targets. Then 0.6 and 0.3 are held for 20 blocks
                    // each, long enough to compare steady coefficients too.
                    const float value = block < 20 ? 0.05f * static_cast<float>(block % 7) : (block < 40 ? 0.6f : 0.3f);
                    std::vector<std::vector<float>> a(voices.size()), b(voices.size());
                    std::vector<float*> signals;
                    for (size_t i = 0; i < voices.size(); ++i) {
                        for (int k = 0; k < n; ++k) {
                            noise = noise * 1664525u + 1013904223u;
                            // The top 24 bits fit a float exactly and map to -1 up to just below
                            // 1.
                            a[i].push_back(static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
                        }
                        b[i] = a[i];
                        // The pointer is taken after the last push_back, because a growing vector
                        // would move its samples.
                        signals.push_back(a[i].data());
                    }
                    together.TraitementVoices(mode, voices.data(), signals.data(), static_cast<int>(voices.size()), n,
                                              value);
                    for (size_t i = 0; i < voices.size(); ++i)
                        inTurn.Traitement(mode, voices[i], b[i].data(), b[i].data(), n, value);
                    for (size_t i = 0; i < voices.size(); ++i)
                        ASSERT_EQ(std::memcmp(a[i].data(), b[i].data(), sizeof(float) * n), 0)
                            << "block " << block << ", voice " << voices[i];
                }
            }
        }
    });
}

TEST(CExpWha, ProcessingAllocatesNothing)
{
    CExpWha wah;
    ASSERT_EQ(wah.Init(kRate), 0);
    // A single impulse, processed in place, so each call filters the output of the one before.
    float buffer[kBlockLength] = {0.5f};
    // Read after Init, so only allocations made while processing count.
    const long before = orvana::test::CurrentAllocations().allocations;
    // The value rises at each call, from 0 to 0.99, which keeps the coefficients moving while the
    // voice number runs through 0 to 31.
    for (int b = 0; b < 100; ++b)
        wah.Traitement(CExpWha::kExpressionWah, b % 32, buffer, buffer, kBlockLength, 0.01f * b);
    EXPECT_EQ(orvana::test::CurrentAllocations().allocations, before);
}
