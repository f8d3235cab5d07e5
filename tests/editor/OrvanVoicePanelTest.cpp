// The voice panel over a real instance: every widget on its id, place and
// style, edits reaching the edited voice slots with or without the host,
// stepped and continuous sliders, the faded look of differing slots and the
// MIDI learn hand-off.

#include "core/ParamIds.h"
#include "PanelTestKit.h"

#include <algorithm>
#include <memory>
#include <set>

#include "editor/OrvanVoicePanel.h"
#include "widgets/ASlider.h"
#include "widgets/ASwitch.h"

namespace {

using namespace panel_test;

// The panel is built straight over the adapter and the GUI interface, without an editor or a main
// panel, and the tests find its widgets by their position in it.
class VoicePanel : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        start();
        panel = std::make_unique<OrvanVoicePanel>(adapter.get(), gui.get());
    }
    void TearDown() override
    {
        // The panel goes first, since it was built on raw pointers to the adapter and the GUI
        // interface.
        panel.reset();
        PanelFixture::TearDown();
    }

    ASlider* slider(int x, int y) { return childAt<ASlider>(*panel, x, y); }
    ASwitch* switchAt(int x, int y) { return childAt<ASwitch>(*panel, x, y); }

    std::unique_ptr<OrvanVoicePanel> panel;
};

struct Expected {
    int id, x, y, style;
};

// Line I and line II of every column, as the front panel shows them.
const Expected kSliders[] = {
    {1008, 42, 17, 6}, {1018, 42, 119, 6}, {1007, 74, 17, 8}, {1017, 74, 119, 8}, {0, 97, 17, 0},   {24, 97, 119, 0},
    {1, 119, 17, 5},   {25, 119, 119, 5},  {2, 141, 17, 5},   {26, 141, 119, 5},  {3, 198, 17, 1},  {27, 198, 119, 1},
    {4, 243, 17, 5},   {28, 243, 119, 5},  {5, 265, 17, 4},   {29, 265, 119, 4},  {6, 287, 17, 5},  {30, 287, 119, 5},
    {7, 309, 17, 4},   {31, 309, 119, 4},  {10, 331, 17, 3},  {34, 331, 119, 3},  {11, 353, 17, 3}, {35, 353, 119, 3},
    {12, 375, 17, 3},  {36, 375, 119, 3},  {13, 397, 17, 3},  {37, 397, 119, 3},  {14, 419, 17, 2}, {38, 419, 119, 2},
    {8, 445, 17, 1},   {32, 445, 119, 1},  {9, 467, 17, 1},   {33, 467, 119, 1},  {15, 489, 17, 3}, {39, 489, 119, 3},
    {16, 511, 17, 3},  {40, 511, 119, 3},  {17, 533, 17, 3},  {41, 533, 119, 3},  {18, 555, 17, 2}, {42, 555, 119, 2},
    {19, 577, 17, 1},  {43, 577, 119, 1},  {20, 603, 17, 5},  {44, 602, 119, 5},  {21, 625, 17, 1}, {45, 624, 119, 1},
    {22, 647, 17, 5},  {46, 646, 119, 5},  {23, 669, 17, 1},  {47, 668, 119, 1},
};

struct ExpectedSwitch {
    int id, x, y, style;
    bool assignable;
};

const ExpectedSwitch kSwitches[] = {
    {1001, 161, 20, 0, true},  {1000, 179, 20, 3, true},   {1011, 161, 121, 0, true}, {1010, 179, 121, 3, true},
    {1009, 5, 45, 1, true},    {1019, 6, 137, 1, true},    {1022, 75, 84, 1, true},   {1023, 180, 84, 1, true},
    {1006, 224, 45, 1, true},  {1016, 225, 137, 1, true},  {1004, 241, 70, 6, false}, {1014, 241, 103, 6, false},
    {1005, 285, 70, 7, false}, {1015, 285, 103, 7, false}, {1003, 467, 69, 8, false}, {1013, 467, 104, 8, false},
};

TEST_F(VoicePanel, EveryWidgetSitsOnItsIdPlaceAndStyle)
{
    // The counts come first: 52 sliders and 16 switches match the lengths of the two tables and
    // add up to the 68 children, so a widget outside the tables cannot go unnoticed.
    ASSERT_EQ(panel->getSliders().size(), 52u);
    ASSERT_EQ(panel->getSwitches().size(), 16u);
    EXPECT_EQ(panel->getComponents().size(), 68u);
    for (const Expected& e : kSliders) {
        ASlider* s = slider(e.x, e.y);
        ASSERT_NE(s, nullptr) << "no slider at " << e.x << "," << e.y;
        EXPECT_EQ(s->getParameterId(), e.id) << e.x << "," << e.y;
        EXPECT_EQ(s->getStyle(), OrvanGuiInterface::getSliderStyle(e.style)) << e.id;
        EXPECT_TRUE(s->isAssignable()) << e.id;
    }
    for (const ExpectedSwitch& e : kSwitches) {
        ASwitch* s = switchAt(e.x, e.y);
        ASSERT_NE(s, nullptr) << "no switch at " << e.x << "," << e.y;
        EXPECT_EQ(s->getParameterId(), e.id) << e.x << "," << e.y;
        EXPECT_EQ(s->getStyle(), OrvanGuiInterface::getSwitchStyle(e.style)) << e.id;
        EXPECT_EQ(s->isAssignable(), e.assignable) << e.id;
    }
}

