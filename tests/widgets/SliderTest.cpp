// The fader: handle positions, drags and clicks with their host gestures, the
// MIDI learn hand-off, the value tooltip, the faded look and highlights.

#include "WidgetTreeKit.h"
#include "platform/PlatformClock.h"
#include "widgets/ASlider.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets_test;
using Calls = std::vector<std::string>;

constexpr int kId = 5;

class Sliders : public ::testing::Test, public ControlsRig {
protected:
    // Releasing the clock here covers every way a test can end, and also the tests that did not
    // set it.
    ~Sliders() override { releaseTestClock(); }

    // The slider is 20 by 50 with a handle 14 high, which leaves the handle 50 - 14 = 36 pixels to
    // travel. 0 steps make the track continuous.
    ASliderStyle makeStyle(int steps, CBitmap* underlay = nullptr)
    {
        return ASliderStyle(nullptr, &handle, 20, 50, 0, 0, 20, 14, 36, steps, underlay);
    }
    // A slider of style placed at (100, 100) of the root panel.
    std::unique_ptr<ASlider> place(ASliderStyle& style, float value, bool assignable = true)
    {
        // The value has to be there before the slider is built, because no notice follows to move
        // the handle.
        plugin.values[kId] = value;
        auto slider = std::make_unique<ASlider>(&style, &instrument, kId, assignable);
        slider->setLocation(100, 100);
        root->addComponent(slider.get());
        plugin.calls.clear();
        return slider;
    }
    // As with any widget the test owns, the panel holds a bare pointer, so the slider has to go
    // from there before it is deleted.
    void unplace(ASlider& slider) { root->removeComponent(&slider); }

    Strip handle{1, 20, 14};
    Strip underlay{2, 20, 14};
};

TEST_F(Sliders, HandlePositionsOfContinuousAndSteppedTracks)
{
    // Position 0 is the top and stands for 1.0. In a stepped track the value times the number of
    // steps, cut to a whole number, picks the step, and 1.0 shares the last one. With 4 steps,
    // 0.25 is step 1 of 0 to 3 and lies just under 24 from the top, so it is cut to 23. With 6
    // steps, 0.2 is step 1: 36 - 7.2 is cut to 28.
    const struct {
        int steps;
        std::vector<float> values;
        std::vector<int> cursors;
    } cases[] = {
        {0, {1.0f, 0.5f, 0.0f}, {0, 18, 36}},
        // 1 / 3 in single precision lies above one third: the products truncate low.
        {4, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, {36, 23, 11, 0, 0}},
        {6, {0.05f, 0.2f, 0.35f, 0.55f, 0.7f, 0.9f}, {36, 28, 21, 14, 7, 0}},
    };
    for (const auto& c : cases) {
        ASliderStyle style = makeStyle(c.steps);
        ASlider slider(&style, &instrument, kId, false);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(slider.value2CursorPos(c.values[i]), c.cursors[i]) << c.steps << " steps, " << c.values[i];
        // The slider is in no panel here, so the notice has to reach it through its registration
        // with the interface.
        gui.setParameter(kId, 0.5f);
        EXPECT_EQ(slider.getCursor(), slider.value2CursorPos(0.5f)) << "values coming back move the handle";
    }
}

TEST_F(Sliders, ADragIsOneGestureUpRaisesTheValueFineWithShiftAndTheEndsClamp)
{
    ASliderStyle style = makeStyle(0);
    // A plain drag moves the value by 1/128 a pixel, so 64 pixels up add 0.5. Shift or the right
    // button makes it 0.0005 a pixel, and the same way adds 0.032. 500 pixels would go past either
    // end and stop at 1 or 0.
    const struct {
        long buttons;
        int dy;
        float expected;
    } cases[] = {
        {kLButton, -64, 0.75f}, {kLButton | kShift, -64, 0.282f}, {kRButton, -64, 0.282f}, {kLButton, -500, 1.0f},
        {kLButton, 500, 0.0f},
    };
    for (const auto& c : cases) {
        auto slider = place(style, 0.25f);
        slider->mousePressed(10, 20, static_cast<int>(c.buttons));
        slider->mouseDragged(10, 20 + c.dy);
        slider->mouseReleased(10, 20 + c.dy);
        EXPECT_NEAR(plugin.values[kId], c.expected, 1e-6) << c.buttons << " " << c.dy;
        const Calls edits = plugin.edits();
        // Begin, one value and end: the host needs the value between the two marks to take the
        // drag as one gesture.
        ASSERT_EQ(edits.size(), 3u);
        EXPECT_EQ(edits.front(), "beginEdit 5");
        EXPECT_EQ(edits.back(), "endEdit 5");
        unplace(*slider);
    }
}

