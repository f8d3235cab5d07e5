#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <xmmintrin.h>

#include "AllocationProbe.h"
#include "OrvanRenderRig.h"
#include "bench/OrvanScenarios.h"

// The per-block work of the renderer as the engine's state shows it: voice
// states, glide, pitch scoop, controllers, pressure; and the render path's
// promises (no allocation, the caller's floating-point mode kept).

namespace {

using orvana::bench::EngineDriver;
using orvana::test::CurrentAllocations;
using P = OrvanProbe;

// Serves what is queued, then renders exactly one block.
void OneBlock(RenderRig& rig)
{
    if (const int queued = P::QueueFill(rig.e()))
        rig.Render(queued, queued);
    rig.Render(kBlockLength, kBlockLength);
    ASSERT_EQ(P::QueueFill(rig.e()), 0);
}

TEST(Synthese, AVoiceSoundsWhileAnAmplifierEnvelopeRunsAndIsResetWhenBothEnd)
{
    RenderRig rig;
    rig.PlainPart(0);
    OneBlock(rig);
    EXPECT_EQ(P::VoiceState(rig.e(), 0), kVoiceIdle);
    rig.NoteOn(69);
    OneBlock(rig);
    EXPECT_EQ(P::VoiceState(rig.e(), 0), kVoiceSounding);
    EXPECT_EQ(P::PreviousState(rig.e(), 0), kVoiceSounding);
    for (int block = 0; block < 3; ++block)  // the attack starts a block after the note
        OneBlock(rig);
    EXPECT_EQ(P::VoiceState(rig.e(), 8), kVoiceIdle) << "the part's unused copy";
    rig.NoteOff(69);
    OneBlock(rig);
    EXPECT_EQ(P::VoiceState(rig.e(), 0), kVoiceSounding) << "releasing";
    rig.Skip(rig.Samples(100));  // the 4 ms release is over
    EXPECT_EQ(P::VoiceState(rig.e(), 0), kVoiceIdle);
    for (int env = 0; env < 4; ++env)
        EXPECT_EQ(P::Envelope(rig.e(), env).SortieEtat(0), CAdsr::kIdle) << "envelope " << env;
}

// Glide position per block: 127 / (20 x portamento) notes a block toward the key.
TEST(Synthese, GlideMovesThePitchTowardTheKeyWhenItIsOn)
{
    struct Case {
        const char* what;
        float portamento;
        int64_t portamentoFlag, pedalGlide, pedal, stepped;
        bool glides;
    } cases[] = {
        {"portamento on", 5.0f, 1, 0, 0, 0, true},
        {"stepped", 5.0f, 1, 0, 0, 1, true},
        {"portamento time 0", 0.0f, 1, 0, 0, 0, false},
        {"part's portamento flag off", 5.0f, 0, 0, 0, 0, false},
        {"pedal glide, pedal up", 5.0f, 1, 1, 0, 0, false},
        {"pedal glide, pedal down", 5.0f, 1, 1, 1, 0, true},
        {"damaged time (NaN)", std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 0, false},
        {"negative time", -5.0f, 1, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.PartFlag(kCmdPortamentoFlag, 0, c.portamentoFlag);
        rig.rec.portamento = c.portamento;
        rig.rec.valueA = 0.0f;
        rig.rec.on = c.stepped;
        rig.Send(kCmdGlide);
        rig.rec.code = c.pedalGlide;
        rig.rec.on = 0;
        rig.rec.mode = 0;
        rig.rec.release = 0.0f;
        rig.Send(kCmdSustainSettings);
        rig.rec.code = c.pedal;
        rig.Send(kCmdSustainPedal);

        rig.NoteOn(57);
        rig.Skip(rig.Samples(300));
        rig.NoteOff(57);
        rig.Skip(rig.Samples(300));
        ASSERT_FLOAT_EQ(P::GlidePosition(rig.e(), 0), 57.0f) << c.what;

        rig.NoteOn(69);
        const float step = 127.0f / (20.0f * c.portamento);
        for (int block = 1; block <= 12; ++block) {
            OneBlock(rig);
            const float expected = c.glides ? std::fmin(57.0f + block * step, 69.0f) : 69.0f;
            const float position = P::GlidePosition(rig.e(), 0);
            ASSERT_NEAR(position, expected, 1e-3f) << c.what << " block " << block;
            const int i = static_cast<int>(position);
            const float frac = position - static_cast<float>(i);
            const float low = P::NoteFrequency(rig.e(), i);
            const float high = P::NoteFrequency(rig.e(), i < 127 ? i + 1 : i);
            const float hz = (c.stepped || frac == 0.0f) ? low : (1.0f - frac) * low + frac * high;
            EXPECT_NEAR(P::GlideFreq(rig.e(), 0), hz, 1e-3f) << c.what << " block " << block;
        }
        EXPECT_FLOAT_EQ(P::GlideFreq(rig.e(), 0), 440.0f) << c.what;
    }
}

// Velocity to pitch: a note starts below its pitch by 2^(-depth x velocity / 12)
// and slides up, snapping to the pitch once above 99 % of it.
TEST(Synthese, PitchScoopStartsHardNotesLowAndSnapsToThePitch)
{
    for (float depth : {0.0f, 3.0f}) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.rec.portamento = 0.0f;
        rig.rec.valueA = depth;
        rig.rec.on = 0;
        rig.Send(kCmdGlide);
        rig.NoteOn(69, 126);
        OneBlock(rig);
        const float start = 440.0f * std::pow(2.0f, -depth * (126.0f / 127.0f) / 12.0f);
        EXPECT_NEAR(P::PlayedFreq(rig.e(), 0), start, 0.01f) << "depth " << depth;
        float previous = P::PlayedFreq(rig.e(), 0);
        int blocks = 0;
        while (P::PlayedFreq(rig.e(), 0) != 440.0f && blocks < 1000) {
            OneBlock(rig);
            const float f = P::PlayedFreq(rig.e(), 0);
            EXPECT_GT(f, previous) << "depth " << depth << " block " << blocks;
            EXPECT_TRUE(f == 440.0f || f <= 0.99f * 440.0f) << "snaps once above 99 %";
            previous = f;
            ++blocks;
        }
        EXPECT_EQ(P::PlayedFreq(rig.e(), 0), 440.0f) << "depth " << depth;
        if (depth == 0.0f)
            EXPECT_EQ(blocks, 0) << "no scoop without depth";
        else
            EXPECT_GT(blocks, 1);
    }
}

// Two copies of one part: the first key is released (long release), the second
// sounds on the other copy; then the bend moves.
TEST(Synthese, AReleasedVoiceKeepsItsBendUnlessSustainModeIsSet)
{
    for (int64_t sustainMode : {0, 1}) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.Envelope(0, 1, 0.0f, 1.0f, 2000.0f, 0.0f, 1.0f, 1.0f);
        rig.rec.count = 2;
        rig.Send(kCmdVoicesPerPart);
        rig.rec.code = 0;
        rig.rec.on = 1;
        rig.rec.mode = sustainMode;
        rig.rec.release = 0.0f;
        rig.Send(kCmdSustainSettings);
        rig.rec.bend = 0.25f;
        rig.Send(kCmdPitchBend);
        rig.NoteOn(60);
        rig.Skip(rig.Samples(200));
        rig.NoteOff(60);
        rig.NoteOn(64);
        rig.Skip(rig.Samples(20));
        int released = -1, held = -1;
        for (int v : {0, 8}) {
            if (P::VoiceNote(rig.e(), v) == -60)
                released = v;
            if (P::VoiceNote(rig.e(), v) == 64)
                held = v;
        }
        ASSERT_GE(released, 0);
        ASSERT_GE(held, 0);
        const float before = P::VoiceSignal(rig.e(), kSigBend, released).data[0];
        EXPECT_NEAR(before, 0.25f, 0.01f);

        rig.rec.bend = -1.0f;
        rig.Send(kCmdPitchBend);
        OneBlock(rig);
        OneBlock(rig);
        EXPECT_LT(P::BendNow(rig.e()), -0.5f) << "a large move goes fast";
        rig.Skip(rig.Samples(300));
        const float now = P::BendNow(rig.e());
        EXPECT_NEAR(now, -1.0f, 0.01f) << "the rest glides";
        EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigBend, held).data[0], now);
        if (sustainMode)
            EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigBend, released).data[0], now);
        else
            EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigBend, released).data[0], before);
    }
}

