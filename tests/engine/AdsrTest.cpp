#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "support/EverySetRig.h"
#include "SignalFixtures.h"
#include "engine/CAdsr.h"
#include "engine/InstructionSets.h"

namespace {

using orvana::test::TestGate;
using orvana::test::TestSignal;

// One envelope, voice 0 driven by a gate record; every output sample is kept.
class EnvelopeRig {
public:
    explicit EnvelopeRig(int type)
    {
        ParamAdsr p;
        p.voiceCount = kNbVoices;
        p.blockLength = kBlockLength;
        p.guardLength = kDefaultGuardLength;
        p.envelopeType = type;
        EXPECT_EQ(env.Init(p, CAdsr::kInitMode, 44100.0f), 0);
        env.SetAdrBufferTrigg(1, gate.get(), 0);
        out = env.GetAdrOutput(0);
    }

    void Set(float attack, float decay, float sustain, float release, float il = 0.0f, float al = 1.0f)
    {
        ParamAdsr p;
        p.voice = 0;
        p.attackMs = attack;
        p.decayMs = decay;
        p.sustainLevel = sustain;
        p.releaseMs = release;
        p.initialLevel = il;
        p.attackLevel = al;
        env.Parametrage(p, CAdsr::kCmdSetEnvelope);
    }

    void Run(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            env.GestionAdsr();
            gate.EndBlock();
            samples.insert(samples.end(), out->data, out->data + kBlockLength);
        }
    }

    // First sample index at or after `from` whose value is exactly `value`.
    long FirstAt(float value, long from = 0) const
    {
        for (size_t i = static_cast<size_t>(from); i < samples.size(); ++i)
            if (samples[i] == value)
                return static_cast<long>(i);
        return -1;
    }
    long Now() const { return static_cast<long>(samples.size()); }
    float Last() const { return samples.back(); }

    CAdsr env;
    TestGate gate;
    BufferAudio* out = nullptr;
    std::vector<float> samples;
};

int BlocksFor(double samples)
{
    return static_cast<int>(samples * 1.1 / kBlockLength) + 4;
}

// Segments end where the exponential approach crosses its end level less 0.001;
// the release runs on half its time constant and at least 4 ms.
TEST(Adsr, SegmentTimesMatchTheirClosedFormsAtBothRates)
{
    struct Case {
        float rate;
        int type;
        float attack, decay, sustain, release;
    };
    const Case cases[] = {
        {44100.0f, 2, 10.0f, 50.0f, 0.5f, 100.0f},
        {96000.0f, 2, 10.0f, 50.0f, 0.5f, 100.0f},
        {96000.0f, 1, 200.0f, 300.0f, 0.3f, 500.0f},
        {44100.0f, 1, 1.0f, 5.0f, 1.0f, 0.0f},  // release 0 behaves as 4 ms
        {96000.0f, 2, 3.0f, 0.5f, 0.6f, 2.0f},  // decay below 1 ms behaves as 1 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " type " << c.type << " A " << c.attack << " D "
                                        << c.decay << " S " << c.sustain << " R " << c.release);
        EnvelopeRig rig(c.type);
        rig.Set(c.attack, c.decay, c.sustain, c.release);
        // The rate arrives after the envelope was set, as it does in the engine.
        rig.env.ChgtFreq(c.rate);
        const double m = c.rate * 0.001;
        const double attack = c.attack * m * std::log(1.05 / 0.051);
        const double decay = std::max(c.decay, 1.0f) * m * std::log((1.2 - c.sustain) / 0.201);
        const double release = 0.5 * std::max(c.release, 4.0f) * m * std::log((c.sustain + 0.2) / 0.201);

        rig.gate.Press();
        rig.Run(BlocksFor(attack + decay));
        // The first block holds the initial level; the attack starts with the second.
        const long attackEnd = rig.FirstAt(1.0f);
        ASSERT_GE(attackEnd, 0);
        EXPECT_NEAR(attackEnd + 1 - kBlockLength, attack, 1.0 + 0.01 * attack);
        const long decayEnd = rig.FirstAt(c.sustain, attackEnd + 1);
        ASSERT_GE(decayEnd, 0);
        if (c.sustain < 1.0f) {
            EXPECT_NEAR(decayEnd - attackEnd, decay, kBlockLength + 0.01 * decay);
        }
        EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kSustain);

        rig.gate.Release();
        const long releaseStart = rig.Now();
        rig.Run(BlocksFor(release));
        const long releaseEnd = rig.FirstAt(0.0f, releaseStart);
        ASSERT_GE(releaseEnd, 0);
        EXPECT_NEAR(releaseEnd + 1 - releaseStart, release, 1.0 + 0.01 * release);
        EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kFinished);
        EXPECT_EQ(rig.Last(), 0.0f);
    }
}

