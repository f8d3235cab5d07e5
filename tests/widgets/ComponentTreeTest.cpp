// The component base and the child list: hit rule, the up-to-date flag,
// positions through the panels, and list membership.

#include "WidgetTreeKit.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets_test;

// Calls the component base and the panels directly, without a frame or a plugin around them.
// Probes write their paints into an event list, while the up-to-date flag, the container pointer
// and the child vector show what else a call has left behind. A panel lists its children and a
// child points back to its container, and the list tests follow both sides of that link through
// adding, removing and deleting.
TEST(Component, ContainsIsInclusiveAtLeftAndTopExclusiveAtRightAndBottom)
{
    Events events;
    Probe box("box", events, 10, 20, 30, 40);
    Probe flat("flat", events, 10, 20, 0, 40);
    const struct {
        Probe* component;
        int x, y;
        bool inside;
    } cases[] = {
        {&box, 10, 20, true}, {&box, 39, 59, true},  {&box, 40, 20, false},  {&box, 10, 60, false},
        {&box, 9, 30, false}, {&box, 20, 19, false}, {&flat, 10, 20, false}, {&flat, 10, 30, false},
    };
    // The box covers x 10 to 39 and y 20 to 59, so 10 + 30 = 40 is the first column outside. With
    // a width of 0 not even the component's own corner is inside.
    for (const auto& c : cases)
        EXPECT_EQ(c.component->contains(c.x, c.y), c.inside) << c.component->name << " " << at(c.x, c.y);
}

TEST(Component, AnUpdatePaintsOnlyWhatIsOutOfDateAndReportsIt)
{
    Events events;
    Probe probe("p", events, 0, 0, 30, 20);
    RecordingContext context;
    CRect changed;
    // A new probe is out of date, so this paints. The area runs from the given point over its
    // size: 5 + 30 = 35 and 7 + 20 = 27.
    probe.update(context.get(), 5, 7, changed);
    EXPECT_EQ(changed, CRect(5, 7, 35, 27));
    EXPECT_TRUE(probe.isUpToDate());
    // The area is written even when nothing is painted: the four -1 replace the old rectangle and
    // mean no change.
    probe.update(context.get(), 5, 7, changed);
    EXPECT_EQ(changed, CRect(-1, -1, -1, -1));
    EXPECT_EQ(events, (Events{"p paint (5,7)"}));
}

TEST(Component, OnlyAChangeOfTheEnabledOrVisibleFlagAsksForARepaint)
{
    Events events;
    Probe probe("p", events, 0, 0, 10, 10);
    // The cases share one probe and depend on their order: the first two ask for the state it
    // already has, the next two change it.
    const struct {
        const char* what;
        std::function<void()> call;
        bool upToDateAfter;
    } cases[] = {
        {"enable again", [&] { probe.setEnabled(true); }, true},
        {"show again", [&] { probe.setVisible(true); }, true},
        {"disable", [&] { probe.setEnabled(false); }, false},
        {"hide", [&] { probe.setVisible(false); }, false},
        {"repaint", [&] { probe.repaint(); }, false},
    };
    for (const auto& c : cases) {
        // Set again on each pass, because a case that asks for a repaint leaves the flag false for
        // the next.
        probe.setUpToDate(true);
        c.call();
        EXPECT_EQ(probe.isUpToDate(), c.upToDateAfter) << c.what;
    }
}

TEST(Component, PositionsClimbThePanelsAndAComponentOutsideAPanelIsAtZero)
{
    Events events;
    Probe loose("loose", events, 40, 50, 10, 10);
    EXPECT_EQ(loose.getFrame(), nullptr);
    EXPECT_EQ(loose.getAbsolutePosX(true), 0);
    EXPECT_EQ(loose.getAbsolutePosY(false), 0);

    ProbePanel root("root", events, 400, 300), sub("sub", events, 100, 100);
    sub.setLocation(30, 40);
    Probe child("child", events, 5, 6, 10, 10);
    root.addComponent(&sub);
    sub.addComponent(&child);
    // The child's own place plus that of each panel above it: 5 + 30 + 0 = 35, and 6 + 40 + 0 = 46
    // below.
    EXPECT_EQ(child.getAbsolutePosX(false), 35);
    EXPECT_EQ(child.getAbsolutePosY(false), 46);
    EXPECT_EQ(child.getContainerPanel(), &sub);
}

TEST(ChildList, DuplicatesStayUntilOneRemovalTakesThemAll)
{
    Events events;
    ProbePanel panel("panel", events, 100, 100);
    Probe a("a", events, 0, 0, 50, 50), b("b", events, 20, 20, 50, 50);
    panel.addComponent(&a);
    panel.addComponent(&b);
    panel.addComponent(&a);
    EXPECT_EQ(panel.getComponents(), (std::vector<AComponent*>{&a, &b, &a}));
    EXPECT_FALSE(a.isUpToDate());
    // The point lies in both, and a wins through its second entry, which comes after b in the
    // list.
    EXPECT_EQ(panel.getSubComponentAt(30, 30), &a) << "the later of two overlapping children";

    panel.removeComponent(&a);
    EXPECT_EQ(panel.getComponents(), (std::vector<AComponent*>{&b}));
    EXPECT_EQ(a.getContainer(), nullptr);
    EXPECT_EQ(panel.getSubComponentAt(30, 30), &b);
    EXPECT_EQ(panel.getSubComponentAt(90, 90), nullptr);
}

TEST(ChildList, TheListsOwnRemovalOfAStrangerStillClearsItsContainerThePanelsIgnoresIt)
{
    Events events;
    ProbePanel panel("panel", events, 100, 100), other("other", events, 100, 100);
    Probe stranger("s", events, 0, 0, 10, 10);
    other.addComponent(&stranger);

    panel.removeComponent(&stranger);  // the panel's rule: not a child, nothing happens
    EXPECT_EQ(stranger.getContainer(), static_cast<AContainer*>(&other));
    EXPECT_EQ(panel.getPendingArea(), CRect(-1, -1, -1, -1));

    panel.idle();  // clears the list-changed flag
    // The qualified name calls the base version and so bypasses the panel's check for membership.
    panel.AContainer::removeComponent(&stranger);
    EXPECT_EQ(stranger.getContainer(), nullptr);
    EXPECT_TRUE(panel.hasListChanged());
}

TEST(ChildList, RemoveDeleteAllDeletesEachChildOnce)
{
    Events events;
    int deletions = 0;
    ProbePanel panel("panel", events, 100, 100);
    // On the heap, because the panel deletes its children here.
    auto* a = new Probe("a", events, 0, 0, 10, 10);
    auto* b = new Probe("b", events, 0, 0, 10, 10);
    a->deletions = b->deletions = &deletions;
    panel.addComponent(a);
    panel.addComponent(b);
    // Makes three entries for two objects; deleting entry by entry would free a twice.
    panel.addComponent(a);
    panel.removeDeleteAllComponents();
    EXPECT_EQ(deletions, 2);
    EXPECT_TRUE(panel.getComponents().empty());
}

}  // namespace
