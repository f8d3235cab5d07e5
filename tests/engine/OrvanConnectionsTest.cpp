/*
 * Checks how sources are wired to module inputs, in the connection table and in the modules behind
 * it. Each input of each part has slots for source ids; connecting fills a slot and may start the
 * producing module, releasing empties it and stops the module once its last consumer is gone. The
 * tests read the table with GetConnection and the modules through the probe, so that the two can
 * be seen to agree. One test renders sound to show that a shared module stays on, and the last
 * compares the id names with the tables that define them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OrvanProbe.h"
#include "OrvanRenderRig.h"
#include "SignalFixtures.h"
#include "support/AudioAnalysis.h"

namespace {

using P = OrvanProbe;

// Every test starts from an engine with the default patch in place, so inputs used for new cords
// must either be free in that patch or be released first.
class OrvanConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = P::Started();
        ASSERT_NE(engine, nullptr);
    }
    COrvan& e() { return *engine; }
    // Reads all slots of the input, also where its capacity is one. Summing the comparisons lets a
    // source that sits in two slots count twice.
    int SlotsHolding(int input, int part, int64_t source)
    {
        int n = 0;
        for (int k = 0; k < kSlotsPerInput; ++k)
            n += e().GetConnection(input, part, k) == source;
        return n;
    }
    // An empty slot reads -1, which differs from kSrcNone: that is a source id and occupies its
    // slot.
    int UsedSlots(int input, int part) { return kSlotsPerInput - SlotsHolding(input, part, -1); }

    std::unique_ptr<COrvan> engine;
};

// Inputs the default patch leaves free, for the tests below.
constexpr int kMatrixIn0 = kInMatrix + 0;                        // single source
constexpr int kOsc1PitchSum = kInOsc1 + kOscPitch;               // summing
constexpr int kEnv1InitialLevel = kInEnvMod + kEnvInitialLevel;  // summing

TEST_F(OrvanConnections, CapacityOfEveryInput)
{
    // These ids and the range 82 to 101 accept six sources and the other valid ids one. The range
    // has twenty ids, five modulation kinds for each of four envelopes.
    const int summing[] = {2, 5, 6, 10, 13, 14, 17, 18, 25, 26, 33, 34, 41, 42, 53, 54, 55, 56, 63, 70, 72, 73, 74, 75};
    // The loop runs one step past both ends of the table, where the capacity must be 0 and not an
    // out-of-range read.
    for (int i = -1; i <= kInputCount; ++i) {
        int expected = (i < 0 || i >= kInputCount) ? 0 : 1;
        for (int s : summing)
            expected = (i == s) ? 6 : expected;
        if (i >= 82 && i <= 101)
            expected = 6;
        EXPECT_EQ(COrvan::GetMaxEntree(i), expected) << "input " << i;
    }
}

// Every input id reaches a kind its module knows; summing ids reach six-slot
// inputs that refuse a seventh source.
TEST_F(OrvanConnections, EveryInputIdReachesAModuleInputOfItsCapacity)
{
    orvana::test::TestSignal signal(0.0f, 1);
    orvana::test::TestGate gate;
    const int voice = 13;
    for (int i = 0; i < kInputCount; ++i) {
        SCOPED_TRACE(i);
        // Ids 76 to 81 are triggers, two for the voice LFOs and four for the envelopes, and take a
        // gate record where the other inputs take samples.
        BufferAudio* b = (i >= 78 && i <= 81) || i == 76 || i == 77 ? gate.get() : signal.get();
        if (i == 7)
            b = P::Osc(e(), 1).GetAdrOutput(COscillateur::kOutSync, voice);  // the sync input takes a sync record
        // The ids need to differ within one input only, so that each call counts as a new source;
        // the same number may appear again at the next input.
        const long id = 1000 + i;
        for (int n = 0; n < COrvan::GetMaxEntree(i); ++n)
            EXPECT_EQ(e().InitAdresseEntree(i, b, voice, id + n), 0) << "source " << n;
        // These calls go past the connection table, so the refusal of the seventh source comes
        // from the module input itself and its limit must match GetMaxEntree.
        if (COrvan::GetMaxEntree(i) == kSlotsPerInput) {
            EXPECT_EQ(e().InitAdresseEntree(i, b, voice, id + 6), 1) << "a seventh source";
        }
    }
    EXPECT_EQ(e().InitAdresseEntree(kInputCount, signal.get(), voice, 1), 1);
    EXPECT_EQ(e().InitAdresseEntree(-1, signal.get(), voice, 1), 1);
}

TEST_F(OrvanConnections, DefaultPatchWiresEveryPartAndTheGlobalLfoOnce)
{
    // Each pair is wired in every part and sits in slot 0. Source 22, the gate, for instance goes
    // to inputs 78 to 81, the four envelope triggers.
    const struct {
        int source, input;
    } patch[] = {
        {0, 57},  {3, 64},  {22, 78}, {22, 79}, {22, 80}, {22, 81}, {12, 16}, {12, 32}, {13, 58}, {14, 24}, {14, 40},
        {15, 65}, {25, 19}, {25, 27}, {25, 35}, {25, 43}, {24, 20}, {24, 28}, {24, 36}, {24, 44}, {25, 61}, {25, 68},
        {24, 62}, {24, 69}, {31, 0},  {31, 8},  {26, 1},  {26, 9},  {25, 3},  {25, 11}, {31, 15}, {31, 23}, {31, 31},
        {31, 39}, {20, 21}, {20, 29}, {20, 37}, {20, 45}, {31, 59}, {31, 66}, {21, 60}, {21, 67}, {5, 7},
    };
    int wired = 0;
    for (int part = 0; part < kNbParts; ++part)
        for (const auto& c : patch) {
            EXPECT_EQ(e().GetConnection(c.input, part, 0), c.source) << "input " << c.input << " part " << part;
            ++wired;
        }
    // There is one global LFO for all parts, so the default patch wires its rate input once, in
    // the slot of part 0.
    EXPECT_EQ(e().GetConnection(71, 0, 0), 28) << "maximum pressure drives the global LFO rate";
    for (int part = 1; part < kNbParts; ++part)
        EXPECT_EQ(e().GetConnection(71, part, 0), -1);

    // Counting the used slots of the whole table finds cords the list does not mention. The 43
    // pairs in eight parts make 344, and the global LFO's cord brings the total to 345.
    int used = 0;
    for (int i = 0; i < kInputCount; ++i)
        for (int part = 0; part < kNbParts; ++part)
            used += UsedSlots(i, part);
    EXPECT_EQ(used, wired + 1) << "nothing else is wired";
    // The audio chain runs oscillator -> amplifier: the filters have no consumer yet.
    for (int f = 0; f < 4; ++f)
        EXPECT_FALSE(P::Filter(e(), f).IsOn());
    for (int env = 0; env < 4; ++env)
        EXPECT_TRUE(P::Envelope(e(), env).IsOn());
}

TEST_F(OrvanConnections, FailedConnectionsAnswerOneAndChangeNothing)
{
    // Occupies the single-source input first, so that the third row meets a slot already taken.
    // The check after the loop makes sure the refused source did not replace this one.
    ASSERT_EQ(e().ValideConnection(kSrcVelocity, kMatrixIn0, 0), 0);
    const struct {
        const char* what;
        int64_t source, input, part;
    } cases[] = {
        {"negative source", -1, kMatrixIn0 + 1, 0},
        {"input past the table", kSrcVelocity, kInputCount, 0},
        {"single-source input already taken", kSrcPressure, kMatrixIn0, 0},
        {"part outside 0..7", kSrcVelocity, kMatrixIn0 + 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(e().ValideConnection(c.source, c.input, c.part), 1);
    }
    EXPECT_EQ(e().GetConnection(kMatrixIn0, 0, 0), kSrcVelocity);
    EXPECT_EQ(e().GetConnection(kMatrixIn0 + 1, 0, 0), -1);

    // The six places are filled from three sources used twice each, none of them velocity, so
    // finding velocity afterwards would mean the refused cord had been recorded.
    for (int s = 0; s < 6; ++s)
        ASSERT_EQ(e().ValideConnection(kSrcKeyPosition + s % 3, kEnv1InitialLevel, 2), 0);
    EXPECT_EQ(e().ValideConnection(kSrcVelocity, kEnv1InitialLevel, 2), 1) << "a seventh source";
    EXPECT_EQ(SlotsHolding(kEnv1InitialLevel, 2, kSrcVelocity), 0);

    // An engine that was never initialised must refuse a cord, report an empty slot and let a
    // release return quietly, without reaching for modules that do not exist yet.
    auto idle = std::make_unique<COrvan>();  // never initialised
    EXPECT_EQ(idle->ValideConnection(kSrcVelocity, kMatrixIn0, 0), 1);
    EXPECT_EQ(idle->GetConnection(kMatrixIn0, 0, 0), -1);
    idle->LibereConnectionEntree(kMatrixIn0, -1, 0);
}

TEST_F(OrvanConnections, SameSourceTwiceFillsTwoSlotsAndOneReleaseFreesBoth)
{
    ASSERT_EQ(e().ValideConnection(kSrcVoiceLfo + 0, kOsc1PitchSum, 4), 0);
    ASSERT_EQ(e().ValideConnection(kSrcVoiceLfo + 0, kOsc1PitchSum, 4), 0);
    ASSERT_EQ(e().ValideConnection(kSrcVoiceLfo + 1, kOsc1PitchSum, 4), 0);
    EXPECT_EQ(SlotsHolding(kOsc1PitchSum, 4, kSrcVoiceLfo + 0), 2);
    EXPECT_TRUE(P::VoiceLfo(e(), 0).IsOn(4));

    // 29 is the id of the first voice LFO, written here as a number. Its two cords count as two
    // consumers, and one release has to give back both, or the LFO would keep running for nobody.
    e().LibereConnectionEntree(kOsc1PitchSum, 29, 4);
    EXPECT_EQ(SlotsHolding(kOsc1PitchSum, 4, kSrcVoiceLfo + 0), 0);
    EXPECT_EQ(SlotsHolding(kOsc1PitchSum, 4, kSrcVoiceLfo + 1), 1) << "other sources stay";
    EXPECT_FALSE(P::VoiceLfo(e(), 0).IsOn(4)) << "its last consumer went";

    e().LibereConnectionEntree(kOsc1PitchSum, -1, 4);  // -1 clears the whole input
    EXPECT_EQ(UsedSlots(kOsc1PitchSum, 4), 0);
    EXPECT_FALSE(P::VoiceLfo(e(), 1).IsOn(4));
}

TEST_F(OrvanConnections, NegativeInputRemovesTheSourceFromEveryInputOfThePart)
{
    // Velocity feeds six inputs of every part in the default patch.
    ASSERT_EQ(e().ValideConnection(kSrcVelocity, kEnv1InitialLevel, 3), 0);
    // Input -1 turns the connecting call into a removal and still answers 0. The cord added above
    // puts velocity on a summing input too, so the sweep has to clear both kinds of input.
    EXPECT_EQ(e().ValideConnection(kSrcVelocity, -1, 3), 0);
    for (int i = 0; i < kInputCount; ++i)
        EXPECT_EQ(SlotsHolding(i, 3, kSrcVelocity), 0) << "input " << i;
    EXPECT_EQ(e().GetConnection(kInHighPass1 + kFilterVelocity, 2, 0), kSrcVelocity) << "other parts keep it";
    EXPECT_EQ(e().GetConnection(kInHighPass1 + kFilterPressure, 3, 0), kSrcPressure) << "other sources stay";
}

TEST_F(OrvanConnections, ModuleRunsFromItsFirstConsumerToItsLast)
{
    CFiltrage& highPass1 = P::Filter(e(), 0);
    // The filter must be off at first, or its being on after the first cord would show nothing.
    ASSERT_FALSE(highPass1.IsOn());
    ASSERT_EQ(e().ValideConnection(kSrcHighPass1, kMatrixIn0, 0), 0);
    ASSERT_EQ(e().ValideConnection(kSrcHighPass1, kMatrixIn0, 1), 0);
    EXPECT_TRUE(highPass1.IsOn());
    // The filter bank is shared by the parts, so one part letting go must not stop it. The two
    // releases use different forms, by source and with -1, and both have to lower the same
    // consumer count.
    e().LibereConnectionEntree(kMatrixIn0, kSrcHighPass1, 0);
    EXPECT_TRUE(highPass1.IsOn()) << "part 1 still takes it";
    e().LibereConnectionEntree(kMatrixIn0, -1, 1);
    EXPECT_FALSE(highPass1.IsOn());

    // The engine's own signals and "no signal" take a slot but count nothing.
    ASSERT_EQ(e().ValideConnection(kSrcNone, kMatrixIn0, 0), 0);
    // The slot is taken and can be released by its id, although there is no module to start or
    // stop.
    EXPECT_EQ(e().GetConnection(kMatrixIn0, 0, 0), kSrcNone);
    e().LibereConnectionEntree(kMatrixIn0, kSrcNone, 0);
    EXPECT_EQ(e().GetConnection(kMatrixIn0, 0, 0), -1);
}

// Bank II reads bank I's main output in the block bank I wrote it: while
// such a cord is in, bank I's noise goes into that output before bank II runs.
TEST_F(OrvanConnections, OnlyACordFromBankOnesMainOutputIntoBankTwoKeepsTheBanksNoiseApart)
{
    constexpr int kOsc1Main = kSrcOsc1 + kOscMain, kOsc1Sine = kSrcOsc1 + kOscSine, kOsc2Main = kSrcOsc2 + kOscMain;
    constexpr int kOsc2PitchSum = kInOsc2 + kOscPitch, kOsc2NoiseSum = kInOsc2 + kOscNoise;
    ASSERT_FALSE(P::BankTwoReadsBankOne(e())) << "the default patch";
    struct Cord {
        int source, input;
        bool apart;
    };
    // The flag depends on three things together: the source is bank I, its output is the main one,
    // and the input belongs to bank II. Each row expecting false breaks at least one of them.
    const Cord cords[] = {
        {kOsc1Main, kOsc2PitchSum, true},  {kOsc1Main, kOsc2NoiseSum, true},  {kOsc1Sine, kOsc2PitchSum, false},
        {kOsc2Main, kOsc1PitchSum, false}, {kOsc2Main, kOsc2PitchSum, false}, {kOsc1Main, kOsc1PitchSum, false},
    };
    for (const Cord& c : cords) {
        SCOPED_TRACE(::testing::Message() << "source " << c.source << " into input " << c.input);
        ASSERT_EQ(e().ValideConnection(c.source, c.input, 5), 0);
        EXPECT_EQ(P::BankTwoReadsBankOne(e()), c.apart);
        // The cord is taken out before the next row, which needs to start with the flag down.
        e().LibereConnectionEntree(c.input, c.source, 5);
        EXPECT_FALSE(P::BankTwoReadsBankOne(e()));
    }

    // Two such cords: the banks stay apart until the last goes, whichever way.
    ASSERT_EQ(e().ValideConnection(kOsc1Main, kOsc2PitchSum, 2), 0);
    // The second cord is in another part, so the flag has to follow a count over all parts. The
    // first cord is then removed by clearing its input, the second by dropping its source from the
    // part.
    ASSERT_EQ(e().ValideConnection(kOsc1Main, kOsc2NoiseSum, 6), 0);
    e().LibereConnectionEntree(kOsc2PitchSum, -1, 2);
    EXPECT_TRUE(P::BankTwoReadsBankOne(e()));
    ASSERT_EQ(e().ValideConnection(kOsc1Main, -1, 6), 0);
    EXPECT_FALSE(P::BankTwoReadsBankOne(e()));
}

// A cord the table records but that wires nothing (a sync output into a
// sample input) must unwire nothing either: amplifier I is shared by every
// part and switches off when it believes its last input went.
TEST(OrvanConnectionCounts, RemovingACordThatWiredNothingLeavesTheSharedAmplifierOn)
{
    constexpr int kAmp1Audio = kInAmp1 + kAmpAudio;
    constexpr int kOsc1Sync = kSrcOsc1 + kOscSyncOut;
    RenderRig rig;
    ASSERT_TRUE(rig.engine);
    rig.PlainPart(0);
    rig.NoteOn(60);
    // The start of the note is passed over so that the reference level is taken from the steady
    // sound.
    rig.Skip(2205);
    const auto before = rig.RenderLeft(2205);

    // This input takes one source and the default patch already fills it for part 1; without the
    // release the calls in the loop would answer 1.
    rig.e().LibereConnectionEntree(kAmp1Audio, -1, 1);
    // Eight rounds are more than the seven parts still wired to this amplifier. If each removal
    // took away inputs that were never added, the count would reach zero and the amplifier would
    // fall silent.
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(rig.e().ValideConnection(kOsc1Sync, kAmp1Audio, 1), 0);
        rig.e().LibereConnectionEntree(kAmp1Audio, kOsc1Sync, 1);
    }
    rig.Skip(441);
    const auto after = rig.RenderLeft(2205);
    // Levels are compared, not samples, because the two stretches start at different points of the
    // waveform. An amplifier that switched off would bring the second level down to nearly
    // nothing, far outside the 5 %.
    EXPECT_NEAR(orvana::test::Rms(after.data(), after.size()), orvana::test::Rms(before.data(), before.size()),
                0.05 * orvana::test::Rms(before.data(), before.size()));
}

TEST_F(OrvanConnections, GlobalLfoInputIsSharedButEachPartKeepsItsSlot)
{
    // The module input is common, but the table records the cord under the part that made it, so a
    // second source is accepted here beside the one of part 0.
    ASSERT_EQ(e().ValideConnection(kSrcModWheel, kInGlobalLfoRate, 3), 0);
    EXPECT_EQ(e().GetConnection(kInGlobalLfoRate, 3, 0), kSrcModWheel);
    EXPECT_EQ(e().GetConnection(kInGlobalLfoRate, 0, 0), kSrcMaxPressure);
    EXPECT_EQ(e().ValideConnection(kSrcVelocity, kInGlobalLfoRate, 3), 1) << "part 3's own slot is taken";
}

TEST_F(OrvanConnections, CarteActiveCountsHeldKeysAmongCopiesInUse)
{
    ParamOrvan rec;
    // With two voices per part, copies 0 and 1 are in use. A gate raised on copy 2, voice 21, must
    // not be counted.
    rec.count = 2;
    e().Parametrage(&rec, kCmdVoicesPerPart);
    EXPECT_EQ(e().GetCarteActive(5), 0);
    P::Gate(e(), 5 + 8)[kGateWord] = 1;   // copy 1
    P::Gate(e(), 5 + 16)[kGateWord] = 1;  // copy 2: not in use
    EXPECT_EQ(e().GetCarteActive(5), 1);
    P::Gate(e(), 5)[kGateWord] = 1;
    EXPECT_EQ(e().GetCarteActive(5), 2);
    EXPECT_EQ(e().GetCarteActive(4), 0);

    auto idle = std::make_unique<COrvan>();
    EXPECT_EQ(idle->GetCarteActive(0), 0);
}

// The names of the connection ids against the tables that define them: each
// named input reaches the module, unit and kind its name says, each named
// source comes from the producer its name says.
TEST(ConnectionNames, EveryNamedInputAndSourceIsTheTableRowItNames)
{
    using T = InputTarget;
    struct In {
        int id;
        T target;
        int unit, kind;
    };
    std::vector<In> inputs;
    // Indexed by the offsets kOscPitchLfo to kOscNoise, so the order of this list must follow the
    // order of those names; the filter, amplifier and envelope lists below work the same way.
    const int oscKinds[] = {COscillateur::kModPitchLfo,   COscillateur::kModBend,  COscillateur::kModPitch,
                            COscillateur::kModPitchDepth, COscillateur::kModWidth, COscillateur::kModWidthSum,
                            COscillateur::kModNoise};
    for (int bank : {0, 1})
        for (int k = kOscPitchLfo; k <= kOscNoise; ++k)
            inputs.push_back({(bank == 0 ? kInOsc1 : kInOsc2) + k, T::Oscillator, bank, oscKinds[k]});
    inputs.push_back({kInOsc1 + kOscSync, T::Oscillator, 0, COscillateur::kInSync});
    const int filterKinds[] = {CFiltrage::kModLfo,       CFiltrage::kModEnvelope, CFiltrage::kModCutoff,
                               CFiltrage::kModResonance, CFiltrage::kModPressure, CFiltrage::kModVelocity,
                               CFiltrage::kModKeyTrack};
    const int filters[] = {kInHighPass1, kInHighPass2, kInLowPass1, kInLowPass2};
    for (int f = 0; f < 4; ++f) {
        for (int k = kFilterLfo; k <= kFilterKeyTrack; ++k)
            inputs.push_back({filters[f] + k, T::FilterMod, f, filterKinds[k]});
        // Filter audio is a target of its own with kind 0, not one more modulation kind, so it
        // cannot come from the indexed list.
        inputs.push_back({filters[f] + kFilterAudio, T::FilterAudio, f, 0});
    }
    for (int c = 0; c < 6; ++c)
        inputs.push_back({kInMixerAudio + c, T::MixerAudio, 0, c});
    for (int c = 0; c < 4; ++c)
        inputs.push_back({kInMixerMod + c, T::MixerMod, 0, c});
    const int ampKinds[] = {CVca::kAudioInput,  CVca::kModEnvelope, CVca::kModLfo,   CVca::kModKeyTracking,
                            CVca::kModPressure, CVca::kModVelocity, CVca::kModSummed};
    for (int amp : {0, 1})
        for (int k = kAmpAudio; k <= kAmpSummed; ++k)
            inputs.push_back(
                {(amp == 0 ? kInAmp1 : kInAmp2) + k, k == kAmpAudio ? T::AmpAudio : T::AmpMod, amp, ampKinds[k]});
    inputs.push_back({kInGlobalLfoRate, T::GlobalLfo, 0, kLfoModRate});
    for (int lfo : {0, 1}) {
        inputs.push_back({kInVoiceLfoRate + lfo, T::VoiceLfo, lfo, kLfoModRate});
        inputs.push_back({kInVoiceLfoAmount + lfo, T::VoiceLfo, lfo, kLfoModAmp});
        inputs.push_back({kInVoiceLfoTrigger + lfo, T::VoiceLfo, lfo, kLfoTrigInput});
    }
    const int envKinds[] = {CAdsr::kModInitialLevel, CAdsr::kModAttackLevel, CAdsr::kModAttackTime,
                            CAdsr::kModDecayTime, CAdsr::kModReleaseTime};
    for (int env = 0; env < kEnvelopes; ++env) {
        inputs.push_back({kInEnvTrigger + env, T::EnvTrigger, env, 1});
        // Ids are grouped by kind first: the four envelopes of one kind are neighbours, and the
        // next kind begins kEnvelopes further on.
        for (int k = kEnvInitialLevel; k <= kEnvReleaseTime; ++k)
            inputs.push_back({kInEnvMod + kEnvelopes * k + env, T::EnvMod, env, envKinds[k]});
    }
    for (int c = 0; c < 10; ++c)
        inputs.push_back({kInMatrix + c, T::Matrix, 0, c});

    // The rows add up to 15 oscillator, 32 filter, 10 mixer, 14 amplifier, 7 LFO, 24 envelope and
    // 10 matrix inputs, 112 in all. A new input id without a row here makes this fail.
    EXPECT_EQ(inputs.size(), static_cast<size_t>(kInputCount)) << "every input has a name";
    for (const In& in : inputs) {
        SCOPED_TRACE(::testing::Message() << "input " << in.id);
        // The range is asserted, not just expected, because the id is used as an index into the
        // table right after.
        ASSERT_GE(in.id, 0);
        ASSERT_LT(in.id, kInputCount);
        EXPECT_EQ(kInputTable[in.id].target, in.target);
        EXPECT_EQ(kInputTable[in.id].unit, in.unit);
        EXPECT_EQ(kInputTable[in.id].kind, in.kind);
    }

    using S = Producer;
    // Runs of similar sources are represented by one member, often the last, which also shows that
    // the run is as long as expected. For voice and global signals the unit column holds the
    // signal number and the kind stays 0.
    const struct {
        int id;
        S producer;
        int unit, kind;
    } sources[] = {
        {kSrcOsc1 + kOscMain, S::Oscillator, 0, COscillateur::kOutMain},
        {kSrcOsc1 + kOscSine, S::Oscillator, 0, COscillateur::kOutSine},
        {kSrcOsc1 + kOscSyncOut, S::Oscillator, 0, COscillateur::kOutSync},
        {kSrcOsc2 + kOscMain, S::Oscillator, 1, COscillateur::kOutMain},
        {kSrcOsc2 + kOscSine, S::Oscillator, 1, COscillateur::kOutSine},
        {kSrcOsc2 + kOscSyncOut, S::Oscillator, 1, COscillateur::kOutSync},
        {kSrcHighPass1, S::Filter, 0, 0},
        {kSrcHighPass2, S::Filter, 1, 0},
        {kSrcLowPass1, S::Filter, 2, 0},
        {kSrcLowPass2, S::Filter, 3, 0},
        {kSrcAmp1, S::Amp, 0, 2},
        {kSrcNone, S::None, 0, 0},
        {kSrcEnvelope + 3, S::Envelope, 3, 0},
        {kSrcMixer + 0, S::Mixer, 0, 0},
        {kSrcMixer + 1, S::Mixer, 0, 2},
        {kSrcMixer + 2, S::Mixer, 0, 4},
        {kSrcKeyPosition, S::VoiceSignal, kSigKeyPosition, 0},
        {kSrcFilterTracking, S::VoiceSignal, kSigFilterTracking, 0},
        {kSrcLevelTracking, S::VoiceSignal, kSigLevelTracking, 0},
        {kSrcGate, S::VoiceSignal, kSigGate, 0},
        {kSrcModWheel, S::GlobalSignal, kSigModWheel, 0},
        {kSrcVelocity, S::VoiceSignal, kSigVelocity, 0},
        {kSrcPressure, S::VoiceSignal, kSigPressure, 0},
        {kSrcBend, S::VoiceSignal, kSigBend, 0},
        {kSrcExpression, S::GlobalSignal, kSigExpression, 0},
        {kSrcMaxPressure, S::GlobalSignal, kSigMaxPressure, 0},
        {kSrcVoiceLfo + 1, S::VoiceLfo, 1, kLfoOutput},
        {kSrcGlobalLfo, S::GlobalLfo, 0, kLfoOutput},
        {kSrcMatrix + 9, S::Matrix, 0, 9},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(::testing::Message() << "source " << s.id);
        EXPECT_EQ(kSourceTable[s.id].producer, s.producer);
        EXPECT_EQ(kSourceTable[s.id].unit, s.unit);
        EXPECT_EQ(kSourceTable[s.id].kind, s.kind);
    }
}

}  // namespace
