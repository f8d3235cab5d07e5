// The widgets' clock, rectangle union and colour tools.

#include "platform/PlatformClock.h"
#include "widgets/WidgetHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(UnionRect, AnEmptySideTakesTheOtherElseTheBoundsGrow)
{
    // In the third case neither side is empty: left and top come from the first, right 30 from the
    // second and bottom 10 from the first.
    const struct {
        CRect a, b, expected;
    } cases[] = {
        {{-1, -1, -1, -1}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {{10, 10, 20, 20}, {-1, -1, -1, -1}, {10, 10, 20, 20}},
        {{0, 0, 10, 10}, {5, 5, 30, 8}, {0, 0, 30, 10}},
        {{0, 0, 0, 10}, {5, 5, 30, 8}, {5, 5, 30, 8}},  // zero width counts as empty
    };
    for (const auto& c : cases) {
        // unionRect writes its result into the first argument; the copy leaves the case intact for
        // the failure message.
        CRect a = c.a;
        unionRect(a, c.b);
        EXPECT_EQ(a, c.expected) << toString(c.a) << " + " << toString(c.b);
    }
}

TEST(HslColours, GreyAndPrimaryHues)
{
    // Channels are cut, not rounded: half of 255 is 127.5 and gives 127. Alpha comes out as 0.
    const struct {
        float h, s, l;
        CColor expected;
    } cases[] = {
        {0.0f, 0.0f, 0.5f, {127, 127, 127, 0}},
        {0.0f, 1.0f, 0.5f, {255, 0, 0, 0}},
        {1.0f / 3.0f, 1.0f, 0.5f, {0, 255, 0, 0}},
        {2.0f / 3.0f, 1.0f, 0.25f, {0, 0, 127, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HSL2RGB(c.h, c.s, c.l), c.expected) << c.h << " " << c.s << " " << c.l;
}

TEST(MakeCColor, EachValueIsCutTo8Bits)
{
    // Only the low eight bits stay: 266 becomes 10, while 511 and -1 both become 255.
    EXPECT_EQ(MakeCColor(256 + 10, 511, -1, 128), (CColor{10, 255, 255, 128}));
}

TEST(WidgetClock, MillisecondsOfThePlatformClockTruncated)
{
    setTestMicroseconds(5000000123ULL);
    EXPECT_EQ(getTimeMillis(), 5000000L);
    // 5000000123 + 999 is 5000001122 microseconds, which crosses into the next millisecond.
    advanceTestMicroseconds(999);
    EXPECT_EQ(getTimeMillis(), 5000001L);
    // Far beyond 32 bits of milliseconds: no wrap.
    setTestMicroseconds(5000000000000000ULL);
    EXPECT_EQ(getTimeMillis(), 5000000000000L);
    releaseTestClock();
}

}  // namespace
