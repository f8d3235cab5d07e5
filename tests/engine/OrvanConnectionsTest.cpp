#include <gtest/gtest.h>

#include "OrvanProbe.h"
#include "OrvanRenderRig.h"
#include "SignalFixtures.h"
#include "support/AudioAnalysis.h"

namespace {

using P = OrvanProbe;

class OrvanConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = P::Started();
        ASSERT_NE(engine, nullptr);
    }
    COrvan& e() { return *engine; }
    int SlotsHolding(int input, int part, int64_t source)
    {
        int n = 0;
        for (int k = 0; k < kSlotsPerInput; ++k)
            n += e().GetConnection(input, part, k) == source;
        return n;
    }
    int UsedSlots(int input, int part) { return kSlotsPerInput - SlotsHolding(input, part, -1); }

    std::unique_ptr<COrvan> engine;
};

// Inputs the default patch leaves free, for the tests below.
constexpr int kMatrixIn0 = 102;        // single source
constexpr int kOsc1PitchSum = 2;       // summing
constexpr int kEnv1InitialLevel = 82;  // summing

TEST_F(OrvanConnections, CapacityOfEveryInput)
{
    const int summing[] = {2, 5, 6, 10, 13, 14, 17, 18, 25, 26, 33, 34, 41, 42, 53, 54, 55, 56, 63, 70, 72, 73, 74, 75};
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
        BufferAudio* b = (i >= 78 && i <= 81) || i == 76 || i == 77 ? gate.get() : signal.get();
        if (i == 7)
            b = P::Osc(e(), 1).GetAdrOutput(COscillateur::kOutSync, voice);  // the sync input takes a sync record
        const long id = 1000 + i;
        for (int n = 0; n < COrvan::GetMaxEntree(i); ++n)
            EXPECT_EQ(e().InitAdresseEntree(i, b, voice, id + n), 0) << "source " << n;
        if (COrvan::GetMaxEntree(i) == kSlotsPerInput) {
            EXPECT_EQ(e().InitAdresseEntree(i, b, voice, id + 6), 1) << "a seventh source";
        }
    }
    EXPECT_EQ(e().InitAdresseEntree(kInputCount, signal.get(), voice, 1), 1);
    EXPECT_EQ(e().InitAdresseEntree(-1, signal.get(), voice, 1), 1);
}

