#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/InstructionSets.h"

namespace orvana::test {

// Runs body(set) once under each instruction set this machine has, baseline
// first. Each run holds its set pinned and gives back the set in use before,
// however the body ends (a failed ASSERT returns from it); the runs stop at
// the first fatal failure.
template <class Body>
void ForEachInstructionSet(Body body)
{
    for (int s = 0; s <= static_cast<int>(BestInstructionSet()); ++s) {
        const auto set = static_cast<InstructionSet>(s);
        SCOPED_TRACE(::testing::Message() << "instruction set " << s);
        InstructionSetPin pin(set);
        ASSERT_EQ(pin.Used(), set);
        body(set);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Runs render(left, right) once under each instruction set this machine has,
// on fresh channels of `length` samples, and expects every set to give the
// baseline's bits.
template <class Render>
void ExpectEverySetGivesTheBaselineBits(size_t length, Render render)
{
    std::vector<float> referenceL, referenceR;
    ForEachInstructionSet([&](InstructionSet set) {
        std::vector<float> left(length), right(length);
        render(left, right);
        if (set == InstructionSet::kBaseline) {
            referenceL = left;
            referenceR = right;
            return;
        }
        ASSERT_EQ(std::memcmp(left.data(), referenceL.data(), length * sizeof(float)), 0);
        ASSERT_EQ(std::memcmp(right.data(), referenceR.data(), length * sizeof(float)), 0);
    });
}

}  // namespace orvana::test
