#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/SoundMapSupportImpl.h"

namespace {

struct OrvanaSections : SoundMapSupportImpl {
    OrvanaSections()
    {
        for (const ParamSection& s : kOrvanaParamSections)
            addParamSection(s);
    }
};

} // namespace

TEST(SoundMapSupport, WalkVisitsHostIdsThenInternalSlotIdsThen2000AndEnds)
{
    OrvanaSections support;
    std::vector<int> walk;
    for (int id = support.getNextParameterID(-1); id != -1; id = support.getNextParameterID(id)) {
        walk.push_back(id);
        ASSERT_LT(walk.size(), 5000u) << "walk does not end";
    }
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
    const Case cases[] = {
        {-1, 0}, {-100, 0}, {0, 1}, {61, 62}, {495, 496}, {548, 1000}, {1043, 1044},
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
    SoundMapSupportImpl support;
    EXPECT_EQ(support.getNextParameterID(-1), -1);
    EXPECT_EQ(support.getNextParameterID(0), -1);
    EXPECT_FALSE(support.isParameterAutomated(0));
}

TEST(SoundMapSupport, FirstSectionHoldingAnIdDecides)
{
    SoundMapSupportImpl support;
    support.addParamSection({10, 20, 0});
    support.addParamSection({15, 30, 1});   // overlaps: 15..20 belong to the first
    EXPECT_FALSE(support.isParameterAutomated(15));
    EXPECT_TRUE(support.isParameterAutomated(21));
    EXPECT_EQ(support.getNextParameterID(20), 15);
}

TEST(SoundMapSupport, BusyCounterNestsAndIsReachedThroughGetProcessLock)
{
    SoundMapSupportImpl support;
    EXPECT_FALSE(support.isBusy());
    EXPECT_EQ(support.getProcessLock()->load(), 0);
    EXPECT_EQ(support.raise(), 0);    // first raiser
    EXPECT_EQ(support.raise(), 1);    // nested
    EXPECT_TRUE(support.isBusy());
    support.lower();
    EXPECT_TRUE(support.isBusy());
    support.lower();
    EXPECT_FALSE(support.isBusy());

    support.getProcessLock()->fetch_add(1);
    EXPECT_TRUE(support.isBusy());
}

TEST(SoundMapSupport, BusyCounterSurvivesConcurrentRaisersAndLowerers)
{
    SoundMapSupportImpl support;
    auto work = [&support] {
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
