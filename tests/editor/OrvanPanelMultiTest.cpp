// The multi panel: its layout, the patch menus and what New, Copy, Paste and a
// slot do, the edit buttons, multi and single mode with their drawing, the
// notices it receives, the lamps, the fans and their preference, its lifetime.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/ParamIds.h"
#include "Layout.h"
#include "PanelTestRig.h"
#include "core/OrvanaTestRig.h"
#include "core/PreferencesManager.h"
#include "core/TunePreferences.h"
#include "editor/OrvanPanelMulti.h"
#include "platform/COptionMenu.h"
#include "support/TempHome.h"
#include "widgets/AKnob.h"
#include "widgets/ARangeChoice.h"
#include "widgets/ASwitch.h"

namespace {

using panel_test::PanelPlugin;
using panel_test::PanelRig;
using Calls = std::vector<std::string>;

// The patch menu as texts and the values the panel keeps for them.
struct Items {
    // The two vectors run in parallel: values[i] belongs to texts[i]. A value from 0 up is a slot,
    // shown as its number plus one; negative values are actions: -1 New, -2 Paste, -3 Copy and -10
    // the greyed Paste.
    std::vector<std::string> texts;
    std::vector<int> values;
    bool operator==(const Items& o) const { return texts == o.texts && values == o.values; }
};

// GoogleTest uses this operator to print both sides when a comparison of Items fails.
std::ostream& operator<<(std::ostream& out, const Items& items)
{
    for (std::size_t i = 0; i < items.texts.size(); ++i)
        out << items.texts[i] << "=" << items.values[i] << " ";
    return out;
}

class MultiPanel : public ::testing::Test {
protected:
    MultiPanel()
    {
        // The notices are connected before the panel is built, so whatever the recording plug-in
        // reports from then on goes through the GUI interface.
        plugin.notices = &rig.gui;
        build();
    }
    ~MultiPanel() override { drop(); }

    void build()
    {
        panel = std::make_unique<OrvanPanelMulti>(&rig.adapter, &rig.gui);
        rig.view->root->addComponent(panel.get());
    }
    // The panel leaves the root before it is freed, so the root keeps no dangling child. The null
    // check lets a test drop the panel itself and the destructor call this again. Use drop() and
    // build() to see how a new panel starts on other values.
    void drop()
    {
        if (panel == nullptr)
            return;
        rig.view->root->removeComponent(panel.get());
        panel.reset();
    }

    Items items() const
    {
        // The texts come from the style and the values from the panel, read at the same index, so
        // the two falling out of step shows up in the comparison.
        Items found;
        const AChoiceStyle* style = panel->getPatchStyle();
        for (int i = 0; i < style->getNbChoice(); ++i) {
            found.texts.emplace_back(style->getChoice(i));
            found.values.push_back(panel->getItemValue(i));
        }
        return found;
    }
    std::vector<int> editedSlots() const
    {
        std::vector<int> slots;
        for (int s = 0; s < 8; ++s)
            if (rig.gui.isVoiceEditing(s))
                slots.push_back(s);
        return slots;
    }
    // These are part numbers, while editedSlots() gives slot numbers. Parts that share an edited
    // slot light together: with slot 5 edited and played by parts 1 and 2 the result is {1, 2}.
    std::vector<int> litEditButtons() const
    {
        std::vector<int> parts;
        for (int c = 0; c < 8; ++c)
            if (panel->getEditButton(c)->getStatus() == 1)
                parts.push_back(c);
        return parts;
    }
    // Chooses item index of part c's patch menu as the menu reports it.
    void choose(int part, int index)
    {
        // The index is a position in the current menu, not a slot, so it depends on which slots
        // are in use. The log is cleared first and then holds only what this choice caused.
        plugin.clear();
        AChoice* choice = panel->getPatchChoice(part);
        choice->getMenu()->setValue(static_cast<float>(index));
        choice->valueChanged(choice->getMenu());
    }
    // Parts play these slots; the menus follow as after a preset load.
    void playSlots(const std::vector<long>& slotOfPart)
    {
        // Takes one slot for each of the eight parts; slots named twice count once in the set. The
        // menu list must be rebuilt before the choices are set, because a part can only show a
        // slot that its menu already lists.
        plugin.slotsInUse.clear();
        for (std::size_t c = 0; c < slotOfPart.size(); ++c) {
            plugin.slotsInUse.insert(slotOfPart[c]);
            plugin.values[2000 + static_cast<int>(c)] = static_cast<float>(slotOfPart[c]);
        }
        panel->listAvailablePatchs();
        for (int c = 0; c < 8; ++c)
            panel->setSingleChoice(c, static_cast<int>(plugin.values[2000 + c]));
    }

