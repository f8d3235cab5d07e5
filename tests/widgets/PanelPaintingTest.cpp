// The panel's drawing: the update pass with its touch rule, the pending area
// left by removals and hidden windows, and the one pop-up window on top.

#include "WidgetTreeKit.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets_test;

// The value of changed that means nothing was painted. Tests set it before each update pass, so
// the rectangle they read belongs to that pass alone.
CRect none()
{
    return CRect(-1, -1, -1, -1);
}

class Painting : public ::testing::Test {
protected:
    // Everything drawn once, so that a pass paints only what changes afterwards.
    void settle()
    {
        // The rectangle is thrown away; the pass is run for its effect of marking the panel and
        // its children up to date.
        CRect changed = none();
        panel.update(context.get(), 0, 0, changed);
        events.clear();
    }
    // Declared before the panel, which writes into it through a reference.
    Events events;
    RecordingContext context;
    ProbePanel panel{"panel", events, 200, 200};
};

TEST_F(Painting, TheFirstPassPaintsThePanelWholeThenOnlyWhatChanged)
{
    Probe a("a", events, 10, 10, 20, 20);
    panel.addComponent(&a);
    CRect changed = none();
    panel.update(context.get(), 0, 0, changed);
    EXPECT_EQ(changed, CRect(0, 0, 200, 200));
    // A background entry gives the painted area and then the point of the background it starts
    // from; a paint entry gives the child's place.
    EXPECT_EQ(events, (Events{"panel back (0,0,200,200) (0,0)", "a paint (10,10)"}));
    EXPECT_TRUE(a.isUpToDate()) << "painted whole with the panel, a child is not painted again";

    events.clear();
    changed = none();
    panel.update(context.get(), 0, 0, changed);
    EXPECT_EQ(changed, none());
    EXPECT_TRUE(events.empty());
    // Marks only the child, so the next pass paints it without the panel's background.
    a.repaint();
    changed = none();
    panel.update(context.get(), 0, 0, changed);
    EXPECT_EQ(changed, CRect(10, 10, 30, 30));
    EXPECT_EQ(events, (Events{"a paint (10,10)"}));
    changed = none();
    panel.update(context.get(), 0, 0, changed);
    EXPECT_EQ(changed, none());
    EXPECT_TRUE(panel.isUpToDate());
}

TEST_F(Painting, AChildTouchingARepaintedOneIsPaintedWholeAndChangedCoversBoth)
{
    // a ends at (20, 20), exactly where b begins, and that shared corner counts as touching. far
    // meets neither.
    Probe a("a", events, 0, 0, 20, 20), b("b", events, 20, 20, 10, 10), far("far", events, 100, 100, 5, 5);
    panel.addComponent(&a);
    panel.addComponent(&b);
    panel.addComponent(&far);
    settle();
    a.repaint();
    CRect changed = none();
    panel.update(context.get(), 0, 0, changed);
    EXPECT_EQ(events, (Events{"a paint (0,0)", "b paint (20,20)"})) << "corners that meet touch";
    // The union of (0, 0, 20, 20) and (20, 20, 30, 30).
    EXPECT_EQ(changed, CRect(0, 0, 30, 30));
    // Painted whole, b is up to date: the next pass paints nothing.
    events.clear();
    changed = none();
    panel.update(context.get(), 0, 0, changed);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(changed, none());
}

TEST_F(Painting, OnlyTheLastRemovedChildsRectangleIsRepaintedAndReportedEmpty)
{
    Probe a("a", events, 0, 0, 20, 20), b("b", events, 50, 50, 10, 10), c("c", events, 55, 0, 10, 100);
    for (Probe* p : {&a, &b, &c})
        panel.addComponent(p);
    settle();
    settle();
    // The panel keeps a single pending rectangle: removing b overwrites the one left by a, so (0,
    // 0, 20, 20) is not painted in this pass.
    panel.removeComponent(&a);
    panel.removeComponent(&b);
    CRect changed = none();
    panel.update(context.get(), 0, 0, changed);
    // The pending area is painted but not added to changed, so a caller cannot learn of it from
    // that rectangle.
    EXPECT_EQ(changed, none());
    // c spans (55, 0, 65, 100) and is painted only where it meets the pending area (50, 50, 60,
    // 60), which is (55, 50, 60, 60).
    EXPECT_EQ(events, (Events{"panel back (50,50,60,60) (50,50)", "c paint (55,0) (55,50,60,60)"}));
}

