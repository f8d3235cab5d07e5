// The rotary control: strip frames, circular and linear drags chosen at each
// press, the guard across the dial's gap, the spring back and its learn press.

#include "WidgetTreeKit.h"
#include "platform/PlatformClock.h"
#include "widgets/AKnob.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets_test;
using Calls = std::vector<std::string>;

// Puts one rotary control at a time on the rig's root panel, drives it with mouse calls, idle()
// and a test clock, and checks the value that reaches the plug-in and the calls logged on the way.
// place() sets the parameter, builds the knob and clears the log; unplace() has to follow before
// the knob's unique_ptr ends, as the panel was given a raw pointer. Style switches and the
// instrument's knob mode are set before the press they are meant to affect. The glide and the
// tooltips move on in idle(), once the clock has been advanced.
constexpr int kId = 9;

class Knobs : public ::testing::Test, public ControlsRig {
protected:
    // Runs after each test, including one that an ASSERT ended early, so a clock set by hand does
    // not carry over into the next.
    ~Knobs() override { releaseTestClock(); }

    // A knob of style at (100, 100) of the root panel, its parameter at value.
    std::unique_ptr<AKnob> place(AKnobStyle& knobStyle, float value)
    {
        // The value is in place before the knob is built, as no notice tells the knob about it
        // afterwards.
        plugin.values[kId] = value;
        auto knob = std::make_unique<AKnob>(&knobStyle, &instrument, kId, -1, true);
        knob->setLocation(100, 100);
        root->addComponent(knob.get());
        plugin.calls.clear();
        return knob;
    }
    void unplace(AKnob& knob) { root->removeComponent(&knob); }
    float value() { return plugin.values[kId]; }

    // Declared before style, which takes its address, so the strip is built first and destroyed
    // last.
    Strip strip{300, 26, 26, 64};
    AKnobStyle style{&strip, 26, 26, 64, true, nullptr};
};

TEST_F(Knobs, TheStripFrameFollowsTheValueAndAReversedStripCountsBackwards)
{
    // The frame is the value times 64, cut to a whole number and held to 63: 0.99 gives 63.36, so
    // 63, and 1.0 would give 64, one past the strip. Reversed, the count runs from 63 down. Frame
    // 32 starts at source row 32 * 26 = 832.
    const struct {
        float value;
        bool reversed;
        int frame;
    } cases[] = {{0.0f, false, 0}, {0.5f, false, 32}, {0.99f, false, 63}, {1.0f, false, 63}, {0.0f, true, 63}};
    for (const auto& c : cases) {
        style.reversed = c.reversed;
        auto knob = place(style, c.value);
        RecordingContext context;
        knob->paint(context.get(), 100, 100);
        EXPECT_EQ(bitmapDraws(context.log, 300),
                  (Calls{"bitmap 300 transparent dst(100,100,126,126) src(0," + std::to_string(c.frame * 26) + ")"}))
            << c.value << (c.reversed ? " reversed" : "");
        unplace(*knob);
    }
}

TEST_F(Knobs, ACircularPressJumpsToThePointersAngle)
{
    instrument.knobMode = 0;  // circular
    // The centre is (13,13). The figures fit a dial of about 300 degrees with a gap of 60 at the
    // bottom: a quarter turn from straight down gives (90 - 30) / 300 = 0.2. On the centre itself
    // there is no angle to read, so the value stays.
    const struct {
        int x, y;
        float expected;
    } cases[] = {
        {0, 13, 0.2002f},  // left of the centre: a quarter turn from straight down
        {13, 0, 0.5003f},  // above
        {13, 25, 0.0f},    // below: inside the gap, the nearer end
        {13, 13, 0.5f},    // on the centre: unchanged
    };
    for (const auto& c : cases) {
        auto knob = place(style, 0.5f);
        knob->mousePressed(c.x, c.y, kLButton);
        EXPECT_EQ(knob->getDragMode(), AKnob::kCircularDrag);
        EXPECT_NEAR(value(), c.expected, 1e-4) << at(c.x, c.y);
        knob->mouseReleased(c.x, c.y);
        // The jump at the press belongs to the gesture: beginEdit comes before the first value and
        // endEdit after the last.
        EXPECT_EQ(plugin.edits().front(), "beginEdit 9");
        EXPECT_EQ(plugin.edits().back(), "endEdit 9");
        unplace(*knob);
    }
}

