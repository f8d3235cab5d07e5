#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "OrvanZonesRig.h"

namespace {

using P = OrvanProbe;
using Voices = std::map<int, int64_t>;

// One event (a positive key is pressed, a negative key released, each in a
// block of its own) and the voices that hold keys afterwards.
struct Step {
    int key;
    Voices sounding;
};

struct AllocationCase {
    std::string name;
    int64_t mode;
    std::vector<int> parts;
    int64_t voicesPerPart;
    std::vector<Step> steps;
};

void PrintTo(const AllocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class ZoneAllocation : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(ZoneAllocation, KeysTakeTheVoicesTheModeChooses)
{
    const AllocationCase& c = GetParam();
    ZoneRig rig;
    ASSERT_TRUE(rig.engine);
    rig.VoicesPerPart(c.voicesPerPart);
    for (int part : c.parts)
        rig.Assign({part}, 0);
    rig.SetZone(0, c.mode);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        if (s.key > 0)
            rig.On(s.key);
        else
            rig.Off(-s.key);
        rig.Block();
        EXPECT_EQ(rig.Sounding(), s.sounding) << "after step " << i << " (key " << s.key << ")";
    }
    for (int i = static_cast<int>(c.steps.size()) - 1; i >= 0; --i)
        if (c.steps[i].key > 0)
            rig.Off(c.steps[i].key);
    rig.Block();
    EXPECT_TRUE(rig.NothingHeld());
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, ZoneAllocation,
    ::testing::Values(
        // Two copies of one part: C, D, E take copy 1, copy 0, then E steals C's voice.
        AllocationCase{"RotatingStealsTheNextCopy",
                       1,
                       {0},
                       2,
                       {{60, {{8, 60}}}, {62, {{0, 62}, {8, 60}}}, {64, {{0, 62}, {8, 64}}}}},
        AllocationCase{"RotatingMovesOnToTheNextPart",
                       1,
                       {1, 3},
                       1,
                       {{60, {{3, 60}}}, {62, {{1, 62}, {3, 60}}}, {-60, {{1, 62}}}, {64, {{1, 62}, {3, 64}}}}},
        // Released D's voice comes back to D although copy 0 is free too.
        AllocationCase{"SameNoteReusesTheVoiceThatPlayedTheKey",
                       2,
                       {0},
                       2,
                       {{60, {{0, 60}}}, {62, {{0, 60}, {8, 62}}}, {-60, {{8, 62}}}, {-62, {}}, {62, {{8, 62}}}}},
        AllocationCase{"FirstFreeTakesCopyZeroOfEveryPartFirst",
                       3,
                       {2, 5},
                       2,
                       {{60, {{2, 60}}},
                        {62, {{2, 60}, {5, 62}}},
                        {64, {{2, 60}, {5, 62}, {10, 64}}},
                        {65, {{2, 60}, {5, 62}, {10, 64}, {13, 65}}},
                        {67, {{2, 60}, {5, 62}, {10, 64}, {13, 67}}}}},
        // Low-note priority: E under a held C is silent, and C's release retunes to E.
        AllocationCase{"UnisonLowNoteHoldsTheLowestKey",
                       4,
                       {0},
                       2,
                       {{60, {{0, 60}, {8, 60}}},
                        {64, {{0, 60}, {8, 60}}},
                        {-60, {{0, 64}, {8, 64}}},
                        {-64, {}},
                        {64, {{0, 64}, {8, 64}}},
                        {60, {{0, 60}, {8, 60}}}}},
        AllocationCase{"UnisonHighNoteTakesOverAndReturns",
                       5,
                       {0, 1},
                       1,
                       {{60, {{0, 60}, {1, 60}}}, {64, {{0, 64}, {1, 64}}}, {-64, {{0, 60}, {1, 60}}}, {-60, {}}}},
        // Last-note priority returns to the lowest key still held.
        AllocationCase{
            "UnisonLastNotePlaysEveryNewKey",
            6,
            {0},
            2,
            {{60, {{0, 60}, {8, 60}}}, {64, {{0, 64}, {8, 64}}}, {62, {{0, 62}, {8, 62}}}, {-62, {{0, 60}, {8, 60}}}}},
        // The shared generator starts at 0.1: parts at list indexes 1, then 1 of the two left, then the last.
        AllocationCase{"RandomPicksAmongPartsWithAFreeCopy",
                       7,
                       {0, 1, 2},
                       1,
                       {{60, {{1, 60}}},
                        {62, {{1, 60}, {2, 62}}},
                        {64, {{0, 64}, {1, 60}, {2, 62}}},
                        {65, {{0, 64}, {1, 60}, {2, 62}}}}},
        AllocationCase{"NoCopiesInUsePlaysNothing", 3, {0}, 0, {{60, {}}, {62, {}}}}),
    [](const auto& info) { return info.param.name; });

TEST(Zones, GateRecordTellsANewAttackFromAStealAndARepeatedKey)
{
    ZoneRig rig;
    rig.VoicesPerPart(2);
    rig.Assign({0}, 0);
    rig.SetZone(0, 1);

    rig.On(60);
    rig.Block();
    int64_t* g = P::Gate(rig.e(), 8);
    EXPECT_EQ(g[kGateWord], 1);
    EXPECT_EQ(g[kRetriggWord], 0);
    EXPECT_EQ(g[kLegatoWord], 0);

    // The same key again restarts its voice, allocates nothing and leaves copy 0 free.
    rig.On(60, 50);
    rig.Block();
    EXPECT_EQ(rig.Sounding(), (Voices{{8, 60}}));
    EXPECT_EQ(g[kRetriggWord], 1);
    EXPECT_EQ(g[kLegatoWord], 1);
    EXPECT_EQ(P::Zone(rig.e(), 0).heldCount, 1);
    EXPECT_EQ(P::Zone(rig.e(), 0).allocCount, 1);

    rig.On(62);
    rig.Block();
    rig.On(64);  // steals copy 1
    rig.Block();
    EXPECT_EQ(g[kGateWord], 1);
    EXPECT_EQ(g[kRetriggWord], 1);
    EXPECT_EQ(g[kLegatoWord], 1);

    // Released and struck again in one block: a retrigger, not a legato.
    rig.AllOff();
    rig.On(67);
    rig.Block();
    const int v = rig.Sounding().begin()->first;
    EXPECT_EQ(P::Gate(rig.e(), v)[kRetriggWord], 1);
    EXPECT_EQ(P::Gate(rig.e(), v)[kLegatoWord], 0);
}

TEST(Zones, NoteOnSetsFrequencyVelocityKeyTrackingAndScoop)
{
    ZoneRig rig;
    rig.Assign({0, 1}, 0);
    rig.SetZone(0, 3);
    rig.rec.portamento = 0.0f;
    rig.rec.valueA = 2.0f;  // velocity-to-pitch depth
    rig.Send(kCmdGlide);
    rig.rec.valueA = 1.0f;  // filter tracking below the centre at full slope
    rig.rec.valueB = 0.5f;
    rig.rec.valueC = 0.5f;
    rig.rec.valueD = 0.75f;  // level tracking above the centre at half slope
    rig.Send(kCmdKeyTracking);

    rig.On(100, 127);  // queued as velocity 126
    rig.Block();
    EXPECT_FLOAT_EQ(P::VoiceFreq(rig.e(), 0), P::NoteFrequency(rig.e(), 100));
    EXPECT_NEAR(P::VoiceFreq(rig.e(), 0), 2637.02f, 0.01f);
    const float velocity = 126.0f / 127.0f;
    EXPECT_FLOAT_EQ(P::VelocityValue(rig.e(), 0), velocity);
    const BufferAudio& vel = P::VoiceSignal(rig.e(), kSigVelocity, 0);
    for (int64_t i = -vel.guard; i < vel.block; ++i)
        ASSERT_FLOAT_EQ(vel.data[i], velocity) << "sample " << i;
    EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigKeyPosition, 0).data[0], 1.0f);  // (100 - 64) / 32, limited
    EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigFilterTracking, 0).data[0], 0.0f);
    EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigLevelTracking, 0).data[-1], 36.0f * 0.5f / 64.0f);
    EXPECT_NEAR(P::ScoopOffset(rig.e(), 0), std::pow(2.0, -2.0 * velocity / 12.0), 1e-5);
    EXPECT_EQ(P::NewNote(rig.e(), 0), 1);

    rig.On(32);  // takes voice 1; voice 0 keeps its key's values
    rig.Block();
    ASSERT_EQ(rig.Sounding(), (Voices{{0, 100}, {1, 32}}));
    EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigKeyPosition, 0).data[0], 1.0f);
    EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigKeyPosition, 1).data[0], -1.0f);
    EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigFilterTracking, 1).data[0], 0.5f);  // (64 - 32) x 1 / 64
}

