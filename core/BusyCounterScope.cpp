/*
 * Counts overlapping holders in a caller-owned atomic, whose address must outlive the scope.
 */
#include "core/BusyCounterScope.h"

#include <juce_core/juce_core.h>

namespace {

constexpr int kFirstHolderWaitMs = 10;

void threadSleep(int milliseconds)
{
    juce::Thread::sleep(milliseconds);
}

std::atomic<BusyCounterScope::Sleep> gSleep{&threadSleep};

}  // namespace

BusyCounterScope::BusyCounterScope(std::atomic<int>* counter) : mCounter(counter)
{
    // fetch_add returns the count before the increment, so 0 marks the first holder, and the
    // counter is already raised while it sleeps.
    if (mCounter != nullptr && mCounter->fetch_add(1) == 0)
        gSleep.load()(kFirstHolderWaitMs);
}

BusyCounterScope::~BusyCounterScope()
{
    if (mCounter != nullptr)
        mCounter->fetch_sub(1);
}

void BusyCounterScope::setSleep(Sleep sleep)
{
    gSleep.store(sleep != nullptr ? sleep : &threadSleep);
}