TEST(Adsr, AttacksBelowOneMillisecondJumpOnFilterEnvelopesAndRampOnAmplifierEnvelopes)
{
    EnvelopeRig filter(1), amplifier(2);
    for (EnvelopeRig* rig : {&filter, &amplifier}) {
        rig->Set(0.5f, 100.0f, 0.5f, 100.0f);
        rig->gate.Press();
        rig->Run(2);
    }
    EXPECT_EQ(filter.samples[kBlockLength], 1.0f);
    const float oneMs = static_cast<float>(1.0 - std::exp(-1.0 / 44.1));
    EXPECT_FLOAT_EQ(amplifier.samples[kBlockLength], 1.05f * oneMs);
    EXPECT_FLOAT_EQ(amplifier.samples[kBlockLength + 1], 1.05f * oneMs + oneMs * (1.05f - 1.05f * oneMs));
}

TEST(Adsr, ANoteStartsAfterOneBlockAtTheInitialLevel)
{
    EnvelopeRig rig(2);
    rig.Set(5.0f, 50.0f, 0.5f, 50.0f, 0.25f, 1.0f);
    rig.Run(1);  // at rest, the whole buffer takes the initial level at once
    for (int i = -kDefaultGuardLength; i < kBlockLength; ++i)
        ASSERT_EQ(rig.out->data[i], 0.25f);
    rig.gate.Press();
    rig.Run(2);
    for (int i = kBlockLength; i < 2 * kBlockLength; ++i)
        EXPECT_EQ(rig.samples[i], 0.25f);
    EXPECT_GT(rig.samples[2 * kBlockLength], 0.25f);
    EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kAttack);
}

TEST(Adsr, AnAttackLevelEqualToTheInitialLevelEndsOnTheFirstSample)
{
    EnvelopeRig rig(2);
    rig.Set(50.0f, 1.0f, 0.2f, 50.0f, 0.5f, 0.5f);
    rig.Run(1);
    rig.gate.Press();
    rig.Run(2);
    const long first = 2 * kBlockLength;  // after the block at the initial level
    EXPECT_EQ(rig.samples[first], 0.5f);
    EXPECT_LT(rig.samples[first + 1], 0.5f);  // a fast decay leaves the attack's test at once
    EXPECT_LT(rig.samples[first + 10], rig.samples[first + 1]);
}

TEST(Adsr, TheTestOfTheBlocksFirstStateHoldsForTheWholeBlock)
{
    EnvelopeRig rig(2);
    rig.Set(1.0f, 2000.0f, 0.2f, 50.0f);
    rig.gate.Press();
    rig.Run(6);
    const long attackEnd = rig.FirstAt(1.0f);
    ASSERT_GT(attackEnd, 0);
    const long nextBlock = (attackEnd / kBlockLength + 1) * kBlockLength;
    // A slow decay would move less than 0.001 per sample: it is pulled back to
    // the attack level until the block ends, and shows from the next block on.
    for (long i = attackEnd; i < nextBlock; ++i)
        ASSERT_EQ(rig.samples[i], 1.0f) << i;
    EXPECT_LT(rig.samples[nextBlock], 1.0f);
    EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kDecay);
}