// Pressure reaches sounding voices through a 3 ms coefficient applied once a
// block; with the wheel on vibrato the wheel adds to it; idle voices read 0,
// and a voice that fell silent takes pressure again when it sounds again.
TEST(Synthese, PressureSignalsFollowPressureAndTheWheelOnSoundingVoicesOnly)
{
    struct Case {
        int64_t wheelToVibrato;
        float wheel, pressure, expected;
    } cases[] = {
        {0, 0.0f, 0.5f, 0.5f},
        {0, 0.6f, 0.5f, 0.5f},
        {1, 0.3f, 0.25f, 0.55f},
        {1, 0.4f, 0.0f, 0.4f},
    };
    for (const Case& c : cases) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.rec.code = 0;
        rig.rec.bend = 0.0f;
        rig.rec.on = c.wheelToVibrato;
        rig.Send(kCmdBendRange);
        rig.rec.controller = c.wheel;
        rig.Send(kCmdModWheel);
        rig.NoteOn(69);
        rig.Skip(kBlockLength * 2);
        rig.rec.note = -1;
        rig.rec.pressure = c.pressure;
        rig.Send(kCmdPressure);
        rig.Skip(rig.Samples(2000));
        EXPECT_NEAR(P::VoiceSignal(rig.e(), kSigPressure, 0).data[0], c.expected, 1e-3f)
            << "wheel " << c.wheel << " on vibrato " << c.wheelToVibrato;
        EXPECT_EQ(P::VoiceSignal(rig.e(), kSigPressure, 1).data[0], 0.0f) << "an idle voice";
        EXPECT_NEAR(P::GlobalSignal(rig.e(), kSigMaxPressure).data[0], c.expected, 1e-3f);
        EXPECT_NEAR(P::GlobalSignal(rig.e(), kSigModWheel).data[0], c.wheel, 1e-3f);

        rig.NoteOff(69);
        rig.Skip(rig.Samples(2000));
        ASSERT_EQ(P::VoiceState(rig.e(), 0), kVoiceIdle);
        EXPECT_EQ(P::VoiceSignal(rig.e(), kSigPressure, 0).data[0], 0.0f) << "fallen silent";
        EXPECT_NEAR(P::GlobalSignal(rig.e(), kSigMaxPressure).data[0], 0.0f, 1e-3f);
        rig.NoteOn(69);
        rig.Skip(kBlockLength * 2);
        rig.Send(kCmdPressure);
        rig.Skip(rig.Samples(2000));
        EXPECT_NEAR(P::GlobalSignal(rig.e(), kSigMaxPressure).data[0], c.expected, 1e-3f) << "sounding again";
    }
}

