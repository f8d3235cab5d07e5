// The keyboard panel: its layout, the line-preset buttons' preselection calls
// and lit buttons (over the recording plug-in and over a real instance), the
// inverted knobs, the notes it shows, the logo and its lifetime.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Layout.h"
#include "PanelTestRig.h"
#include "core/OrvanaTestRig.h"
#include "core/ParamIds.h"
#include "widgets/AKnob.h"
#include "widgets/AOVKeyboard.h"
#include "widgets/ARuban.h"

namespace {

using panel_test::PanelPlugin;
using panel_test::PanelRig;

// The lit buttons of a line, as button indices 0..11.
std::vector<int> litButtons(const OrvanKeyboardPanel& panel, int line)
{
    std::vector<int> lit;
    for (int k = 0; k < OrvanKeyboardPanel::kButtonsPerLine; ++k)
        if (panel.getLinePresetButton(line * OrvanKeyboardPanel::kButtonsPerLine + k)->getStatus() == 1)
            lit.push_back(k);
    return lit;
}

class KeyboardPanel : public ::testing::Test {
protected:
    // The panel is added to the root as a plain pointer while the fixture keeps ownership. The
    // destructor therefore takes it out of the root before the unique_ptr frees it; otherwise the
    // root, which lives longer, would still list a deleted child.
    KeyboardPanel()
    {
        panel = std::make_unique<OrvanKeyboardPanel>(&rig.adapter, &rig.gui);
        panel->setLocation(0, 312);
        rig.view->root->addComponent(panel.get());
    }
    ~KeyboardPanel() override
    {
        if (panel != nullptr)
            rig.view->root->removeComponent(panel.get());
    }

    // Presses line-preset button i; the preselection calls it made.
    std::vector<std::string> press(int i)
    {
        // Clearing first means the returned list holds just the calls of this press, not those
        // from building the panel or from an earlier press. The point 3, 3 is relative to the
        // button.
        plugin.clear();
        AButton* button = panel->getLinePresetButton(i);
        EXPECT_TRUE(button->mousePressed(3, 3, kLButton));
        button->mouseReleased(3, 3);
        return plugin.callsOf({"SetPreselection"});
    }

