#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "OrvanRenderRig.h"
#include "support/AudioAnalysis.h"

// Notes played through commands and measured on the rendered audio.

namespace {

using namespace orvana::test;
using P = OrvanProbe;

// RMS over the window starting at each sample; with a window of whole periods
// it follows the amplitude without ripple.
std::vector<float> RmsEnvelope(const std::vector<float>& x, int window)
{
    std::vector<float> env(x.size() - static_cast<size_t>(window));
    double sum = 0.0;
    for (int k = 0; k < window; ++k)
        sum += double(x[static_cast<size_t>(k)]) * x[static_cast<size_t>(k)];
    for (size_t i = 0; i < env.size(); ++i) {
        env[i] = static_cast<float>(std::sqrt(std::max(0.0, sum / window)));
        sum += double(x[i + static_cast<size_t>(window)]) * x[i + static_cast<size_t>(window)] - double(x[i]) * x[i];
    }
    return env;
}

long FirstAtOrAbove(const std::vector<float>& env, float level, size_t from = 0)
{
    for (size_t i = from; i < env.size(); ++i)
        if (env[i] >= level)
            return static_cast<long>(i);
    return -1;
}

long FirstBelow(const std::vector<float>& env, float level, size_t from = 0)
{
    for (size_t i = from; i < env.size(); ++i)
        if (env[i] < level)
            return static_cast<long>(i);
    return -1;
}

double Level(const std::vector<float>& x, size_t from, size_t n, double rate, double hz)
{
    return GoertzelAmplitude(x.data() + from, n, rate, hz);
}

TEST(Render, NotesSoundAtTheirEqualTemperedPitchAtEveryRate)
{
    struct Case {
        float rate;
        int note;
        int semitones;  // channel I offset
        double hz;
    } cases[] = {
        {44100.0f, 69, 0, 440.0}, {48000.0f, 69, 0, 440.0}, {96000.0f, 69, 0, 440.0},  {44100.0f, 57, 0, 220.0},
        {44100.0f, 81, 0, 880.0}, {48000.0f, 45, 0, 110.0}, {44100.0f, 69, 7, 659.26}, {96000.0f, 69, -12, 220.0},
    };
    for (const Case& c : cases) {
        RenderRig rig(c.rate);
        ASSERT_TRUE(rig.engine);
        rig.PlainPart(0);
        rig.Waves(0, 0, 1, 0, 0, c.semitones);
        rig.NoteOn(c.note);
        const auto x = rig.RenderLeft(rig.Samples(200));
        const size_t from = static_cast<size_t>(rig.Samples(50));
        const double pitch = PitchByAutocorrelation(x.data() + from, x.size() - from, c.rate, 50.0, 2000.0);
        EXPECT_NEAR(pitch, c.hz, c.hz * 0.002) << "rate " << c.rate << " note " << c.note << " +" << c.semitones;
    }
}

// The note is taken at the start of the next block the engine renders (after
// what is already queued); the envelope starts its attack a block later.
TEST(Render, ANoteStartsOneBlockAfterTheBlockThatTakesIt)
{
    for (int slice : {1, 32, 64, 441, 1024}) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.Skip(rig.Samples(1000));  // the effect bus's start-up transient dies away
        const int before = 1000;
        auto head = rig.Render(before, slice);
        const int queued = P::QueueFill(rig.e());
        rig.NoteOn(69);
        const auto x = rig.RenderLeft(2000, slice);
        ASSERT_LT(PeakAbs(head[0].data(), head[0].size()), 1e-8) << "slice " << slice;
        const long onset = FindImpulse(x.data(), x.size(), 1e-6f);
        const int blockStart = queued;
        EXPECT_GE(onset, blockStart + kBlockLength) << "slice " << slice;
        EXPECT_LE(onset, blockStart + kBlockLength + 3) << "slice " << slice;
    }
}

