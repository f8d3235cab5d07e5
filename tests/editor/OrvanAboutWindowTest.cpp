// The about window: its size and texts, its widgets on their ids and places,
// the tune reset, the hover pop-up switch following 2108, the voice lamps
// and the close button.

#include "core/ParamIds.h"
#include "EditorTestKit.h"
#include "PanelTestKit.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "editor/OrvanAboutWindow.h"
#include "widgets/AButton.h"
#include "widgets/ADisplay.h"
#include "widgets/AKnob.h"
#include "widgets/ALamp.h"
#include "widgets/ASwitch.h"

namespace {

using namespace panel_test;

// "v32183 (Dec  1 2026 / 16:49:31)": a month of three letters, the day
// padded with a blank, the year, and the time.
bool isBuildLine(const std::string& text)
{
    // A 9 stands for a digit, _ for a blank or a digit, M for any character (the month is checked
    // below); the rest must match as written, the digits of v32183 included.
    const std::string form = "v32183 (MMM _9 9999 / 99:99:99)";
    if (text.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // Unsigned, because isdigit is undefined for a negative char.
        const auto c = static_cast<unsigned char>(text[i]);
        const bool fits = form[i] == '9'   ? std::isdigit(c) != 0
                          : form[i] == '_' ? c == ' ' || std::isdigit(c) != 0
                          : form[i] == 'M' ? true
                                           : text[i] == form[i];
        if (!fits)
            return false;
    }
    // A month counts only at a multiple of three: "Mar" is found at 6 and passes, while "ebM" is
    // found at 4 and fails. The result points into months, not into the temporary substring, so
    // the subtraction below is valid.
    static const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* month = std::strstr(months, text.substr(8, 3).c_str());
    return month != nullptr && (month - months) % 3 == 0;
}

// A plug-in whose parts sound as the test says.
struct SoundingParts : editor_test::RecordingOrvana {
    // Notes sounding per part, counted from 0; a part outside 0 to 7 answers 0.
    long notes[8] = {};
    long GetEtatNote(long part) override { return part >= 0 && part < 8 ? notes[part] : 0; }
};

class AboutWindow : public PanelFixture {
protected:
    void TearDown() override
    {
        // The window was built on the fixture's gui and on an adapter, so it goes before the base
        // fixture's teardown runs.
        window.reset();
        PanelFixture::TearDown();
    }
    OrvanAboutWindow& build(InstrumentInterface* instrument)
    {
        // The new window is constructed before the assignment destroys an earlier one; reset
        // window first where the two must not overlap.
        window = std::make_unique<OrvanAboutWindow>(instrument, gui.get());
        return *window;
    }
    // The text whose top left corner is at column 312 and row y. The result is used unchecked, so
    // y must be the exact row of a display.
    std::string line(int y) { return childAt<ADisplay>(*window, 312, y)->getText(); }

