/*
 * Runs three low-frequency oscillators and checks shape, rate, modulation and triggers from the
 * values they produce. For CLfo and the per-voice CLfoPoly, a test sends parameters through
 * Parametrage, takes an output with GetAdrOutput, then calls GestionLfo once per block; data[0]
 * holds that block's value and data[-1] the one before. Taking an output is what switches the
 * oscillator or voice on, so it comes before rendering. Modulation and gate inputs are buffers the
 * test refills between blocks. CLfoSin differs: it returns one value per call or fills a stretch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "AllocationProbe.h"
#include "SignalFixtures.h"
#include "engine/CLfo.h"
#include "engine/EngineTables.h"
#include "support/AudioAnalysis.h"

using orvana::test::TestGate;
using orvana::test::TestSignal;

namespace {

constexpr float kRate = 44100.0f;
// A rate whose cycle lasts exactly 100 blocks of 44 samples.
constexpr float kHundredBlocks = kRate / (kBlockLength * 100.0f);

// Keeps one CLfo with its parameters and its output already taken, so it is running as soon as it
// is built. Because param stays a member, a field set by a test, such as depth, is still there at
// the next Parametrage.
struct GlobalLfo {
    CLfo lfo;
    ParamLfo param;
    BufferAudio* out = nullptr;

    explicit GlobalLfo(int64_t wave = kLfoSine, float rate = kHundredBlocks)
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(lfo.Init(param, CLfo::kInitMode, kRate), 0);
        Set(wave, rate);
        out = lfo.GetAdrOutput(kLfoOutput);
    }
    void Set(int64_t wave, float rate)
    {
        param.wave = wave;
        param.rate = rate;
        lfo.Parametrage(param, CLfo::kCmdWaveRate);
    }
    // Collects one value per block. The oscillator is not restarted, so a second call carries on
    // where the first stopped.
    std::vector<float> Render(int blocks)
    {
        std::vector<float> values;
        for (int b = 0; b < blocks; ++b) {
            lfo.GestionLfo();
            values.push_back(out->data[0]);
        }
        return values;
    }
};

// Mean distance in blocks between the starts of the cycles: the places where
// the value rises through the middle of its range (or, for a sawtooth, jumps back).
double PeriodInBlocks(const std::vector<float>& v, int64_t wave)
{
    std::vector<size_t> starts;
    const float lo = *std::min_element(v.begin(), v.end());
    const float hi = *std::max_element(v.begin(), v.end());
    const float mid = 0.5f * (lo + hi);
    for (size_t i = 1; i < v.size(); ++i) {
        const float d = v[i] - v[i - 1];
        // A sawtooth's jump back covers nearly its whole range in one block, far above the
        // half-range threshold, while a normal step at 100 blocks per cycle is about a hundredth
        // of the range.
        const bool start = (wave == kLfoSawUp)     ? d < -(hi - lo) * 0.5f
                           : (wave == kLfoSawDown) ? d > (hi - lo) * 0.5f
                                                   : v[i - 1] < mid && v[i] >= mid;
        if (start)
            starts.push_back(i);
    }
    if (starts.size() < 2)
        return 0.0;
    return static_cast<double>(starts.back() - starts.front()) / static_cast<double>(starts.size() - 1);
}

}  // namespace

TEST(CLfo, WaveformsHaveTheirShapeRangeAndPeriod)
{
    struct Case {
        int64_t wave;
        float lo, hi;
    };
    const Case cases[] = {
        {kLfoSine, -1.0f, 1.0f},    {kLfoSquare, 0.0f, 1.0f},    {kLfoSawUp, -1.0f, 1.0f},
        {kLfoSawDown, -1.0f, 1.0f}, {kLfoTriangle, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        GlobalLfo g(c.wave);
        // 1000 blocks hold about ten cycles. With 100 values per cycle the exact peak can fall
        // between two blocks; a triangle moves 0.04 per block, hence the 0.05 tolerance on the
        // extremes.
        const std::vector<float> v = g.Render(1000);
        EXPECT_NEAR(PeriodInBlocks(v, c.wave), 100.0, 1.0);
        EXPECT_NEAR(*std::min_element(v.begin(), v.end()), c.lo, 0.05f);
        EXPECT_NEAR(*std::max_element(v.begin(), v.end()), c.hi, 0.05f);

        // Shape within one cycle, between two cycle starts.
        size_t from = 0;
        // Stops at the first cycle start. Zero doubles as "not found", which works because i
        // begins at 1. The triangle's start is its turn at the top, not the rise through the
        // middle used for the period.
        for (size_t i = 1; i < v.size() && !from; ++i)
            if ((c.wave == kLfoSawUp && v[i] < v[i - 1] - 1.0f) || (c.wave == kLfoSawDown && v[i] > v[i - 1] + 1.0f) ||
                (c.wave == kLfoSquare && v[i - 1] == 1.0f && v[i] == 0.0f) ||
                (c.wave == kLfoTriangle && v[i] < v[i - 1] && v[i - 1] > 0.9f) ||
                (c.wave == kLfoSine && v[i - 1] < 0.0f && v[i] >= 0.0f))
                from = i;
        ASSERT_GT(from, 0u);
        int changesOfDirection = 0;
        // Looks at most 97 blocks past the start, so the next jump, about 100 blocks on, never
        // enters the comparison.
        for (size_t i = from + 1; i + 1 < from + 98; ++i) {
            if (c.wave == kLfoSawUp)
                ASSERT_GT(v[i + 1], v[i]) << i;
            else if (c.wave == kLfoSawDown)
                ASSERT_LT(v[i + 1], v[i]) << i;
            else if (c.wave == kLfoSquare)
                ASSERT_EQ(v[i], i - from < 49 ? 0.0f : (i - from > 51 ? 1.0f : v[i])) << i - from;
            else if ((v[i + 1] - v[i]) * (v[i] - v[i - 1]) < 0.0f)
                ++changesOfDirection;
        }
        if (c.wave == kLfoTriangle) {
            EXPECT_EQ(changesOfDirection, 1);  // falls, then rises
            EXPECT_GT(v[from + 1], v[from + 10]);
        }
    }
}

TEST(CLfo, SquareIsLowWhileTheTriangleFallsAndHighWhileItRises)
{
    // Both start at the same point of the cycle: the square's first half (0)
    // is the triangle's falling half.
    GlobalLfo square(kLfoSquare), triangle(kLfoTriangle);
    const std::vector<float> s = square.Render(400);
    const std::vector<float> t = triangle.Render(400);
    // The flag changes in the block where the triangle turns.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        ASSERT_EQ(s[i], t[i + 1] < t[i] ? 0.0f : 1.0f) << i;
}

TEST(CLfo, RandomWavesDrawOncePerBlockOrOncePerCycle)
{
    GlobalLfo random(kLfoRandom);
    const std::vector<float> r = random.Render(300);
    std::set<float> distinct(r.begin(), r.end());
    // A few equal draws among 300 are tolerated. The held wave below has ten cycles in 1000
    // blocks, and an unknown starting point can add or remove one value, hence 9 to 11.
    EXPECT_GT(distinct.size(), 290u);
    for (float x : r) {
        EXPECT_GT(x, 0.0f);
        EXPECT_LT(x, 1.0f);
    }

    GlobalLfo hold(kLfoSampleHold);
    const std::vector<float> h = hold.Render(1000);
    distinct = std::set<float>(h.begin(), h.end());
    EXPECT_GE(distinct.size(), 9u);
    EXPECT_LE(distinct.size(), 11u);
}

TEST(CLfo, RateIsCappedAt500HzAndFollowsItsModulationInput)
{
    GlobalLfo g(kLfoSine, 800.0f);
    // The rate is worked out while rendering, so each GetRate in this test follows a rendered
    // block.
    g.Render(1);
    EXPECT_FLOAT_EQ(g.lfo.GetRate(), 500.0f);

    g.Set(kLfoSine, 2.0f);
    TestSignal mod(0.5f, 1);
    g.param.depth = 1.0f / 3.0f;
    g.lfo.Parametrage(g.param, CLfo::kCmdDepth);
    g.lfo.SetAdrBufferModulation(kLfoModRate, mod.get());
    g.Render(1);
    EXPECT_NEAR(g.lfo.GetRate(), 4.0f, 1e-4f);  // 2 x 64^(0.5 / 3)

    mod.Fill(0.0f);  // modulation back to 0: the base rate again
    g.Render(1);
    EXPECT_FLOAT_EQ(g.lfo.GetRate(), 2.0f);

    // The buffer is set to 1 before the input is let go: if it were still read, the rate would be
    // 2 x 64^(1/3) = 8 instead of 2.
    mod.Fill(1.0f);
    g.lfo.LibereAdrInput(kLfoModRate, 28);
    g.Render(1);
    EXPECT_FLOAT_EQ(g.lfo.GetRate(), 2.0f);
}

TEST(CLfo, ModulatedRateIsMeasuredInTheOutput)
{
    // Half the usual rate gives a 200-block cycle; the modulation doubles it, so the measured
    // period must come back to 100.
    GlobalLfo g(kLfoTriangle, kHundredBlocks / 2.0f);
    TestSignal mod(1.0f / 6.0f, 1);  // 64^(1/6) = 2
    g.param.depth = 1.0f;
    g.lfo.Parametrage(g.param, CLfo::kCmdDepth);
    g.lfo.SetAdrBufferModulation(kLfoModRate, mod.get());
    EXPECT_NEAR(PeriodInBlocks(g.Render(1000), kLfoTriangle), 100.0, 1.0);
}

TEST(CLfo, OutputKeepsThePreviousValueAndIsClearedOnceWhenUnused)
{
    GlobalLfo g(kLfoSawUp);
    g.Render(5);
    const float previous = g.out->data[0];
    g.Render(1);
    EXPECT_EQ(g.out->data[-1], previous);
    EXPECT_NE(g.out->data[0], previous);

    g.lfo.LibereAdrOutput(kLfoOutput);
    // The output is off at once, but its buffer still holds old values; the next GestionLfo clears
    // both the current and the previous one.
    EXPECT_FALSE(g.lfo.IsOn());
    g.lfo.GestionLfo();
    EXPECT_EQ(g.out->data[0], 0.0f);
    EXPECT_EQ(g.out->data[-1], 0.0f);
}

TEST(CLfo, InitReportsAllocationFailure)
{
    for (long allowed : {0L, 1L}) {  // own sine table, then the output buffer
        CLfo lfo;
        ParamLfo param;
        // The limit is set after the oscillator and its parameters are built, so just the
        // allocations made by Init are counted against it.
        orvana::test::FailingAllocations failing(allowed);
        EXPECT_EQ(lfo.Init(param, CLfo::kInitMode, kRate), 1) << allowed;
    }
}

// ---------------------------------------------------------------------------

namespace {

// A bank of voices with the sine table it reads. The table belongs to tables, which is declared
// before lfo and so is destroyed after it; keep that order, as param.sine points to the shared
// table.
struct VoiceLfos {
    EngineTables tables;
    CLfoPoly lfo;
    ParamLfoPoly param;

    VoiceLfos()
    {
        // The tables have to be built before their sine is handed to Init.
        EXPECT_EQ(tables.Build(), 0);
        param.sine = tables.sine;
        param.sineSize = kSineTableSize;
        EXPECT_EQ(lfo.Init(param, CLfoPoly::kInitMode, kRate), 0);
    }
    // Sends all of one voice's settings in a single command. With sync left at 0 the tempo and
    // division have no effect and rate is used.
    void Set(int voice, int64_t wave, float rate, int64_t sync = 0, float tempo = 120.0f, int64_t division = 1)
    {
        param.voice = voice;
        param.wave = wave;
        param.rate = rate;
        param.sync = sync;
        param.tempo = tempo;
        param.division = division;
        lfo.Parametrage(param, CLfoPoly::kCmdVoice);
    }
};

}  // namespace

TEST(CLfoPoly, TempoSyncSetsTheRateFromTempoAndDivision)
{
    struct Case {
        int64_t sync;
        float tempo;
        int64_t division;
        float expected;
    };
    // Beats per second times a positive division, or divided by the size of a negative one: 120 /
    // 60 * 4 = 8, and 120 / 60 / 8 = 0.25.
    const Case cases[] = {
        {1, 120.0f, -2, 1.0f},                                                 // one cycle over two beats
        {1, 120.0f, 4, 8.0f},                                                  // four cycles per beat
        {1, 90.0f, 1, 1.5f},    {1, 120.0f, -8, 0.25f}, {0, 120.0f, 4, 3.0f},  // sync off: the base rate
        {1, 0.0f, 1, 0.00001f},                                                // no tempo: the rate floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sync << " " << c.tempo << " " << c.division);
        VoiceLfos l;
        l.Set(3, kLfoSine, 3.0f, c.sync, c.tempo, c.division);
        l.lfo.GetAdrOutput(kLfoOutput, 3);
        l.lfo.GestionLfo();
        EXPECT_FLOAT_EQ(l.lfo.GetRate(3), c.expected);
    }
}

TEST(CLfoPoly, SyncedTriangleCompletesOneCyclePerSecondAtDivisionMinus2)
{
    VoiceLfos l;
    // The base rate of 0.1 Hz would take about 10023 blocks per cycle, so a period near 1002 can
    // come only from the synced rate.
    l.Set(0, kLfoTriangle, 0.1f, 1, 120.0f, -2);
    const BufferAudio* out = l.lfo.GetAdrOutput(kLfoOutput, 0);
    std::vector<float> v;
    for (int b = 0; b < 5 * 1003; ++b) {  // 1002.27 blocks per second
        l.lfo.GestionLfo();
        v.push_back(out->data[0]);
    }
    EXPECT_NEAR(PeriodInBlocks(v, kLfoTriangle), kRate / kBlockLength, 1.0);
}

TEST(CLfoPoly, AmplitudeSourcesScaleTheOutputByTheirSum)
{
    // Two banks started alike draw the same random start and values.
    VoiceLfos plain, scaled;
    TestSignal half(0.5f, 1), quarter(0.25f, 1);
    // Same settings, and below the same number of GestionLfo calls for both, keep the two banks in
    // step so their values can be compared block by block.
    for (VoiceLfos* l : {&plain, &scaled})
        l->Set(0, kLfoSawUp, 5.0f);
    // The last two arguments are the voice and an id for the source. That id is what
    // LibereAdrInputMod later uses to remove one source and keep the other.
    ASSERT_EQ(scaled.lfo.SetAdrBufferModulation(kLfoModAmp, half.get(), 0, 1), 0);
    ASSERT_EQ(scaled.lfo.SetAdrBufferModulation(kLfoModAmp, quarter.get(), 0, 2), 0);
    const BufferAudio* a = plain.lfo.GetAdrOutput(kLfoOutput, 0);
    const BufferAudio* b = scaled.lfo.GetAdrOutput(kLfoOutput, 0);
    for (int i = 0; i < 200; ++i) {
        plain.lfo.GestionLfo();
        scaled.lfo.GestionLfo();
        ASSERT_FLOAT_EQ(b->data[0], 0.75f * a->data[0]) << i;
    }
    // Removing one source leaves the other.
    scaled.lfo.LibereAdrInputMod(kLfoModAmp, 0, 1);
    plain.lfo.GestionLfo();
    scaled.lfo.GestionLfo();
    EXPECT_FLOAT_EQ(b->data[0], 0.25f * a->data[0]);
}

TEST(CLfoPoly, RateSourcesScaleTheRateBy64PowerOfTheirSumAndTakeSixSlots)
{
    VoiceLfos l;
    l.Set(2, kLfoSine, 1.0f);
    l.lfo.GetAdrOutput(kLfoOutput, 2);
    TestSignal sixth(1.0f / 6.0f, 1), zero(0.0f, 1);
    EXPECT_EQ(l.lfo.SetAdrBufferModulation(kLfoModRate, sixth.get(), 2, 10), 0);
    l.lfo.GestionLfo();
    // 64^(1/6) = 2. A second equal source makes the exponent 1/3, and 64^(1/3) = 4.
    EXPECT_NEAR(l.lfo.GetRate(2), 2.0f, 1e-5f);
    EXPECT_EQ(l.lfo.SetAdrBufferModulation(kLfoModRate, sixth.get(), 2, 11), 0);
    l.lfo.GestionLfo();
    EXPECT_NEAR(l.lfo.GetRate(2), 4.0f, 1e-5f);
    // Ids 12 to 15 fill the remaining four slots without changing the sum, so the next source, id
    // 16, has to be refused with 1.
    for (int id = 12; id < 16; ++id)
        EXPECT_EQ(l.lfo.SetAdrBufferModulation(kLfoModRate, zero.get(), 2, id), 0);
    EXPECT_EQ(l.lfo.SetAdrBufferModulation(kLfoModRate, zero.get(), 2, 16), 1);
    EXPECT_EQ(l.lfo.SetAdrBufferModulation(99, zero.get(), 2, 16), 1);
    l.lfo.LibereAdrInputMod(kLfoModRate, 2, 10);
    l.lfo.LibereAdrInputMod(kLfoModRate, 2, 11);
    l.lfo.GestionLfo();
    // The four zero sources are still attached, but their sum is 0 and 64^0 = 1 leaves the base
    // rate.
    EXPECT_FLOAT_EQ(l.lfo.GetRate(2), 1.0f);
}

TEST(CLfoPoly, MonoVoiceCopiesItsSourceIncludingThePreviousValue)
{
    VoiceLfos l;
    // The three voices run at 3, 4 and 8 Hz, so equal values later on show copying rather than
    // chance.
    for (int v : {0, 1, 5})
        l.Set(v, kLfoTriangle, 3.0f + v);
    const BufferAudio* v0 = l.lfo.GetAdrOutput(kLfoOutput, 0);
    const BufferAudio* v1 = l.lfo.GetAdrOutput(kLfoOutput, 1);
    const BufferAudio* v5 = l.lfo.GetAdrOutput(kLfoOutput, 5);
    for (int b = 0; b < 10; ++b)
        l.lfo.GestionLfo();
    l.lfo.ProgMono(1, 0);  // a source below: this block's values
    l.lfo.ProgMono(0, 5);  // a source above: the previous block's values
    // Taken before the loop, since the first block after linking already has to show what voice 5
    // held at this moment.
    float v5Before = v5->data[0], v5Previous = v5->data[-1];
    for (int b = 0; b < 50; ++b) {
        l.lfo.GestionLfo();
        ASSERT_EQ(v1->data[0], v0->data[0]);
        ASSERT_EQ(v1->data[-1], v0->data[-1]);
        ASSERT_EQ(v0->data[0], v5Before);
        ASSERT_EQ(v0->data[-1], v5Previous);
        // Saved after the checks, so the next pass compares voice 0 with voice 5 as it was one
        // block earlier.
        v5Before = v5->data[0];
        v5Previous = v5->data[-1];
    }
    l.lfo.ProgMulti(1);
    l.lfo.GestionLfo();
    l.lfo.GestionLfo();
    EXPECT_NE(v1->data[0], v0->data[0]);
}

TEST(CLfoPoly, AVoiceLetGoIsClearedOnceAndRunsAgainWhenTakenAgain)
{
    VoiceLfos l;
    for (int v : {2, 31})
        l.Set(v, kLfoSawUp, 5.0f);
    const BufferAudio* low = l.lfo.GetAdrOutput(kLfoOutput, 2);
    const BufferAudio* high = l.lfo.GetAdrOutput(kLfoOutput, 31);
    for (int b = 0; b < 5; ++b)
        l.lfo.GestionLfo();
    // A value of 0 here would make the clearing below impossible to notice.
    ASSERT_NE(low->data[0], 0.0f);

    l.lfo.LibereAdrOutput(kLfoOutput, 2);
    const float highBefore = high->data[0];
    l.lfo.GestionLfo();
    EXPECT_EQ(low->data[0], 0.0f);
    EXPECT_EQ(low->data[-1], 0.0f);
    EXPECT_NE(high->data[0], highBefore);  // the voice above runs on

    l.lfo.GetAdrOutput(kLfoOutput, 2);
    l.lfo.GestionLfo();
    const float first = low->data[0];
    l.lfo.GestionLfo();
    EXPECT_NE(low->data[0], first);
    // The previous value is kept up again too: after the second block data[-1] holds what the
    // first one produced.
    EXPECT_EQ(low->data[-1], first);
}

TEST(CLfoPoly, VoicesSwitchedOnInTurnStartAtDifferentPoints)
{
    VoiceLfos l;
    std::set<float> phases;
    for (int v = 0; v < 8; ++v) {
        // Wave and rate are the same for all eight voices, so differing phases come from the
        // starting points alone. They are read before any block is rendered.
        l.Set(v, kLfoSine, 1.0f);
        l.lfo.GetAdrOutput(kLfoOutput, v);
        phases.insert(l.lfo.GetPhase(v));
    }
    EXPECT_EQ(phases.size(), 8u);
    // A second consumer does not move the phase.
    const float phase = l.lfo.GetPhase(3);
    l.lfo.GetAdrOutput(kLfoOutput, 3);
    EXPECT_EQ(l.lfo.GetPhase(3), phase);
}

TEST(CLfoPoly, GateRestartsTheCycleOnPressAndOnRetrigger)
{
    VoiceLfos l;
    l.Set(4, kLfoSawUp, 2.0f);
    const BufferAudio* out = l.lfo.GetAdrOutput(kLfoOutput, 4);
    TestGate gate;
    ASSERT_EQ(l.lfo.SetAdrBufferModulation(kLfoTrigInput, gate.get(), 4, 22), 0);
    // Moves the voice away from its starting point, so the low value after the press shows a
    // restart.
    for (int b = 0; b < 37; ++b)
        l.lfo.GestionLfo();

    // After a restart a rising sawtooth reads ramp 0 less one step: -(-step).
    const float step = 2.0f * 2.0f * kBlockLength / kRate;
    gate.Press();
    l.lfo.GestionLfo();
    EXPECT_NEAR(out->data[0], step, 1e-5f);
    for (int b = 0; b < 20; ++b)
        l.lfo.GestionLfo();
    EXPECT_NEAR(out->data[0], 21 * step, 1e-4f);  // held gate: runs on

    gate.Retrigger();
    l.lfo.GestionLfo();
    EXPECT_NEAR(out->data[0], step, 1e-5f);
    // Ends the block that carried the retrigger. The next value must be two steps, not one, which
    // holds only if one retrigger restarts the cycle once.
    gate.EndBlock();
    l.lfo.GestionLfo();
    EXPECT_NEAR(out->data[0], 2 * step, 1e-5f);

    gate.Release();
    l.lfo.GestionLfo();
    EXPECT_NEAR(out->data[0], 3 * step, 1e-5f);  // release does not restart
}

// A voice's trigger record goes high for the first half of each cycle and
// marks the block a cycle starts with a retrigger, which the engine's
// end-of-block reset takes back; voices switched off keep theirs low.
TEST(CLfoPoly, TriggerRecordsMarkEachCycleStartForOneBlock)
{
    VoiceLfos l;
    const int voices[] = {0, 5, 31};
    const BufferAudio* trigger[kNbVoices] = {};
    // Every voice's trigger record is taken, but just three voices get their wave output as well;
    // the others must stay silent, so a trigger output alone does not start a voice.
    for (int v = 0; v < kNbVoices; ++v)
        trigger[v] = l.lfo.GetAdrOutput(kLfoTrigger, v);
    for (int v : voices) {
        l.Set(v, kLfoSawUp, 4 * kHundredBlocks);  // a cycle every 25 blocks
        l.lfo.GetAdrOutput(kLfoOutput, v);
    }
    int starts[kNbVoices] = {};
    int64_t before[kNbVoices] = {};
    for (int b = 0; b < 200; ++b) {
        l.lfo.GestionLfo();
        for (int v = 0; v < kNbVoices; ++v) {
            const int64_t* words = trigger[v]->gate;
            if (words[kRetriggWord] == 1) {
                ++starts[v];
                // A start must also be a rising edge of the gate word: low in the block before,
                // high now. The zeros in before let a cycle start in the first block pass.
                EXPECT_TRUE(before[v] == 0 && words[kGateWord] == 1) << "voice " << v << ", block " << b;
            }
            before[v] = words[kGateWord];
        }
        // Called after the words have been read, as it takes the retrigger marks back; calling it
        // earlier would hide the starts being counted.
        l.lfo.ResetRetrigg();
        for (int v = 0; v < kNbVoices; ++v)
            ASSERT_EQ(trigger[v]->gate[kRetriggWord], 0) << "voice " << v << ", block " << b;
    }
    for (int v = 0; v < kNbVoices; ++v) {
        const bool on = std::find(std::begin(voices), std::end(voices), v) != std::end(voices);
        if (on)
            EXPECT_NEAR(starts[v], 8, 1) << v;
        else
            EXPECT_EQ(starts[v], 0) << v;
    }
}

TEST(CLfoPoly, ExternalSampleAndHoldTakesTheInputOncePerCycle)
{
    VoiceLfos l;
    l.Set(0, kLfoHoldInput, kHundredBlocks);
    const BufferAudio* out = l.lfo.GetAdrOutput(kLfoOutput, 0);
    TestSignal ext(0.0f, 1);
    l.lfo.SetAdrBufferModulation(kLfoExternal, ext.get(), 0, 19);
    std::vector<float> seen;
    for (int b = 0; b < 1000; ++b) {
        // The input carries the block number, so each held value tells in which block it was
        // taken.
        ext.Fill(static_cast<float>(b));
        l.lfo.GestionLfo();
        seen.push_back(out->data[0]);
    }
    std::vector<float> distinct(seen.begin(), seen.end());
    // std::unique removes neighbouring repeats and keeps the order, leaving one entry per held
    // value.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    ASSERT_GE(distinct.size(), 10u);
    // The first difference is skipped: the opening value comes from wherever the voice began, so
    // its distance to the next need not be a full cycle.
    for (size_t i = 2; i < distinct.size(); ++i)
        EXPECT_NEAR(distinct[i] - distinct[i - 1], 100.0f, 1.0f);
}

TEST(CLfoPoly, InitReportsAllocationFailureAndRenderingAllocatesNothing)
{
    {
        CLfoPoly lfo;
        ParamLfoPoly param;
        // Five allocations succeed before one fails, so Init has to report a failure met partway
        // through.
        orvana::test::FailingAllocations failing(5);
        EXPECT_EQ(lfo.Init(param, CLfoPoly::kInitMode, kRate), 1);
    }
    VoiceLfos l;
    for (int v = 0; v < kNbVoices; ++v) {
        // Spreads eight successive wave codes over the voices, so the allocation count covers
        // their different rendering paths.
        l.Set(v, kLfoSine + v % 8, 2.0f);
        l.lfo.GetAdrOutput(kLfoOutput, v);
    }
    // Read after the set-up, which allocates; from here on the count must not move.
    const long before = orvana::test::CurrentAllocations().allocations;
    for (int b = 0; b < 100; ++b)
        l.lfo.GestionLfo();
    EXPECT_EQ(orvana::test::CurrentAllocations().allocations, before);
}

// ---------------------------------------------------------------------------

TEST(CLfoSin, RunsAtItsRateOnePerCall)
{
    CLfoSin lfo;
    ParamLfoSin param;
    param.sampleRate = kRate;
    ASSERT_EQ(lfo.Init(param), 0);
    param.rate = 5.0f;
    lfo.Parametrage(param, CLfoSin::kCmdRate);
    // One second of values at one per call, so 5 Hz gives five full cycles to measure.
    std::vector<float> v(static_cast<size_t>(kRate));
    for (float& x : v)
        x = lfo.GestionLfo();
    EXPECT_NEAR(orvana::test::PitchByZeroCrossings(v.data(), v.size(), kRate), 5.0, 0.01);
    EXPECT_NEAR(orvana::test::PeakAbs(v.data(), v.size()), 1.0, 1e-3);

    param.rate = 0.0f;
    lfo.Parametrage(param, CLfoSin::kCmdRate);
    // A rate of 0 is raised to a small floor rather than stored as it is.
    EXPECT_FLOAT_EQ(lfo.GetRate(), 0.000001f);

    lfo.ChgtFreq(2.0f * kRate);  // same rate at twice the calls per second
    param.rate = 5.0f;
    lfo.Parametrage(param, CLfoSin::kCmdRate);
    // Twice as many values is still one second at the doubled rate; a step left at the old size
    // would measure as 10 Hz.
    std::vector<float> w(static_cast<size_t>(2.0f * kRate));
    for (float& x : w)
        x = lfo.GestionLfo();
    EXPECT_NEAR(orvana::test::PitchByZeroCrossings(w.data(), w.size(), 2.0 * kRate), 5.0, 0.01);
}

TEST(CLfoSin, FillingGivesTheValuesOfCallsInARow)
{
    // A fast rate wraps the phase inside one stretch; fills and calls alternate.
    CLfoSin called, filled;
    ParamLfoSin param;
    param.sampleRate = kRate;
    ASSERT_EQ(called.Init(param), 0);
    ASSERT_EQ(filled.Init(param), 0);
    // 44100 / 3000 = 14.7 calls per cycle, so the 44-value stretch wraps about three times.
    param.rate = 3000.0f;
    called.Parametrage(param, CLfoSin::kCmdRate);
    filled.Parametrage(param, CLfoSin::kCmdRate);
    // The lengths include 1 and 0; an empty fill must leave both the phase and the last value as
    // they were.
    for (int n : {44, 1, 0, 64, 37}) {
        // The extra element holds 9, which a sine cannot produce, so a write past the end would
        // show.
        std::vector<float> values(static_cast<size_t>(n) + 1, 9.0f);
        filled.Fill(values.data(), n);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(values[k], called.GestionLfo()) << "length " << n << ", value " << k;
        EXPECT_EQ(values[n], 9.0f) << "length " << n;  // nothing written past the stretch
        EXPECT_EQ(filled.GetLast(), called.GetLast()) << "length " << n;
        // One further call on each side checks that Fill left the phase where single calls would,
        // and keeps the two in step for the next length.
        EXPECT_EQ(filled.GestionLfo(), called.GestionLfo()) << "length " << n;
    }
}