TEST(Render, AttackAndReleaseTimesShapeTheNote)
{
    RenderRig rig;
    rig.PlainPart(0);
    rig.Envelope(0, 1, 100.0f, 1.0f, 200.0f, 0.0f, 1.0f, 1.0f);
    rig.rec.pitchFactor = 441.0f / 440.0f;  // a period of exactly 100 samples
    rig.Send(kCmdTuning);
    rig.NoteOn(69);
    const auto attack = rig.RenderLeft(rig.Samples(600));
    const int queued = P::QueueFill(rig.e());
    rig.NoteOff(69);
    const auto release = rig.RenderLeft(rig.Samples(400));

    const auto envA = RmsEnvelope(attack, 100);
    const float full = envA.back();
    ASSERT_GT(full, 0.1f);
    const long onset = FindImpulse(attack.data(), attack.size(), 1e-9f);
    // Attack: 1.05 (1 - exp(-t / A)) reaches one half at 0.6466 A. The window
    // trails by half its length.
    const long half = FirstAtOrAbove(envA, 0.5f * full) + 50;
    EXPECT_NEAR((half - onset) * 1000.0 / rig.rate, 64.66, 1.0);

    // Release toward -0.2 with half the time constant: a quarter at 0.981 x R / 2.
    const auto envR = RmsEnvelope(release, 100);
    const long quarter = FirstBelow(envR, 0.25f * full) + 50;
    EXPECT_NEAR((quarter - queued) * 1000.0 / rig.rate, 98.1, 1.0);
    EXPECT_LT(PeakAbs(release.data() + release.size() - 500, 500), 1e-6) << "silent once the release ended";
}

TEST(Render, LowPassFilterInThePathTakesOutTheUpperHarmonics)
{
    // Harmonic 8 against the fundamental of a 440 Hz sawtooth.
    auto ratioDb = [](int slope) {
        RenderRig rig;
        rig.PlainPart(0);
        if (slope > 0) {
            // Oscillator I -> low-pass I -> amplifier I.
            rig.e().ValideConnection(0, 38, 0);
            rig.e().LibereConnectionEntree(57, 0, 0);
            rig.e().ValideConnection(8, 57, 0);
            rig.rec.part = 0;
            rig.rec.cutoff = 400.0f;
            rig.rec.resonance = 0.707f;
            rig.Send(kCmdLowPass1);
            rig.rec.on = slope == 24 ? 1 : 0;
            rig.Send(kCmdSlope1);
        }
        rig.NoteOn(69);
        const auto x = rig.RenderLeft(8192 + 4410);
        return ToDb(Level(x, 4410, 8192, rig.rate, 3520.0) / Level(x, 4410, 8192, rig.rate, 440.0));
    };
    const double open = ratioDb(0);
    const double slope12 = ratioDb(12);
    const double slope24 = ratioDb(24);
    EXPECT_NEAR(open, -18.06, 1.5) << "a sawtooth's eighth harmonic";
    EXPECT_LT(slope12, open - 25.0);
    EXPECT_LT(slope24, slope12 - 20.0);
}

// The top cutoff, the top pitch and the noise filter are set for 44.1 kHz;
// at the lowest rates a host runs they must stay below Nyquist, or the filter
// ladder and the noise filter blow up (and stay non-finite).
TEST(Render, TopSettingsPlayFiniteAndBoundedAtLowRates)
{
    for (float rate : {8000.0f, 11025.0f, 16000.0f, 22050.0f}) {
        SCOPED_TRACE(rate);
        RenderRig rig(rate);
        ASSERT_TRUE(rig.engine);
        rig.PlainPart(0);
        rig.e().ValideConnection(0, 38, 0);  // oscillator I -> low-pass I -> amplifier I
        rig.e().LibereConnectionEntree(57, 0, 0);
        rig.e().ValideConnection(8, 57, 0);
        rig.rec.part = 0;
        rig.rec.cutoff = 20000.0f;
        rig.rec.resonance = 0.707f;
        rig.Send(kCmdLowPass1);
        rig.rec.pulseWidth = 0.5f;
        rig.rec.semitones = 0;
        rig.rec.level = 1.0f;  // noise at full level
        rig.Send(kCmdOsc1Shape);
        for (int n : {60, 127})
            rig.NoteOn(n);
        const auto x = rig.RenderLeft(rig.Samples(300));
        for (float s : x)
            ASSERT_TRUE(std::isfinite(s));
        EXPECT_LT(PeakAbs(x.data(), x.size()), 4.0);
        EXPECT_GT(Rms(x.data(), x.size()), 0.01);
    }
}