TEST(Zones, ReleaseToAHeldKeyRetunesWithoutANewGate)
{
    ZoneRig rig;
    rig.VoicesPerPart(1);
    rig.Assign({0}, 0);
    rig.SetZone(0, 5);
    rig.On(60, 40);
    rig.Block();
    rig.On(64, 120);
    rig.Block();
    rig.Off(64);
    rig.Block();
    EXPECT_EQ(P::VoiceNote(rig.e(), 0), 60);
    EXPECT_FLOAT_EQ(P::VoiceFreq(rig.e(), 0), 261.62f);
    EXPECT_FLOAT_EQ(P::ScoopOffset(rig.e(), 0), 1.0f);
    EXPECT_FLOAT_EQ(P::VoiceSignal(rig.e(), kSigKeyPosition, 0).data[0], -0.125f);
    int64_t* g = P::Gate(rig.e(), 0);
    EXPECT_EQ(g[kGateWord], 1);
    EXPECT_EQ(g[kRetriggWord], 0);
    EXPECT_EQ(g[kReleasedWord], 0);
    EXPECT_EQ(P::NewNote(rig.e(), 0), 0);
}

TEST(Zones, ZonesTakeKeysByRangeAndChannel)
{
    ZoneRig rig;
    rig.Assign({0}, 0);
    rig.Assign({1}, 1);
    rig.SetZone(0, 3, 16, 0, 59);   // omni, lower half
    rig.SetZone(1, 3, 3, 60, 127);  // channel 3, upper half
    struct {
        int64_t note, channel;
        Voices sounding;
    } cases[] = {
        {40, 0, {{0, 40}}},                       // omni zone, any channel
        {40, 9, {{0, 40}}},  {70, 3, {{1, 70}}},  // the channel zone on its channel
        {70, 4, {}},                              // and not on another one
        {70, -1, {{1, 70}}},                      // a negative channel reaches every zone whose range holds the key
        {59, -1, {{0, 59}}},
    };
    for (const auto& c : cases) {
        rig.On(c.note, 100, c.channel);
        rig.Block();
        EXPECT_EQ(rig.Sounding(), c.sounding) << "key " << c.note << " on channel " << c.channel;
        rig.Off(c.note, c.channel);
        rig.Block();
        EXPECT_TRUE(rig.NothingHeld()) << "key " << c.note << " on channel " << c.channel;
    }
    // A zone without parts takes nothing, even from a negative channel.
    rig.Assign({1}, 4);
    rig.On(70, 100, -1);
    rig.Block();
    EXPECT_TRUE(rig.Sounding().empty());
}