    PanelPlugin plugin;
    PanelRig rig{&plugin};
    std::unique_ptr<OrvanPanelMulti> panel;
};

TEST_F(MultiPanel, PartAndZoneWidgetsStandInTheirRowsAndColumns)
{
    struct Case {
        AComponent* widget;
        int x, y, width, height;
    };
    // Parts 0 to 3 stand on the left and 4 to 7 on the right, in rows 22 pixels apart. For the
    // menus, lamps and edit buttons the right half lies 331 pixels further: zone choice 7 is at 95
    // + 331 = 426 and 47 + 3 * 22 = 113. Zone ids step by 5, so 2064 + 5 belongs to zone 1.
    const Case cases[] = {
        {panel->getZoneChoice(0), 95, 47, 27, 14},
        {panel->getZoneChoice(7), 426, 113, 27, 14},
        {panel->getPatchChoice(3), 129, 113, 27, 14},
        {panel->getPatchChoice(4), 460, 47, 27, 14},
        {panel->getLamp(1), 164, 67, 17, 18},
        {panel->getLamp(5), 495, 67, 17, 18},
        {panel->getEditButton(2), 188, 90, 18, 18},
        {panel->getEditButton(6), 519, 90, 18, 18},
        {panel->findControl(2052), 210, 39, 26, 26},
        {panel->findControl(2059), 542, 105, 26, 26},
        {panel->findControl(538 + 1), 241, 61, 26, 26},
        {panel->findControl(530 + 5), 602, 61, 26, 26},
        {panel->findControl(522 + 3), 301, 105, 26, 26},
        {panel->findControl(2016 + 4), 664, 46, 18, 18},
        {panel->findControl(2024), 359, 46, 18, 18},
        {panel->findControl(2032 + 7), 718, 112, 18, 18},
        {panel->findControl(2061), 765, 46, 24, 14},
        {panel->findControl(2064 + 5), 851, 68, 42, 14},
        {panel->findControl(2065 + 15), 904, 112, 18, 18},
        {panel->getMultiButton(), 29, 115, 15, 13},
        {panel->getFan(0), 20, 46, 63, 63},
        {panel->getFan(1), 925, 46, 63, 63},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.widget, nullptr);
        EXPECT_EQ(c.widget->getBounds(), CRect(c.x, c.y, c.x + c.width, c.y + c.height)) << c.x << "," << c.y;
    }
    EXPECT_EQ(panel->getZoneChoice(3)->getUserId(), 2011);
    EXPECT_EQ(panel->getPatchChoice(3)->getUserId(), 2003);
    EXPECT_EQ(panel->getEditButton(3)->getUserId(), 3);
    EXPECT_EQ(panel->getMultiButton()->getUserId(), 8);
    EXPECT_FALSE(static_cast<ASwitch*>(panel->findControl(2065))->isAssignable());
    EXPECT_TRUE(static_cast<AKnob*>(panel->findControl(2052))->isAssignable());

    // Drawing order: zone choices, patch choices, edit buttons first; the fans last.
    const auto& children = panel->getComponents();
    // Three groups of eight fill indices 0 to 23, each group complete before the next starts; the
    // remaining part controls follow up to 79, and the zones begin at 80.
    EXPECT_EQ(children[0], panel->getZoneChoice(0));
    EXPECT_EQ(children[8], panel->getPatchChoice(0));
    EXPECT_EQ(children[16], panel->getEditButton(0));
    EXPECT_EQ(children[24], panel->findControl(2052));
    EXPECT_EQ(children[27], panel->findControl(522));
    EXPECT_EQ(children[80], panel->findControl(2061));
    EXPECT_EQ(children[81], panel->getRangeChoice(0));
    EXPECT_EQ(children[82], panel->findControl(2064));
    EXPECT_EQ(children.back(), panel->getFan(1));
    EXPECT_EQ(children[children.size() - 3], panel->getMultiButton());
}