TEST_F(Sliders, AClickStepsAFourStepSliderAndWraps)
{
    ASliderStyle style = makeStyle(4);
    style.clickStep = true;
    // A click near the top goes up a step and one near the bottom goes down. From 0.75 the next
    // step up wraps to 0, and from 0 a step down goes to 1.0, not to 0.75.
    const struct {
        float value;
        int clickY;
        float expected;
    } cases[] = {{0.75f, 0, 0.0f}, {0.0f, 45, 1.0f}, {0.25f, 0, 0.5f}};
    for (const auto& c : cases) {
        auto slider = place(style, c.value);
        slider->mousePressed(10, c.clickY, kLButton);
        slider->mouseReleased(10, c.clickY);
        EXPECT_EQ(plugin.values[kId], c.expected) << c.value;
        // Even without a drag the single value is wrapped in a gesture.
        EXPECT_EQ(plugin.edits(), (Calls{"beginEdit 5", "setParameterAutomated 5 " + num(c.expected), "endEdit 5"}));
        unplace(*slider);
    }
}

TEST_F(Sliders, DuringMidiLearnAPressOpensTheAssignmentWindowAndTheHostSeesNoEditGesture)
{
    ASliderStyle style = makeStyle(4);
    style.clickStep = true;
    auto slider = place(style, 0.25f);
    instrument.learning = true;
    EXPECT_TRUE(slider->mousePressed(10, 10, kLButton));
    // The release has to remember that its press went to the learn window; an endEdit without a
    // beginEdit would confuse the host.
    slider->mouseReleased(10, 10);
    EXPECT_EQ(instrument.calls, (Calls{"openLearnWindow 5", "startLearningControl 5"}));
    EXPECT_TRUE(plugin.edits().empty()) << "no value, and no end of a gesture that never began";
    EXPECT_EQ(plugin.values[kId], 0.25f);

    // A slider that cannot be assigned edits as usual.
    auto plain = place(style, 0.25f, false);
    // place() clears the plug-in's calls but not the instrument's, which still hold the learn
    // calls of the first slider.
    instrument.calls.clear();
    plain->mousePressed(10, 0, kLButton);
    // Learning is still on; it is the false given to place() that keeps this slider out of it.
    EXPECT_TRUE(instrument.calls.empty());
    unplace(*slider);
    unplace(*plain);
}

TEST_F(Sliders, TheTooltipShowsAfterMoreThanASecondOfRestAndNeverForAnEmptyName)
{
    ASliderStyle style = makeStyle(0);
    auto slider = place(style, 0.5f);
    setTestMicroseconds(5000000000ULL);
    slider->mouseMoved(3, 3);
    advanceTestMicroseconds(1000 * 1000);
    // The move starts the waiting time, but the tooltip can come up only in idle(), which compares
    // the clock. Exactly 1000 ms is not enough.
    slider->idle();
    EXPECT_EQ(root->getWindow(), nullptr) << "1000 ms";
    advanceTestMicroseconds(1000);
    slider->idle();
    EXPECT_EQ(root->getWindow(), slider->getTooltip()) << "1001 ms";
    // The lower right corner of a 20 by 50 slider at (100, 100).
    EXPECT_EQ(CPoint(slider->getTooltip()->getX(), slider->getTooltip()->getY()), CPoint(120, 150));
    slider->mouseExited();
    EXPECT_EQ(root->getWindow(), nullptr);

    plugin.names[kId] = "";
    slider->mouseMoved(3, 3);
    advanceTestMicroseconds(2000 * 1000);
    slider->idle();
    // With an empty name both ways are tried, a long rest and a press, and neither may open a
    // window.
    slider->mousePressed(3, 3, kLButton);
    EXPECT_EQ(root->getWindow(), nullptr);
    slider->mouseReleased(3, 3);
    unplace(*slider);
}