TEST_F(Knobs, ACircularDragDoesNotJumpAcrossTheGapUnlessTheStyleAllowsIt)
{
    instrument.knobMode = 0;
    // (1,24) stands for about 0.058 and (25,24), its mirror image, for about 0.94. From 0.95 and
    // 0.05 these would be leaps across the gap, so the current value is kept as it is, not pushed
    // on to 1 or 0.
    const struct {
        float current;
        int x, y;
        bool wrap;
        float expected;
    } cases[] = {
        {0.95f, 1, 24, false, 0.95f},   // lower left from near the top end
        {0.05f, 25, 24, false, 0.05f},  // lower right from near the bottom end
        {0.95f, 1, 24, true, 0.0584f},
    };
    for (const auto& c : cases) {
        style.wrapAllowed = c.wrap;
        auto knob = place(style, c.current);
        EXPECT_NEAR(knob->getValueFromPosition(c.x, c.y, c.current), c.expected, 1e-4) << c.current;
        unplace(*knob);
    }
}

TEST_F(Knobs, LinearDragsCover128PixelsOr2000FineAndCanBeInverted)
{
    // Downward movement lowers the value: 64 / 128 = 0.5 takes 0.5 to 0. With shift or the right
    // button the same way is 64 / 2000 = 0.032, which leaves 0.468. Inversion only turns the sign,
    // so 32 down gives 0.5 + 0.25.
    const struct {
        long buttons;
        bool inverted;
        int dy;
        float expected;
    } cases[] = {
        {kLButton, false, 64, 0.0f},   {kLButton | kShift, false, 64, 0.468f},
        {kRButton, false, 64, 0.468f}, {kLButton, false, -32, 0.75f},
        {kLButton, true, -64, 0.0f},   {kLButton, true, 32, 0.75f},
    };
    for (const auto& c : cases) {
        auto knob = place(style, 0.5f);
        knob->setInvertedDrag(c.inverted);
        knob->mousePressed(13, 13, static_cast<int>(c.buttons));
        EXPECT_EQ(knob->getDragMode(), AKnob::kLinearDrag);
        knob->mouseDragged(13, 13 + c.dy);
        EXPECT_NEAR(value(), c.expected, 1e-6) << c.buttons << (c.inverted ? " inverted " : " ") << c.dy;
        knob->mouseReleased(13, 13 + c.dy);
        unplace(*knob);
    }
}

TEST_F(Knobs, TheKnobModeAndAltChooseTheDragAndANonCircularStyleIsAlwaysLinear)
{
    // Alt swaps the drag that the mode would give, shown here for modes 0 and 2. A style that is
    // not circular overrules both mode and alt.
    const struct {
        int knobMode;
        bool alt, circular;
        int mode;
    } cases[] = {
        {2, false, true, AKnob::kLinearDrag},   {2, true, true, AKnob::kCircularDrag},
        {0, false, true, AKnob::kCircularDrag}, {0, true, true, AKnob::kLinearDrag},
        {1, false, true, AKnob::kCircularDrag}, {2, true, false, AKnob::kLinearDrag},
        {0, false, false, AKnob::kLinearDrag},
    };
    for (const auto& c : cases) {
        instrument.knobMode = c.knobMode;
        // Declared before the knob, which is built with its address, so the style outlives it.
        AKnobStyle flat(&strip, 21, 30, 64, true, nullptr);
        flat.circular = c.circular;
        auto knob = place(flat, 0.5f);
        knob->mousePressed(3, 3, kLButton | (c.alt ? static_cast<long>(kAlt) : 0L));
        EXPECT_EQ(knob->getDragMode(), c.mode) << c.knobMode << (c.alt ? " alt" : "") << (c.circular ? "" : " flat");
        knob->mouseReleased(3, 3);
        unplace(*knob);
    }
}

