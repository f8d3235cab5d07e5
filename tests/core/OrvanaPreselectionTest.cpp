// Preselection tones and single-patch defaults: what is written into the
// programme, what is re-sent and in which order, and the saved channel.

#include "VoiceRig.h"

#include <numeric>

namespace orvana::test {
namespace {

using Preselection = VoiceFixture;

// Fills a channel block with values no tone uses.
void fillDistinct(float* block)
{
    // Each position gets its own value, so a word left alone can be recognised by number: position
    // 0 holds 0.30 and position 4 holds 0.34.
    for (int c = 0; c < kChannelWords; ++c)
        block[c] = 0.3f + 0.01f * static_cast<float>(c);
}

// Both ends are included: range(148, 157) gives ten ids. The last id must not lie below the first.
std::vector<long> range(long first, long last)
{
    std::vector<long> ids(last - first + 1);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

TEST_F(Preselection, AFactoryToneWritesTheChannelAndReSendsItInTheFixedOrder)
{
    fillDistinct(sem(2).channel[1]);
    // The common block is indexed from kSemSynchro, so this is element 0. Both switches and the
    // key tracking start at 1 to make the zeros written by the tone visible.
    sem(2).common[kSemSynchro - kSemSynchro] = 1.0f;
    sem(2).common[kSemDerivedOsc - kSemSynchro] = 1.0f;
    sem(2).channel[1][kChKeyTracking] = 1.0f;
    const float channelOne = sem(2).channel[0][kChLpCutoff];

    // The arguments are channel, tone and slot, in that order.
    o->SetPreselection(1, 4, 2);

    const float* words = programme().floatWord(323);  // channel II of slot 2
    EXPECT_FLOAT_EQ(words[kChWidth], 0.609375f);
    EXPECT_FLOAT_EQ(words[kChHpCutoff], 0.103562f);
    EXPECT_FLOAT_EQ(words[kChLpResonance], 0.758125f);
    EXPECT_FLOAT_EQ(words[kChVcaSustain], 0.0f);
    EXPECT_FLOAT_EQ(words[kChSawTriangle], 0.0f);
    EXPECT_FLOAT_EQ(words[kChSquare], 1.0f);
    EXPECT_FLOAT_EQ(words[kChKeyTracking], 0.0f);
    EXPECT_FLOAT_EQ(words[kChRange], 0.3f) << "range is not written";
    EXPECT_FLOAT_EQ(words[kChAccord], 0.34f) << "accord is not written";
    EXPECT_FLOAT_EQ(*programme().floatWord(362), 0.0f);
    EXPECT_FLOAT_EQ(*programme().floatWord(363), 0.0f);
    EXPECT_FLOAT_EQ(sem(2).channel[0][kChLpCutoff], channelOne);
    EXPECT_EQ(wires->panicCalls, 1);

    // A slot has 62 ids and its channel II starts 24 in, so slot 2 gives 2 * 62 + 24 = 148. The id
    // at offset 19 (167) is sent ahead of offsets 10 to 18.
    std::vector<long> expected = range(148, 157);
    expected.push_back(167);
    for (long id : range(158, 166))
        expected.push_back(id);
    for (long id : range(168, 171))
        expected.push_back(id);
    // Keyboard tracking (1100) is not re-sent; the sine switch brings its
    // filter level (156) along.
    for (long id : {1098L, 1099L, 1101L, 156L, 1102L, 1103L, 1104L, 1105L, 1106L, 1107L, 1111L, 1110L})
        expected.push_back(id);
    // Comparing whole lists checks the order and the repeats too: 156 must appear twice.
    EXPECT_EQ(editor->noticedIds(), expected);
}

TEST_F(Preselection, ChannelOneReSendsItsOwnIdsAndTheReSendsReachThePlayingParts)
{
    // Part 3 has to play slot 0 before the tone is chosen; the wiring checks at the end look at
    // that part.
    playSlot(0, {3});
    o->SetPreselection(0, 10, 0);

    // The same order as for channel II with other bases: offset 19 again jumps ahead, and filter
    // level 8 again follows the sine switch 1003.
    std::vector<long> expected = range(0, 9);
    expected.push_back(19);
    for (long id : range(10, 18))
        expected.push_back(id);
    for (long id : range(20, 23))
        expected.push_back(id);
    for (long id : {1000L, 1001L, 1003L, 8L, 1004L, 1005L, 1006L, 1007L, 1008L, 1009L, 1023L, 1022L})
        expected.push_back(id);
    EXPECT_EQ(editor->noticedIds(), expected);

    // Tone 10 has the sine and both filters on: part 3 is re-wired through the mixer.
    EXPECT_EQ(OrvanaVoiceTestAccess::sine(*o, 0, 3), 1);
    EXPECT_EQ(OrvanaVoiceTestAccess::highPass(*o, 0, 3), 1);
    EXPECT_EQ(OrvanaVoiceTestAccess::lowPass(*o, 0, 3), 1);
    EXPECT_EQ(OrvanaVoiceTestAccess::pwmLink(*o, 0, 3), 1) << "tone 10 has pulse-width depth";
}

// The channel is kept as it is passed to SetPreselection, so it may be a number other than 0 or 1.
struct ToneCase {
    long channel, type;
    int position;
    float value;
};

TEST_F(Preselection, TonesAboveElevenWriteThePlainColumn)
{
    const ToneCase cases[] = {
        {0, 0, kChHpCutoff, 0.4946874f}, {0, 10, kChLfoSpeed, 0.6205f}, {0, 12, kChLpCutoff, 1.0f},
        {0, 12, kChHpOn, 0.0f},          {0, 99, kChSawTriangle, 1.0f}, {1, 5, kChVcfLevel, 0.6875f},
        {1, 12, kChVcaSustain, 1.0f},    {1, 12, kChHpCutoff, 0.0f},    {7, 9, kChSineOn, 0.0f},
    };
    for (const ToneCase& c : cases) {
        // Refilled for each case so that a value left by the case before cannot satisfy this one.
        // Channel 0 is the first block and other numbers, such as 7, mean the second.
        fillDistinct(sem(5).channel[c.channel == 0 ? 0 : 1]);
        o->SetPreselection(c.channel, c.type, 5);
        EXPECT_FLOAT_EQ(sem(5).channel[c.channel == 0 ? 0 : 1][c.position], c.value)
            << "channel " << c.channel << " type " << c.type << " position " << c.position;
    }
}

TEST_F(Preselection, SaveToneAndRestoreGiveTheChannelBackButItsLfoModesAndFilterType)
{
    fillDistinct(sem(3).channel[0]);
    // A copy of the whole slot, used first to show that the save changes nothing and later as the
    // source of the restored values.
    ParamSem before = sem(3);

    // Tone -1 saves the channel and tone 11 restores it. The save still triggers one panic call,
    // although it sends and writes nothing.
    o->SetPreselection(0, -1, 3);
    EXPECT_TRUE(editor->notices.empty()) << "a save sends nothing";
    EXPECT_EQ(wires->panicCalls, 1);
    EXPECT_EQ(std::memcmp(&before, &sem(3), sizeof(ParamSem)), 0) << "a save writes nothing";

    // A factory tone has to overwrite the channel first, otherwise the restore would have nothing
    // to prove.
    o->SetPreselection(0, 2, 3);
    EXPECT_FLOAT_EQ(sem(3).channel[0][kChLpCutoff], 0.3962499f);
    o->SetPreselection(1, 11, 3);  // the other channel's memory is not this one
    EXPECT_FLOAT_EQ(sem(3).channel[0][kChLpCutoff], 0.3962499f);
    o->SetPreselection(0, 11, 3);

    for (int c = 0; c < kChannelWords; ++c) {
        float want = before.channel[0][c];
        // These four words do not come back from the save: a restore sets the wave to 1 and the
        // trigger, the sync and the filter type to 0.
        if (c == kChLfoWave)
            want = 1.0f;
        else if (c == kChLfoTrigger || c == kChLfoSync || c == kChFilterType)
            want = 0.0f;
        EXPECT_FLOAT_EQ(sem(3).channel[0][c], want) << "position " << c;
    }
}

TEST_F(Preselection, ARestoreBeforeAnySaveGivesTheDefaultChannel)
{
    // Fills channel II with values that are not the defaults, so that a restore which did nothing
    // would fail.
    fillDistinct(sem(6).channel[1]);
    o->SetPreselection(1, 11, 6);
    ParamSem defaults{};
    defaults.setToDefault();
    defaults.channel[1][kChLfoWave] = 1.0f;  // as every restore sets it
    for (int c = 0; c < kChannelWords; ++c)
        EXPECT_FLOAT_EQ(sem(6).channel[1][c], defaults.channel[1][c]) << "position " << c;
}

TEST_F(Preselection, SlotsOutside0To7ChangeNothing)
{
    const ParamProgramme before = programme();
    // -1 and 8 are the nearest numbers on either side of the valid slots. The slot must be refused
    // before the panic call, since that count has to stay 0 as well.
    for (long slot : {-1L, 8L, 100L}) {
        o->SetPreselection(0, 3, slot);
        o->SetPreselection(1, -1, slot);
        o->SinglePatchDefaut(slot);
    }
    EXPECT_EQ(std::memcmp(&before, &programme(), sizeof(ParamProgramme)), 0);
    EXPECT_EQ(wires->panicCalls, 0);
    EXPECT_TRUE(editor->notices.empty());
    EXPECT_TRUE(wires->ops.empty());
}

TEST_F(Preselection, SinglePatchDefaultResetsOneSlotAndSendsNothing)
{
    // With a part playing the slot, a re-send could reach the wires, so the empty operation list
    // below means something.
    playSlot(5, {0});
    fillDistinct(sem(5).channel[0]);
    fillDistinct(sem(4).channel[0]);
    // Changes a modulation entry too, so the comparison covers more than the channel block.
    sem(5).modul[19].output = 3.0f;
    const ParamSem neighbour = sem(4);

    o->SinglePatchDefaut(5);

    ParamSem defaults{};
    defaults.setToDefault();
    // Compares every byte of the slot, while the next check does the same for slot 4 to catch a
    // reset that runs into its neighbour.
    EXPECT_EQ(std::memcmp(&defaults, &sem(5), sizeof(ParamSem)), 0);
    EXPECT_EQ(std::memcmp(&neighbour, &sem(4), sizeof(ParamSem)), 0);
    EXPECT_TRUE(wires->ops.empty());
    EXPECT_TRUE(editor->notices.empty());
}

}  // namespace
}  // namespace orvana::test