TEST(Adsr, RestartsFromTheCurrentLevel)
{
    EnvelopeRig rig(2);
    rig.Set(20.0f, 20.0f, 0.8f, 200.0f);
    rig.gate.Press();
    rig.Run(200);
    rig.gate.Release();
    rig.Run(50);
    const float releasing = rig.Last();
    ASSERT_GT(releasing, 0.1f);
    ASSERT_LT(releasing, 0.7f);
    rig.gate.Press();
    rig.Run(1);
    const float first = rig.samples[rig.Now() - kBlockLength];
    EXPECT_GT(first, releasing);
    EXPECT_LT(first, releasing + 0.05f);

    // A retrigger restarts the attack although the gate stays at 1.
    rig.Run(200);
    ASSERT_EQ(rig.Last(), 0.8f);
    rig.gate.Retrigger();
    rig.Run(1);
    EXPECT_GT(rig.samples[rig.Now() - kBlockLength], 0.8f);
    EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kAttack);
}

TEST(Adsr, SustainFollowsItsLevelDownAtTheDecayRateAndUpAtOnce)
{
    EnvelopeRig rig(2);
    rig.Set(1.0f, 10.0f, 0.5f, 50.0f);
    rig.gate.Press();
    rig.Run(30);
    ASSERT_EQ(rig.Last(), 0.5f);
    rig.Set(1.0f, 10.0f, 0.8f, 50.0f);
    rig.Run(1);
    EXPECT_EQ(rig.samples[rig.Now() - kBlockLength], 0.8f);
    rig.Set(1.0f, 10.0f, 0.3f, 50.0f);
    rig.Run(1);
    const float c = static_cast<float>(1.0 - std::exp(-1.0 / 441.0));
    EXPECT_FLOAT_EQ(rig.samples[rig.Now() - kBlockLength], 0.8f + c * ((0.3f - 0.2f) - 0.8f));
    rig.Run(30);
    EXPECT_EQ(rig.Last(), 0.3f);
    EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kSustain);
}

TEST(Adsr, SustainPedalExtendsReleasesAndFinReleaseCutsThemShort)
{
    const double m = 44.1;
    struct Case {
        bool pedal;
        bool fastRelease;
        double expectedSamples;
    };
    const Case cases[] = {
        {false, false, 0.5 * 100.0 * m * std::log(0.7 / 0.201)},
        {true, false, 0.5 * 400.0 * m * std::log(0.7 / 0.201)},  // release + extension
        {true, true, 10.0 * m * std::log(0.7 / 0.201)},          // fast release: 10 ms, full time constant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pedal " << c.pedal << " fast " << c.fastRelease);
        EnvelopeRig rig(2);
        rig.Set(1.0f, 1.0f, 0.5f, 100.0f);
        ParamAdsr extension;
        extension.releaseMs = 300.0f;
        rig.env.Parametrage(extension, CAdsr::kCmdReleaseExtension);
        rig.env.SustainOn(c.pedal ? 1 : 0);
        rig.gate.Press();
        rig.Run(10);
        rig.env.FinRelease(0);  // not releasing yet: no effect
        EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kSustain);
        rig.gate.Release();
        if (c.fastRelease) {
            rig.env.GestionAdsr();  // the gate's fall is read in the block
            rig.gate.EndBlock();
            ASSERT_EQ(rig.env.SortieEtat(0), CAdsr::kRelease);
            const float from = rig.out->data[kBlockLength - 1];
            rig.env.FinRelease(0);
            EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kFastRelease);
            rig.samples.clear();
            rig.Run(BlocksFor(c.expectedSamples));
            const double expected = 10.0 * m * std::log((from + 0.2) / 0.201);
            const long end = rig.FirstAt(0.0f);
            ASSERT_GE(end, 0);
            EXPECT_NEAR(end + 1, expected, 1.0 + 0.01 * expected);
            continue;
        }
        const long start = rig.Now();
        rig.Run(BlocksFor(c.expectedSamples));
        const long end = rig.FirstAt(0.0f, start);
        ASSERT_GE(end, 0);
        EXPECT_NEAR(end + 1 - start, c.expectedSamples, 1.0 + 0.01 * c.expectedSamples);
    }
}