TEST(Zones, KeysWithinTheGroupingWindowGlideFromTheSameReference)
{
    ZoneRig rig;
    rig.Assign({0, 1, 2, 3}, 0);
    rig.SetZone(0, 0);
    const int64_t window = P::GroupingWindow(rig.e());
    ASSERT_EQ(window, 200);  // 200 ms of 44-sample blocks at 44.1 kHz

    rig.On(60);
    rig.Block();
    const int first = rig.Sounding().begin()->first;
    EXPECT_FLOAT_EQ(P::GlidePosition(rig.e(), first), 72.0f);  // the initial reference
    EXPECT_EQ(P::Zone(rig.e(), 0).referenceNote, 60);

    for (int64_t key : {64, 67}) {
        rig.Block();
        rig.On(key);
        rig.Block();
        for (const auto& [v, note] : rig.Sounding())
            if (note == key) {
                EXPECT_FLOAT_EQ(P::GlidePosition(rig.e(), v), 60.0f) << "key " << key;
            }
    }
    for (int64_t key : {60, 64, 67})
        rig.Off(key);
    for (int64_t i = 0; i <= window; ++i)
        rig.Block();
    rig.On(62);  // a new group: glides from the old reference, and becomes the reference
    rig.Block();
    rig.On(65);
    rig.Block();
    for (const auto& [v, note] : rig.Sounding()) {
        if (note == 62) {
            EXPECT_FLOAT_EQ(P::GlidePosition(rig.e(), v), 60.0f);
        }
        if (note == 65) {
            EXPECT_FLOAT_EQ(P::GlidePosition(rig.e(), v), 62.0f);
        }
    }
}

TEST(Zones, AllNotesOffReleasesEveryCopyWhateverTheVoicesPerPart)
{
    ZoneRig rig;
    rig.VoicesPerPart(4);
    rig.Assign({3}, 0);
    rig.SetZone(0, 1);
    for (int64_t key : {60, 62, 64, 65})
        rig.On(key);
    rig.Block();
    ASSERT_EQ(rig.Sounding().size(), 4u);
    rig.VoicesPerPart(1);
    rig.AllOff();
    rig.Block();
    EXPECT_TRUE(rig.NothingHeld());
    for (int c = 0; c < kCopiesPerPart; ++c) {
        EXPECT_LT(P::VoiceNote(rig.e(), 3 + 8 * c), 0);
        EXPECT_EQ(P::Gate(rig.e(), 3 + 8 * c)[kReleasedWord], 1);
    }
    EXPECT_EQ(P::Zone(rig.e(), 0).allocCount, 0);
    EXPECT_EQ(P::Zone(rig.e(), 0).keysDown, 0);
}

