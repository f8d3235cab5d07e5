#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/InstructionSets.h"

namespace orvana::test {

// Runs render(left, right) once under each instruction set this machine has,
// on fresh channels of `length` samples, and expects every set to give the
// baseline's bits.
template <class Render>
void ExpectEverySetGivesTheBaselineBits(size_t length, Render render)
{
    std::vector<float> referenceL, referenceR;
    for (int set = 0; set <= static_cast<int>(BestInstructionSet()); ++set) {
        SCOPED_TRACE(::testing::Message() << "instruction set " << set);
        ASSERT_EQ(PinInstructionSet(static_cast<InstructionSet>(set)), static_cast<InstructionSet>(set));
        std::vector<float> left(length), right(length);
        render(left, right);
        if (set == 0) {
            referenceL = left;
            referenceR = right;
            continue;
        }
        ASSERT_EQ(std::memcmp(left.data(), referenceL.data(), length * sizeof(float)), 0);
        ASSERT_EQ(std::memcmp(right.data(), referenceR.data(), length * sizeof(float)), 0);
    }
}

}  // namespace orvana::test