TEST_F(MultiPanel, EachZonesKeyRangeChoiceEditsItsLowAndHighKey)
{
    for (int z = 0; z < 4; ++z) {
        ARangeChoice* range = panel->getRangeChoice(z);
        ASSERT_NE(range, nullptr);
        const int y = 46 + 22 * z;
        EXPECT_EQ(range->getBounds(), CRect(799, y, 841, y + 14)) << "zone " << z;
        // One widget answers to two ids, the low key and the high key of its zone: zone 2 has 2072
        // and 2073.
        EXPECT_EQ(panel->findControl(2062 + 5 * z), range);
        EXPECT_EQ(panel->findControl(2063 + 5 * z), range);
    }

    // Zone 2 from C1 to C6, as the plug-in tells it.
    rig.gui.setParameter(kIdZone + kZoneWords * 2 + kZoneLowNote, 36.0f);
    rig.gui.setParameter(kIdZone + kZoneWords * 2 + kZoneHighNote, 96.0f);
    ARangeChoice* range = panel->getRangeChoice(2);
    EXPECT_STREQ(range->getLowText(), "C1");
    EXPECT_STREQ(range->getHighText(), "C6");

    plugin.clear();
    // Eight pixels up on the left half: the low key two semitones higher.
    panel->mousePressed(805, 95, kLButton);
    panel->mouseDragged(805, 87);
    panel->mouseReleased(805, 87);
    // The wheel on the right half: the high key three semitones lower.
    panel->onWheel(835, 95, -3.0f);
    EXPECT_EQ(plugin.callsOf({"setParameter"}), (Calls{"setParameter 2072 38", "setParameter 2073 93"}));
    EXPECT_STREQ(range->getLowText(), "D1");
    EXPECT_STREQ(range->getHighText(), "A5");
}

// The background shows a box, scale, frame or well under every widget.
TEST_F(MultiPanel, EveryWidgetSitsWhereTheBackgroundDrawsItsPlace)
{
    // As on the keyboard panel, bounds must match a drawn place exactly. The loop takes in every
    // child, so a new widget needs its place in the artwork layout too.
    std::vector<CRect> places;
    for (const artwork::Place& place : artwork::layout())
        if (place.panel == artwork::Panel::multi)
            places.emplace_back(place.bounds.getX(), place.bounds.getY(), place.bounds.getRight(),
                                place.bounds.getBottom());
    for (AComponent* child : panel->getComponents())
        EXPECT_NE(std::find(places.begin(), places.end(), child->getBounds()), places.end())
            << toString(child->getBounds());
}

