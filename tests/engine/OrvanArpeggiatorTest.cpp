/*
 * Plays keys into the engine's arpeggiator and compares the notes that start with the expected
 * order. A rig sets up a single part, switches the arpeggiator on with short steps and turns
 * engine blocks into a list of started notes. Key presses and releases only change the set of
 * keys; notes start and end as blocks run, so the tests advance the engine before looking. The
 * remaining tests cover hold, step timing, the top of the key range and voices left hanging.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "OrvanZonesRig.h"

namespace {

using P = OrvanProbe;
using Notes = std::vector<int64_t>;

// One part with one copy in zone 0, whose arpeggiator is on; short steps.
struct ArpRig : ZoneRig {
    explicit ArpRig(int64_t mode, int64_t octaves = 1, int64_t repeats = 1, int64_t hold = 0, float periodMs = 4.0f)
    {
        // With one voice per part a step can sound on one voice only, which is what lets Steps
        // reject overlapping notes.
        VoicesPerPart(1);
        Assign({0}, 0);
        SetZone(0, 1, 16, 0, 127, 1);
        Arpeggiate(1, mode, octaves, repeats, hold, periodMs);
    }

    void Arpeggiate(int64_t on, int64_t mode, int64_t octaves, int64_t repeats, int64_t hold, float periodMs)
    {
        // The record belongs to the base rig and keeps its values between commands, so all
        // arpeggiator fields are written again before each send.
        rec.arpeggiatorOn = on;
        rec.mode = mode;
        rec.octaves = octaves;
        rec.repeats = repeats;
        rec.hold = hold;
        // Sync off makes the step time follow the period in milliseconds.
        rec.sync = 0;
        rec.period = periodMs;
        Send(kCmdArpeggiator);
    }

    void Press(std::initializer_list<int64_t> keys, int64_t velocity = 100)
    {
        for (int64_t k : keys)
            On(k, velocity);
    }

    // Runs blocks until n notes have started and answers them; never more
    // than one voice may hold a key.
    Notes Steps(size_t n)
    {
        // The limit of 2000 blocks keeps a silent arpeggio from hanging the test. The list is then
        // shorter than n, and the caller's comparison fails. It can also be longer than n if
        // several notes start in the last block.
        Notes played;
        for (int block = 0; block < 2000 && played.size() < n; ++block) {
            Block();
            EXPECT_LE(Sounding().size(), 1u) << "after " << played.size() << " steps";
            for (int64_t note : Started())
                played.push_back(note);
        }
        return played;
    }
};

struct SequenceCase {
    std::string name;
    int64_t mode, octaves, repeats;
    Notes pressed;
    // Its length also decides how many steps are run, so most cases go one step or more past a
    // full cycle to show the wrap.
    Notes played;
};

// Found by GoogleTest through the argument type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no rig, because the rig's constructor needs the mode, octaves and repeats of the
// individual case.
class ArpeggioSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ArpeggioSequence, StepsPlayTheKeysInTheModesOrder)
{
    const SequenceCase& c = GetParam();
    ArpRig rig(c.mode, c.octaves, c.repeats);
    for (int64_t k : c.pressed)
        rig.On(k);
    EXPECT_EQ(rig.Steps(c.played.size()), c.played);
}

// Keys are sorted except in the as-played mode. Repeats replay the whole key set within an octave
// before moving up: 64 and 60 with two repeats give 60 64 60 64, then 72 76 72 76. Up and down
// doesn't double its turning points, so three keys make a cycle of four steps.
INSTANTIATE_TEST_SUITE_P(
    FiveModes, ArpeggioSequence,
    ::testing::Values(
        SequenceCase{"UpOverTwoOctaves", 0, 2, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60}},
        SequenceCase{"UpWithTwoRepeatsPerOctave", 0, 2, 2, {64, 60}, {60, 64, 60, 64, 72, 76, 72, 76, 60}},
        SequenceCase{"DownStartsAtTheTopOctave", 1, 2, 1, {60, 64, 67}, {79, 76, 72, 67, 64, 60, 79}},
        SequenceCase{"UpAndDownTurnsAtBothEnds", 2, 1, 1, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67}},
        SequenceCase{"UpAndDownWithOneKeyClimbsTheOctaves", 2, 2, 1, {60}, {60, 72, 60}},
        // The shared generator starts at 0.1; each random step also moves up an octave.
        SequenceCase{"RandomDrawsPositionsFromTheSharedGenerator", 3, 2, 1, {60, 64, 67}, {76, 67, 76, 67}},
        SequenceCase{"AsPlayedKeepsThePressOrder", 4, 1, 1, {67, 60, 64}, {67, 60, 64, 67}},
        // Zero octaves or repeats (the start-up values) count as one.
        SequenceCase{"ZeroOctavesAndRepeatsCountAsOne", 0, 0, 0, {60, 64}, {60, 64, 60}}),
    [](const auto& info) { return info.param.name; });

TEST(Arpeggiator, FirstStepLandsInTheFirstBlockAndTheNextAfterOneStepTime)
{
    ArpRig rig(0, 1, 1, 0, 500.0f);
    rig.Press({60, 64});
    rig.Block();
    EXPECT_EQ(rig.Started(), Notes{60});
    int blocks = 0;
    // The step at 60 has already been collected, so the loop counts the blocks up to the next
    // start only. The limit of 1000 ends it if none comes.
    do {
        rig.Block();
        ++blocks;
    } while (rig.Started().empty() && blocks < 1000);
    EXPECT_EQ(rig.Started(), Notes{64});
    const float blockMs = P::BlockMs(rig.e());
    // A start is seen only at the end of a block, so one block either way is allowed. With blocks
    // of 1 ms the count would have to be 500 or 501.
    EXPECT_GT(blocks * blockMs, 500.0f - blockMs);
    EXPECT_LE(blocks * blockMs, 500.0f + blockMs);
}

TEST(Arpeggiator, AKeyPressedDuringTheArpeggioKeepsThePositionOnTheLastKey)
{
    ArpRig rig(0);
    rig.Press({60, 67});
    EXPECT_EQ(rig.Steps(2), (Notes{60, 67}));
    rig.Press({64});  // sorted in before G, which stays the last played
    // Inserting 64 moves key 67 from position 1 to 2, and the position has to move with it. The
    // next step then wraps to 60; a position left at 1 would play 67 a second time.
    EXPECT_EQ(rig.Steps(4), (Notes{60, 64, 67, 60}));
}

TEST(Arpeggiator, WithoutHoldAReleasedKeyLeavesAtTheNextStep)
{
    ArpRig rig(0);
    rig.Press({60, 64, 67});
    EXPECT_EQ(rig.Steps(2), (Notes{60, 64}));
    rig.Off(67);  // the key after the one sounding
    EXPECT_EQ(rig.Steps(3), (Notes{60, 64, 60}));
    EXPECT_EQ(P::Arp(rig.e(), 0).count, 2);
    rig.Off(60);  // the key sounding
    rig.Off(64);
    // No key is left to play, so this call is only there to let time pass; its result is ignored.
    rig.Steps(1);
    EXPECT_EQ(P::Arp(rig.e(), 0).count, 0);
    EXPECT_TRUE(rig.NothingHeld());
}

TEST(Arpeggiator, WithHoldReleasedKeysPlayOnAndARepeatedKeyIsNotAddedTwice)
{
    ArpRig rig(0, 1, 1, 1);
    rig.Press({60, 64, 67});
    EXPECT_EQ(rig.Steps(2), (Notes{60, 64}));
    for (int64_t k : {60, 64, 67})
        rig.Off(k);
    // Key 64 is still held in the arpeggio, so pressing it again changes neither the count of 3
    // nor the place in the cycle: 67 follows 64 as before.
    rig.Press({64});
    EXPECT_EQ(rig.Steps(4), (Notes{67, 60, 64, 67}));
    EXPECT_EQ(P::Arp(rig.e(), 0).count, 3);

    // Hold back to 0 with the master switch on: the arpeggio is emptied.
    rig.Arpeggiate(1, 0, 1, 1, 0, 4.0f);
    EXPECT_EQ(P::Arp(rig.e(), 0).count, 0);
    EXPECT_TRUE(rig.NothingHeld());
}

TEST(Arpeggiator, HoldWithReplacementStartsOverOnANewGroupOfKeys)
{
    ArpRig rig(0, 1, 1, 2);
    rig.Press({60, 64});
    EXPECT_EQ(rig.Steps(2), (Notes{60, 64}));
    rig.Off(60);
    rig.Off(64);
    EXPECT_EQ(rig.Steps(1), (Notes{60}));  // held
    // Runs one block more than the grouping window. Keys pressed inside the window would count as
    // part of the old chord; after it they replace the held ones, which is why only two keys
    // remain at the end.
    for (int64_t i = 0; i <= P::GroupingWindow(rig.e()); ++i)
        rig.Block();
    rig.Press({67, 72});
    EXPECT_EQ(rig.Steps(3), (Notes{67, 72, 67}));
    EXPECT_EQ(P::Arp(rig.e(), 0).count, 2);
}

TEST(Arpeggiator, ZeroVelocityStepOpensTheRingGateWithoutANote)
{
    ArpRig rig(0);
    rig.rec.rate = 200.0f;
    rig.rec.valueA = 0.5f;
    rig.rec.attack = 0.0f;  // the envelope jumps to full at the gate
    rig.rec.decay = 100.0f;
    rig.rec.level2 = 1.0f;
    rig.rec.on = 1;
    rig.Send(kCmdRingMod);
    // A reference to the engine's own ring modulator, so the calls below read the same envelope
    // that the arpeggiator step triggers.
    CRingMod& ring = P::Ring(rig.e(), 0);
    const int n = rig.e().GetBlockLength();
    std::vector<float> left(2 * n), right(2 * n), u1(2 * n), u2(2 * n);

    // A run before the key press shows that the gate is closed, so the later value of 1 can only
    // come from the step.
    ring.TraitementSurech(left.data(), right.data(), u1.data(), u2.data(), n);
    EXPECT_FLOAT_EQ(ring.GetEnvelope(), 0.0f);
    // Velocity 0 is still taken as a key press here: the step takes place and opens the gate, but
    // no voice starts.
    rig.Press({60}, 0);
    rig.Block();
    EXPECT_TRUE(rig.Sounding().empty());
    ring.TraitementSurech(left.data(), right.data(), u1.data(), u2.data(), n);
    EXPECT_FLOAT_EQ(ring.GetEnvelope(), 1.0f);
}

TEST(Arpeggiator, StepsAboveTheTopKeyAreSkipped)
{
    ArpRig rig(0, 2, 1);
    rig.Press({120});
    int64_t highest = 0;
    Notes played;
    for (int block = 0; block < 60; ++block) {
        rig.Block();
        for (const auto& [v, note] : rig.Sounding())
            highest = std::max(highest, note);
        for (int64_t note : rig.Started())
            played.push_back(note);
    }
    EXPECT_EQ(highest, 120);
    // The second octave would be 120 + 12 = 132, above the top key of 127. At least three starts
    // show that the arpeggio passes over such a step and carries on.
    ASSERT_GE(played.size(), 3u);
    for (int64_t note : played)
        EXPECT_EQ(note, 120);
}

// Every key through the arpeggiator in every mode: releasing them all (or an
// all-notes-off) leaves nothing held once the next step has run.
TEST(Arpeggiator, EveryKeyInEveryModeLeavesNoVoiceStuck)
{
    for (int64_t mode = 0; mode <= 4; ++mode)
        for (bool allOff : {false, true}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (allOff ? ", all notes off" : ", every key released"));
            ArpRig rig(mode, 2, 2);
            rig.VoicesPerPart(2);
            for (int64_t key = 0; key < 128; ++key) {
                // The key number doubles as the velocity, so key 0 arrives with velocity 0 and
                // takes the path without a note.
                rig.On(key, key);
                // Letting steps run after every 32 keys means that later keys join an arpeggio
                // already under way.
                if (key % 32 == 31)
                    rig.Steps(3);
            }
            rig.Steps(20);
            if (allOff) {
                rig.AllOff();
            } else {
                for (int64_t i = 0; i < 128; ++i) {
                    // 37 and 128 have no common factor, so this visits each key exactly once in a
                    // scattered order: 0, 37, 74, 111, 20 and so on.
                    rig.Off((i * 37) % 128);
                    if (i % 32 == 31)
                        rig.Steps(2);
                }
            }
            // Releases take effect at a step, so the engine must run on before the key count and
            // the voices are checked.
            for (int block = 0; block < 20; ++block)
                rig.Block();
            EXPECT_EQ(P::Arp(rig.e(), 0).count, 0);
            EXPECT_TRUE(rig.NothingHeld());
        }
}

}  // namespace