// With the wah switch on and wah mode 0 the expression sets the voice level:
// 0.015845 (-36 dB) at 0, unity at 1.
TEST(Render, ExpressionScalesTheVoiceFromMinus36dBToUnity)
{
    auto level = [](int64_t wahSwitch, float expression) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.rec.code = wahSwitch;
        rig.rec.mode = 0;
        rig.Send(kCmdWah);
        rig.rec.controller = expression;
        rig.Send(kCmdExpression);
        rig.NoteOn(69);
        // The controller glides with its 3 ms coefficient applied once per block.
        const auto x = rig.RenderLeft(rig.Samples(1500));
        return Rms(x.data() + rig.Samples(1400), static_cast<size_t>(rig.Samples(100)));
    };
    const double reference = level(0, 0.0f);
    ASSERT_GT(reference, 0.05);
    struct Case {
        int64_t wahSwitch;
        float expression;
        double db;
    } cases[] = {
        {1, 1.0f, 0.0},
        {1, 0.0f, 20.0 * std::log10(0.015845)},
        {1, 0.5f, 20.0 * std::log10(0.5 * 0.984151 + 0.015845)},
        {0, 0.0f, 0.0},  // switch off, mode 0: no expression stage
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ToDb(level(c.wahSwitch, c.expression) / reference), c.db, 0.1)
            << "switch " << c.wahSwitch << " expression " << c.expression;
}

// Channel I plays a triangle on the key and channel II one an octave up:
// neither has a component at the other's fundamental.
TEST(Render, BalanceVolumeMasterAndPanSetTheLevelOfEachChannelOnEachSide)
{
    struct Case {
        float balance, volume, master, pan;
    };
    auto measure = [](const Case& c, double out[4]) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.Waves(0, 0, 0, 0, 1, 0);
        rig.Waves(0, 1, 0, 0, 1, 12);
        rig.PartValue(kCmdBalance, 0, c.balance);
        rig.PartValue(kCmdVolume, 0, c.volume);
        rig.rec.level = c.master;
        rig.Send(kCmdMasterVolume);
        rig.Pan(0, c.pan);
        rig.NoteOn(57);
        const auto x = rig.Render(4096 + 4410);
        for (int side = 0; side < 2; ++side) {
            out[2 * side] = Level(x[side], 4410, 4096, rig.rate, 220.0);
            out[2 * side + 1] = Level(x[side], 4410, 4096, rig.rate, 440.0);
        }
    };
    // References: each channel alone, all to the left (pan 0 gives the copy 1.02, held at 1).
    double chI[4], chII[4];
    measure({1.0f, 1.0f, 1.0f, 0.0f}, chI);
    measure({0.0f, 1.0f, 1.0f, 0.0f}, chII);
    ASSERT_GT(chI[0], 0.05);
    ASSERT_GT(chII[1], 0.05);
    EXPECT_LT(chI[2], 1e-4) << "nothing on the right";

    const Case cases[] = {
        {0.25f, 1.0f, 1.0f, 0.0f},
        {0.5f, 0.5f, 1.0f, 0.5f},
        {1.0f, 0.8f, 0.5f, 1.0f},
        {0.75f, 1.0f, 0.25f, 0.3f},
    };
    for (const Case& c : cases) {
        double got[4];
        measure(c, got);
        const double left = std::min(1.0, std::max(0.0, 1.0 - c.pan + 0.02));
        const double right = 1.0 - left;
        const double g1 = std::sqrt(c.balance) * c.volume * c.master;
        const double g2 = std::sqrt(1.0 - c.balance) * c.volume * c.master;
        const double expected[4] = {chI[0] * g1 * left, chII[1] * g2 * left, chI[0] * g1 * right, chII[1] * g2 * right};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], expected[i], 0.01 * chI[0] + 0.01 * expected[i])
                << "balance " << c.balance << " volume " << c.volume << " master " << c.master << " pan " << c.pan
                << " measure " << i;
    }
}

