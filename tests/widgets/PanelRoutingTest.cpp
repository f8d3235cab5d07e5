// How a panel hands mouse, wheel, key and idle calls to its children and to
// the pop-up window it shows.

#include "WidgetTreeKit.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets_test;

// A (bottom) and B (top) overlap at (30, 30).
struct TwoChildren {
    // The order sets the stacking: the child added last lies on top and is tried first by a press.
    TwoChildren()
    {
        panel.addComponent(&a);
        panel.addComponent(&b);
    }
    // Declared first because the panel and both probes write into it.
    Events events;
    ProbePanel panel{"panel", events, 200, 200};
    // a covers 0 to 50 and b 20 to 70 on both axes, so (30, 30) hits both and is (10, 10) in b.
    Probe a{"a", events, 0, 0, 50, 50};
    Probe b{"b", events, 20, 20, 50, 50};
};

// Gives each test a new pair of children, with no focus or hover left from another.
class Routing : public ::testing::Test, public TwoChildren {};

TEST_F(Routing, APressTriesTheChildrenFromTheTopMovingTheFocusBeforeEachCall)
{
    // The new child gets its focus before the old one is blurred, and both happen before the press
    // is delivered. When neither accepts, the last one tried is blurred and the panel answers
    // false.
    const struct {
        bool topAnswer, bottomAnswer, result;
        char focused;
        Events expected;
    } cases[] = {
        {true, true, true, 'b', {"b focus", "b press (10,10) 2"}},
        {false, true, true, 'a', {"b focus", "b press (10,10) 2", "a focus", "b blur", "a press (30,30) 2"}},
        {false, false, false, 0, {"b focus", "b press (10,10) 2", "a focus", "b blur", "a press (30,30) 2", "a blur"}},
    };
    for (const auto& c : cases) {
        // Built anew for each row, because focus left by one row would add a blur to the next.
        TwoChildren fresh;
        fresh.b.pressAnswer = c.topAnswer;
        fresh.a.pressAnswer = c.bottomAnswer;
        fresh.panel.setUpToDate(true);
        EXPECT_EQ(fresh.panel.mousePressed(30, 30, kLButton), c.result);
        EXPECT_EQ(fresh.events, c.expected);
        AComponent* expectedFocus = c.focused == 'a' ? &fresh.a : c.focused == 'b' ? &fresh.b : nullptr;
        EXPECT_EQ(fresh.panel.getFocusedComponent(), expectedFocus);
    }
}

TEST_F(Routing, APressOnEmptySpaceBlursTheFocusAndRepaintsThePanelWhole)
{
    // Gives a the focus, so that the press on empty space has something to blur.
    panel.mousePressed(10, 10, kLButton);
    // Cleared after the first press, so the flag checked at the end can only come from the second.
    panel.setUpToDate(true);
    a.setUpToDate(true);
    b.setUpToDate(true);
    events.clear();
    EXPECT_FALSE(panel.mousePressed(150, 150, kLButton));
    EXPECT_EQ(events, (Events{"a blur"}));
    EXPECT_EQ(panel.getFocusedComponent(), nullptr);
    EXPECT_FALSE(panel.isUpToDate());
}

TEST_F(Routing, DragsAndTheReleaseGoToTheFocusedChildInItsSpace)
{
    b.pressAnswer = true;
    panel.mousePressed(30, 30, kLButton);
    events.clear();
    // b lies at (20, 20), so (100, 5) becomes (80, -15). The point is outside b and even negative,
    // yet it is delivered: a drag follows the focus and not the pointer.
    EXPECT_TRUE(panel.mouseDragged(100, 5));
    EXPECT_TRUE(panel.mouseReleased(101, 6));
    EXPECT_EQ(events, (Events{"b drag (80,-15)", "b release (81,-14)"}));
    EXPECT_EQ(panel.getFocusedComponent(), &b) << "the focus stays after a release";

    // With no focused child there is nobody to ask, and the answer is false.
    ProbePanel empty("empty", events, 10, 10);
    EXPECT_FALSE(empty.mouseDragged(1, 1));
    EXPECT_FALSE(empty.mouseReleased(1, 1));
}