TEST_F(OrvanConnections, DefaultPatchWiresEveryPartAndTheGlobalLfoOnce)
{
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
    EXPECT_EQ(e().GetConnection(71, 0, 0), 28) << "maximum pressure drives the global LFO rate";
    for (int part = 1; part < kNbParts; ++part)
        EXPECT_EQ(e().GetConnection(71, part, 0), -1);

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
    ASSERT_EQ(e().ValideConnection(24, kMatrixIn0, 0), 0);
    const struct {
        const char* what;
        int64_t source, input, part;
    } cases[] = {
        {"negative source", -1, kMatrixIn0 + 1, 0},
        {"input past the table", 24, kInputCount, 0},
        {"single-source input already taken", 25, kMatrixIn0, 0},
        {"part outside 0..7", 24, kMatrixIn0 + 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(e().ValideConnection(c.source, c.input, c.part), 1);
    }
    EXPECT_EQ(e().GetConnection(kMatrixIn0, 0, 0), 24);
    EXPECT_EQ(e().GetConnection(kMatrixIn0 + 1, 0, 0), -1);

    for (int s = 0; s < 6; ++s)
        ASSERT_EQ(e().ValideConnection(19 + s % 3, kEnv1InitialLevel, 2), 0);
    EXPECT_EQ(e().ValideConnection(24, kEnv1InitialLevel, 2), 1) << "a seventh source";
    EXPECT_EQ(SlotsHolding(kEnv1InitialLevel, 2, 24), 0);

    auto idle = std::make_unique<COrvan>();  // never initialised
    EXPECT_EQ(idle->ValideConnection(24, kMatrixIn0, 0), 1);
    EXPECT_EQ(idle->GetConnection(kMatrixIn0, 0, 0), -1);
    idle->LibereConnectionEntree(kMatrixIn0, -1, 0);
}

TEST_F(OrvanConnections, SameSourceTwiceFillsTwoSlotsAndOneReleaseFreesBoth)
{
    ASSERT_EQ(e().ValideConnection(29, kOsc1PitchSum, 4), 0);
    ASSERT_EQ(e().ValideConnection(29, kOsc1PitchSum, 4), 0);
    ASSERT_EQ(e().ValideConnection(30, kOsc1PitchSum, 4), 0);
    EXPECT_EQ(SlotsHolding(kOsc1PitchSum, 4, 29), 2);
    EXPECT_TRUE(P::VoiceLfo(e(), 0).IsOn(4));

    e().LibereConnectionEntree(kOsc1PitchSum, 29, 4);
    EXPECT_EQ(SlotsHolding(kOsc1PitchSum, 4, 29), 0);
    EXPECT_EQ(SlotsHolding(kOsc1PitchSum, 4, 30), 1) << "other sources stay";
    EXPECT_FALSE(P::VoiceLfo(e(), 0).IsOn(4)) << "its last consumer went";

    e().LibereConnectionEntree(kOsc1PitchSum, -1, 4);  // -1 clears the whole input
    EXPECT_EQ(UsedSlots(kOsc1PitchSum, 4), 0);
    EXPECT_FALSE(P::VoiceLfo(e(), 1).IsOn(4));
}

TEST_F(OrvanConnections, NegativeInputRemovesTheSourceFromEveryInputOfThePart)
{
    // Velocity (24) feeds six inputs of every part in the default patch.
    ASSERT_EQ(e().ValideConnection(24, kEnv1InitialLevel, 3), 0);
    EXPECT_EQ(e().ValideConnection(24, -1, 3), 0);
    for (int i = 0; i < kInputCount; ++i)
        EXPECT_EQ(SlotsHolding(i, 3, 24), 0) << "input " << i;
    EXPECT_EQ(e().GetConnection(20, 2, 0), 24) << "other parts keep it";
    EXPECT_EQ(e().GetConnection(19, 3, 0), 25) << "other sources stay";
}

TEST_F(OrvanConnections, ModuleRunsFromItsFirstConsumerToItsLast)
{
    CFiltrage& highPass1 = P::Filter(e(), 0);
    ASSERT_FALSE(highPass1.IsOn());
    ASSERT_EQ(e().ValideConnection(6, kMatrixIn0, 0), 0);
    ASSERT_EQ(e().ValideConnection(6, kMatrixIn0, 1), 0);
    EXPECT_TRUE(highPass1.IsOn());
    e().LibereConnectionEntree(kMatrixIn0, 6, 0);
    EXPECT_TRUE(highPass1.IsOn()) << "part 1 still takes it";
    e().LibereConnectionEntree(kMatrixIn0, -1, 1);
    EXPECT_FALSE(highPass1.IsOn());

    // The engine's own signals and "no signal" take a slot but count nothing.
    ASSERT_EQ(e().ValideConnection(kSourceNone, kMatrixIn0, 0), 0);
    EXPECT_EQ(e().GetConnection(kMatrixIn0, 0, 0), kSourceNone);
    e().LibereConnectionEntree(kMatrixIn0, kSourceNone, 0);
    EXPECT_EQ(e().GetConnection(kMatrixIn0, 0, 0), -1);
}

// Bank II reads bank I's main output in the block bank I wrote it: while
// such a cord is in, bank I's noise goes into that output before bank II runs.
TEST_F(OrvanConnections, OnlyACordFromBankOnesMainOutputIntoBankTwoKeepsTheBanksNoiseApart)
{
    constexpr int kOsc1Main = 0, kOsc1Sine = 1, kOsc2Main = 3;
    constexpr int kOsc2PitchSum = 10, kOsc2NoiseSum = 14;
    ASSERT_FALSE(P::BankTwoReadsBankOne(e())) << "the default patch";
    struct Cord {
        int source, input;
        bool apart;
    };
    const Cord cords[] = {
        {kOsc1Main, kOsc2PitchSum, true},  {kOsc1Main, kOsc2NoiseSum, true},  {kOsc1Sine, kOsc2PitchSum, false},
        {kOsc2Main, kOsc1PitchSum, false}, {kOsc2Main, kOsc2PitchSum, false}, {kOsc1Main, kOsc1PitchSum, false},
    };
    for (const Cord& c : cords) {
        SCOPED_TRACE(::testing::Message() << "source " << c.source << " into input " << c.input);
        ASSERT_EQ(e().ValideConnection(c.source, c.input, 5), 0);
        EXPECT_EQ(P::BankTwoReadsBankOne(e()), c.apart);
        e().LibereConnectionEntree(c.input, c.source, 5);
        EXPECT_FALSE(P::BankTwoReadsBankOne(e()));
    }

    // Two such cords: the banks stay apart until the last goes, whichever way.
    ASSERT_EQ(e().ValideConnection(kOsc1Main, kOsc2PitchSum, 2), 0);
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
    constexpr int kAmp1Audio = 57;
    constexpr int kOsc1Sync = 2;
    RenderRig rig;
    ASSERT_TRUE(rig.engine);
    rig.PlainPart(0);
    rig.NoteOn(60);
    rig.Skip(2205);
    const auto before = rig.RenderLeft(2205);

    rig.e().LibereConnectionEntree(kAmp1Audio, -1, 1);
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(rig.e().ValideConnection(kOsc1Sync, kAmp1Audio, 1), 0);
        rig.e().LibereConnectionEntree(kAmp1Audio, kOsc1Sync, 1);
    }
    rig.Skip(441);
    const auto after = rig.RenderLeft(2205);
    EXPECT_NEAR(orvana::test::Rms(after.data(), after.size()), orvana::test::Rms(before.data(), before.size()),
                0.05 * orvana::test::Rms(before.data(), before.size()));
}

TEST_F(OrvanConnections, GlobalLfoInputIsSharedButEachPartKeepsItsSlot)
{
    ASSERT_EQ(e().ValideConnection(23, 71, 3), 0);
    EXPECT_EQ(e().GetConnection(71, 3, 0), 23);
    EXPECT_EQ(e().GetConnection(71, 0, 0), 28);
    EXPECT_EQ(e().ValideConnection(24, 71, 3), 1) << "part 3's own slot is taken";
}

TEST_F(OrvanConnections, CarteActiveCountsHeldKeysAmongCopiesInUse)
{
    ParamOrvan rec;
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

}  // namespace