TEST(Render, ANewNoteTakesItsPanAtOnceInsteadOfSlidingFromThePreviousNote)
{
    RenderRig rig;
    rig.PlainPart(0);
    rig.Pan(0, 0.0f);  // hard left
    rig.NoteOn(69);
    rig.Skip(4410);
    rig.NoteOff(69);
    rig.Skip(4410);
    rig.Pan(0, 1.0f);  // right: copy 0 sits at 0.02 left, 0.98 right
    rig.NoteOn(69);
    const auto x = rig.Render(4410);
    const long onset = FindImpulse(x[1].data(), x[1].size(), 1e-9f);
    ASSERT_GE(onset, 0);
    const size_t block = static_cast<size_t>(onset);
    const double left = PeakAbs(x[0].data() + block, kBlockLength);
    const double right = PeakAbs(x[1].data() + block, kBlockLength);
    EXPECT_NEAR(left / right, 0.02 / 0.98, 1e-3) << "the first block already has the new pan";
}

// A short burst sent to the effect bus (effects flag on, ring flag off).
struct BurstRig : RenderRig {
    BurstRig()
    {
        PlainPart(0);
        Envelope(0, 1, 0.0f, 2.0f, 4.0f, 0.0f, 1.0f, 0.0f);
        PartFlag(kCmdEffectsFlag, 0, 1);
        PartFlag(kCmdRingFlag, 0, 0);
    }
    void Delay(float ms, float feedback, float mix)
    {
        rec.sync = 0;
        rec.period = ms;
        rec.level = feedback;
        rec.valueA = mix;
        rec.on = 1;
        Send(kCmdDelay);
    }
    void Chorus(float depth, float speed, int64_t type)
    {
        rec.valueA = depth;
        rec.rate = speed;
        rec.wave = type;
        rec.on = 1;
        Send(kCmdChorus);
    }
    std::vector<std::vector<float>> Burst(int n)
    {
        Skip(Samples(1000));  // the bus's high-pass settles on its 10 Hz
        NoteOn(81);
        return Render(n);
    }
};

TEST(Render, DelayEchoesTheEffectBusLeftAtItsTimeAndRightAtHalf)
{
    BurstRig dry;
    const auto ref = dry.Burst(8000);
    const long onset = FindImpulse(ref[0].data(), ref[0].size(), 1e-3f);
    ASSERT_GE(onset, 0);

    BurstRig wet;
    wet.Delay(100.0f, 0.0f, 1.0f);
    const auto x = wet.Burst(8000);
    EXPECT_NEAR(FindImpulse(x[0].data(), x[0].size(), 1e-3f), onset + 4410, 4);
    EXPECT_NEAR(FindImpulse(x[1].data(), x[1].size(), 1e-3f), onset + 2205, 4);
}