TEST_F(Sliders, APressShowsTheTooltipAtOnceWhenTheInstrumentSaysSo)
{
    ASliderStyle style = makeStyle(0);
    auto slider = place(style, 0.5f);
    instrument.popupOnClick = false;
    slider->mousePressed(3, 3, kLButton);
    EXPECT_EQ(root->getWindow(), nullptr);
    slider->mouseReleased(3, 3);
    // The answer is switched between two presses on the same slider, so it has to be asked for at
    // every press and not kept from construction.
    instrument.popupOnClick = true;
    slider->mousePressed(3, 3, kLButton);
    EXPECT_EQ(root->getWindow(), slider->getTooltip());
    slider->mouseReleased(3, 3);
    EXPECT_EQ(root->getWindow(), nullptr) << "the release hides it";
    unplace(*slider);
}

TEST_F(Sliders, ANegativeHighlightRepaintsThePanelAnyOtherOnlyTheSlider)
{
    ASliderStyle style = makeStyle(0);
    auto slider = place(style, 0.5f);
    RecordingContext context;
    // One round of the root's update. The rectangle grows to cover what was repainted and stays at
    // -1 when nothing was.
    const auto pass = [&] {
        CRect changed(-1, -1, -1, -1);
        root->update(context.get(), 0, 0, changed);
        return changed;
    };
    // These rounds use up the first paints, so what later rounds report comes from the highlight
    // alone.
    pass();
    pass();
    slider->setHighlight(2.7f);
    // The highlight is kept as a whole number, 2.7 as 2. That is why setting 2.0 afterwards counts
    // as no change.
    EXPECT_EQ(slider->getHighlight(), 2);
    EXPECT_EQ(pass(), CRect(100, 100, 120, 150));
    EXPECT_EQ(context.log[context.log.size() - 2],
              "rect (100,100,119,149) stroked fill(255,255,255,255) frame(0,255,0,255)");
    slider->setHighlight(2.0f);
    EXPECT_EQ(pass(), CRect(-1, -1, -1, -1)) << "no change, no repaint";
    slider->setHighlight(-1.0f);
    // A negative highlight marks the whole panel of 1008 by 587, not just the slider's own 20 by
    // 50.
    EXPECT_EQ(pass(), CRect(0, 0, 1008, 587));
    unplace(*slider);
}

TEST_F(Sliders, AFadedSliderShowsItsHandleOnlyThroughTheUnderlay)
{
    ASliderStyle bare = makeStyle(0);
    ASliderStyle underlaid = makeStyle(0, &underlay);
    instrument.mixed = true;
    for (ASliderStyle* style : {&bare, &underlaid}) {
        auto slider = place(*style, 1.0f);
        // Makes the slider ask the instrument again and find the value mixed, which is what fades
        // it.
        slider->refresh();
        EXPECT_TRUE(slider->isFaded());
        RecordingContext context;
        slider->paint(context.get(), 100, 100);
        if (style == &bare) {
            EXPECT_TRUE(bitmapDraws(context.log, 1).empty()) << "no handle at all";
        } else {
            // Bitmap 2 is the underlay and 1 the handle. Value 1.0 puts the handle at position 0,
            // so both are drawn at the top of the slider.
            EXPECT_EQ(bitmapDraws(context.log, 2), (Calls{"bitmap 2 transparent dst(100,100,120,114) src(0,0)"}));
            EXPECT_EQ(bitmapDraws(context.log, 1), (Calls{"bitmap 1 transparent dst(100,100,120,114) src(0,0)"}));
        }
        slider->mousePressed(3, 3, kLButton);
        slider->mouseDragged(3, 10);
        // The instrument still reports a mixed value here, so the slider drops the faded look by
        // itself when the drag sets a value.
        EXPECT_FALSE(slider->isFaded()) << "a drag makes the slots agree";
        slider->mouseReleased(3, 10);
        unplace(*slider);
    }
}

}  // namespace