TEST_F(Knobs, AfterTheReleaseASpringBackKnobGlidesToTheMiddleIn200Ms)
{
    style.springBack = true;
    setTestMicroseconds(7000000000ULL);
    auto knob = place(style, 0.5f);
    knob->mousePressed(13, 13, kLButton);
    // 64 pixels up from the press add 64 / 128 = 0.5 and bring the value to the top.
    knob->mouseDragged(13, -51);
    EXPECT_EQ(value(), 1.0f);
    knob->mouseReleased(13, -51);
    // Drops the gesture's own calls, so the list taken below counts the glide alone.
    plugin.calls.clear();

    // The glide is linear in time and each idle() sends one value: after 100 of 200 ms it is
    // halfway from 1.0 to 0.5, at 0.75.
    advanceTestMicroseconds(100 * 1000);
    knob->idle();
    EXPECT_NEAR(value(), 0.75f, 1e-6);
    advanceTestMicroseconds(100 * 1000);
    knob->idle();
    EXPECT_NEAR(value(), 0.5f, 1e-6);
    // The first idle() past the 200 ms sends exactly 0.5. It is the third and last value of the
    // glide.
    advanceTestMicroseconds(1000);
    knob->idle();
    EXPECT_EQ(value(), 0.5f);
    const Calls glide = plugin.edits();
    EXPECT_EQ(glide.size(), 3u);
    for (const std::string& call : glide)
        EXPECT_EQ(call.rfind("setParameterAutomated 9 ", 0), 0u) << "plain values, no gesture: " << call;
    plugin.calls.clear();
    advanceTestMicroseconds(1000);
    knob->idle();
    EXPECT_TRUE(plugin.edits().empty()) << "the glide has ended";
    unplace(*knob);
}

TEST_F(Knobs, DuringMidiLearnAPressOpensTheWindowAndChangesNothing)
{
    auto knob = place(style, 0.3f);
    // Learning is on before the press, which then goes to the learn window instead of starting a
    // drag. The release after it must notice that no gesture is open and send no endEdit.
    instrument.learning = true;
    EXPECT_TRUE(knob->mousePressed(0, 13, kLButton));
    knob->mouseReleased(0, 13);
    EXPECT_EQ(instrument.calls, (Calls{"openLearnWindow 9", "startLearningControl 9"}));
    EXPECT_TRUE(plugin.edits().empty()) << "neither a value nor an end of a gesture that never began";
    EXPECT_EQ(value(), 0.3f);
    unplace(*knob);
}

TEST_F(Knobs, ATooltipForTheKnobEvenWithoutANameButNoneWhileDisabled)
{
    plugin.names[kId] = "";
    auto knob = place(style, 0.5f);
    setTestMicroseconds(9000000000ULL);
    EXPECT_TRUE(knob->mouseMoved(3, 3));
    // The tooltip waits about a second after the move and is opened by the next idle(), not by the
    // clock alone.
    advanceTestMicroseconds(1001 * 1000);
    knob->idle();
    EXPECT_EQ(root->getWindow(), knob->getTooltip());
    knob->mouseExited();
    // From here on the knob refuses the move, and even two seconds later idle() opens nothing.
    knob->setEnabled(false);
    EXPECT_FALSE(knob->mouseMoved(3, 3));
    advanceTestMicroseconds(2000 * 1000);
    knob->idle();
    EXPECT_EQ(root->getWindow(), nullptr);
    unplace(*knob);
}

TEST_F(Knobs, ItsValueTooltipGoesWhenThePointerLeavesTheWindowAndAPendingOneNeverShows)
{
    // (The pixels are read back over the editor's own panels, which paint a background.)
    auto knob = place(style, 0.5f);
    setTestMicroseconds(9000000000ULL);
    // Row 130 of the frame is row 109 of the panel, so the pointer is at (10,9) inside the knob.
    // The frame is told first and idle() then passes the move on to the tree.
    frame.injectMouseMoved(110, 130, 0);  // over the knob (the bridge view starts 21 rows down)
    bridge->idle(110, 130);
    advanceTestMicroseconds(1001 * 1000);
    bridge->idle(110, 130);
    // Without a tooltip on show, the later check that it has gone would prove nothing, so the test
    // stops here.
    ASSERT_EQ(root->getWindow(), knob->getTooltip());

    // No move reports the pointer leaving; the frame's word does.
    frame.injectMouseExited();
    bridge->idle(110, 130);
    EXPECT_EQ(root->getWindow(), nullptr);
    EXPECT_TRUE(bridge->isDirty()) << "the area it covered is drawn again";

    // Back over the knob, and gone again before the second has passed: nothing shows.
    frame.injectMouseMoved(110, 130, 0);
    // This idle() starts the wait anew; 500 ms later it is still running when the pointer leaves.
    bridge->idle(110, 130);
    advanceTestMicroseconds(500 * 1000);
    frame.injectMouseExited();
    bridge->idle(110, 130);
    // Together 2500 ms have passed since the move, well over the wait, so leaving must have
    // cancelled the tooltip and not merely delayed it.
    advanceTestMicroseconds(2000 * 1000);
    bridge->idle(110, 130);
    EXPECT_EQ(root->getWindow(), nullptr);
    unplace(*knob);
}

}  // namespace