TEST_F(MultiPanel, ThePatchMenuListsTheUsedSlotsThenNewCopyAndPaste)
{
    const AChoiceStyle* style = panel->getPatchStyle();
    EXPECT_EQ(style->fontSize, 12);
    EXPECT_EQ(style->textColor, (CColor{0, 230, 0, 255}));
    EXPECT_EQ(style->disabledTextColor, (CColor{0, 128, 0, 255}));

    struct Case {
        std::set<long> slots;
        bool pasteAvailable;
        Items expected;
    };
    // New and Paste both need a free slot, so with all eight in use only Copy is left, even when a
    // paste is available. The -G prefix greys an entry. The last case repeats the first, so that
    // the list is also seen to shrink, from nine entries back to four.
    const Case cases[] = {
        {{0}, false, {{"1", "New", "Copy", "-GPaste"}, {0, -1, -3, -10}}},
        {{1, 4}, false, {{"2", "5", "New", "Copy", "-GPaste"}, {1, 4, -1, -3, -10}}},
        {{1, 4}, true, {{"2", "5", "New", "Copy", "Paste"}, {1, 4, -1, -3, -2}}},
        {{0, 1, 2, 3, 4, 5, 6},
         true,
         {{"1", "2", "3", "4", "5", "6", "7", "New", "Copy", "Paste"}, {0, 1, 2, 3, 4, 5, 6, -1, -3, -2}}},
        {{0, 1, 2, 3, 4, 5, 6, 7},
         true,
         {{"1", "2", "3", "4", "5", "6", "7", "8", "Copy"}, {0, 1, 2, 3, 4, 5, 6, 7, -3}}},
        {{0}, false, {{"1", "New", "Copy", "-GPaste"}, {0, -1, -3, -10}}},
    };
    for (const Case& c : cases) {
        plugin.slotsInUse = c.slots;
        plugin.pasteAvailable = c.pasteAvailable;
        panel->listAvailablePatchs();
        EXPECT_EQ(items(), c.expected);
        // The return value tells whether the list changed. The patch notices depend on this
        // difference, so a second call on the same slots must report false.
        EXPECT_FALSE(panel->listAvailablePatchs()) << "nothing changed";
    }
    // The menu is rebuilt from the style before it is examined. The -G mark must have become a
    // disabled entry and be gone from its title.
    panel->getPatchChoice(0)->styleChanged();
    COptionMenu* menu = panel->getPatchChoice(0)->getMenu();
    ASSERT_EQ(menu->getNbEntries(), 4);
    EXPECT_FALSE(menu->getEntry(3)->isEnabled()) << "Paste greyed";
    EXPECT_EQ(menu->getEntryTitle(3), "Paste");
}

TEST_F(MultiPanel, NewGivesThePartTheLowestFreeSlotAndEditsIt)
{
    // Slots 0 and 2 are in use, so the lowest free one is 1. Slot 2 is edited as well, to show
    // that the new slot replaces the edited set and does not join it.
    playSlots({0, 0, 2, 0, 0, 0, 0, 0});
    rig.gui.setVoiceEdit(2, true);
    choose(1, 2);  // "1", "3", "New"
    // NewSinglePatch is given the part and the link parameter the slot; here both are 1. In the
    // paste test they differ: part 4, slot 1.
    EXPECT_EQ(plugin.callsOf({"NewSinglePatch", "setParameter", "CopySem", "PasteSem"}),
              (Calls{"NewSinglePatch 1", "setParameter 2001 1"}));
    EXPECT_EQ(items().texts, (std::vector<std::string>{"1", "2", "3", "New", "Copy", "-GPaste"}));
    // The new entry "2" pushes "3" from position 1 to 2. Part 2 must be set again by its slot,
    // since keeping its old menu position would now show slot 1.
    EXPECT_EQ(panel->slotOfPart(1), 1);
    EXPECT_EQ(panel->slotOfPart(2), 2) << "the other parts keep their slots";
    EXPECT_EQ(panel->slotOfPart(0), 0);
    EXPECT_EQ(editedSlots(), std::vector<int>{1});
    EXPECT_EQ(litEditButtons(), std::vector<int>{1});
}

TEST_F(MultiPanel, CopyMakesPasteAvailableAndPasteGivesThePartANewSlotWithTheCopy)
{
    playSlots({0, 3, 0, 0, 0, 0, 0, 0});
    // The greyed paste entry (the menu does not let it be chosen).
    plugin.clear();
    // The choice is passed straight to the panel, because the menu would refuse a disabled entry.
    // Its value is -10, which must do nothing, and slot 0 stays the edited one.
    panel->choiceChanged(panel->getPatchChoice(4), 4);
    EXPECT_TRUE(plugin.callsOf({"NewSinglePatch", "setParameter", "CopySem", "PasteSem"}).empty());
    EXPECT_EQ(editedSlots(), std::vector<int>{0});

    // Copy acts on the slot the part plays, here 3, and makes it the edited slot. It leaves the
    // part's link alone, so no setParameter appears.
    choose(1, 3);  // "1", "4", "New", "Copy"
    EXPECT_EQ(plugin.callsOf({"NewSinglePatch", "setParameter", "CopySem", "PasteSem"}), Calls{"CopySem 3"});
    EXPECT_EQ(items().texts, (std::vector<std::string>{"1", "4", "New", "Copy", "Paste"}));
    EXPECT_EQ(editedSlots(), std::vector<int>{3});

    choose(4, 4);
    // The order counts: the part is given a new slot, the sound is pasted into it, and only then
    // is the part linked, so it does not play the slot before the copy is there. Slots 0 and 3 are
    // in use, which makes 1 the lowest free one.
    EXPECT_EQ(plugin.callsOf({"NewSinglePatch", "setParameter", "CopySem", "PasteSem"}),
              (Calls{"NewSinglePatch 4", "PasteSem 1", "setParameter 2004 1"}));
    EXPECT_EQ(panel->slotOfPart(4), 1);
    EXPECT_EQ(panel->slotOfPart(1), 3);
    EXPECT_EQ(editedSlots(), std::vector<int>{1});
}