TEST_F(VoicePanel, RefreshAndDeletionFollowThePanelsOwnOrder)
{
    // The order follows neither the ids nor the places: 1007 and 1017 come last of all, though
    // they sit in the second column. It is therefore written out and compared as a whole.
    const std::vector<int> sliderOrder = {1008, 1018, 0,  1,  2,  3,  24, 25, 26, 27, 4,  5,  6,  7,  28,   29,  30, 31,
                                          10,   11,   12, 13, 14, 8,  9,  15, 16, 17, 18, 19, 34, 35, 36,   37,  38, 32,
                                          33,   39,   40, 41, 42, 43, 20, 21, 22, 23, 44, 45, 46, 47, 1007, 1017};
    const std::vector<int> switchOrder = {1000, 1001, 1010, 1011, 1009, 1019, 1022, 1023,
                                          1006, 1016, 1004, 1014, 1005, 1015, 1003, 1013};
    std::vector<int> sliders, switches;
    for (ASlider* s : panel->getSliders())
        sliders.push_back(s->getParameterId());
    for (ASwitch* s : panel->getSwitches())
        switches.push_back(s->getParameterId());
    EXPECT_EQ(sliders, sliderOrder);
    EXPECT_EQ(switches, switchOrder);
}

TEST_F(VoicePanel, SlidersAreNamedAfterLineOneWithTwoForOneOnLineTwo)
{
    // Line II takes line I's name with the digit changed, and that digit can sit inside the name
    // or at its end (HighPass2 Resonance, After Level2). The last four columns stand one pixel
    // further left on line II, for example 603 and 602, so a lookup needs the exact x of its line.
    const struct {
        int x, y;
        const char* name;
    } cases[] = {
        {141, 17, "Osc1 Width"},    {141, 119, "Osc2 Width"},          {42, 17, "Lfo1 Mode"},
        {42, 119, "Lfo2 Mode"},     {265, 119, "HighPass2 Resonance"}, {602, 119, "Initial Brilliance2"},
        {668, 119, "After Level2"}, {331, 119, "VCF2 Initial Level"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(slider(c.x, c.y)->getName(), c.name) << c.x << "," << c.y;
}

TEST_F(VoicePanel, DragsReachTheEditedSlotHostValuesAsAutomationInternalOnesWithoutTheHost)
{
    editSlots({3});
    plugin->setParameter(hostSlotId(3, kHostLfoSpeed), 0.25f);
    // Slot 0 gets a value of its own, so that a drag written to the wrong slot shows.
    plugin->setParameter(kHostLfoSpeed, 0.125f);
    GestureHost::calls.clear();
    // The press lands 10 right and 30 down inside the slider at (97, 17). The drag of -32 adds
    // 0.25 and takes slot 3 from 0.25 to 0.5, which is 1/128 per unit.
    click(*panel, 97 + 10, 17 + 30, -32);
    EXPECT_NEAR(plugin->getParameter(hostSlotId(3, kHostLfoSpeed)), 0.5f, 1e-6);
    EXPECT_EQ(plugin->getParameter(kHostLfoSpeed), 0.125f) << "slot 0 is not edited";
    ASSERT_GE(GestureHost::calls.size(), 3u);
    // Id 186 is slot 3's: a voice slot has 62 host ids, and 3 * 62 + 0 = 186. The gesture has to
    // be one begin, at least one automate and one end, all on that same id.
    EXPECT_EQ(GestureHost::calls.front(), "begin 186");
    EXPECT_EQ(GestureHost::calls.back(), "end 186");
    for (std::size_t i = 1; i + 1 < GestureHost::calls.size(); ++i)
        EXPECT_EQ(GestureHost::calls[i], "automate 186");

    // Now an internal parameter: the edit must reach slot 3 and leave slot 0 alone, with the list
    // of host calls still empty afterwards.
    GestureHost::calls.clear();
    const float before = plugin->getParameter(internalSlotId(0, kIntLfoTrigger));
    click(*panel, 42 + 10, 17 + 30, -20);
    EXPECT_GT(plugin->getParameter(internalSlotId(3, kIntLfoTrigger)), 0.0f);
    EXPECT_EQ(plugin->getParameter(internalSlotId(0, kIntLfoTrigger)), before);
    EXPECT_TRUE(GestureHost::calls.empty()) << GestureHost::calls.front();
}

TEST_F(VoicePanel, TheModeAndWaveSlidersStepTheOthersMoveContinuously)
{
    for (const Expected& e : kSliders) {
        ASlider* s = slider(e.x, e.y);
        std::set<int> positions;
        // Feeds 201 evenly spaced values, and the set keeps the distinct handle places. A
        // continuous slider has 37 of them, few enough for this sweep to hit each one; styles 6
        // and 8 snap to 3 and 6 places.
        for (int i = 0; i <= 200; ++i) {
            gui->setParameter(e.id, static_cast<float>(i) / 200.0f);
            positions.insert(s->getCursor());
        }
        const std::size_t expected = e.style == 6 ? 3u : e.style == 8 ? 6u : 37u;
        EXPECT_EQ(positions.size(), expected) << e.id;
    }
}

TEST_F(VoicePanel, DifferingEditedSlotsFadeTheSliderUntilTheyAgree)
{
    MainPanelStandIn main(adapter.get(), gui.get());
    panel->setLocation(290, 128);
    main.addComponent(panel.get());
    plugin->setParameter(kHostWidth, 0.2f);
    plugin->setParameter(hostSlotId(1, kHostWidth), 0.8f);
    editSlots({0, 1});
    // The fading is worked out here and not by setParameter(): slots 0 and 1 hold 0.2 and 0.8, so
    // no single handle position is right for both.
    panel->voiceChanged(true);
    ASlider* width = slider(141, 17);
    ASSERT_TRUE(width->isFaded());

    // The handle's place in the log against the backdrop's half-strength wash.
    const auto handleBeforeWash = [&] {
        RecordingContext context;
        width->paint(context.get(), 290 + 141, 128 + 17);
        // Gives the index of the first log line with that start. A line that was not drawn is
        // reported as a failure of its own, so the comparison cannot pass on it unnoticed.
        const auto at = [&](const std::string& start) {
            const auto found = std::find_if(context.log.begin(), context.log.end(),
                                            [&](const std::string& line) { return line.rfind(start, 0) == 0; });
            EXPECT_NE(found, context.log.end()) << start;
            return found - context.log.begin();
        };
        // True means the wash goes over the handle and dims it; false means the wash comes first
        // and the handle stands on top at full strength. Both are drawn either way, and only their
        // order differs.
        return at("bitmap 208 transparent") < at("bitmap 1001 alpha 128");
    };
    EXPECT_TRUE(handleBeforeWash());

    plugin->setParameter(hostSlotId(1, kHostWidth), 0.2f);
    EXPECT_TRUE(handleBeforeWash()) << "the look changes at the next refresh";
    panel->voiceChanged(true);
    EXPECT_FALSE(width->isFaded());
    EXPECT_FALSE(handleBeforeWash());
    main.removeComponent(panel.get());
}

// The assignment window the adapter opens, recorded.
Calls openedWindows;
ILearnWindow* recordOpening(OrvanInterface&, AAssignableComponent*, int parameter, int, int)
{
    openedWindows.push_back("open " + std::to_string(parameter));
    return nullptr;
}

TEST_F(VoicePanel, InLearnModeSlidersOpenTheAssignmentWindowAndTheSmallSwitchesStillToggle)
{
    openedWindows.clear();
    OrvanInterface::setLearnWindowOpener(&recordOpening);
    adapter->startLearningControl(0);
    ASSERT_TRUE(adapter->isLearningControl());
    plugin->setParameter(internalSlotId(0, kIntHpOn), 0.0f);
    plugin->setParameter(kHostLfoSpeed, 0.25f);

    // The switch at (241, 70) is not assignable, so a click works as usual even while learning:
    // the value goes from 0 to 0.75, its on position, and no window opens.
    click(*panel, 241 + 5, 70 + 4);
    EXPECT_FLOAT_EQ(plugin->getParameter(internalSlotId(0, kIntHpOn)), 0.75f);
    EXPECT_TRUE(openedWindows.empty());

    // The same drag that added 0.25 in the earlier test. This slider is assignable, so in learn
    // mode it opens the window for id 0 and keeps its value.
    click(*panel, 97 + 10, 17 + 30, -32);
    EXPECT_EQ(openedWindows, Calls{"open 0"});
    EXPECT_FLOAT_EQ(plugin->getParameter(kHostLfoSpeed), 0.25f);
}

}  // namespace
