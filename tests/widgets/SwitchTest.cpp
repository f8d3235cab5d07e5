// Switches and the kick button: states of a value, the values a press sends,
// the disabled frame, and the learn hand-off; and for every bound control,
// that deleting it leaves nothing registered.

#include "WidgetTreeKit.h"
#include "widgets/AKnob.h"
#include "widgets/ASlider.h"
#include "widgets/ASwitch.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace widgets_test;
using Calls = std::vector<std::string>;

constexpr int kId = 3;

// The two bases share one object: gtest builds a fresh fixture for each test, so plugin,
// instrument and root start new every time. Styles, strips and widgets are locals of the test body
// and go before the fixture's root does, which is why each test takes its widgets off root before
// it ends.
class Switches : public ::testing::Test, public ControlsRig {
protected:
    // The returned pointer keeps ownership while root only gets the raw one, so the caller must
    // call removeComponent before the pointer goes. The style is passed by address and must
    // outlive the widget.
    std::unique_ptr<ASwitch> place(ASwitchStyle& style, float value, bool assignable = true)
    {
        plugin.values[kId] = value;
        auto widget = std::make_unique<ASwitch>(&style, &instrument, kId, assignable);
        widget->setLocation(10, 10);
        root->addComponent(widget.get());
        // Drops whatever building and attaching the widget logged, so that edits() later holds
        // only what the test itself caused.
        plugin.calls.clear();
        return widget;
    }
    // The source y of the strip's frame in a paint.
    std::string shownSource(ASwitch& widget, int stripId)
    {
        // A fresh context per call keeps earlier paints out of the log; only the last draw of the
        // strip counts. The text from "src(" to the end of the line is returned, or an empty
        // string when the strip was not drawn.
        RecordingContext context;
        widget.paint(context.get(), 10, 10);
        const auto draws = bitmapDraws(context.log, stripId);
        return draws.empty() ? "" : draws.back().substr(draws.back().find("src("));
    }
    // Indexing the map inserts 0 for an id that was never set, so set the value before calling
    // this.
    float value() { return plugin.values[kId]; }
};

TEST_F(Switches, APressCyclesToTheMiddleOfTheNextStatesBandInSinglePrecision)
{
    Strip strip(40, 20, 20, 3);
    ASwitchStyle three(&strip, 20, 20, 3, true, nullptr);
    auto widget = place(three, 0.0f);
    // Starting in state 0, the presses give states 1, 2 and 0 again: 0.5, 0.8333 and 0.1667. The
    // sums stay written out in float because EXPECT_EQ below demands the very same rounding.
    const float expected[] = {1.0f / 3.0f + 0.5f / 3.0f, 2.0f / 3.0f + 0.5f / 3.0f, 0.0f / 3.0f + 0.5f / 3.0f};
    for (float next : expected) {
        EXPECT_TRUE(widget->mousePressed(5, 5, kLButton));
        EXPECT_EQ(value(), next);
    }
    EXPECT_EQ(plugin.edits().size(), 3u) << "plain values, no gesture";
    EXPECT_FLOAT_EQ(expected[2], 0.1666667f);
    EXPECT_FLOAT_EQ(expected[1], 0.8333333f);
    root->removeComponent(widget.get());

    Strip two(41, 20, 20, 2);
    ASwitchStyle twoStates(&two, 20, 20, 2, true, nullptr);
    // 0.75 lies in state 1, the last of two, so the press wraps to state 0, whose band from 0 to
    // 0.5 has its middle at 0.25.
    auto toggle = place(twoStates, 0.75f);
    toggle->mousePressed(5, 5, kLButton);
    EXPECT_EQ(value(), 0.25f);
    EXPECT_EQ(toggle->stateOf(0.49f), 0);
    EXPECT_EQ(toggle->stateOf(0.5f), 1);
    root->removeComponent(toggle.get());
}

TEST_F(Switches, APositionSwitchSendsThePressHeightAndOtherModesNothing)
{
    Strip strip(42, 20, 58, 2);
    ASwitchStyle byHeight(&strip, 20, 58, 2, true, nullptr);
    byHeight.mode = 1;
    auto widget = place(byHeight, 0.9f);
    // Coordinates are the widget's own, although it sits at (10,10): 29 of 58 pixels gives 0.5.
    widget->mousePressed(5, 29, kLButton);
    EXPECT_EQ(value(), 0.5f);
    widget->mousePressed(5, 0, kLButton);
    EXPECT_EQ(value(), 0.0f);
    // Changed on the style after the widget was built, so the press has to look the mode up in the
    // style each time.
    byHeight.mode = 2;
    plugin.calls.clear();
    widget->mousePressed(5, 29, kLButton);
    EXPECT_TRUE(plugin.edits().empty());
    root->removeComponent(widget.get());
}