// Without the arpeggiator the renderer opens the ring gates while a voice with
// its portamento flag set is in attack, decay or sustain.
TEST(Synthese, RingGateOpensForVoicesWithThePortamentoFlagBeforeTheirRelease)
{
    for (int64_t flag : {0, 1}) {
        RenderRig rig;
        rig.PlainPart(0);
        rig.PartFlag(kCmdPortamentoFlag, 0, flag);
        rig.PartFlag(kCmdEffectsFlag, 0, 1);
        rig.PartFlag(kCmdRingFlag, 0, 1);  // ring modulator II runs only for a used bus
        rig.rec.rate = 400.0f;
        rig.rec.valueA = 1.0f;
        rig.rec.attack = 1.0f;
        rig.rec.decay = 1000.0f;
        rig.rec.level2 = 1.0f;
        rig.rec.on = 1;
        rig.Send(kCmdRingMod);
        rig.NoteOn(69);
        rig.Skip(rig.Samples(50));
        if (flag)
            EXPECT_GT(P::Ring(rig.e(), 1).GetEnvelope(), 0.5f);
        else
            EXPECT_EQ(P::Ring(rig.e(), 1).GetEnvelope(), 0.0f);
    }
}

// Every scene of the benchmark, with notes and commands between host blocks.
TEST(Synthese, RenderingAllocatesNothing)
{
    for (bool partOutputs : {false, true}) {
        EngineDriver d(44100.0f, 441, partOutputs);
        ASSERT_TRUE(d.Started());
        d.FullFeaturePatch();
        d.HoldChord32();
        d.RenderSeconds(0.1);
        int sounding = 0;
        for (int v = 0; v < kNbVoices; ++v)
            sounding += P::VoiceState(d.Engine(), v) == kVoiceSounding ? 1 : 0;
        ASSERT_EQ(sounding, kNbVoices) << "the benchmark's full scene plays every voice";

        const long before = CurrentAllocations().allocations;
        d.RenderSeconds(0.5);
        for (int note = 36; note < 100; ++note) {
            d.NoteOff(note - 30);
            d.NoteOn(note);
            d.RenderHostBlock();
        }
        d.Arpeggiate(4.0f);
        for (int k = 0; k < 8; ++k)
            d.NoteOn(50 + 4 * k);
        d.RenderSeconds(0.5);
        ParamOrvan& r = d.Record();
        r.sampleRate = 48000.0f;
        d.Send(kCmdSampleRate);
        d.RenderSeconds(0.1);
        EXPECT_EQ(CurrentAllocations().allocations, before) << "ten outputs " << partOutputs;
    }
}

// Denormals are flushed while a block renders; the host's own mode comes back.
TEST(Synthese, RenderingGivesTheCallerItsFloatingPointModeBack)
{
    const unsigned int saved = _mm_getcsr();
    RenderRig rig;
    rig.PlainPart(0);
    rig.NoteOn(69);
    for (unsigned int mode : {saved & ~0x8040u, saved | 0x8040u}) {
        _mm_setcsr(mode);
        rig.Render(1000);
        EXPECT_EQ(_mm_getcsr() & 0xFFC0u, mode & 0xFFC0u);  // control bits; the low six are sticky flags
    }
    _mm_setcsr(saved);
}

}  // namespace
