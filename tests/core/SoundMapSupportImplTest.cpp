/*
 * Checks the parameter walk, the automation rule, the busy counter, preset ids, category names and
 * the preset vector of the sound map support. Parameter ids live in sections kept in the order
 * they were added; a walk starts at -1, feeds each returned id back in and ends when -1 comes
 * back. The preset vector is built from such walked ids, so its length and order follow the
 * sections. The busy counter is one atomic shared by raise, lower, isBusy and the pointer from
 * getProcessLock.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/SoundMapSupportImpl.h"
#include "support/RecordingSoundMap.h"

namespace {

// The generic half with no sections of its own.
struct BareSupport : orvana::test::RecordingSoundMap {
    // The base constructor has already run here, so this drops any sections it added.
    BareSupport() { mSections.clear(); }
};

// Adds the real table in its own order, which matters because the order of adding decides both the
// walk and overlaps.
struct OrvanaSections : BareSupport {
    OrvanaSections()
    {
        for (const ParamSection& s : kOrvanaParamSections)
            addParamSection(s);
    }
};

}  // namespace

TEST(SoundMapSupport, WalkVisitsHostIdsThenInternalSlotIdsThen2000AndEnds)
{
    OrvanaSections support;
    std::vector<int> walk;
    for (int id = support.getNextParameterID(-1); id != -1; id = support.getNextParameterID(id)) {
        walk.push_back(id);
        // A failed ASSERT leaves the test, so a walk that loops reports a failure instead of
        // filling memory.
        ASSERT_LT(walk.size(), 5000u) << "walk does not end";
    }
    // 549 host ids, 352 internal ones and 2000 make 902 steps, well below the limit of 5000.
    std::vector<int> expected;
    for (int id = 0; id <= 548; ++id)
        expected.push_back(id);
    for (int id = 1000; id <= 1351; ++id)
        expected.push_back(id);
    expected.push_back(2000);
    EXPECT_EQ(walk, expected);
}

TEST(SoundMapSupport, NextIdOfSingleIds)
{
    OrvanaSections support;
    struct Case {
        int id, next;
    };
    // The last id of a section leads to the first of the next, as 548 to 1000. An id in no
    // section, such as 549 or 700, ends the walk instead of skipping ahead, and any negative id
    // starts it.
    const Case cases[] = {
        {-1, 0},      {-100, 0},  {0, 1},    {61, 62},  {495, 496}, {548, 1000},  {1043, 1044},
        {1351, 2000}, {2000, -1}, {549, -1}, {700, -1}, {2108, -1}, {100000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support.getNextParameterID(c.id), c.next) << "after " << c.id;
}

TEST(SoundMapSupport, OnlyHostVisibleIdsAreAutomated)
{
    OrvanaSections support;
    for (int id = -5; id <= 2200; ++id)
        EXPECT_EQ(support.isParameterAutomated(id), id >= 0 && id <= 548) << "id " << id;
}

TEST(SoundMapSupport, EmptySectionTableGivesAnEmptyWalk)
{
    BareSupport support;
    EXPECT_EQ(support.getNextParameterID(-1), -1);
    EXPECT_EQ(support.getNextParameterID(0), -1);
    EXPECT_FALSE(support.isParameterAutomated(0));
}

TEST(SoundMapSupport, FirstSectionHoldingAnIdDecides)
{
    BareSupport support;
    support.addParamSection({10, 20, 0});
    // Id 15 takes the first section's flag, 0, and 21 the second's, 1. Since 20 closes the first
    // section, the next id is the second's start, 15, although that is lower.
    support.addParamSection({15, 30, 1});  // overlaps: 15..20 belong to the first
    EXPECT_FALSE(support.isParameterAutomated(15));
    EXPECT_TRUE(support.isParameterAutomated(21));
    EXPECT_EQ(support.getNextParameterID(20), 15);
}

TEST(SoundMapSupport, BusyCounterNestsAndIsReachedThroughGetProcessLock)
{
    BareSupport support;
    EXPECT_FALSE(support.isBusy());
    EXPECT_EQ(support.getProcessLock()->load(), 0);
    // raise returns the count from before the call, so 0 tells a caller that nobody else held the
    // counter.
    EXPECT_EQ(support.raise(), 0);  // first raiser
    EXPECT_EQ(support.raise(), 1);  // nested
    EXPECT_TRUE(support.isBusy());
    support.lower();
    EXPECT_TRUE(support.isBusy());
    support.lower();
    EXPECT_FALSE(support.isBusy());

    // Code that holds only the pointer raises the same counter, so isBusy must see it.
    support.getProcessLock()->fetch_add(1);
    EXPECT_TRUE(support.isBusy());
}

TEST(SoundMapSupport, BusyCounterSurvivesConcurrentRaisersAndLowerers)
{
    BareSupport support;
    auto work = [&support] {
        // Each thread lowers only what it raised, so the count never drops below zero; a single
        // lost update would leave a total other than 0.
        for (int i = 0; i < 20000; ++i) {
            support.raise();
            support.lower();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(support.getProcessLock()->load(), 0);
}

TEST(SoundMapSupport, PresetIdsPutEachIndexPlusOneInItsOwnThreeDigits)
{
    struct Case {
        int file, bank, preset, id;
    };
    // 2, 5, 7 gives 3 * 1000000 + 6 * 1000 + 8 = 3006008. 998 is the highest index, as 999 plus
    // one would need a fourth digit and carry into its neighbour.
    for (const Case c : {Case{0, 0, 0, 1001001}, Case{2, 5, 7, 3006008}, Case{998, 998, 998, 999999999}}) {
        int id = 0;
        SoundMapSupportImpl::encodeID(c.file, c.bank, c.preset, id);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(GetId(c.file, c.bank, c.preset), c.id);
    }
    for (int f : {0, 1, 17, 998})
        for (int b : {0, 3, 500, 998})
            for (int p : {0, 9, 998}) {
                // Starts outside the valid range, so an output that decodeID leaves unwritten
                // fails the comparison.
                int file = -9, bank = -9, preset = -9;
                SoundMapSupportImpl::decodeID(file, bank, preset, GetId(f, b, p));
                ASSERT_EQ(file, f);
                ASSERT_EQ(bank, b);
                ASSERT_EQ(preset, p);
            }
}

TEST(SoundMapSupport, SubBankNamesGiveTheirCategoryExactlyAsSpelt)
{
    CategoryMap map;
    SoundMapSupportImpl::fillInstMap(map);
    EXPECT_EQ(map.size(), 33u);
    const std::pair<const char*, int> cases[] = {
        {"Pads", 1},  {"pads", 0},    {"Tesh_Leads", 3},    {"Synth", 5},    {"Zorvek", 9}, {"Organ", 11},
        {"SFX", 4},   {"Basses2", 2}, {"Sequences_arp", 8}, {"Guitars", 10}, {"Horns", 6},  {"Percussive", 7},
        {"Other", 0}, {"", 0},        {"Pads ", 0},
    };
    for (const auto& [name, category] : cases) {
        const auto it = map.find(name);
        // A name not in the map counts as category 0, so a different case or a trailing space
        // loses the category.
        EXPECT_EQ(it != map.end() ? it->second : 0, category) << name;
    }
}

TEST(SoundMapSupport, ThePresetVectorHoldsEachWalkedValueTimesItsWeight)
{
    orvana::test::RecordingSoundMap support;
    ParamProgramme programme{};
    // Each word holds its id plus a half, so a value in the result tells which id it came from.
    for (int id = 0; id < 30; ++id)
        *programme.floatWord(id) = 0.5f + static_cast<float>(id);
    support.weights[3] = 2.0f;
    support.weights[21] = 0.0f;
    std::vector<float> vector = {-1.0f};
    support.getPresetVector(vector, &programme);
    // The -1 already in the vector stays, as values are appended. Ids 0 to 9 and then 20 to 22
    // follow: id 3 gives 3.5 * 2 = 7, and id 21 gives 21.5 * 0 = 0, kept in its place instead of
    // being left out.
    const std::vector<float> expected = {-1.0f, 0.5f, 1.5f, 2.5f, 7.0f,  4.5f, 5.5f,
                                         6.5f,  7.5f, 8.5f, 9.5f, 20.5f, 0.0f, 22.5f};
    EXPECT_EQ(vector, expected);

    // A null programme is the live one.
    support.live = programme;
    std::vector<float> live;
    support.getPresetVector(live, nullptr);
    EXPECT_EQ(live, std::vector<float>(expected.begin() + 1, expected.end()));
}