TEST(Adsr, ModulationActsOncePerBlockThroughLevelsAndTimes)
{
    const double m = 44.1;
    // Levels: IL and AL are scaled by 10^(1.2 sum).
    {
        EnvelopeRig rig(2);
        TestSignal a(0.25f, 1), b(0.25f, 1);
        rig.Set(1.0f, 1.0f, 0.1f, 10.0f, 0.1f, 0.5f);
        ASSERT_EQ(rig.env.SetAdrModulation(CAdsr::kModInitialLevel, a.get(), 0, 40), 0);
        ASSERT_EQ(rig.env.SetAdrModulation(CAdsr::kModInitialLevel, b.get(), 0, 41), 0);
        rig.Run(1);
        EXPECT_FLOAT_EQ(rig.Last(), 0.1f * std::pow(10.0f, 0.6f));
        TestSignal al(0.25f, 1);
        ASSERT_EQ(rig.env.SetAdrModulation(CAdsr::kModAttackLevel, al.get(), 0, 42), 0);
        rig.gate.Press();
        rig.Run(6);
        const float peak = 0.5f * std::pow(10.0f, 0.3f);
        EXPECT_GE(rig.FirstAt(peak), 0);
        rig.env.LibereAdrModulation(CAdsr::kModInitialLevel, 0, 41);
        rig.env.LibereAdrModulation(CAdsr::kModInitialLevel, 0, 40);
        rig.env.LibereAdrModulation(CAdsr::kModAttackLevel, 0, 42);
        rig.gate.Release();
        rig.Run(20);
        EXPECT_EQ(rig.Last(), 0.1f);  // back to the plain initial level
    }
    // Times: 500 x sum is added; a modulated release runs on its full time constant.
    {
        EnvelopeRig rig(2);
        TestSignal attack(0.02f, 1), release(0.2f, 1);
        rig.Set(10.0f, 1.0f, 0.5f, 100.0f);
        rig.env.SetAdrModulation(CAdsr::kModAttackTime, attack.get(), 0, 1);
        rig.env.SetAdrModulation(CAdsr::kModReleaseTime, release.get(), 0, 2);
        const double attackSamples = 20.0 * m * std::log(1.05 / 0.051);
        const double releaseSamples = 200.0 * m * std::log(0.7 / 0.201);
        rig.gate.Press();
        rig.Run(BlocksFor(attackSamples) + 2);
        EXPECT_NEAR(rig.FirstAt(1.0f) + 1 - kBlockLength, attackSamples, 1.0 + 0.01 * attackSamples);
        rig.gate.Release();
        const long start = rig.Now();
        rig.Run(BlocksFor(releaseSamples));
        EXPECT_NEAR(rig.FirstAt(0.0f, start) + 1 - start, releaseSamples, 1.0 + 0.01 * releaseSamples);
    }
}

TEST(Adsr, ModulatedTimesNearZeroJumpOrRampByType)
{
    // A negative sum can push the time below zero: the filter envelope jumps,
    // the amplifier envelope ramps on 1 ms, as for short unmodulated attacks.
    EnvelopeRig filter(1), amplifier(2);
    TestSignal shorten(-0.02f, 1);
    for (EnvelopeRig* rig : {&filter, &amplifier}) {
        rig->Set(5.0f, 100.0f, 0.5f, 100.0f);
        rig->env.SetAdrModulation(CAdsr::kModAttackTime, shorten.get(), 0, 7);
        rig->gate.Press();
        rig->Run(2);
    }
    EXPECT_EQ(filter.samples[kBlockLength], 1.0f);
    EXPECT_FLOAT_EQ(amplifier.samples[kBlockLength], 1.05f * static_cast<float>(1.0 - std::exp(-1.0 / 44.1)));
}