TEST_F(Routing, AnInvisibleChildGetsNoPressButStillMovesAndKeys)
{
    b.setVisible(false);
    b.keyAnswer = true;
    panel.mousePressed(30, 30, kLButton);
    EXPECT_EQ(events, (Events{"a focus", "a press (30,30) 2"}));

    events.clear();
    panel.mouseMoved(30, 30);
    // a sees the key first and declines it; b, though invisible, accepts, and that makes the
    // answer true.
    VstKeyCode key{};
    EXPECT_TRUE(panel.onKeyDown(key));
    EXPECT_EQ(events, (Events{"b move (10,10)", "a key", "b key"})) << "keys go bottom first";
}

TEST_F(Routing, HoverLeavesTheOldChildBeforeTheNewOneIsHoveredAndADeclinedMoveLeavesNone)
{
    panel.mouseMoved(5, 5);
    EXPECT_EQ(panel.getHoveredComponent(), &a);
    events.clear();
    // Only b covers (60, 60). It gets the move first, and a is told of the exit once b has
    // accepted.
    panel.mouseMoved(60, 60);
    EXPECT_EQ(events, (Events{"b move (40,40)", "a exit"}));
    EXPECT_EQ(panel.getHoveredComponent(), &b);

    // A child that declines the move loses the hover although the pointer is still over it.
    b.moveAnswer = false;
    events.clear();
    EXPECT_FALSE(panel.mouseMoved(61, 61));
    EXPECT_EQ(events, (Events{"b move (41,41)", "b exit"}));
    EXPECT_EQ(panel.getHoveredComponent(), nullptr);
}

TEST_F(Routing, AShownWindowTakesEventsOverItAndAnswersForItsChildren)
{
    ProbeWindow window("w", events, 40, 40);
    window.setLocation(100, 100);
    ASSERT_TRUE(panel.showWindow(&window));
    events.clear();
    // (110, 120) less the window's place (100, 100) is (10, 20). The window takes the focus like a
    // child, and the panel's true keeps the press from counting as unhandled.
    EXPECT_TRUE(panel.mousePressed(110, 120, kLButton)) << "the window declined; the panel answers true";
    EXPECT_EQ(events, (Events{"w press (10,20)"}));
    EXPECT_EQ(panel.getFocusedComponent(), &window);

    // A press outside does not close it; a wheel outside does.
    events.clear();
    panel.mousePressed(10, 10, kLButton);
    EXPECT_EQ(panel.getWindow(), &window);
    // The window is hidden first and the wheel then goes on to the child under the pointer, so one
    // turn does both.
    panel.onWheel(10, 10, 1.0f);
    EXPECT_EQ(panel.getWindow(), nullptr);
    EXPECT_EQ(events.back(), "a wheel (10,10)");
}

TEST_F(Routing, AWheelOverEmptySpaceBlursAndAnswersTrue)
{
    panel.mousePressed(10, 10, kLButton);
    events.clear();
    // Unlike a press on empty space, which answers false, a wheel there counts as handled.
    EXPECT_TRUE(panel.onWheel(150, 150, -1.0f));
    EXPECT_EQ(events, (Events{"a blur"}));
    a.wheelAnswer = false;
    EXPECT_FALSE(panel.onWheel(5, 5, 1.0f)) << "a hit child's answer is returned as it is";
}

TEST_F(Routing, AnIdleThatRemovesASiblingEndsThatWalk)
{
    ProbeWindow window("w", events, 10, 10);
    panel.showWindow(&window);
    Probe c("c", events, 0, 0, 5, 5);
    panel.addComponent(&c);
    // Changes the child list while idle() is walking it. The walk stops after a, so b gets no idle
    // in this round rather than the loop going on over an altered list.
    a.onIdle = [&] { panel.removeComponent(&c); };
    events.clear();
    panel.idle();
    EXPECT_EQ(events, (Events{"a idle"}));
    events.clear();
    // c is already gone, so the same call removes nothing and the walk reaches b.
    panel.idle();
    EXPECT_EQ(events, (Events{"a idle", "b idle"}));
}

}  // namespace