    // Declaration order matters: the rig keeps a pointer to the plug-in and the panel points into
    // the rig. Members are destroyed in reverse, so the panel goes first and the plug-in last.
    PanelPlugin plugin;
    PanelRig rig{&plugin};
    std::unique_ptr<OrvanKeyboardPanel> panel;
};

TEST_F(KeyboardPanel, WidgetsStandWhereTheBackgroundDrawsThemInTheAddingOrder)
{
    struct Case {
        int id;
        int x, y, width, height;  // width 0: not checked
    };
    const Case cases[] = {
        {2040, 233, 9, 0, 0},    {516, 93, 137, 0, 0},  {1020, 359, 9, 0, 0}, {1021, 396, 9, 0, 0},
        {500, 99, 19, 0, 0},     {514, 914, 19, 0, 0},  {48, 70, 19, 0, 0},   {49, 678, 19, 0, 0},
        {515, 947, 24, 26, 26},  {2090, 797, 85, 0, 0}, {2092, 30, 43, 0, 0}, {2050, 29, 142, 18, 15},
        {2051, 29, 157, 18, 18}, {2106, 183, 9, 0, 0},
    };
    for (const Case& c : cases) {
        AComponent* control = panel->findControl(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->getX(), c.x) << c.id;
        EXPECT_EQ(control->getY(), c.y) << c.id;
        if (c.width > 0) {
            EXPECT_EQ(control->getWidth(), c.width) << c.id;
            EXPECT_EQ(control->getHeight(), c.height) << c.id;
        }
        // The cast is unchecked, so an id added to the table must belong to an assignable
        // component. 2092 is the one control in the table that must not be assignable.
        EXPECT_EQ(static_cast<AAssignableComponent*>(control)->isAssignable(), c.id != 2092) << c.id;
    }

    // The order is pinned by index: controls at 0 to 53, line-preset buttons at 54 to 77, then
    // keyboard 78, ribbon 79 and logo 80. A widget inserted anywhere but at the end shifts the
    // later indices and fails here.
    const auto& children = panel->getComponents();
    // 54 controls, 24 buttons, the keyboard, the ribbon and the logo.
    ASSERT_EQ(children.size(), 54u + 24u + 3u);
    EXPECT_EQ(children.front(), panel->findControl(2040));
    EXPECT_EQ(children[6], panel->findControl(1020));
    EXPECT_EQ(children[8], panel->findControl(500));
    EXPECT_EQ(children[27], panel->findControl(48));
    EXPECT_EQ(children[29], panel->findControl(515));
    EXPECT_EQ(children[38], panel->findControl(2092));
    EXPECT_EQ(children[53], panel->findControl(2106));
    for (int i = 0; i < OrvanKeyboardPanel::kLinePresetButtons; ++i)
        EXPECT_EQ(children[54 + static_cast<std::size_t>(i)], panel->getLinePresetButton(i));
    EXPECT_EQ(children[78], panel->getKeyboard());
    EXPECT_EQ(children[79], panel->getRibbon());
    EXPECT_EQ(children[80], panel->getLogoZone());
    // CRect takes left, top, right, bottom, not a size: the keyboard is 1008 - 251 = 757 wide and
    // 256 - 129 = 127 high.
    EXPECT_EQ(panel->getKeyboard()->getBounds(), CRect(251, 129, 1008, 256));
    EXPECT_EQ(panel->getRibbon()->getBounds(), CRect(260, 99, 760, 113));
    EXPECT_EQ(panel->getLogoZone()->getBounds(), CRect(850, 76, 970, 116));
}

// The background shows a scale, track or frame under every widget.
TEST_F(KeyboardPanel, EveryWidgetSitsWhereTheBackgroundDrawsItsPlace)
{
    // The artwork's places for this panel are turned into CRects so they can be compared for
    // equality. Overlap is not enough: a widget one pixel off, or one pixel larger than its drawn
    // place, fails.
    std::vector<CRect> places;
    for (const artwork::Place& place : artwork::layout())
        if (place.panel == artwork::Panel::keyboard)
            places.emplace_back(place.bounds.getX(), place.bounds.getY(), place.bounds.getRight(),
                                place.bounds.getBottom());
    for (AComponent* child : panel->getComponents())
        EXPECT_NE(std::find(places.begin(), places.end(), child->getBounds()), places.end())
            << toString(child->getBounds());
}

TEST_F(KeyboardPanel, LinePresetButtonsHaveTheirPlaceUserIdAndNameAndStartOnPanel)
{
    struct Case {
        int i;
        int x, y;
        const char* name;
    };
    for (const Case& c : {Case{0, 439, 10, "String 1"}, Case{4, 511, 10, "Electric Piano"}, Case{11, 637, 10, "Panel"},
                          Case{12, 439, 28, "String 2"}, Case{13, 457, 28, "String 4"}, Case{15, 493, 28, "Brass 3"},
                          Case{22, 619, 28, "Funky 4"}, Case{23, 637, 28, "Panel"}}) {
        AButton* button = panel->getLinePresetButton(c.i);
        EXPECT_EQ(button->getX(), c.x) << c.i;
        EXPECT_EQ(button->getY(), c.y) << c.i;
        EXPECT_EQ(button->getUserId(), c.i);
        EXPECT_EQ(button->getName(), c.name);
    }
    EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{11});
    EXPECT_EQ(litButtons(*panel, 1), std::vector<int>{11});
}

