#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "bench/OrvanScenarios.h"
#include "engine/CGestionFifo.h"
#include "support/EverySetRig.h"

// A restart clears the delay line without writing its buffer: reads that reach
// behind what was written since must still give what a zeroed buffer gives,
// to the bit (sign of zero included).

namespace {

uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

void SetMode(CGestionFifo& line, int mode)
{
    ParamGestionFifo p;
    p.readMode = mode;
    line.Parametrage(p, CGestionFifo::kCmdReadMode);
}

TEST(DelayLineRestart, ReadsBehindTheRestartGiveWhatAZeroedLineGives)
{
    // 1000 Hz: one millisecond is one sample; capacity 96.
    CGestionFifo restarted, reference;
    ASSERT_EQ(restarted.Init(1000.0f, 1.0f), 0);
    ASSERT_EQ(reference.Init(1000.0f, 1.0f), 0);
    const int64_t n = restarted.GetCapacity();
    ASSERT_EQ(n, 96);
    // Old signal everywhere, and the write position mid-way, so that the
    // writes after the restart wrap while part of the line is still stale.
    for (int64_t i = 0; i < 3 * n / 2 + 7; ++i)
        restarted.EntreeFifo(-1000.0f - static_cast<float>(i));
    restarted.ReInitFifo();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // After 0 .. 2N + 3 new samples: every whole delay (so every tap's
    // distance against the count written since), fractions, the clamped
    // longest read (whose third tap is N places back) and a NaN.
    for (int64_t written = 0; written <= 2 * n + 3; ++written) {
        for (int mode : {CGestionFifo::kAllPass, CGestionFifo::kQuadraticInverted, CGestionFifo::kTruncated,
                         CGestionFifo::kLinear}) {
            SetMode(restarted, mode);
            SetMode(reference, mode);
            for (int64_t k = -1; k <= n; ++k)
                for (float fraction : {0.0f, 0.25f, 0.75f}) {
                    const float delay = static_cast<float>(k) + fraction;
                    const float want = reference.SortieFifo(delay);
                    const float got = restarted.SortieFifo(delay);
                    ASSERT_EQ(Bits(got), Bits(want)) << "after " << written << " writes, mode " << mode << ", delay "
                                                     << delay << ": " << got << " != " << want;
                }
            for (float delay : {1e9f, nan})
                ASSERT_EQ(Bits(restarted.SortieFifo(delay)), Bits(reference.SortieFifo(delay)))
                    << "after " << written << " writes, mode " << mode << ", delay " << delay;
        }
        // Signs alternate so that sums of taps can land on either zero.
        const float x = (written % 3 == 0 ? -0.0f : 0.0f) + ((written & 1) ? 1.0f : -1.0f) * (1.0f + written);
        restarted.EntreeFifo(x);
        reference.EntreeFifo(x);
    }
}

TEST(DelayLineRestart, ASecondRestartBeforeTheLineFillsClearsAgainButKeepsTheNewestSampleCopy)
{
    CGestionFifo restarted, reference;
    ASSERT_EQ(restarted.Init(1000.0f, 1.0f), 0);
    ASSERT_EQ(reference.Init(1000.0f, 1.0f), 0);
    SetMode(restarted, CGestionFifo::kTruncated);
    SetMode(reference, CGestionFifo::kTruncated);
    for (int i = 0; i < 250; ++i)
        restarted.EntreeFifo(5.0f + static_cast<float>(i));
    restarted.ReInitFifo();
    for (int i = 0; i < 30; ++i)
        restarted.EntreeFifo(7.0f);
    restarted.ReInitFifo();
    for (int i = 0; i < 10; ++i) {
        restarted.EntreeFifo(1.0f + static_cast<float>(i));
        reference.EntreeFifo(1.0f + static_cast<float>(i));
    }
    for (int d = 0; d <= 94; ++d)
        ASSERT_EQ(Bits(restarted.SortieFifo(static_cast<float>(d))), Bits(reference.SortieFifo(static_cast<float>(d))))
            << d;

    // The longest quadratic read weighs the sample N places back, the newest
    // one's copy, by zero: only an infinite one shows (0 * inf is NaN).
    restarted.ReInitFifo();
    SetMode(restarted, CGestionFifo::kQuadraticInverted);
    const float inf = std::numeric_limits<float>::infinity();
    restarted.EntreeFifo(inf);
    EXPECT_TRUE(std::isnan(restarted.SortieFifo(1e9f)));
    EXPECT_EQ(Bits(restarted.SortieFifo(93.0f)), Bits(-0.0f));  // the taps before it are cleared
}

// The whole engine across a panic restart with a long echo sounding: the
// samples are those the engine gave when the restart wrote zeros over the
// line, recorded here on every instruction-set path.
TEST(DelayLineRestart, EngineOutputAcrossAPanicRestartWithALongEchoIsUnchanged)
{
    struct Case {
        float rate;
        int hostBlock;
        uint64_t expected;
    };
    const Case cases[] = {
        {44100.0f, 441, 0xcc69aacbf90673d1ull},
        {96000.0f, 64, 0xfaac249b9b24e88cull},
    };
    orvana::test::ForEachInstructionSet([&](InstructionSet set) {
        for (const Case& c : cases) {
            orvana::bench::EngineDriver d(c.rate, c.hostBlock);
            ASSERT_TRUE(d.Started());
            d.StartHashing();
            d.FullFeaturePatch();
            d.Delay(1200.0f, 0.9f, 0.5f);
            for (int key : {48, 55, 64})
                d.NoteOn(key, 110);
            d.RenderSeconds(1.5);  // the line holds echoes older than the delay
            d.Engine().PanicReStart();
            d.RenderSeconds(0.1);
            for (int key : {50, 57})
                d.NoteOn(key, 100);
            // Past the delay: the taps leave the cleared part and reach the new signal.
            d.RenderSeconds(1.4);
            float peak = 0.0f;
            for (float x : d.Output(0))
                peak = std::max(peak, std::fabs(x));
            EXPECT_GT(peak, 1e-3f) << "the notes after the restart sound";
            char got[32];
            std::snprintf(got, sizeof got, "0x%016" PRIx64, d.OutputHash());
            EXPECT_EQ(d.OutputHash(), c.expected)
                << c.rate << " Hz, instruction set " << static_cast<int>(set) << ": renders " << got;
        }
    });
}

}  // namespace