TEST_F(Switches, TheDisabledFrameShowsOnlyWhenTheStripHasOneAndReversedStylesCountBack)
{
    // Against their styles' state counts, the first strip has one frame more (4 for 3), the other
    // two exactly as many.
    Strip withExtra(43, 20, 20, 4), exact(44, 20, 20, 3), five(45, 20, 20, 5);
    ASwitchStyle extra(&withExtra, 20, 20, 3, true, nullptr);
    ASwitchStyle plain(&exact, 20, 20, 3, false, nullptr);
    ASwitchStyle reversed(&five, 20, 20, 5, true, nullptr);
    reversed.reversed = true;

    auto a = place(extra, 0.5f);
    auto b = place(plain, 0.5f);
    auto c = place(reversed, 0.5f);
    // Value 0.5 is state 1 of 3, so the source starts one 20-pixel frame down.
    EXPECT_EQ(shownSource(*a, 43), "src(0,20)");
    a->setEnabled(false);
    b->setEnabled(false);
    EXPECT_EQ(shownSource(*a, 43), "src(0,60)") << "the frame below the last state";
    EXPECT_EQ(shownSource(*b, 44), "src(0,20)") << "no such frame: the state";
    // Five states put 0.5 in state 2, which is the middle counted from either end; only the value
    // 0 below tells the directions apart.
    EXPECT_EQ(shownSource(*c, 45), "src(0,40)");
    // Written straight into the plug-in without telling the widget, so the paint has to fetch the
    // value itself.
    plugin.values[kId] = 0.0f;
    EXPECT_EQ(shownSource(*c, 45), "src(0,80)") << "reversed: value 0 shows the last frame";
    EXPECT_FALSE(b->mousePressed(5, 5, kLButton)) << "a disabled switch takes no press";
    for (ASwitch* widget : {a.get(), b.get(), c.get()})
        root->removeComponent(widget);
}

TEST_F(Switches, DuringMidiLearnAnAssignableSwitchHandsThePressOverAndAnotherToggles)
{
    Strip strip(46, 20, 20, 2);
    ASwitchStyle style(&strip, 20, 20, 2, true, nullptr);
    auto assignable = place(style, 0.0f, true);
    auto fixed = place(style, 0.0f, false);
    instrument.learning = true;
    assignable->mousePressed(5, 5, kLButton);
    // The order is part of the check: the window opens before learning starts.
    EXPECT_EQ(instrument.calls, (Calls{"openLearnWindow 3", "startLearningControl 3"}));
    EXPECT_TRUE(plugin.edits().empty());
    fixed->mousePressed(5, 5, kLButton);
    // Learning is still on, yet the switch built as not assignable goes from state 0 to the middle
    // of state 1.
    EXPECT_EQ(value(), 0.75f);
    root->removeComponent(assignable.get());
    root->removeComponent(fixed.get());
}

TEST_F(Switches, AKickButtonHoldsOneWhileDownAndItsFrameFollowsTheButton)
{
    Strip strip(47, 20, 20, 2);
    ASwitchStyle style(&strip, 20, 20, 2, true, nullptr);
    plugin.values[kId] = 0.0f;
    AKickButton kick(&style, &instrument, kId);
    root->addComponent(&kick);
    plugin.calls.clear();
    // Frame 1 is the resting picture and frame 0 the held one.
    EXPECT_EQ(shownSource(kick, 47), "src(0,20)") << "up";
    kick.mousePressed(5, 5, kLButton);
    EXPECT_EQ(shownSource(kick, 47), "src(0,0)") << "held";
    kick.mouseReleased(5, 5);
    EXPECT_EQ(plugin.edits(), (Calls{"setParameterAutomated 3 1", "setParameterAutomated 3 0"}));
    plugin.values[kId] = 1.0f;
    EXPECT_EQ(shownSource(kick, 47), "src(0,20)") << "the value plays no part";
    root->removeComponent(&kick);
}

// Run under the sanitizers too: a registration left behind is a use after free.
TEST_F(Switches, DeletingAnyBoundControlLeavesNoRegistrationBehind)
{
    Strip strip(48, 26, 26, 64);
    ASliderStyle sliderStyle(nullptr, &strip, 20, 50, 0, 0, 20, 14, 36, 0, nullptr);
    AKnobStyle knobStyle(&strip, 26, 26, 64, true, nullptr);
    ASwitchStyle switchStyle(&strip, 26, 26, 2, true, nullptr);
    const std::vector<std::function<AComponent*()>> makers = {
        [&] { return new ASlider(&sliderStyle, &instrument, kId, true); },
        [&] { return new AKnob(&knobStyle, &instrument, kId, kId + 1, true); },
        [&] { return new ASwitch(&switchStyle, &instrument, kId, true); },
        [&] { return new AKickButton(&switchStyle, &instrument, kId); },
    };
    // Each control is pressed, detached and deleted before the fan-out calls, which would reach
    // freed memory if it were still registered. The knob is bound to two parameters, hence the
    // call for kId + 1.
    for (const auto& make : makers) {
        AComponent* widget = make();
        root->addComponent(widget);
        widget->mousePressed(1, 1, kLButton);  // a shown tooltip goes with its widget
        root->removeComponent(widget);
        delete widget;
        EXPECT_EQ(root->getWindow(), nullptr);
        gui.setParameter(kId, 0.5f);
        gui.setParameter(kId + 1, 0.5f);
        gui.setHighlight(kId, 1.0f);
    }
}

}  // namespace
