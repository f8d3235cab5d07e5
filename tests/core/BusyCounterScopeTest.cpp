// The busy-counter scope: raised for its lifetime, one wait for the first
// holder only, lowered on every way out.

#include "core/BusyCounterScope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Swaps the scope's sleep for a recorder, so no test waits for real and both the length of a wait
// and the counter during it can be checked. The fixture empties the records and points gWatched at
// its own counter before each test; recordWait reads through that pointer, so it must be set
// before a scope is made.
std::vector<int> gWaits;
std::atomic<int>* gWatched = nullptr;
std::vector<int> gCounterWhileWaiting;

void recordWait(int milliseconds)
{
    gWaits.push_back(milliseconds);
    // Read during the wait: a scope that slept before raising the counter would leave 0 here.
    gCounterWhileWaiting.push_back(gWatched->load());
}

class BusyScope : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWaits.clear();
        gCounterWhileWaiting.clear();
        gWatched = &counter;
        BusyCounterScope::setSleep(&recordWait);
    }
    void TearDown() override { BusyCounterScope::setSleep(nullptr); }

    std::atomic<int> counter{0};
};

TEST_F(BusyScope, OnlyTheFirstHolderWaitsTenMillisecondsWithTheCounterRaised)
{
    {
        const BusyCounterScope outer(&counter);
        EXPECT_EQ(counter.load(), 1);
        {
            const BusyCounterScope inner(&counter);
            EXPECT_EQ(counter.load(), 2);
        }
        EXPECT_EQ(counter.load(), 1);
    }
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(gWaits, std::vector<int>{10});
    EXPECT_EQ(gCounterWhileWaiting, std::vector<int>{1}) << "the render is already silenced while it waits";
}

TEST_F(BusyScope, WorkThatThrowsLeavesTheCounterAtItsOldValue)
{
    // At 3 the scope is no first holder, so gWaits stays empty, and a reset to 0 on the way out
    // would show.
    counter = 3;  // other holders, such as the browser's map builder
    EXPECT_THROW(
        {
            const BusyCounterScope busy(&counter);
            throw std::runtime_error("load failed");
        },
        std::runtime_error);
    EXPECT_EQ(counter.load(), 3);
    EXPECT_TRUE(gWaits.empty());
}

TEST_F(BusyScope, WithoutACounterNothingHappens)
{
    const BusyCounterScope busy(nullptr);
    EXPECT_TRUE(gWaits.empty());
}

}  // namespace