TEST_F(KeyboardPanel, PresetButtonsSaveThePanelSettingsOnceAndPanelBringsThemBack)
{
    // Slot 0 is edited from the start, so adding slot 2 makes two edited slots. Each preselection
    // must then be sent once per edited slot, in rising slot order.
    rig.gui.setVoiceEdit(2, true);  // slots 0 and 2
    struct Step {
        int button;
        std::vector<std::string> calls;
        int litOfLineOne;
    };
    // The call's arguments are line, button, slot. Leaving Panel for a preset first sends -1 for
    // each slot, which saves the panel settings, and then the preset. Going from preset 3 to 5
    // sends no -1, since that would save preset 3's values over the player's own. Panel itself is
    // sent as 11, and pressing it while it is lit sends nothing.
    const Step steps[] = {
        {3, {"SetPreselection 0 -1 0", "SetPreselection 0 -1 2", "SetPreselection 0 3 0", "SetPreselection 0 3 2"}, 3},
        {5, {"SetPreselection 0 5 0", "SetPreselection 0 5 2"}, 5},
        {11, {"SetPreselection 0 11 0", "SetPreselection 0 11 2"}, 11},
        {11, {}, 11},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(press(step.button), step.calls) << "button " << step.button;
        EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{step.litOfLineOne}) << "button " << step.button;
        EXPECT_EQ(litButtons(*panel, 1), std::vector<int>{11}) << "line II untouched";
    }

    // With slot 2 dropped, one call per step remains. Line II is still on Panel, so its first
    // preset sends -1 too: the saving is kept per line and line I's earlier save does not count
    // for it.
    rig.gui.setVoiceEdit(2, false);
    EXPECT_EQ(press(12 + 4), (std::vector<std::string>{"SetPreselection 1 -1 0", "SetPreselection 1 4 0"}));
    EXPECT_EQ(litButtons(*panel, 1), std::vector<int>{4});
}

TEST_F(KeyboardPanel, LineNoticesLightTheirLinesPanelAndOtherLinesChangeNothing)
{
    press(3);
    press(12 + 7);
    panel->lineChanged(2);
    panel->lineChanged(-1);
    EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{3});
    EXPECT_EQ(litButtons(*panel, 1), std::vector<int>{7});
    panel->lineChanged(0);
    EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{11});
    EXPECT_EQ(litButtons(*panel, 1), std::vector<int>{7});
    panel->lineChanged(1);
    EXPECT_EQ(litButtons(*panel, 1), std::vector<int>{11});
}

TEST_F(KeyboardPanel, KeyScalingKnobsDragTheOtherWay)
{
    struct Case {
        int id;
        float expected;
    };
    // The knobs start at 0.5 and are dragged 64 pixels down, far enough to reach the end of the
    // range. The key scaling knobs must end at 1 and the ordinary knob 510 at 0, which shows that
    // the inversion belongs to those four and not to the drag itself.
    for (const Case c : {Case{511, 1.0f}, Case{512, 1.0f}, Case{513, 1.0f}, Case{514, 1.0f}, Case{510, 0.0f}}) {
        plugin.values[c.id] = 0.5f;
        auto* knob = static_cast<AKnob*>(panel->findControl(c.id));
        knob->mousePressed(10, 10, kLButton);
        knob->mouseDragged(10, 74);
        knob->mouseReleased(10, 74);
        EXPECT_FLOAT_EQ(plugin.values[c.id], c.expected) << c.id;
    }
}

TEST_F(KeyboardPanel, AChangeOfEditedSlotsRereadsThePerSlotControls)
{
    // Slot 2 is added before slot 0 is taken away, so the edited set is never empty. The log is
    // cleared after both changes, which leaves only the reads made by voiceChanged.
    rig.gui.setVoiceEdit(2, true);
    rig.gui.setVoiceEdit(0, false);
    plugin.clear();
    panel->voiceChanged(false);
    // Slot 2's RANGE1, RANGE2, DETUNE and MIXE.
    for (const char* read : {"getParameter 1108", "getParameter 1109", "getParameter 172", "getParameter 173"})
        EXPECT_EQ(plugin.callsOf({read}).size(), 1u) << read;
}

TEST_F(KeyboardPanel, TheKeyboardShowsNotesOnlyWhileItExists)
{
    // The keyboard counts keys from its lowest note while the panel takes note numbers, hence the
    // subtraction. The instance test below pairs note 48 with key 12, so note 60 is key 24.
    panel->sendNoteOn(60);
    EXPECT_TRUE(panel->getKeyboard()->isKeyDown(60 - AOVKeyboard::kLowestNote));
    panel->sendNoteOff(60);
    EXPECT_FALSE(panel->getKeyboard()->isKeyDown(60 - AOVKeyboard::kLowestNote));

    // After deleteComponents the panel itself still exists and can still receive notices. The four
    // calls at the end have no expectations: the test passes if they return without reaching for
    // the widgets that are gone.
    panel->deleteComponents();
    EXPECT_EQ(panel->getKeyboard(), nullptr);
    EXPECT_TRUE(panel->getComponents().empty());
    panel->sendNoteOn(60);
    panel->sendNoteOff(60);
    panel->voiceChanged(true);
    panel->lineChanged(0);
}