// The chorus adds 0.6 of its input, the first line's tap (inverted) and the
// second line's tap behind it; with depth 0 they sit at 5.3 ms and 8.5 ms.
TEST(Render, ChorusAddsItsTwoTapsBehindTheEffectBus)
{
    BurstRig dry;
    const auto ref = dry.Burst(4000);
    const long onset = FindImpulse(ref[0].data(), ref[0].size(), 1e-3f);
    ASSERT_GE(onset, 0);

    BurstRig chorus;
    chorus.Chorus(0.0f, 0.0f, 1);
    const auto x = chorus.Burst(4000);
    // What is left after taking away 0.6 of the chorus's mono input.
    std::vector<float> rest(x[0].size());
    for (size_t k = 0; k < rest.size(); ++k)
        rest[k] = x[0][k] - 0.6f * 0.5f * (ref[0][k] + ref[1][k]);
    EXPECT_LT(PeakAbs(rest.data(), static_cast<size_t>(onset) + 200), 1e-3) << "before the first tap: 0.6 x the input";
    const long tap = FindImpulse(rest.data(), rest.size(), 1e-3f);
    EXPECT_NEAR((tap - onset) * 1000.0 / 44100.0, 5.3, 0.3);
    // The second tap is the last thing heard: its end trails the burst's end by 8.5 ms.
    auto lastAbove = [](const std::vector<float>& x, float level) {
        long last = -1;
        for (size_t k = 0; k < x.size(); ++k)
            if (std::fabs(x[k]) > level)
                last = static_cast<long>(k);
        return last;
    };
    const long dryEnd = lastAbove(ref[0], 1e-2f);
    EXPECT_NEAR((lastAbove(rest, 1e-2f) - dryEnd) * 1000.0 / 44100.0, 8.5, 0.5);
}

// Triangle at 220 Hz: odd harmonics only, so a component at 440 Hz is the
// ring bus's asymmetric shaper.
TEST(Render, TheRingBusShapesItsPartsAndModulatesThemWhenSwitchedOn)
{
    auto render = [](int64_t ringFlag, int64_t ringSwitch) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.Waves(0, 0, 0, 0, 1);
        rig.PartFlag(kCmdEffectsFlag, 0, 1);
        rig.PartFlag(kCmdRingFlag, 0, ringFlag);
        rig.rec.rate = 1000.0f;
        rig.rec.valueA = 0.0f;
        rig.rec.attack = 0.0f;
        rig.rec.decay = 10.0f;
        rig.rec.level2 = 1.0f;
        rig.rec.on = ringSwitch;
        rig.Send(kCmdRingMod);
        rig.Skip(rig.Samples(500));
        rig.NoteOn(57);
        const auto x = rig.RenderLeft(8192 + 4410);
        return std::vector<double>{Level(x, 4410, 8192, rig.rate, 220.0), Level(x, 4410, 8192, rig.rate, 440.0)};
    };
    const auto fx = render(0, 0);
    const auto shaped = render(1, 0);
    const auto modulated = render(1, 1);
    ASSERT_GT(fx[0], 0.05);
    EXPECT_LT(fx[1], 1e-3 * fx[0]);
    EXPECT_GT(shaped[1], 1e-2 * shaped[0]) << "even harmonic from the shaper, ring switch off";
    EXPECT_NEAR(shaped[0], 0.8 * fx[0], 0.1 * fx[0]) << "tanh(0.8 s) keeps the tone near 0.8 of its level";
    EXPECT_LT(modulated[0], 0.7 * shaped[0]) << "the ring modulator moves the tone off its frequency";
}

// The ring bus runs with nothing on it: its shaper turns silence into the
// constant tanh(0.2) - 0.2, which the effect bus's high-pass takes away.
TEST(Render, AnIdleEngineSettlesToSilence)
{
    RenderRig rig;
    const auto start = rig.Render(rig.Samples(10));
    EXPECT_GT(PeakAbs(start[0].data(), start[0].size()), 1e-3);
    EXPECT_LT(PeakAbs(start[0].data(), start[0].size()), 2.0 * (0.2 - std::tanh(0.2)))
        << "the step through a high-pass";
    rig.Skip(rig.Samples(2000));
    const auto x = rig.Render(4410);
    EXPECT_LT(PeakAbs(x[0].data(), x[0].size()), 1e-6);
    EXPECT_LT(PeakAbs(x[1].data(), x[1].size()), 1e-6);
}

