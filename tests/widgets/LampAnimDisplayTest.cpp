// Lamps hold short events, animations keep their rate whatever the idle rate,
// displays bound their text, hit zones swallow presses; and nothing of these
// widgets or the buttons stays behind once they are deleted.

#include "WidgetTreeKit.h"
#include "platform/PlatformClock.h"
#include "widgets/AButton.h"
#include "widgets/ADisplay.h"
#include "widgets/ALamp.h"
#include "widgets/AOVKeyboard.h"
#include "widgets/ARuban.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace widgets_test;

// Moves the test clock forward by a number of milliseconds. The clock counts microseconds, so 100
// becomes 100000; widening before multiplying keeps the product out of a 32-bit long.
void advance(long millis)
{
    advanceTestMicroseconds(static_cast<std::uint64_t>(millis) * 1000);
}

class Lamps : public ::testing::Test {
protected:
    // Puts the clock at 6,000,000 ms, so no test depends on where the one before it left the time.
    // The count is past 2^32 and needs the ULL.
    void SetUp() override { setTestMicroseconds(6000000000ULL); }
    // The strip frame a paint draws.
    static std::string frameDrawn(ALamp& lamp, int stripId)
    {
        RecordingContext context;
        lamp.paint(context.get(), 0, 0);
        const auto draws = bitmapDraws(context.log, stripId);
        // Keeps only the tail of the log line, such as "src(0,8)", so that destination and opacity
        // don't matter here. An empty string means the strip was not drawn.
        return draws.empty() ? "" : draws.front().substr(draws.front().find("src("));
    }
    // Two 8 x 8 frames stacked vertically: frame 0 starts at y 0 and frame 1 at y 8.
    Strip strip{70, 8, 8, 2};
    // Strip overloads operator&, so &strip is the CBitmap* inside it. The style keeps using that
    // bitmap, so strip has to be declared first and outlive it.
    ASwitchStyle style{&strip, 8, 8, 2, true, nullptr};
};

TEST_F(Lamps, ALampStaysLit100MsAfterTheLastNonZeroState)
{
    ALamp lamp(&style);
    lamp.setValue(1);
    advance(30);
    lamp.setValue(0);
    EXPECT_EQ(lamp.getShownState(), 1) << "held";
    EXPECT_TRUE(lamp.isOffPending());
    // 30 + 70 puts the clock exactly 100 ms after the 1. The hold ends only when more than 100 ms
    // have passed, hence the extra millisecond below.
    advance(70);
    lamp.idle();
    EXPECT_EQ(lamp.getShownState(), 1) << "100 ms is not yet later";
    advance(1);
    lamp.idle();
    EXPECT_EQ(lamp.getShownState(), 0);
    EXPECT_FALSE(lamp.isOffPending());

    lamp.setValue(1);
    // With 150 ms gone the hold is already over, so setValue(0) switches the lamp off by itself,
    // without an idle pass.
    advance(150);
    lamp.setValue(0);
    EXPECT_EQ(lamp.getShownState(), 0) << "past the hold: off at once";

    lamp.setValue(1);
    advance(80);
    lamp.setValue(1);
    advance(80);
    // This comes 160 ms after the first 1 but only 80 ms after the second, and the hold counts
    // from the second.
    lamp.setValue(0);
    lamp.idle();
    EXPECT_EQ(lamp.getShownState(), 1) << "the second 1 extended the hold";
    advance(21);
    lamp.idle();
    EXPECT_EQ(lamp.getShownState(), 0);

    lamp.setValue(1);
    advance(30);
    lamp.setValue(0);
    // The 2 arrives while an off is pending. If that off survived, the idle 200 ms later would put
    // the lamp out.
    lamp.setValue(2);
    advance(200);
    lamp.idle();
    EXPECT_EQ(lamp.getShownState(), 2) << "a new state cancels the pending off";
}

TEST_F(Lamps, APollingLampFollowsTheInstrumentsLampState)
{
    RecordingPlugin plugin;
    RecordingInstrument instrument(&plugin);
    ALamp lamp(&style, &instrument, 3);
    plugin.led = 1;
    lamp.idle();
    plugin.led = 0;
    advance(50);
    // This pass reads the 0 only 50 ms after the 1 was seen, so the off must wait; the next pass
    // comes at 101 ms.
    lamp.idle();
    EXPECT_EQ(lamp.getShownState(), 1);
    advance(51);
    lamp.idle();
    EXPECT_EQ(lamp.getShownState(), 0);
    EXPECT_EQ(plugin.calls.front(), "getEtatLed 3");
}