TEST_F(MultiPanel, ChoosingASlotPlaysItOnThePartAndEditsIt)
{
    playSlots({0, 5, 0, 0, 0, 0, 0, 0});
    // Menu position 1 holds slot 5, and it is the 5 that must be sent. Part 1 already played this
    // slot, so both parts' edit buttons light.
    choose(2, 1);
    EXPECT_EQ(plugin.callsOf({"NewSinglePatch", "setParameter"}), Calls{"setParameter 2002 5"});
    EXPECT_EQ(panel->slotOfPart(2), 5);
    EXPECT_EQ(editedSlots(), std::vector<int>{5});
    EXPECT_EQ(litEditButtons(), (std::vector<int>{1, 2}));
}

TEST_F(MultiPanel, EditButtonsChooseTheEditedSlotsAndShiftNeverRemovesTheLastOne)
{
    // Each part plays the slot of its own number, so one list can serve for both the edited slots
    // and the lit buttons.
    playSlots({0, 1, 2, 3, 4, 5, 6, 7});
    struct Step {
        int part;
        int buttons;
        std::vector<int> edited;
    };
    // A plain click replaces the selection; with shift it toggles the part's slot. Slot 5 is added
    // in the second step and removed again in the fourth.
    const Step steps[] = {
        {3, kLButton, {3}},
        {5, kLButton | kShift, {3, 5}},
        {6, kLButton | kShift, {3, 5, 6}},
        {5, kLButton | kShift, {3, 6}},
        {1, kLButton, {1}},
    };
    for (const Step& step : steps) {
        panel->getEditButton(step.part)->mousePressed(3, 3, step.buttons);
        EXPECT_EQ(editedSlots(), step.edited) << "part " << step.part;
        EXPECT_EQ(litEditButtons(), step.edited) << "part " << step.part;
    }

    // Shift on the only edited slot: nothing, not even a button update.
    panel->getEditButton(4)->setStatus(1);
    panel->getEditButton(1)->mousePressed(3, 3, kLButton | kShift);
    EXPECT_EQ(editedSlots(), std::vector<int>{1});
    EXPECT_EQ(litEditButtons(), (std::vector<int>{1, 4}));
}

