// The platform suite runs headless even under the test command's Xvfb.

#include "support/HeadlessJuce.h"

namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new orvana::test::HeadlessJuce);

}  // namespace

TEST(HeadlessJuce, TheSuiteRunsWithNoReachableDisplay)
{
    EXPECT_TRUE(juce::Desktop::getInstance().isHeadless());
}