TEST_F(Lamps, PaintClampsTheFrameToTheStripAndReversesIt)
{
    ALamp lamp(&style);
    EXPECT_EQ(lamp.getWidth(), 8);
    // State 5 is past the two frames and is drawn as the last one, frame 1 at y 8.
    lamp.setValue(5);
    EXPECT_EQ(frameDrawn(lamp, 70), "src(0,8)");
    // The lamp reads its style at each paint, so this change shows without a new lamp. Reversing
    // swaps frame 1 for frame 0.
    style.reversed = true;
    EXPECT_EQ(frameDrawn(lamp, 70), "src(0,0)");
    advance(101);
    lamp.setValue(0);
    EXPECT_EQ(frameDrawn(lamp, 70), "src(0,8)");
    style.transparent = false;
    RecordingContext context;
    lamp.paint(context.get(), 0, 0);
    EXPECT_EQ(bitmapDraws(context.log, 70).front().rfind("bitmap 70 opaque", 0), 0u);
}

class Animations : public ::testing::Test {
protected:
    void SetUp() override { setTestMicroseconds(6000000000ULL); }
    Strip strip{71, 10, 10, 8};
    // Eight frames at five cycles a second make 40 frames a second, or 25 ms a frame; the times
    // below follow from that.
    AAnim anim{nullptr, &strip, 10, 10, 8};
};

TEST_F(Animations, FramesAdvanceFiveCyclesASecondKeepingTheRemainder)
{
    anim.idle();  // the timing starts
    const long start = anim.getLastStepTime();
    EXPECT_EQ(anim.getCurrentFrame(), 0);
    advance(100);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 4);
    EXPECT_EQ(anim.getLastStepTime(), start + 100);
    // 30 ms hold one whole frame. The step time moves by 25 and not 30, so the spare 5 ms and the
    // next 20 complete another frame.
    advance(30);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 5);
    EXPECT_EQ(anim.getLastStepTime(), start + 125) << "5 ms kept for the next frame";
    advance(20);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 6);
    // Four more frames lead from 6 to 10, which wraps to 2 in a strip of eight; frame 2 starts at
    // y 20.
    advance(100);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 2) << "wraps round the strip";

    RecordingContext context;
    anim.paint(context.get(), 3, 4);
    EXPECT_EQ(bitmapDraws(context.log, 71),
              std::vector<std::string>({"bitmap 71 transparent dst(3,4,13,14) src(0,20)"}));
    EXPECT_TRUE(strip.bitmap.hasTransparentColor());

    // Only a new frame is drawn: a whole turn between two idles shows the same one.
    anim.setUpToDate(true);
    // 200 ms are eight frames, a full turn back to frame 2.
    advance(200);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 2);
    EXPECT_TRUE(anim.isUpToDate()) << "the same frame again: no repaint";
    advance(25);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 3);
    EXPECT_FALSE(anim.isUpToDate());
}

TEST_F(Animations, StoppingDisablingAndRestartingTheTiming)
{
    struct Clicks : AAnimListener {
        void movieClicked() override { ++count; }
        int count = 0;
    } clicks;
    anim.setListener(&clicks);
    anim.idle();
    anim.setEnabled(false);
    advance(500);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 0);
    // A disabled animation still swallows the press but doesn't tell its listener.
    EXPECT_TRUE(anim.mousePressed(1, 1, kLButton));
    EXPECT_EQ(clicks.count, 0);
    anim.setEnabled(true);
    EXPECT_TRUE(anim.mousePressed(1, 1, kLButton));
    EXPECT_EQ(clicks.count, 1);

    // playStop toggles and answers the new state: false for stopped, true for running.
    EXPECT_FALSE(anim.playStop());
    advance(500);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 0);
    EXPECT_TRUE(anim.playStop());
    // Were the 500 ms spent stopped counted, they would make 20 frames and the animation would
    // jump to frame 4.
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 0) << "the first pass after a start only records the time";
    advance(25);
    anim.idle();
    EXPECT_EQ(anim.getCurrentFrame(), 1);

    AAnim empty(nullptr, nullptr, 10, 10, 0);
    empty.idle();
    advance(1000);
    empty.idle();  // no frames: nothing to divide by
    EXPECT_EQ(empty.getCurrentFrame(), 0);
}