TEST_F(MultiPanel, SingleModeTakesTheFirstLitPartsSlotAndShowsOnlyTheBackground)
{
    playSlots({0, 1, 2, 3, 4, 5, 6, 7});
    panel->getEditButton(2)->mousePressed(3, 3, kLButton);
    panel->getEditButton(5)->mousePressed(3, 3, kLButton | kShift);
    ASSERT_EQ(litEditButtons(), (std::vector<int>{2, 5}));

    plugin.clear();
    // The point lies in the multi button's 29..44 by 115..128, given in panel coordinates, so the
    // press goes the whole way through the panel to the button.
    EXPECT_TRUE(panel->mousePressed(35, 120, kLButton));
    panel->mouseReleased(35, 120);
    // Parameter 2089 holds 0 for multi mode and otherwise the slot plus one: parts 2 and 5 are
    // lit, the first has slot 2, so 3 is sent.
    EXPECT_EQ(plugin.callsOf({"setParameter"}), Calls{"setParameter 2089 3"});
    EXPECT_EQ(editedSlots(), std::vector<int>{2});
    EXPECT_FALSE(panel->isMultiMode());
    EXPECT_EQ(panel->getMultiButton()->getStatus(), 0);
    EXPECT_FALSE(panel->getPatchChoice(0)->isEnabled());
    EXPECT_FALSE(panel->findControl(2065)->isEnabled());
    EXPECT_FALSE(panel->getRangeChoice(3)->isEnabled());
    EXPECT_FALSE(panel->getFan(0)->isEnabled());
    // The lamps stay enabled, and so does the multi button, without which there would be no way
    // back to multi mode.
    EXPECT_TRUE(panel->getLamp(0)->isEnabled());
    EXPECT_TRUE(panel->getMultiButton()->isEnabled());

    widgets_test::RecordingContext context;
    CRect changed(-1, -1, -1, -1);
    panel->update(context.get(), 0, 21, changed);
    // The panel is drawn at offset 0, 21. Just one bitmap may be logged, for the disabled controls
    // are not drawn.
    EXPECT_EQ(context.log, (CDrawLog{"bitmap 1001 alpha 255 dst(0,21,1008,149) src(0,0)"}));
    EXPECT_EQ(changed, CRect(0, 21, 1008, 149));
    EXPECT_TRUE(panel->isUpToDate());
    context.log.clear();
    // The panel is up to date, so this second update must add nothing to the log. The paint that
    // follows is clipped: 21 is taken off the area's top, so y = 40 reads the bitmap at 19.
    panel->update(context.get(), 0, 21, changed);
    CRect area(100, 40, 200, 60);
    panel->paint(context.get(), 0, 21, area);
    EXPECT_EQ(context.log, (CDrawLog{"bitmap 1001 alpha 255 dst(100,40,200,60) src(100,19)"}));

    plugin.clear();
    EXPECT_TRUE(panel->mousePressed(35, 120, kLButton));
    panel->mouseReleased(35, 120);
    EXPECT_EQ(plugin.callsOf({"setParameter"}), Calls{"setParameter 2089 0"});
    EXPECT_TRUE(panel->isMultiMode());
    EXPECT_EQ(panel->getMultiButton()->getStatus(), 1);
    EXPECT_TRUE(panel->getPatchChoice(0)->isEnabled());
    context.log.clear();
    panel->paint(context.get(), 0, 21);
    EXPECT_GT(context.log.size(), 1u) << "the controls are drawn again";
}

TEST_F(MultiPanel, SingleModeWithNoLitPartTakesPartZerosSlot)
{
    // Part 0 plays slot 4 so that the possible sources can be told apart: part 0's slot gives 4 +
    // 1 = 5, while slot 0 would give 1 and the edited slot 7 would give 8.
    playSlots({4, 1, 2, 3, 0, 5, 6, 7});
    rig.gui.setVoiceEdit(7, true);
    rig.gui.setVoiceEdit(0, false);
    panel->updateEditButton(-1);
    ASSERT_EQ(litEditButtons(), std::vector<int>{7});
    // The buttons are first brought in line with the edited slots, then the one lit is put out by
    // hand, as slot 7 remains edited. The panel has to go by the buttons here.
    panel->getEditButton(7)->setStatus(0);  // no part lit
    plugin.clear();
    panel->buttonPressed(panel->getMultiButton(), 0);
    EXPECT_EQ(plugin.callsOf({"setParameter"}), Calls{"setParameter 2089 5"});
    EXPECT_EQ(editedSlots(), std::vector<int>{4});
}

TEST_F(MultiPanel, APanelBuiltInSingleModeStartsDisabledAndDrawsOnlyTheBackground)
{
    // The new panel has to take its mode from the parameter while it is built, hence the rebuild.
    // 0.75 would become 0 as an integer, yet it must count as single mode: what matters is that
    // the value is not zero.
    drop();
    plugin.values[2089] = 0.75f;
    build();
    EXPECT_FALSE(panel->isMultiMode());
    EXPECT_EQ(panel->getMultiButton()->getStatus(), 0);
    EXPECT_FALSE(panel->getEditButton(0)->isEnabled());
    widgets_test::RecordingContext context;
    panel->paint(context.get(), 0, 21);
    EXPECT_EQ(context.log, (CDrawLog{"bitmap 1001 alpha 255 dst(0,21,1008,149) src(0,0)"}));
}

