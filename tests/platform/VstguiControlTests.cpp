// The toolbar's controls of the VSTGUI stand-in: buttons, movie bitmaps, text
// fields and tooltips, in a headless frame.

#include "VstguiTestKit.h"

#include "platform/PlatformClock.h"

using namespace vstgui_test;

namespace {

// Collects each control report as "tag:value" text in order of arrival, so a test can compare a
// whole sequence at once, as in "5006:1" followed by "5006:0".
struct Reports : CControlListener {
    std::vector<std::string> values;
    void valueChanged(CControl* control) override
    {
        values.push_back(std::to_string(control->getTag()) + ":" + juce::String(control->getValue()).toStdString());
    }
};

using Values = std::vector<std::string>;

// Shared frame for the control tests. Drawing happens in frame.idle() and lands in log, so a test
// acts, idles, then looks for a line.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A strip of four 10-row frames.
        artwork.add(146, makeImage(10, 40, [](int, int y) { return rgb(60 * (y / 10), 0, 0); }));
        // The picture has to be in the artwork folder before this, because the bitmap is looked up
        // by its id.
        strip = new CBitmap(146);
        frame.setDrawLog(&log);
    }
    // Gives up the fixture's own reference. This runs before the members are destroyed, so the
    // frame and its views still exist here.
    void TearDown() override { strip->forget(); }

    // Matches the whole line, so a wrong rectangle or source offset counts as not drawn.
    bool drew(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    ArtworkFolder artwork;
    CBitmap* strip = nullptr;
    Reports reports;
    CDrawLog log;
    // Declared last so that it is destroyed first: the log and the listener that it and its views
    // point to outlive it.
    CFrame frame{CRect(0, 0, 100, 100), nullptr, nullptr};
};

TEST_F(Controls, AKickButtonReportsOneOnThePressAndZeroOnTheRelease)
{
    auto* kick = new CKickButton(CRect(0, 0, 10, 10), &reports, 5006, 10, strip);
    frame.addView(kick);
    frame.idle();
    EXPECT_TRUE(drew("bitmap 146 transparent dst(0,0,10,10) src(0,0)"));

    EXPECT_EQ(frame.injectMouseDown(5, 5, kLButton), kMouseEventHandled);
    // Cleared so that the next match can only come from the redraw after the press.
    log.clear();
    frame.idle();
    EXPECT_TRUE(drew("bitmap 146 transparent dst(0,0,10,10) src(0,10)"));
    // Off the button the up frame shows, but nothing is reported until the release.
    frame.injectMouseMoved(50, 50, kLButton);
    EXPECT_EQ(kick->getValue(), 0.f);
    frame.injectMouseMoved(5, 5, kLButton);
    frame.injectMouseUp(5, 5, kLButton);
    // The list is compared only at the end, so dragging off the button and back must add no
    // entries of its own.
    EXPECT_EQ(reports.values, Values({"5006:1", "5006:0"}));
}