TEST(Adsr, ModulationGroupsHoldSixSourcesOfKnownKinds)
{
    EnvelopeRig rig(1);
    TestSignal s(0.0f, 1);
    for (int i = 0; i < kModulationSlots; ++i)
        ASSERT_EQ(rig.env.SetAdrModulation(CAdsr::kModDecayTime, s.get(), 3, 100 + i), 0);
    EXPECT_EQ(rig.env.SetAdrModulation(CAdsr::kModDecayTime, s.get(), 3, 200), 1);
    EXPECT_EQ(rig.env.SetAdrModulation(CAdsr::kModReleaseTime, s.get(), 3, 200), 0);  // other groups unaffected
    EXPECT_EQ(rig.env.SetAdrModulation(1, s.get(), 3, 200), 1);
    EXPECT_EQ(rig.env.SetAdrModulation(7, s.get(), 3, 200), 1);
    rig.env.LibereAdrModulation(CAdsr::kModDecayTime, 3, 102);
    EXPECT_EQ(rig.env.SetAdrModulation(CAdsr::kModDecayTime, s.get(), 3, 200), 0);
}

TEST(Adsr, AnEnvelopeWithoutConsumersIsIdleAndClearedOnce)
{
    EnvelopeRig rig(2);
    rig.Set(1.0f, 1.0f, 0.7f, 100.0f);
    ParamAdsr start;
    start.voice = 5;
    rig.env.Parametrage(start, CAdsr::kCmdNoteStart);
    EXPECT_EQ(rig.env.SortieEtat(5), CAdsr::kStart);
    rig.gate.Press();
    rig.Run(10);
    ASSERT_EQ(rig.Last(), 0.7f);

    rig.env.LibereAdrOutput(0);
    EXPECT_FALSE(rig.env.IsOn());
    for (int v = 0; v < kNbVoices; ++v)
        EXPECT_EQ(rig.env.SortieEtat(v), CAdsr::kIdle) << v;
    rig.env.GestionAdsr();
    for (int i = -kDefaultGuardLength; i < kBlockLength; ++i)
        ASSERT_EQ(rig.out->data[i], 0.0f);
    rig.env.Parametrage(start, CAdsr::kCmdNoteStart);  // ignored while off

    rig.env.GetAdrOutput(0);
    EXPECT_EQ(rig.env.SortieEtat(0), CAdsr::kIdle);
    EXPECT_EQ(rig.env.SortieEtat(5), CAdsr::kIdle);

    ParamAdsr reset;
    reset.voice = 99;  // clamped to the last voice
    rig.env.Parametrage(start, CAdsr::kCmdNoteStart);
    rig.env.Parametrage(reset, CAdsr::kCmdReset);
    EXPECT_EQ(rig.env.SortieEtat(31), CAdsr::kIdle);
}