// The engine's output does not depend on the host's slicing, only on which
// block takes each command.
TEST(Render, SlicingDoesNotChangeTheRenderedStream)
{
    auto stream = [](int slice) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.PartFlag(kCmdEffectsFlag, 0, 1);
        rig.rec.sync = 0;
        rig.rec.period = 30.0f;
        rig.rec.level = 0.5f;
        rig.rec.valueA = 0.5f;
        rig.rec.on = 1;
        rig.Send(kCmdDelay);
        rig.NoteOn(64);
        rig.NoteOn(69);
        return rig.Render(6000, slice);
    };
    const auto reference = stream(44);
    for (int slice : {1, 32, 64, 441, 1024}) {
        const auto x = stream(slice);
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(FindDifference(x[side].data(), reference[side].data(), x[side].size(), 0.0f), -1)
                << "slice " << slice << " side " << side;
    }
}

// Part 0 (zone 0, low keys) hard left and dry, part 3 (zone 1, high keys) on
// the effect bus behind a 100 ms wet-only delay (50 ms on the right). Each part's own output
// carries its voice before pan and effects.
TEST(RenderTenOutputs, EachPartHasItsOwnOutputBeforePanAndEffects)
{
    RenderRig rig(44100.0f, true);
    rig.PlainPart(0, 0);
    rig.PlainPart(3, 1);
    rig.Waves(0, 0, 0, 0, 1);  // triangles: neither note has a harmonic on the other
    rig.Waves(3, 0, 0, 0, 1);
    for (int z = 0; z < 2; ++z) {
        rig.rec.zone = z;
        rig.rec.code = 0;
        rig.rec.zoneChannel = 16;
        rig.rec.lowKey = z == 0 ? 0 : 64;
        rig.rec.highKey = z == 0 ? 63 : 127;
        rig.rec.zoneMode = 1;
        rig.Send(kCmdZone);
    }
    rig.Pan(0, 0.0f);
    rig.PartFlag(kCmdEffectsFlag, 3, 1);
    rig.rec.sync = 0;
    rig.rec.period = 100.0f;
    rig.rec.level = 0.0f;
    rig.rec.valueA = 1.0f;
    rig.rec.on = 1;
    rig.Send(kCmdDelay);
    rig.Skip(rig.Samples(500));
    rig.NoteOn(57);  // part 0, 220 Hz
    rig.NoteOn(81);  // part 3, 880 Hz
    const auto x = rig.Render(8192);
    const size_t from = 300, n = 1800;  // before the echoes of part 3 reach the master (50 ms on the right)

    EXPECT_GT(Level(x[2], from, n, rig.rate, 220.0), 0.05);
    EXPECT_LT(Level(x[2], from, n, rig.rate, 880.0), 1e-4);
    EXPECT_GT(Level(x[5], from, n, rig.rate, 880.0), 0.05);
    EXPECT_LT(Level(x[5], from, n, rig.rate, 220.0), 1e-4);
    for (int q : {3, 4, 6, 7, 8, 9})
        EXPECT_EQ(PeakAbs(x[static_cast<size_t>(q)].data(), x[static_cast<size_t>(q)].size()), 0.0) << "output " << q;

    // Part 0 is hard left and dry: the master's left is its own output.
    EXPECT_LT(FindDifference(x[0].data() + from, x[2].data() + from, n, 1e-4f), 0);
    EXPECT_LT(PeakAbs(x[1].data() + from, n), 1e-4) << "nothing on the right before the echo";
    // Part 3 reaches the master only through the delay.
    EXPECT_GT(Level(x[0], 5000, 3000, rig.rate, 880.0), 0.02);
}

}  // namespace