TEST_F(Controls, AnOnOffButtonTogglesAndReportsEachPress)
{
    auto* button = new COnOffButton(CRect(0, 0, 10, 20), &reports, 2043, strip);
    frame.addView(button);
    // An odd number of presses leaves the button on for the drawing check below. The releases are
    // sent although the press asks for none, and they must add no report.
    for (int press = 0; press < 3; ++press) {
        EXPECT_EQ(frame.injectMouseDown(1, 1, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        frame.injectMouseUp(1, 1, kLButton);
    }
    EXPECT_EQ(reports.values, Values({"2043:1", "2043:0", "2043:1"}));
    frame.idle();
    // Two frames of the view's height: "on" is the lower one.
    EXPECT_TRUE(drew("bitmap 146 transparent dst(0,0,10,20) src(0,20)"));
    EXPECT_EQ(frame.injectMouseDown(1, 1, kRButton), kMouseEventNotHandled);
}

TEST_F(Controls, AMovieBitmapShowsTheFrameOfItsValue)
{
    auto* lamp = new CMovieBitmap(CRect(0, 0, 10, 10), &reports, 5011, 4, 10, strip);
    frame.addView(lamp);
    // The expected offsets fit the value held to 0..1, times 3 for four frames, rounded, times 10
    // rows: 0.16 gives 0.48 and frame 0, 0.17 gives 0.51 and frame 1, 0.5 gives 1.5 and frame 2.
    const struct {
        float value;
        const char* source;
    } cases[] = {{1.f, "src(0,30)"},   {0.f, "src(0,0)"},  {0.5f, "src(0,20)"}, {0.16f, "src(0,0)"},
                 {0.17f, "src(0,10)"}, {7.f, "src(0,30)"}, {-1.f, "src(0,0)"}};
    for (const auto& c : cases) {
        lamp->setValue(c.value);
        log.clear();
        // Asks for the redraw outright, so the check doesn't depend on setValue marking the view
        // as changed.
        frame.invalidate(CRect(0, 0, 10, 10));
        frame.idle();
        EXPECT_TRUE(drew(std::string("bitmap 146 transparent dst(0,0,10,10) ") + c.source)) << c.value;
    }
    // Two frames of 11: value 1 draws from one frame height down.
    CMovieBitmap led(CRect(0, 0, 10, 11), nullptr, 2089, 2, 11, strip);
    led.setValue(1.f);
    CDrawLog own;
    // A null image is enough, since only the log is compared. The lamp is drawn directly, without
    // belonging to a frame.
    CDrawContext context(juce::Image(), &own);
    led.draw(&context);
    EXPECT_EQ(own, CDrawLog({"bitmap 146 transparent dst(0,0,10,11) src(0,11)"}));
}

TEST_F(Controls, ATextFieldCommitsOnceAndKeepsAtMost255Characters)
{
    auto* field = new CTextEdit(CRect(10, 10, 60, 25), &reports, 5003, "Preset", nullptr, 0);
    field->setFont(kNormalFontSmall);
    field->setFontColor(kGreenCColor);
    frame.addView(field);
    frame.idle();
    EXPECT_TRUE(drew("text \"Preset\" (10,10,60,25) center font(DejaVu Sans,10) colour(0,255,0,255)"));

    // A press starts the edit: the field takes the focus.
    frame.injectMouseDown(20, 15, kLButton);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(frame.getFocusView(), field);
    field->commit("Warm Pad");
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(frame.getFocusView(), nullptr);
    EXPECT_EQ(field->getText(), "Warm Pad");
    // A single entry shows that giving up the focus during commit does not commit a second time.
    EXPECT_EQ(reports.values, Values({"5003:0"}));

    // Escape keeps the old text and reports nothing; losing the focus commits.
    frame.setFocusView(field);
    field->revert();
    EXPECT_EQ(reports.values.size(), 1u);
    frame.setFocusView(field);
    frame.setFocusView(nullptr);
    EXPECT_EQ(reports.values.size(), 2u);

    const std::string longText(300, 'a');
    field->setText(longText.c_str());
    EXPECT_EQ(field->getText(), std::string(255, 'a'));
    // One more than the maximum length, for the terminating zero. getText is given no size, so the
    // caller must provide this much room.
    char buffer[CTextEdit::kMaxTextLength + 1];
    field->getText(buffer);
    EXPECT_EQ(std::string(buffer), std::string(255, 'a'));
    // The limit holds for committed text as well as for setText.
    field->commit(std::string(300, 'b').c_str());
    EXPECT_EQ(field->getText(), std::string(255, 'b'));
}

// Adds a bar with two buttons, one with a tooltip, and a clock that moves only when a test says
// so.
class Tooltips : public Controls {
protected:
    void SetUp() override
    {
        Controls::SetUp();
        setTestMicroseconds(5000000000ULL);
        // Views in the bar are placed relative to it: the first button covers (5,52) to (15,62) in
        // the frame, so the tests point at (8,55), and at (35,55) for the second.
        auto* bar = new CViewContainer(CRect(0, 50, 100, 70), &frame);
        auto* save = new CKickButton(CRect(5, 2, 15, 12), &reports, 5000, 10, strip);
        const char text[] = "Save";
        // sizeof counts the terminating zero, so five bytes are stored for "Save".
        save->setAttribute(kCViewTooltipAttribute, sizeof(text), text);
        bar->addView(save);
        bar->addView(new CKickButton(CRect(30, 2, 40, 12), &reports, 5001, 10, strip));  // no tooltip
        frame.addView(bar);
        tips = std::make_unique<CTooltipSupport>(&frame, 500);
    }
    void TearDown() override
    {
        // The tooltip support goes first, while its frame, the views and the test clock are still
        // there.
        tips.reset();
        releaseTestClock();
        Controls::TearDown();
    }
    // Moves the clock in one jump and idles once, so whatever is due shows and is drawn within the
    // same call.
    void wait(std::uint64_t ms)
    {
        advanceTestMicroseconds(ms * 1000);
        frame.idle();
    }

    std::unique_ptr<CTooltipSupport> tips;
};

TEST_F(Tooltips, ATooltipShowsAfterThePointerRestsForTheDelayAndAPressHidesIt)
{
    frame.injectMouseMoved(8, 55, 0);
    wait(499);
    EXPECT_EQ(tips->getShownText(), "");
    log.clear();
    // Completes the 500 ms delay exactly: 499 + 1.
    wait(1);
    EXPECT_EQ(tips->getShownText(), "Save");
    // Only the start of the line is compared, leaving the box position and font open.
    EXPECT_TRUE(
        std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("text \"Save\"", 0) == 0; }));
    EXPECT_FALSE(tips->getBox().isEmpty());

    // Moving within the same view keeps it; a press hides it.
    frame.injectMouseMoved(9, 56, 0);
    EXPECT_EQ(tips->getShownText(), "Save");
    frame.injectMouseDown(9, 56, kLButton);
    frame.injectMouseUp(9, 56, kLButton);
    EXPECT_EQ(tips->getShownText(), "");
    wait(1000);
    EXPECT_EQ(tips->getShownText(), "");  // no new rest since the press
}