TEST_F(KeyboardPanel, AClickOnTheLogoOpensTheAboutWindow)
{
    // The request goes from the panel through the GUI interface to the main panel, so the root has
    // to be registered as such first; it records the call. The point 900, 90 is in the panel's own
    // coordinates, inside the logo's 850..970 by 76..116. The root is unregistered again before
    // the rig goes.
    rig.gui.setMainPanel(rig.view->root);
    EXPECT_TRUE(panel->mousePressed(900, 90, kLButton));
    panel->mouseReleased(900, 90);
    EXPECT_EQ(rig.view->root->calls, panel_test::Calls{"showAbout"});
    rig.gui.clearMainPanel(rig.view->root);
}

// ---- Over a real instance ------------------------------------------------------------

class KeyboardPanelOnInstance : public panel_test::PanelOnInstance {
protected:
    void SetUp() override
    {
        // The base set-up comes first because show() builds the panel on what it prepares. The
        // editor can be given the panel only after that.
        PanelOnInstance::SetUp();
        panel = &show<OrvanKeyboardPanel>(0, 312);
        editor->keyboard = panel;
    }
    void press(int i)
    {
        AButton* button = panel->getLinePresetButton(i);
        button->mousePressed(3, 3, kLButton);
        button->mouseReleased(3, 3);
    }

    OrvanKeyboardPanel* panel = nullptr;
};

TEST_F(KeyboardPanelOnInstance, PanelAfterTwoPresetsBringsBackTheSettingsFromBeforeTheFirst)
{
    // Two slots with different values are edited, so a restore that gave both slots the same
    // value, or swapped them, would fail.
    gui->setVoiceEdit(2, true);
    const int slotZero = hostSlotId(0, 3);
    const int slotTwo = hostSlotId(2, 3);
    plugin->setParameter(slotZero, 0.123f);
    plugin->setParameter(slotTwo, 0.456f);

    // SetPreselection sends the preset's values back as changes, and a changed value lights Panel.
    // The pressed button must therefore be lit after the calls, not before them.
    press(3);
    EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{3}) << "lit although the re-sent values lit Panel";
    const float presetThree = plugin->getParameter(slotZero);
    // This guards the later check: if preset 3 happened to hold 0.123, finding 0.123 at the end
    // would not show that anything had been restored.
    EXPECT_NE(presetThree, 0.123f);
    press(5);
    EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{5});
    press(11);
    EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{11});
    EXPECT_EQ(plugin->getParameter(slotZero), 0.123f) << "not preset 3's " << presetThree;
    EXPECT_EQ(plugin->getParameter(slotTwo), 0.456f);
}

TEST_F(KeyboardPanelOnInstance, MovingALineOneControlLightsLineOnesPanelAndLeavesLineTwo)
{
    press(3);
    press(12 + 2);
    adapter->setParameter(kHostLfoPwmDepth, 0.7f);  // line I's second value, through the edited slot
    EXPECT_EQ(litButtons(*panel, 0), std::vector<int>{11});
    EXPECT_EQ(litButtons(*panel, 1), std::vector<int>{2});
}

TEST_F(KeyboardPanelOnInstance, AKeyClickedOnThePanelSoundsAndLightsWhenTheAudioThreadPlaysIt)
{
    engineThread.reset();  // the test thread is the editor's from here on
    AOVKeyboard* keyboard = panel->getKeyboard();
    keyboard->mousePressed(141, 100, kLButton);  // C, note 48
    // A click only queues the note; the key lights when a block has been rendered. Each render
    // runs on its own thread, as audio would, and is joined before the key is looked at, so the
    // check cannot run ahead of it.
    EXPECT_FALSE(keyboard->isKeyDown(12)) << "not played yet";
    std::thread([&] { renderBlock(plugin, 64); }).join();
    EXPECT_TRUE(keyboard->isKeyDown(12));
    keyboard->mouseReleased(141, 100);
    std::thread([&] { renderBlock(plugin, 64); }).join();
    EXPECT_FALSE(keyboard->isKeyDown(12));
    // The editor's list holds a note-on as the note number and a note-off as its negative, in the
    // order played.
    EXPECT_EQ(editor->notes, (std::vector<int>{48, -48}));
}

}  // namespace
