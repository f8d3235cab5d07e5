/*
 * Raises a shared counter for a scope's lifetime and pauses when that raise took it from zero.
 */
#include "core/ProcessLockScope.h"

#include <juce_core/juce_core.h>

namespace {

constexpr int kFirstHolderWaitMs = 10;

void threadSleep(int milliseconds)
{
    juce::Thread::sleep(milliseconds);
}

std::atomic<ProcessLockScope::Sleep> gSleep{&threadSleep};

}  // namespace

ProcessLockScope::ProcessLockScope(std::atomic<int>* counter) : mCounter(counter)
{
    // fetch_add returns the earlier value; raising before sleeping lets new renders see the
    // counter.
    if (mCounter != nullptr && mCounter->fetch_add(1) == 0)
        gSleep.load()(kFirstHolderWaitMs);
}

ProcessLockScope::~ProcessLockScope()
{
    if (mCounter != nullptr)
        mCounter->fetch_sub(1);
}

void ProcessLockScope::setSleep(Sleep sleep)
{
    gSleep.store(sleep != nullptr ? sleep : &threadSleep);
}