TEST_F(Painting, ASecondTooltipReplacesTheFirstWhoseRectangleIsRepaintedNextPass)
{
    Probe under("under", events, 0, 0, 200, 200);
    panel.addComponent(&under);
    ProbeWindow first("first", events, 40, 30), second("second", events, 40, 30);
    first.setLocation(10, 10);
    second.setLocation(100, 100);
    settle();
    settle();
    ASSERT_TRUE(panel.showWindow(&first));
    // Showing the second hides the first, whose rectangle (10, 10, 50, 40) becomes the pending
    // area.
    ASSERT_TRUE(panel.showWindow(&second));
    EXPECT_EQ(panel.getWindow(), &second);
    events.clear();

    CRect changed = none();
    // The update pass restores what lay under the hidden window and leaves the shown one out. The
    // window comes from paintWindow(), called afterwards so that it lies on top.
    panel.update(context.get(), 0, 0, changed);
    EXPECT_EQ(changed, none());
    EXPECT_EQ(events, (Events{"panel back (10,10,50,40) (10,10)", "under paint (0,0) (10,10,50,40)"}));

    events.clear();
    panel.paintWindow(context.get(), 0, 0, changed);
    EXPECT_EQ(events, (Events{"second paint (100,100)"}));
    // The window adds its own rectangle to changed, unlike the pending area.
    EXPECT_EQ(changed, CRect(100, 100, 140, 130));
}

TEST_F(Painting, AWindowThatCannotAutoHideStaysAgainstATooltipButGivesWayToItsLike)
{
    // The last argument false makes a window that cannot auto-hide. Such a window refuses those
    // that can, but is replaced by another of its own kind.
    ProbeWindow learn("learn", events, 50, 50, false), tooltip("tip", events, 20, 20),
        other("other", events, 50, 50, false);
    ASSERT_TRUE(panel.showWindow(&tooltip));
    ASSERT_TRUE(panel.showWindow(&learn)) << "it replaces a tooltip";
    EXPECT_FALSE(panel.showWindow(&tooltip));
    EXPECT_EQ(panel.getWindow(), &learn);
    EXPECT_TRUE(panel.showWindow(&learn)) << "already shown";
    EXPECT_TRUE(panel.showWindow(&other));
    EXPECT_EQ(panel.getWindow(), &other);
    // Naming a window that is not shown does nothing, so an owner may hide its window late without
    // closing its successor.
    panel.hideWindow(&learn);  // not the shown one
    EXPECT_EQ(panel.getWindow(), &other);
    panel.hideWindow(nullptr);
    EXPECT_EQ(panel.getWindow(), nullptr);
    // The area comes from the window hidden last, not from the ones it replaced before.
    EXPECT_EQ(panel.getPendingArea(), other.getBounds());
}

TEST_F(Painting, ASubPanelShowsItsWindowAtTheRootInRootSpaceAndPaintsItsParentsBackground)
{
    ProbePanel sub("sub", events, 100, 100);
    sub.setLocation(30, 40);
    panel.addComponent(&sub);
    ProbeWindow window("w", events, 10, 10);
    // Given in the sub-panel's space. Showing it rewrites the location to the root's: (30 + 5, 40
    // + 5) = (35, 45).
    window.setLocation(5, 5);
    ASSERT_TRUE(sub.showWindow(&window));
    EXPECT_EQ(panel.getWindow(), &window);
    // The sub-panel keeps no window of its own; both panels answer with the root's.
    EXPECT_EQ(sub.getWindow(), &window);
    EXPECT_EQ(window.getX(), 35);
    EXPECT_EQ(window.getY(), 45);
    EXPECT_EQ(events.back(), "w willShow");

    events.clear();
    sub.paint(context.get(), 30, 40);
    // The parent is asked for the same rectangle, starting at (30, 40) in its background, the
    // sub-panel's place, so its picture continues without a seam.
    EXPECT_EQ(events, (Events{"sub back (30,40,130,140) (0,0)", "panel back (30,40,130,140) (30,40)"}));
    sub.hideWindow(nullptr);
    EXPECT_EQ(panel.getWindow(), nullptr);
}

// Windows are kept inside the bridge view less its bottom 30 pixels; the view
// rectangle is the frame's (top 21), the window's place the root panel's.
TEST(WindowPlacement, WindowsAreKeptInsideTheViewAboveItsBottom30Pixels)
{
    BridgeRig rig;
    Events events;
    auto* root = new ProbePanel("root", events, 1008, 587);
    rig.install(root);

    // The view reaches from 21 to 21 + 587 = 608. A window of 192 by 30 is thus held at x = 1008 -
    // 192 = 816 and y = 608 - 30 - 30 = 548. When it cannot fit, the left and top edges win over
    // the right and bottom.
    const struct {
        int x, y, width, height;
        CPoint expected;
    } cases[] = {
        {950, 590, 192, 30, {816, 548}},  // right and bottom: 30 above the view's bottom
        {100, 100, 192, 30, {100, 100}},  // inside: unchanged
        {-20, 5, 192, 30, {0, 21}},       // left and top edges
        {10, 10, 1100, 700, {0, 21}},     // larger than the view: left and top on the view's
    };
    for (const auto& c : cases) {
        ProbeWindow window("w", events, c.width, c.height);
        window.setLocation(c.x, c.y);
        ASSERT_TRUE(root->showWindow(&window));
        EXPECT_EQ(CPoint(window.getX(), window.getY()), c.expected) << c.x << "," << c.y;
        // Needed before the window of this round is destroyed, since the root holds a pointer to
        // it.
        root->hideWindow(nullptr);
    }
}

}  // namespace
