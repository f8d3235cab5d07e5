/*
 * Renders one voice through the filter and checks its cutoff, Q, feedback gain and frequency
 * response against worked values. FilterRig lends the filter the exponential table, wires voice 0
 * to a test signal and starts it sounding. The tests then fill the shared param structure, send it
 * with a command code, call Filtrage once per block and read the getters or the output buffer. The
 * order matters: a cutoff set before a voice starts applies at once, one set while it sounds
 * glides over many blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/CFiltrage.h"
#include "engine/EngineTables.h"
#include "support/AudioAnalysis.h"
#include "AllocationProbe.h"
#include "SignalFixtures.h"

using orvana::test::TestSignal;

namespace {

constexpr float kRate = 44100.0f;

// One filter with voice 0 sounding, fed from a test signal, as the engine wires it.
struct FilterRig {
    // Declared ahead of the filter: members are destroyed in reverse order, so the table lent
    // through param outlives the filter that was given it.
    EngineTables tables;
    CFiltrage filter;
    ParamFiltrage param;
    TestSignal input;
    BufferAudio* output = nullptr;

    explicit FilterRig(int type = CFiltrage::kLowPass, float cutoff = 1000.0f, float resonance = 0.0f,
                       bool slope24 = false)
    {
        EXPECT_EQ(tables.Build(), 0);
        param.expTable = tables.exponential;
        param.expSize = kExpTableSize;
        param.expStart = kExpRangeStart;
        param.expEnd = kExpRangeEnd;
        EXPECT_EQ(filter.Init(param, CFiltrage::kInitMode, kRate), 0);
        param.voice = 0;
        SetCutoff(cutoff, resonance, type);
        // The slope command reads the same type field as the cutoff command, here as 1 for 24 dB
        // and 0 for 12 dB. It must therefore come after SetCutoff, which has already sent the
        // filter type held in that field.
        param.type = slope24 ? 1 : 0;
        filter.Parametrage(param, CFiltrage::kCmdSlope);
        output = filter.GetAdrOutput(0);
        filter.SetAdrBufferInput(input.get(), 0);
        // Started last, so the first block takes the cutoff as it stands instead of gliding to it.
        SetState(kVoiceSounding);
    }

    void SetCutoff(float cutoff, float resonance, int type)
    {
        param.cutoff = cutoff;
        param.resonance = resonance;
        param.type = type;
        filter.Parametrage(param, CFiltrage::kCmdCutoff);
    }
    void SetState(int64_t state)
    {
        param.voiceState = state;
        filter.Parametrage(param, CFiltrage::kCmdVoiceState);
    }

    // Renders `blocks` blocks of a sine (amplitude 1) and returns the output.
    std::vector<float> RenderSine(double hz, int blocks)
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(blocks) * kBlockLength);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlockLength; ++i) {
                // The sample count carries on from call to call, so two renders in a row join into
                // one unbroken sine.
                const double t = static_cast<double>(phaseSamples++) / kRate;
                input.data()[i] = static_cast<float>(std::sin(2.0 * M_PI * hz * t));
            }
            filter.Filtrage();
            out.insert(out.end(), output->data, output->data + kBlockLength);
        }
        return out;
    }
    // Leaves the input as it is, for tests that look at the computed settings rather than at the
    // sound.
    void Run(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            filter.Filtrage();
    }

    // Steady-state gain in dB at hz: half a second to settle, then measure.
    double GainDb(double hz)
    {
        phaseSamples = 0;
        // The result is dropped, but the filter state and the phase carry over into the measured
        // render that follows.
        RenderSine(hz, 500);
        const std::vector<float> out = RenderSine(hz, 1000);
        return orvana::test::ToDb(orvana::test::GoertzelAmplitude(out.data(), out.size(), kRate, hz));
    }

    long phaseSamples = 0;
};

}  // namespace

TEST(CFiltrage, CutoffIsClampedTo110To12600HzWhateverTheModulation)
{
    struct Case {
        float cutoff;
        // The cutoff is multiplied by 256 to the power of this sum, so 0.125 is one octave up and
        // -0.25 is two octaves down.
        float cutoffSum;  // exponent units on a summed cutoff input
        float expected;
    };
    const Case cases[] = {
        {20000.0f, 0.0f, 12600.0f}, {10.0f, 0.0f, 110.0f},
        {1000.0f, 0.0f, 1000.0f},   {1000.0f, 0.125f, 2000.0f},  // 256^0.125 = 2
        {1000.0f, -0.25f, 250.0f},  {1000.0f, 10.0f, 12600.0f},  // beyond the table: its last entry, then the clamp
        {1000.0f, -10.0f, 110.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cutoff " << c.cutoff << " sum " << c.cutoffSum);
        FilterRig rig(CFiltrage::kLowPass, c.cutoff);
        TestSignal mod(c.cutoffSum, 1);
        ASSERT_EQ(rig.filter.SetAdrBufferModulation(CFiltrage::kModCutoff, mod.get(), 0, 7), 0);
        rig.Run(1);
        // The tolerance is relative, 0.2 %: 0.22 Hz at the lower clamp and about 25 Hz at the
        // upper one.
        EXPECT_NEAR(rig.filter.GetCutoff(0), c.expected, c.expected * 0.002f);
    }
}

TEST(CFiltrage, ResonanceGivesQAndFeedbackGainBySlopeAndType)
{
    struct Case {
        int type;
        bool slope24;
        float resonance;
        float globalOffset;  // command 8
        float q;
        float k;
    };
    // The feedback gain k is q / 5.8, plus 1 for the high-pass: 0.707 / 5.8 = 0.1219 and 1.1219.
    // At 24 dB q is multiplied by 2.8 after the clamp at 50, so it can reach 140.
    const Case cases[] = {
        {CFiltrage::kLowPass, false, 0.0f, 0.0f, 0.707f, 0.1219f},
        {CFiltrage::kHighPass, false, 0.0f, 0.0f, 0.707f, 1.1219f},
        {CFiltrage::kLowPass, true, 0.0f, 0.0f, 0.707f * 2.8f, 0.707f * 2.8f / 5.8f},
        {CFiltrage::kLowPass, false, 100.0f, 0.0f, 50.0f, 50.0f / 5.8f},               // q clamped at 50
        {CFiltrage::kLowPass, true, 100.0f, 0.0f, 140.0f, 24.138f},                    // then times 2.8
        {CFiltrage::kLowPass, false, -5.0f, 0.0f, 0.707f, 0.1219f},                    // never below 0.707
        {CFiltrage::kLowPass, false, 0.0f, 1.0f, 20.707f, 20.707f / 5.8f},             // global offset counts 20 x
        {CFiltrage::kLowPass, true, 0.0f, 1.0f, 5.707f * 2.8f, 5.707f * 2.8f / 5.8f},  // a quarter at 24 dB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " 24dB " << c.slope24 << " res " << c.resonance
                                        << " offset " << c.globalOffset);
        FilterRig rig(c.type, 1000.0f, c.resonance, c.slope24);
        rig.param.cutoffOffset = 0.0f;
        // The global offset command takes its amount from the resonance field. The voice's own
        // resonance was sent by the rig's constructor, so overwriting the field here does not
        // change it.
        rig.param.resonance = c.globalOffset;
        rig.filter.Parametrage(rig.param, CFiltrage::kCmdGlobalOffset);
        // One block is enough: the resonance offset counts in full at once, unlike the cutoff
        // offset, which glides.
        rig.Run(1);
        EXPECT_NEAR(rig.filter.GetQ(0), c.q, 0.002f);
        EXPECT_NEAR(rig.filter.GetK(0), c.k, 0.002f);
    }
}

TEST(CFiltrage, CutoffModulationSumsTheInputsWithTheirDepths)
{
    // Kind 16 (global LFO) counts half, scaled by its depth plus the kind-18
    // input times the depth-input scale; kinds 18 and 19 by per-voice depths.
    struct Case {
        bool withPressure;
        float expected;
    };
    const Case cases[] = {
        // 0.5 x 1 x (0.25 + 0.5 x 0.5) + 0.5 x 0.25 + 1 x 0.125 = 0.5 -> 16x
        {true, 8000.0f},
        // 0.5 x 1 x 0.25 + 1 x 0.125 = 0.25 -> 4x
        {false, 2000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withPressure);
        // 500 Hz keeps both results below the 12600 Hz clamp, which would otherwise hide a wrong
        // sum.
        FilterRig rig(CFiltrage::kLowPass, 500.0f);
        TestSignal lfo(1.0f, 1), pressure(0.5f, 1), velocity(1.0f, 1);
        rig.param.depthKind16 = 0.25f;
        rig.param.depthKind16Scale = 0.5f;
        rig.filter.Parametrage(rig.param, CFiltrage::kCmdDepthKind16);
        rig.param.depthKind18 = 0.25f;
        rig.param.depthKind19 = 0.125f;
        rig.filter.Parametrage(rig.param, CFiltrage::kCmdVoiceDepths);
        rig.filter.SetAdrBufferModulation(CFiltrage::kModLfo, lfo.get(), 0, 31);
        // Without this input two terms vanish: its own 0.125 and the 0.125 it adds through the
        // LFO's depth.
        if (c.withPressure)
            rig.filter.SetAdrBufferModulation(CFiltrage::kModPressure, pressure.get(), 0, 25);
        rig.filter.SetAdrBufferModulation(CFiltrage::kModVelocity, velocity.get(), 0, 24);
        rig.Run(1);
        EXPECT_NEAR(rig.filter.GetCutoff(0), c.expected, c.expected * 0.002f);
    }
}

TEST(CFiltrage, SummedInputsTakeSixSourcesAndReleaseByTheirId)
{
    FilterRig rig;
    TestSignal mod(0.0625f, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rig.filter.SetAdrBufferModulation(CFiltrage::kModCutoff, mod.get(), 0, 100 + i), 0);
    // A seventh source is refused with 1, as is the unknown kind on the next line. Neither may add
    // to the sum: seven inputs would give 0.4375, about 11300 Hz instead of 8000.
    EXPECT_EQ(rig.filter.SetAdrBufferModulation(CFiltrage::kModCutoff, mod.get(), 0, 200), 1);
    EXPECT_EQ(rig.filter.SetAdrBufferModulation(42, mod.get(), 0, 200), 1);
    rig.Run(1);
    EXPECT_NEAR(rig.filter.GetCutoff(0), 8000.0f, 16.0f);  // 6 x 0.0625 = 0.375: 8x

    // The same signal is connected six times, so only the ids tell the connections apart.
    // Releasing 100 to 103 leaves 104 and 105, and 2 x 0.0625 = 0.125 doubles the cutoff.
    for (int i = 0; i < 4; ++i)
        rig.filter.LibereAdrInput(CFiltrage::kModCutoff, 0, 100 + i);
    // Modulation takes full effect in the next block; the 5 % glide applies to the voice's base
    // cutoff only.
    rig.Run(1);
    EXPECT_NEAR(rig.filter.GetCutoff(0), 2000.0f, 4.0f);  // two sources left
    // A freed slot takes a new source again.
    EXPECT_EQ(rig.filter.SetAdrBufferModulation(CFiltrage::kModCutoff, mod.get(), 0, 300), 0);
}

TEST(CFiltrage, GlobalCutoffOffsetGlidesWithA50msTimeConstant)
{
    FilterRig rig(CFiltrage::kLowPass, 1000.0f);
    rig.Run(1);
    // The target is one octave up, 256^0.125 = 2, approached in exponent units and not in Hz.
    rig.param.cutoffOffset = 0.125f;
    rig.param.resonance = 0.0f;
    rig.filter.Parametrage(rig.param, CFiltrage::kCmdGlobalOffset);
    rig.Run(1);
    const float oneBlock = rig.filter.GetCutoff(0);
    // After 1 ms the offset has covered 1 - exp(-1/50), about 2 %, which is near 1014 Hz.
    EXPECT_GT(oneBlock, 1000.0f);
    EXPECT_LT(oneBlock, 1020.0f);  // about 2 % of the way in exponent units
    rig.Run(50);                   // 50 ms
    // One time constant covers 63 % of the octave: 2^0.632 = 1.55, so about 1550 Hz. The 10 Hz
    // margin takes in the extra block rendered above.
    EXPECT_NEAR(rig.filter.GetCutoff(0), 1000.0f * std::pow(2.0f, 1.0f - std::exp(-1.0f)), 10.0f);
    rig.Run(1000);
    EXPECT_NEAR(rig.filter.GetCutoff(0), 2000.0f, 4.0f);
}

TEST(CFiltrage, LowPassResponseAtCutoffAndSlopeAbove)
{
    struct Case {
        bool slope24;
        double atCutoffDb;
        double octaveSlopeDb;
        double passbandDb;  // the resonance feedback lowers the pass band: 1 / (1 + 0.52 k 1.33 0.75)
    };
    // The cutoff is not the -3 dB point: the level there is down about 6 dB for each 12 dB of
    // slope.
    const Case cases[] = {{false, -5.9, -12.0, -0.53}, {true, -11.7, -24.0, -1.41}};
    const float fc = 500.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slope24 ? "24 dB" : "12 dB");
        FilterRig rig(CFiltrage::kLowPass, fc, 0.0f, c.slope24);
        EXPECT_NEAR(rig.GainDb(fc), c.atCutoffDb, 1.0);
        EXPECT_NEAR(rig.GainDb(fc / 10.0), c.passbandDb, 0.3);
        // Compares 4000 Hz with 2000 Hz, one octave well above the cutoff. Taking the difference
        // cancels the pass band loss.
        EXPECT_NEAR(rig.GainDb(8.0 * fc) - rig.GainDb(4.0 * fc), c.octaveSlopeDb, 1.0);
    }
}

TEST(CFiltrage, HighPassPassesHighsAndCutsLows)
{
    // The high-pass is the input minus a low-pass tap: flat above the cutoff,
    // falling towards the lows and blocking DC.
    for (bool slope24 : {false, true}) {
        SCOPED_TRACE(slope24 ? "24 dB" : "12 dB");
        FilterRig rig(CFiltrage::kHighPass, 1000.0f, 0.0f, slope24);
        // 8000 Hz and 125 Hz lie three octaves either side of the cutoff. 31.25 Hz is two octaves
        // lower still and must lose at least another 10 dB, so the response has to keep falling
        // and not level out.
        EXPECT_NEAR(rig.GainDb(8000.0), 0.0, 1.5);
        const double low = rig.GainDb(125.0);
        EXPECT_LT(low, -10.0);
        EXPECT_LT(rig.GainDb(31.25), low - 10.0);
    }
}

TEST(CFiltrage, HighResonanceRingsAtTheCutoff)
{
    // A resonance of 30 stays under the q clamp of 50 and gives a feedback gain of about 5, so the
    // peak tested is not the clamped one.
    FilterRig rig(CFiltrage::kLowPass, 1000.0f, 30.0f);
    const double atCutoff = rig.GainDb(1000.0);
    EXPECT_GT(atCutoff, rig.GainDb(100.0) + 6.0);
    EXPECT_GT(atCutoff, rig.GainDb(500.0) + 3.0);
    EXPECT_GT(atCutoff, rig.GainDb(2000.0) + 3.0);
}

TEST(CFiltrage, FullResonanceStaysBoundedByTheTanhFeedback)
{
    for (int type : {CFiltrage::kLowPass, CFiltrage::kHighPass}) {
        SCOPED_TRACE(type);
        // q 140: k = 24.1 (25.1 for the high-pass). The feedback never exceeds
        // 1.33, so |u| <= 1 + 0.52 k 1.33 and the output at most twice that.
        FilterRig rig(type, 2000.0f, 100.0f, true);
        const std::vector<float> out = rig.RenderSine(2000.0, 500);
        // Checked sample by sample, because a NaN can slip through a search for the largest value.
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        // The high-pass gain, 24.14 + 1, is the larger of the two and so bounds both types: 2 x (1
        // + 17.39) is about 36.8.
        EXPECT_LT(orvana::test::PeakAbs(out.data(), out.size()), 2.0 * (1.0 + 0.52 * 25.14 * 1.33));
    }
}

TEST(CFiltrage, AVoiceGoingIdleOutputsZerosAndIsNoLongerProcessed)
{
    FilterRig rig;
    rig.RenderSine(440.0, 10);
    // Without sound beforehand, the zeros checked below would prove nothing.
    ASSERT_GT(orvana::test::PeakAbs(rig.output->data, kBlockLength), 0.1);
    rig.SetState(kVoiceIdle);
    // Starts at minus guard: going idle also clears the history in front of the block, and does so
    // in the command itself, before another Filtrage call.
    for (long i = -rig.output->guard; i < kBlockLength; ++i)
        ASSERT_EQ(rig.output->data[i], 0.0f) << i;
    rig.RenderSine(440.0, 3);
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(rig.output->data[i], 0.0f) << i;
}

TEST(CFiltrage, ANewNoteSnapsTheCutoffWhileASoundingOneGlides)
{
    FilterRig rig(CFiltrage::kLowPass, 1000.0f);
    rig.Run(2);
    rig.SetCutoff(4000.0f, 0.0f, CFiltrage::kLowPass);
    rig.Run(1);
    // 1150 Hz after one block.
    EXPECT_NEAR(rig.filter.GetCutoff(0), 1000.0f + 3000.0f * 0.05f, 0.5f);  // 5 % per block

    rig.SetState(kVoiceIdle);
    rig.Run(1);
    // Restarting is what makes the cutoff jump: another glide step from 1150 Hz would only reach
    // 1292.5 Hz.
    rig.SetState(kVoiceSounding);
    rig.Run(1);
    EXPECT_FLOAT_EQ(rig.filter.GetCutoff(0), 4000.0f);
}

TEST(CFiltrage, OutputsAreZeroedOnceAfterTheLastConsumerLeaves)
{
    FilterRig rig;
    rig.RenderSine(440.0, 10);
    // The rig asked for one output, so a single release leaves no consumer and switches the filter
    // off.
    rig.filter.LibereAdrOutput();
    EXPECT_FALSE(rig.filter.IsOn());
    rig.filter.Filtrage();
    for (int i = 0; i < kBlockLength; ++i)
        ASSERT_EQ(rig.output->data[i], 0.0f);
}

TEST(CFiltrage, KeepsGuardHistoryInFrontOfEachBlock)
{
    FilterRig rig;
    const std::vector<float> out = rig.RenderSine(440.0, 3);
    const long guard = rig.output->guard;
    // The guard samples before data[0] must be the end of the previous block: data[-1] is the last
    // sample of block two, out[out.size() - kBlockLength - 1].
    for (long i = 0; i < guard; ++i)
        EXPECT_EQ(rig.output->data[i - guard], out[out.size() - kBlockLength - guard + i]);
}

TEST(CFiltrage, BuildsItsOwnExponentialTableWhenNoneIsLent)
{
    CFiltrage filter;
    ParamFiltrage param;
    // No table is set in param, so the doubling checked at the end, 256^0.125, has to come from a
    // table the filter made itself.
    ASSERT_EQ(filter.Init(param, CFiltrage::kInitMode, kRate), 0);
    TestSignal in(0.5f), mod(0.125f, 1);
    param.voice = 0;
    param.cutoff = 1000.0f;
    param.type = CFiltrage::kLowPass;
    filter.Parametrage(param, CFiltrage::kCmdCutoff);
    filter.GetAdrOutput(0);
    filter.SetAdrBufferInput(in.get(), 0);
    filter.SetAdrBufferModulation(CFiltrage::kModEnvelope, mod.get(), 0, 12);
    param.voiceState = kVoiceSounding;
    filter.Parametrage(param, CFiltrage::kCmdVoiceState);
    filter.Filtrage();
    EXPECT_NEAR(filter.GetCutoff(0), 2000.0f, 4.0f);
}

TEST(CFiltrage, InitReportsAllocationFailureAndRenderingAllocatesNothing)
{
    {
        CFiltrage filter;
        ParamFiltrage param;  // no table lent: the filter needs two allocations
        orvana::test::FailingAllocations failing(1);
        // Init answers 1 when memory runs out and 0 on success. The inner scope closes before the
        // rig below builds its tables.
        EXPECT_EQ(filter.Init(param, CFiltrage::kInitMode, kRate), 1);
    }
    FilterRig rig;
    const long before = orvana::test::CurrentAllocations().allocations;
    // Run rather than RenderSine, whose growing result vector would itself allocate and spoil the
    // count.
    rig.Run(20);
    EXPECT_EQ(orvana::test::CurrentAllocations().allocations, before);
}