// The GUI interface passes a part's patch notice while the slot of the same
// number is edited: slot 1 here.
TEST_F(MultiPanel, PatchNoticesThatChangeTheSlotsInUseEditPartZerosSlot)
{
    playSlots({0, 1, 0, 0, 0, 0, 0, 0});
    panel->getEditButton(1)->mousePressed(3, 3, kLButton);
    ASSERT_EQ(editedSlots(), std::vector<int>{1});

    // The same slots in use: only that part's menu follows.
    plugin.values[2001] = 0.0f;
    rig.gui.setParameter(kIdPartLink + 1, 0.0f);
    EXPECT_EQ(panel->slotOfPart(1), 0);
    EXPECT_EQ(editedSlots(), std::vector<int>{1});

    // Another set of slots (a preset load): part 0's slot alone is edited.
    plugin.slotsInUse = {2, 6};
    for (int c = 0; c < 8; ++c)
        plugin.values[2000 + c] = c == 5 ? 6.0f : 2.0f;
    rig.gui.setParameter(kIdPartLink + 1, 2.0f);
    EXPECT_EQ(items().texts, (std::vector<std::string>{"3", "7", "New", "Copy", "-GPaste"}));
    EXPECT_EQ(panel->slotOfPart(5), 6);
    EXPECT_EQ(panel->slotOfPart(0), 2);
    EXPECT_EQ(editedSlots(), std::vector<int>{2});
    EXPECT_EQ(litEditButtons(), (std::vector<int>{0, 1, 2, 3, 4, 6, 7}));
}

TEST_F(MultiPanel, LampsShowWhichPartsSoundAtIdle)
{
    // The panel learns of sounding notes by asking on idle(), not by a notice, so the lamp can
    // change only after that call.
    plugin.notesOfPart[3] = 2;
    panel->idle();
    EXPECT_NE(panel->getLamp(3)->getShownState(), 0);
    EXPECT_EQ(panel->getLamp(2)->getShownState(), 0);
}

// ---- Over a real instance ------------------------------------------------------------

class MultiPanelOnInstance : public panel_test::PanelOnInstance {
protected:
    void SetUp() override
    {
        // The preset's file has to be written before start(), which loads it. Its keys count parts
        // from 1, so part 0 is NUM_PATCH_VOIE1. The panel is not built here: the test first fills
        // the slots and then shows it.
        PanelOnInstance::SetUp();
        // The preset the instance starts on: its parts play slots 0, 1 and 3.
        useLibrary({{1}});
        std::string links;
        for (int c = 0; c < 8; ++c)
            links += "NUM_PATCH_VOIE" + std::to_string(c + 1) + " " + std::to_string(kLinks[c]) + "\n";
        orvana::test::writeTextFile(orvana::test::presetFolderPath(home.dataFolder(), 0, 0, 0) + "/Parametres", links);
        start();
    }
    void choose(int part, int index)
    {
        AChoice* choice = panel->getPatchChoice(part);
        choice->getMenu()->setValue(static_cast<float>(index));
        choice->valueChanged(choice->getMenu());
    }
    ParamSem& slot(int s) { return plugin->getCurrentProgramme()->sem[s]; }
    // Compares byte for byte, so copied floats must be identical and not merely close.
    static bool same(const ParamSem& a, const ParamSem& b) { return std::memcmp(&a, &b, sizeof(ParamSem)) == 0; }

    static constexpr int kLinks[8] = {0, 1, 3, 0, 0, 0, 0, 0};
    OrvanPanelMulti* panel = nullptr;
};