TEST(Display, KeepsAtMost255CharactersAndDrawsWithItsStyle)
{
    ADisplayStyle style(nullptr, 120, 14, 11, CColor{1, 2, 3, 255}, kRightText, kBoldFace);
    const std::string longText(300, 'x');
    ADisplay display(&style, longText.c_str(), false);
    EXPECT_EQ(std::strlen(display.getText()), 255u);
    EXPECT_EQ(display.getWidth(), 120);
    // A null text is taken as an empty one.
    display.setText(nullptr);
    EXPECT_STREQ(display.getText(), "");
    display.setText("Cutoff");

    RecordingContext context;
    display.paint(context.get(), 5, 6);
    // The style has no bitmap, so the text is the only thing drawn.
    ASSERT_EQ(context.log.size(), 1u);
    const std::string& line = context.log[0];
    // The rectangle is the paint position plus the style's size: 5 + 120 = 125 and 6 + 14 = 20.
    EXPECT_EQ(line.rfind("text \"Cutoff\" (5,6,125,20) right", 0), 0u) << line;
    EXPECT_NE(line.find(",11,bold"), std::string::npos) << line;
    EXPECT_NE(line.find("colour(1,2,3,255)"), std::string::npos) << line;

    Strip back(72, 120, 14);
    ADisplayStyle withBack(&back, 120, 14, 11, kBlackCColor, kLeftText, kNormalFace);
    display.setStyle(&withBack);
    RecordingContext backed;
    display.paint(backed.get(), 5, 6);
    EXPECT_EQ(bitmapDraws(backed.log, 72), std::vector<std::string>({"bitmap 72 opaque dst(5,6,125,20) src(0,0)"}));
    display.setVisible(false);
    RecordingContext hidden;
    display.paint(hidden.get(), 5, 6);
    EXPECT_TRUE(hidden.log.empty());
}

TEST(HitZone, SwallowsEveryPressAndReportsItsZone)
{
    struct Zones : AHitZoneListener {
        void ClicInZone(int zone) override { heard.push_back(zone); }
        std::vector<int> heard;
    } zones;
    // Without a listener the press is still swallowed.
    AHitZone silent(4, nullptr);
    EXPECT_TRUE(silent.mousePressed(0, 0, kLButton));
    AHitZone zone(7, &zones);
    EXPECT_TRUE(zone.mousePressed(0, 0, kRButton));
    EXPECT_EQ(zones.heard, std::vector<int>({7}));
}

// ---- Teardown -----------------------------------------------------------------------

class Teardown : public ::testing::Test, public CachedBitmaps, public ControlsRig {};

TEST_F(Teardown, DeletedWidgetsLeaveNoRegistrationTooltipOrHiddenPointerBehind)
{
    setTestMicroseconds(6000000000ULL);
    Strip image(73, 20, 10, 2);
    AButtonStyle buttonStyle(&image, 20, 10, nullptr, nullptr);
    auto* button = new AButton(&buttonStyle, &instrument);
    button->setName("Save");
    root->addComponent(button);
    button->showControlPopup();
    // Stops the test here if no tooltip came up; otherwise the null check after the delete would
    // prove nothing.
    ASSERT_NE(root->getWindow(), nullptr);
    // Removing only detaches the button, so the test still owns it and deletes it itself.
    root->removeComponent(button);
    delete button;
    EXPECT_EQ(root->getWindow(), nullptr) << "the tooltip went with its button";

    // A ribbon held when the editor closes, and notices after it is gone.
    auto* ribbon = new ARuban(&instrument, &gui, 546);
    ribbon->setBounds(0, 0, 500, 14);
    ribbon->mousePressed(10, 5, kLButton);
    // Deleted in mid-press, with no mouseReleased, so the destructor has to undo what the press
    // began.
    delete ribbon;
    auto* keyboard = new AOVKeyboard(&instrument);
    delete keyboard;
    // Forgets the calls made so far, so that only those caused by the notice below can fail the
    // test.
    plugin.calls.clear();
    // 546 is the ribbon's own parameter, so a registration left behind would send this notice to a
    // deleted widget.
    gui.setParameter(546, 0.3f);
    EXPECT_TRUE(plugin.calls.empty());
}

}  // namespace
