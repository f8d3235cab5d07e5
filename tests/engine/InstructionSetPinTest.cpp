#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/EverySetRig.h"
#include "engine/InstructionSets.h"

namespace {

// The set in use is process-wide: a loop over the sets that leaves one pinned
// runs every later test on it. Nested pins, a body that stops at a failed
// ASSERT, and a whole pass give back the set in use before.
TEST(InstructionSetPin, GivesBackTheSetInUseHoweverTheScopeEnds)
{
    const InstructionSet before = ActiveInstructionSet();
    {
        InstructionSetPin outer(InstructionSet::kBaseline);
        EXPECT_EQ(ActiveInstructionSet(), InstructionSet::kBaseline);
        {
            InstructionSetPin inner(BestInstructionSet());
            EXPECT_EQ(ActiveInstructionSet(), BestInstructionSet());
        }
        EXPECT_EQ(ActiveInstructionSet(), InstructionSet::kBaseline);
    }
    EXPECT_EQ(ActiveInstructionSet(), before);

    EXPECT_FATAL_FAILURE(orvana::test::ForEachInstructionSet(
                             [](InstructionSet set) { ASSERT_NE(set, InstructionSet::kBaseline) << "stops"; }),
                         "stops");
    EXPECT_EQ(ActiveInstructionSet(), before);

    std::vector<InstructionSet> visited;
    orvana::test::ForEachInstructionSet([&](InstructionSet set) {
        EXPECT_EQ(ActiveInstructionSet(), set);
        visited.push_back(set);
    });
    ASSERT_EQ(visited.size(), static_cast<size_t>(BestInstructionSet()) + 1);
    EXPECT_EQ(visited.front(), InstructionSet::kBaseline);
    EXPECT_EQ(ActiveInstructionSet(), before);
}

}  // namespace
