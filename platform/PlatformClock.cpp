/*
 * Answers the time from the steady clock, or from a stored value while a test has switched that in
 * through an atomic flag.
 */
#include "platform/PlatformClock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<bool> testClockSet{false};
std::atomic<std::uint64_t> testClockValue{0};
}  // namespace

std::uint64_t Microseconds()
{
    if (testClockSet.load(std::memory_order_acquire))
        return testClockValue.load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void setTestMicroseconds(std::uint64_t value)
{
    // Value first, then the flag with release: a thread whose acquire load sees the flag also sees
    // this value.
    testClockValue.store(value, std::memory_order_relaxed);
    testClockSet.store(true, std::memory_order_release);
}

void advanceTestMicroseconds(std::uint64_t delta)
{
    setTestMicroseconds(testClockValue.load(std::memory_order_relaxed) + delta);
}

void releaseTestClock()
{
    testClockSet.store(false, std::memory_order_release);
}