TEST(Zones, PanicAllNotesOffIsDrainedBeforeLaterNotes)
{
    ZoneRig rig;
    rig.VoicesPerPart(1);
    rig.Assign({0}, 0);
    rig.SetZone(0, 3);
    rig.On(60);
    rig.Block();
    rig.e().PanicReStart();
    rig.On(64);
    EXPECT_EQ(P::VoiceNote(rig.e(), 0), 60);  // nothing happens before the block
    rig.Block();
    EXPECT_EQ(rig.Sounding(), (Voices{{0, 64}}));
    EXPECT_EQ(P::Zone(rig.e(), 0).heldCount, 1);
}

TEST(Zones, AWholeRingOfEventsBetweenTwoBlocksIsPlayedAndTheRingGoesOn)
{
    ZoneRig rig;
    rig.Assign({0}, 0);
    rig.SetZone(0, 3);
    for (int i = 0; i < kNoteRingSize - 2; ++i)
        rig.On(40 + i % 40);
    rig.On(90);
    rig.Block();
    EXPECT_EQ(rig.Sounding(), (Voices{{0, 90}})) << "the last note took the voice";
    rig.On(91);  // written past the end of the ring
    rig.Block();
    EXPECT_EQ(rig.Sounding(), (Voices{{0, 91}}));
}

// Every key, in every mode, for one and four copies: releasing every key (in
// an order other than the presses) or an all-notes-off leaves nothing held.
TEST(Zones, EveryKeyInEveryModeLeavesNoVoiceStuck)
{
    for (int64_t mode = 0; mode <= 7; ++mode)
        for (int64_t copies : {1, 4})
            for (bool allOff : {false, true}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(copies) + " copies" +
                             (allOff ? ", all notes off" : ", every key released"));
                ZoneRig rig;
                rig.VoicesPerPart(copies);
                rig.Assign({0, 5}, 0);
                rig.Assign({2}, 1);
                rig.SetZone(0, mode, 16, 0, 80);
                rig.SetZone(1, mode, 16, 70, 127);
                for (int64_t key = 0; key < 128; ++key) {
                    rig.On(key, key);
                    if (key % 32 == 31)
                        rig.Block();
                }
                rig.Block();
                EXPECT_FALSE(rig.Sounding().empty());
                if (allOff) {
                    rig.AllOff();
                } else {
                    for (int64_t i = 0; i < 128; ++i) {
                        rig.Off((i * 37) % 128);  // every key once, scattered
                        if (i % 32 == 31)
                            rig.Block();
                    }
                }
                rig.Block();
                EXPECT_TRUE(rig.NothingHeld());
            }
}

}  // namespace

namespace {

TEST(Zones, InSustainModeANewNoteCutsTheReleasesOfItsZone)
{
    for (int64_t sustainMode : {0, 1}) {
        SCOPED_TRACE("sustain mode " + std::to_string(sustainMode));
        ZoneRig rig;
        rig.VoicesPerPart(2);
        rig.Assign({0}, 0);
        rig.SetZone(0, 1);
        rig.rec.index = 1;  // amplifier envelope of channel I: a long release
        rig.rec.attack = 1.0f;
        rig.rec.decay = 1.0f;
        rig.rec.release = 5000.0f;
        rig.rec.level1 = 0.0f;
        rig.rec.level2 = 1.0f;
        rig.rec.level3 = 1.0f;
        rig.rec.part = 0;
        rig.Send(kCmdEnvelope);
        rig.rec.code = 0;
        rig.rec.on = 0;
        rig.rec.mode = sustainMode;
        rig.rec.release = 0.0f;
        rig.Send(kCmdSustainSettings);
        CAdsr& amp = P::Envelope(rig.e(), 1);

        rig.On(60);  // copy 1, voice 8
        for (int i = 0; i < 20; ++i) {
            rig.Block();
            amp.GestionAdsr();
        }
        rig.Off(60);
        rig.Block();
        amp.GestionAdsr();
        ASSERT_EQ(amp.SortieEtat(8), CAdsr::kRelease);
        rig.On(62);  // copy 0
        rig.Block();
        EXPECT_EQ(amp.SortieEtat(8), sustainMode ? CAdsr::kFastRelease : CAdsr::kRelease);
    }
}

}  // namespace