// A voice that would only rewrite its buffer (idle at its initial level, or
// held at its sustain level) is passed over; a source wired in, or a wired
// source's new value, still reaches it. With a negative attack level a short
// enough decay time lifts a held sustain towards its target.
TEST(Adsr, ModulationReachesVoicesHeldAtTheirLevel)
{
    struct Case {
        const char* name;
        bool held;
        bool wiredEarly;
    };
    const Case cases[] = {
        {"held, wired late", true, false},
        {"held, source moves", true, true},
        {"idle, wired late", false, false},
        {"idle, source moves", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeRig rig(2);
        TestSignal source(0.0f, 1);
        const int kind = c.held ? CAdsr::kModDecayTime : CAdsr::kModInitialLevel;
        const float value = c.held ? -0.0199f : 0.25f;
        rig.Set(1.0f, 10.0f, 0.5f, 50.0f, 0.1f, -0.1f);
        if (c.wiredEarly) {
            ASSERT_EQ(rig.env.SetAdrModulation(kind, source.get(), 0, 9), 0);
        }
        if (c.held)
            rig.gate.Press();
        rig.Run(30);
        ASSERT_EQ(rig.Last(), c.held ? 0.5f : 0.1f);
        source.Fill(value);
        if (!c.wiredEarly) {
            ASSERT_EQ(rig.env.SetAdrModulation(kind, source.get(), 0, 9), 0);
        }
        rig.Run(1);
        if (c.held)
            EXPECT_GT(rig.Last(), 0.501f);
        else
            EXPECT_FLOAT_EQ(rig.Last(), 0.1f * std::pow(10.0f, 0.3f));
    }
}

TEST(Adsr, HistoryCarriesTheLastSamplesOfThePreviousBlock)
{
    EnvelopeRig rig(2);
    rig.Set(30.0f, 30.0f, 0.5f, 30.0f);
    rig.gate.Press();
    rig.Run(3);
    std::vector<float> previous(rig.out->data + kBlockLength - kDefaultGuardLength, rig.out->data + kBlockLength);
    rig.Run(1);
    for (int i = 0; i < kDefaultGuardLength; ++i)
        EXPECT_EQ(rig.out->data[i - kDefaultGuardLength], previous[i]);
}

// Gliding voices run side by side in lanes, as many as the instruction set
// holds; every path must give each voice the bits the baseline gives it. Twenty
// voices fill one pass and part of the next; between them they start, snap
// from segment to segment mid-block, rise and fall, are released and cut
// short, and are retriggered while held quiet at their sustain level. One
// voice's record is no trigger and one has no gate words; a voice count below
// the voices wired leaves the rest alone. A block length short of a whole
// square takes the last samples apart.
TEST(Adsr, EveryInstructionSetGivesEachVoiceTheBaselineBits)
{
    constexpr int kVoices = 20;
    struct Case {
        int type, block, voiceCount;
    };
    for (const Case c : {Case{1, kBlockLength, kNbVoices}, Case{2, kBlockLength, kNbVoices}, Case{1, 30, kNbVoices},
                         Case{2, 30, 13}}) {
        std::vector<float> reference;
        SCOPED_TRACE(::testing::Message()
                     << "type " << c.type << ", block " << c.block << ", voice count " << c.voiceCount);
        orvana::test::ForEachInstructionSet([&](InstructionSet set) {
            CAdsr env;
            ParamAdsr p;
            p.blockLength = c.block;
            p.envelopeType = c.type;
            p.voiceCount = c.voiceCount;
            ASSERT_EQ(env.Init(p, CAdsr::kInitMode, 44100.0f), 0);
            std::unique_ptr<TestGate> gates[kVoices];
            TestSignal notATrigger(1.0f, 1);
            BufferAudio* outs[kVoices] = {};
            for (int v = 0; v < kVoices; ++v) {
                gates[v] = std::make_unique<TestGate>();
                env.SetAdrBufferTrigg(1, v == 18 ? notATrigger.get() : gates[v]->get(), v);
                outs[v] = env.GetAdrOutput(v);
                p.voice = v;
                p.attackMs = 0.5f + 1.5f * static_cast<float>(v % 6);
                p.decayMs = 2.0f + static_cast<float>(v % 5);
                p.sustainLevel = 0.2f + 0.1f * static_cast<float>(v % 7);
                p.releaseMs = 4.0f + 2.0f * static_cast<float>(v % 3);
                p.initialLevel = v % 4 == 0 ? 0.3f : 0.0f;
                p.attackLevel = v % 5 == 2 ? 0.1f : 1.0f;  // some attacks fall short of their start
                env.Parametrage(p, CAdsr::kCmdSetEnvelope);
            }
            gates[19]->buffer.gate = nullptr;
            std::vector<float> rendered;
            for (int b = 0; b < 48; ++b) {
                for (int v = 0; v < kVoices; ++v) {
                    if (b == v % 3)
                        gates[v]->Press();
                    if (b == 8 + v % 9 && v % 6 != 5)
                        gates[v]->Release();
                    if (b == 36 && v % 6 == 5)
                        gates[v]->Retrigger();
                }
                if (b == 14)
                    env.FinRelease(4);
                env.GestionAdsr();
                for (int v = 0; v < kVoices; ++v) {
                    gates[v]->EndBlock();
                    rendered.insert(rendered.end(), outs[v]->data, outs[v]->data + c.block);
                }
            }
            if (set == InstructionSet::kBaseline) {
                reference = rendered;
            } else {
                ASSERT_EQ(rendered.size(), reference.size());
                EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0);
            }
        });
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