TEST_F(MultiPanelOnInstance, PasteGivesThePartTheLowestFreeSlotHoldingTheCopiedSound)
{
    // Each word of slot 3 gets its own value, so words that were skipped, shifted or swapped in
    // the copy would show.
    for (int n = 0; n < kSemWords; ++n)
        *slot(3).word(n) = 0.003f * static_cast<float>(n);
    // These are copies taken before anything is pasted. The assertion after them makes sure that
    // slot 2 does not already hold slot 3's sound, which would let the test pass without a paste.
    const ParamSem before[4] = {slot(0), slot(1), slot(2), slot(3)};
    ASSERT_FALSE(same(before[2], before[3]));
    panel = &show<OrvanPanelMulti>();

    // Slots 0, 1 and 3 are in use, so three slot entries stand before the actions: New is 3, Copy
    // 4 and Paste 5. Copying adds no slot, so Paste keeps its position.
    choose(2, 4);  // "1", "2", "4", "New", "Copy": part 2's slot 3
    choose(4, 5);  // "Paste"
    EXPECT_EQ(plugin->getParameter(kIdPartLink + 4), 2.0f) << "the lowest slot no part played";
    EXPECT_TRUE(same(slot(2), before[3])) << "all the copied floats";
    EXPECT_TRUE(same(slot(3), before[3]));
    EXPECT_TRUE(same(slot(0), before[0])) << "still played by parts 0, 3, 5, 6 and 7";
    EXPECT_TRUE(same(slot(1), before[1]));
    for (int c = 0; c < 8; ++c) {
        if (c != 4) {
            EXPECT_EQ(plugin->getParameter(kIdPartLink + c), static_cast<float>(kLinks[c])) << "part " << c;
        }
    }

    EXPECT_EQ(panel->slotOfPart(4), 2);
    EXPECT_EQ(panel->slotOfPart(2), 3);
    EXPECT_TRUE(gui->isVoiceEditing(2));
    EXPECT_EQ(gui->numVoiceEditing(), 1);
    const AChoiceStyle* style = panel->getPatchStyle();
    // Slot 2 is now listed as "3", which gives four slots and three actions; Paste has moved from
    // 5 to 6.
    ASSERT_EQ(style->getNbChoice(), 7);
    EXPECT_STREQ(style->getChoice(2), "3");
    EXPECT_STREQ(style->getChoice(6), "Paste");
}

// The temporary home keeps the preferences written by this test apart from the user's own.
class MultiPanelFans : public ::testing::Test {
protected:
    orvana::test::TempHome home;
};

TEST_F(MultiPanelFans, AFanClickStopsBothAndTheNextPanelStartsStopped)
{
    // The store must be attached before the first panel is built, since the fans take their
    // starting state from the preference.
    TunePreferences::attachStore();
    {
        PanelPlugin plugin;
        PanelRig rig{&plugin};
        OrvanPanelMulti panel(&rig.adapter, &rig.gui);
        EXPECT_TRUE(panel.getFan(0)->isPlaying());
        EXPECT_TRUE(panel.getFan(1)->isPlaying());
        // The fans share one state, so a click on either must stop both and be stored.
        panel.getFan(1)->mousePressed(5, 5, kLButton);
        EXPECT_FALSE(panel.getFan(0)->isPlaying());
        EXPECT_FALSE(panel.getFan(1)->isPlaying());
        // The write is forced here because the next line reads the file itself and not the value
        // held in memory.
        PreferencesManagerImp::getInstance().ensureWrittenToFile();
        EXPECT_TRUE(TunePreferences::getFichierPreference().loadFileAsString().contains("fanson:0"));

        // The second panel is built while the first still exists, so it can have learnt of the
        // stop only from the preference. The click on its other fan shows that either one can
        // start both again.
        OrvanPanelMulti next(&rig.adapter, &rig.gui);
        EXPECT_FALSE(next.getFan(0)->isPlaying());
        EXPECT_FALSE(next.getFan(1)->isPlaying());
        next.getFan(0)->mousePressed(5, 5, kLButton);
        EXPECT_TRUE(next.getFan(0)->isPlaying());
        EXPECT_TRUE(next.getFan(1)->isPlaying());
    }
    // The preferences object is a singleton and would outlive the test. It is deleted after the
    // inner block has destroyed the panels and before the temporary home goes.
    PreferencesManagerImp::deleteInstance();
}

}  // namespace
