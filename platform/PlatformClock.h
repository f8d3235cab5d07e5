#pragma once
// The microsecond clock behind every widget delay and the editor's idle
// throttle (the Mac's Microseconds). A test may replace it with a clock it sets.

#include <cstdint>

// Microseconds of the steady system clock, or the test clock's value while one is set.
std::uint64_t Microseconds();

// Test clock: from now on Microseconds() answers this value until it is set
// again, advanced or released. Tests start far above 0, since several widget
// fields read 0 as "no time".
void setTestMicroseconds(std::uint64_t value);
void advanceTestMicroseconds(std::uint64_t delta);
void releaseTestClock();
