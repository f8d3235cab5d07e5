// The clock, the pointer and the mouse button word of the platform layer.

#include "platform/JuceGlue.h"
#include "platform/CFrame.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformCursor.h"
#include "platform/ThreadScheduling.h"
#include "platform/WakeSemaphore.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <thread>

namespace {

TEST(PlatformClock, ATestClockIsWhatTheLayerReportsAndTheRealOneRunsInMicroseconds)
{
    setTestMicroseconds(5000000123ULL);
    EXPECT_EQ(Microseconds(), 5000000123ULL);
    advanceTestMicroseconds(1000);
    EXPECT_EQ(Microseconds(), 5000001123ULL);
    releaseTestClock();

    const auto before = Microseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto elapsed = Microseconds() - before;
    // Loose bounds: the machine is shared, but the unit must be the microsecond.
    EXPECT_GE(elapsed, 50000u);
    EXPECT_LT(elapsed, 2000000u);
}

// Only the calling thread becomes batch work; the one that started it keeps its class.
TEST(ThreadScheduling, BatchWorkIsTheCallingThreadsClassAlone)
{
    const int before = sched_getscheduler(0);
    int inside = -1;
    bool answered = false;
    std::thread worker([&] {
        answered = runCurrentThreadAsBatchWork();
        inside = sched_getscheduler(0);
    });
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(inside, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), before);
}

// Posts are counted, a post from another thread ends a wait, and a timed
// wait with nothing posted ends after its time, not at once.
TEST(WakeSemaphore, CountsPostsAndATimedWaitEndsAfterItsTime)
{
    WakeSemaphore semaphore;
    semaphore.post();
    semaphore.post();
    EXPECT_TRUE(semaphore.waitFor(0));
    EXPECT_TRUE(semaphore.waitFor(0));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.waitFor(60));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        semaphore.post();
    });
    semaphore.wait();
    poster.join();
    EXPECT_FALSE(semaphore.waitFor(0));
}

TEST(PlatformPointer, HidingDoesNothingHeadlessOrWhileJuceIsStoppedAndTheGlueUsesTheSameCode)
{
    std::vector<std::string> calls;
    recordPointerCalls(&calls);
    // The suite runs headless.
    hidePointer();
    showPointer();
    hideCursor();
    showCursor();
    EXPECT_TRUE(calls.empty());

    juce::shutdownJuce_GUI();
    ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    hidePointer();
    showPointer();
    hideCursor();
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);  // nothing started JUCE again
    juce::initialiseJuce_GUI();
    recordPointerCalls(nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST(MouseButtons, JuceModifiersBecomeTheButtonWord)
{
    using M = juce::ModifierKeys;
    const struct {
        int flags;
        long word;
    } cases[] = {
        {M::leftButtonModifier, 0x02},
        {M::middleButtonModifier, 0x04},
        {M::rightButtonModifier, 0x08},
        {M::leftButtonModifier | M::shiftModifier, 0x12},
        {M::leftButtonModifier | M::ctrlModifier, 0x22},
        {M::leftButtonModifier | M::altModifier, 0x42},
        {M::rightButtonModifier | M::shiftModifier | M::ctrlModifier, 0x38},
        {M::shiftModifier, 0x10},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vstguiButtons(M(c.flags)), c.word) << std::hex << c.flags;
}

}  // namespace