    // A recording plug-in behind an adapter of its own, for what a real instance does not show.
    SoundingParts parts;
    // Declared after parts, whose address it takes, and before window: members are destroyed in
    // reverse order, so each goes before what it was built on.
    OrvanInterface partsAdapter{&parts};
    std::unique_ptr<OrvanAboutWindow> window;
};

TEST_F(AboutWindow, TakesItsBackgroundsSizeAndNamesTheBuildItRunsIn)
{
    const struct {
        OrvanaOutputs outputs;
        const char* version;
    } builds[] = {{OrvanaOutputs::stereo, "Version 2.5.0"}, {OrvanaOutputs::tenOutputs, "Version 2.5.0 10 Voices"}};
    for (const auto& b : builds) {
        start(b.outputs);
        build(adapter.get());
        EXPECT_EQ(window->getWidth(), 620);
        EXPECT_EQ(window->getHeight(), 400);
        EXPECT_EQ(line(120), b.version);
        EXPECT_TRUE(isBuildLine(line(132))) << line(132);
        EXPECT_EQ(line(144), "64-bit");
        // Built on this round's adapter and gui, it must be gone before the next start sets up
        // another instance.
        window.reset();
    }
}

TEST_F(AboutWindow, EveryWidgetSitsOnItsIdPlaceAndStyle)
{
    start();
    build(adapter.get());
    // The places are listed, not computed, because the gaps between knobs vary from 51 to 63
    // pixels. The style column is an index for getKnobStyle, not the style bits the knob returns.
    const struct {
        int id, x, y, style;
    } knobs[] = {
        {2097, 104, 243, 10}, {2098, 158, 243, 11}, {2099, 214, 243, 12}, {2100, 268, 243, 13}, {2101, 326, 243, 14},
        {2102, 377, 243, 15}, {2103, 433, 243, 16}, {2104, 489, 243, 17}, {2105, 552, 247, 0},
    };
    for (const auto& k : knobs) {
        AKnob* knob = childAt<AKnob>(*window, k.x, k.y);
        ASSERT_NE(knob, nullptr) << k.id;
        EXPECT_EQ(knob->getCurrentId(), k.id);
        EXPECT_EQ(knob->getStyle(), OrvanGuiInterface::getKnobStyle(k.style)) << k.id;
        EXPECT_TRUE(knob->isAssignable()) << k.id;
    }
    const struct {
        int id, x, y, style;
    } switches[] = {{2108, 197, 135, 14}, {2107, 197, 177, 15}};
    for (const auto& s : switches) {
        ASwitch* widget = childAt<ASwitch>(*window, s.x, s.y);
        ASSERT_NE(widget, nullptr) << s.id;
        EXPECT_EQ(widget->getParameterId(), s.id);
        EXPECT_EQ(widget->getStyle(), OrvanGuiInterface::getSwitchStyle(s.style));
        EXPECT_TRUE(widget->isAssignable());
    }
    for (int i = 0; i < 8; ++i) {
        // Lamps stand 54 pixels apart, from 115 for the first to 493 for the eighth.
        ALamp* lamp = childAt<ALamp>(*window, 115 + 54 * i, 365);
        ASSERT_NE(lamp, nullptr) << i;
        EXPECT_EQ(lamp->getStyle(), OrvanGuiInterface::getSwitchStyle(5));
    }
    const struct {
        int userId, x, y, style;
    } buttons[] = {{0, 40, 316, 27}, {1, 604, 3, 28}};
    for (const auto& b : buttons) {
        AButton* button = childAt<AButton>(*window, b.x, b.y);
        ASSERT_NE(button, nullptr) << b.userId;
        EXPECT_EQ(button->getUserId(), b.userId);
        EXPECT_EQ(button->getStyle(), OrvanGuiInterface::getButtonStyle(b.style));
    }
}

TEST_F(AboutWindow, ResetZeroesTheEightVoiceTunesInOrderAndLeavesTheGeneralTune)
{
    start();
    build(&partsAdapter);
    // Drops whatever building the window recorded, so the list below holds the reset's calls
    // alone.
    parts.clear();

    AButton* reset = childAt<AButton>(*window, 40, 316);
    // Press and release are sent separately, rather than through click, so that the down state
    // between them can be seen.
    window->mousePressed(40 + 5, 316 + 5, kLButton);
    EXPECT_EQ(reset->getStatus(), 1) << "an auto button is down while pressed";
    window->mouseReleased(40 + 5, 316 + 5);
    EXPECT_EQ(reset->getStatus(), 0);
    // The whole list is compared, so a write to 2105, an edit gesture or an automated write in
    // place of a plain one would fail as well.
    EXPECT_EQ(parts.calls,
              (Calls{"setParameter 2097 0", "setParameter 2098 0", "setParameter 2099 0", "setParameter 2100 0",
                     "setParameter 2101 0", "setParameter 2102 0", "setParameter 2103 0", "setParameter 2104 0"}));
}

TEST_F(AboutWindow, TheHoverSwitchIsDisabledWhileValuePopupsAreOff)
{
    start();
    // The parameter runs backwards: 1 turns the value pop-ups off and 0 turns them on. It is set
    // before the build, so the first check covers the state the window starts in.
    plugin->setParameter(kIdPopupClic, 1.0f);
    plugin->setParameter(kIdPopupOver, 0.0f);
    build(adapter.get());
    ASwitch* hover = childAt<ASwitch>(*window, 197, 177);
    ASSERT_FALSE(hover->isEnabled());

    RecordingContext context;
    hover->paint(context.get(), 197, 177);
    // The switch is 69 x 27 (197 to 266, 177 to 204), so source row 54 is two frames down, the
    // disabled picture.
    EXPECT_EQ(bitmapDraws(context.log, 352), Calls{"bitmap 352 transparent dst(197,177,266,204) src(0,54)"})
        << "the third frame of the strip";
    // The point lies inside the switch, so an unchanged value shows that a disabled switch ignores
    // the press, not that the click missed.
    click(*window, 197 + 30, 177 + 10);
    EXPECT_EQ(plugin->getParameter(kIdPopupOver), 0.0f);

    // This time the change goes through the GUI interface with the window open, and the switch
    // must follow it both ways without a rebuild.
    gui->setParameter(kIdPopupClic, 0.0f);
    EXPECT_TRUE(hover->isEnabled());
    click(*window, 197 + 30, 177 + 10);
    // One click from 0 stores 0.75, not 1.
    EXPECT_EQ(plugin->getParameter(kIdPopupOver), 0.75f);
    gui->setParameter(kIdPopupClic, 1.0f);
    EXPECT_FALSE(hover->isEnabled());
}

TEST_F(AboutWindow, EachLampShowsItsPartsNotesAtTheWindowsIdle)
{
    start();
    build(&partsAdapter);
    // Set after the build and without an idle, so the loop below proves that a sounding part alone
    // does not change a lamp.
    parts.notes[3] = 2;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window->getLamp(i)->getShownState(), 0) << "lamps follow only the idle";

    window->idle();
    for (int i = 0; i < 8; ++i) {
        ALamp* lamp = window->getLamp(i);
        // Only lit or dark is compared; the number of notes, 2 here, is not expected as a state.
        EXPECT_EQ(lamp->getShownState() != 0, i == 3) << i;
    }
    // Ties the index to the place on screen: 115 + 54 * 3 = 277, the fourth lamp from the left.
    EXPECT_EQ(window->getLamp(3)->getX(), 277);
}

TEST_F(AboutWindow, TheCloseButtonAsksTheMainPanelToHideIt)
{
    start();
    MainPanelStandIn main(adapter.get(), gui.get());
    gui->setMainPanel(&main);
    build(adapter.get());
    click(*window, 604 + 5, 3 + 5);
    EXPECT_EQ(main.calls, Calls{"hideAbout"});
    // main is a local and dies at the end of this test, while gui lives on until teardown;
    // unregistering keeps gui from holding a dangling pointer.
    gui->clearMainPanel(&main);
}

TEST_F(AboutWindow, PaintsItsWholeBackgroundKeyedWhateverPartIsAsked)
{
    start();
    build(adapter.get());
    RecordingContext context;
    // A 10 x 10 part is asked for, yet the first draw of bitmap 2000 must cover the full 620 x 400
    // from source (0,0).
    CRect part(10, 10, 20, 20);
    window->paint(context.get(), 0, 0, part);
    const Calls draws = bitmapDraws(context.log, 2000);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front(), "bitmap 2000 transparent dst(0,0,620,400) src(0,0)");
}

}  // namespace
