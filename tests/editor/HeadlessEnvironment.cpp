// The editor suite runs with no reachable display, under the test command's Xvfb too.

#include "support/HeadlessJuce.h"

namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new orvana::test::HeadlessJuce);

}  // namespace

TEST(EditorSuite, RunsWithNoReachableDisplay)
{
    EXPECT_TRUE(juce::Desktop::getInstance().isHeadless());
}