TEST_F(Tooltips, MovingOffTheViewHidesTheTooltipAndAViewWithoutOneShowsNothing)
{
    frame.injectMouseMoved(8, 55, 0);
    wait(600);
    ASSERT_EQ(tips->getShownText(), "Save");
    // Copied while the tooltip is showing, because the redraw check needs the box as it was then.
    const CRect box = tips->getBox();
    log.clear();
    frame.injectMouseMoved(35, 55, 0);  // onto the button without a tooltip
    // Checked before any idle: the move itself must hide the tooltip.
    EXPECT_EQ(tips->getShownText(), "");
    wait(2000);
    EXPECT_EQ(tips->getShownText(), "");
    // The box's area was drawn again without it.
    EXPECT_TRUE(
        std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l == "clip " + toString(box); }));

    // A view removed while hovered takes its tooltip along.
    frame.injectMouseMoved(8, 55, 0);
    wait(600);
    ASSERT_EQ(tips->getShownText(), "Save");
    frame.removeAll(true);
    EXPECT_EQ(tips->getShownText(), "");
    // Idles past the delay once more with the hovered view gone, so a leftover use of it would
    // come out here.
    wait(600);
}

TEST_F(Tooltips, ThePointerLeavingTheWindowTakesTheTooltipAwayAndCancelsAPendingOne)
{
    frame.injectMouseMoved(8, 55, 0);
    wait(600);
    ASSERT_EQ(tips->getShownText(), "Save");
    const CRect box = tips->getBox();
    log.clear();
    frame.injectMouseExited();
    // Leaving hides the tooltip, but the area beneath is drawn again only on the next idle.
    frame.idle();
    EXPECT_EQ(tips->getShownText(), "");
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l == "clip " + toString(box); }))
        << "the box's area is drawn again without it";

    // Left before the delay: nothing shows, however long the pointer stays away.
    frame.injectMouseMoved(8, 55, 0);
    // Short of the 500 ms delay, so the tooltip is still pending when the pointer leaves.
    wait(300);
    frame.injectMouseExited();
    wait(2000);
    EXPECT_EQ(tips->getShownText(), "");
    EXPECT_FALSE(frame.isPointerInside());
    frame.injectMouseMoved(8, 55, 0);
    EXPECT_TRUE(frame.isPointerInside());
}

}  // namespace
