// Views, containers and the headless frame of the VSTGUI stand-in: ownership,
// mouse and key routing, redrawing from idle and the frame's picture.

#include "VstguiTestKit.h"

#include <algorithm>
#include <iterator>

#ifndef ORVANA_PLATFORM_TEST_DATA
#error "ORVANA_PLATFORM_TEST_DATA names the folder of the stored reference pictures"
#endif

using namespace vstgui_test;

namespace {

using Events = std::vector<std::string>;

TEST(ViewRouting, APressGoesDownTheStackUntilAViewTakesItAndItsAnswerDecidesTheDrag)
{
    // The views keep a reference to this list, so it must be declared before the frame that
    // destroys them.
    Events events;
    CFrame frame(CRect(0, 0, 200, 100), nullptr, nullptr);
    // Bottom to top: takes the press (1), then "don't need moves" (3), then passes (0).
    frame.addView(new ScriptedView(CRect(0, 0, 100, 100), kMouseEventHandled, events, "keeper"));
    // Overlaps the keeper between x = 50 and 100; the presses below are placed so that the overlap
    // does not decide who answers.
    frame.addView(
        new ScriptedView(CRect(50, 0, 150, 100), kMouseDownEventHandledButDontNeedMovedOrUpEvents, events, "oneshot"));
    frame.addView(new ScriptedView(CRect(20, 0, 60, 50), kMouseEventNotImplemented, events, "passer"));

    // At (30, 10) only the passer and the keeper lie: the passer answers 0.
    frame.injectMouseDown(30, 10, kLButton);
    // The keeper took the press, so it gets the whole drag, even where the pointer is over another
    // view.
    frame.injectMouseMoved(180, 90, kLButton);  // outside the keeper, over the one-shot view
    frame.injectMouseUp(190, 95, kLButton);
    EXPECT_EQ(events, Events({"passer down (30,10) 2", "keeper down (30,10) 2", "keeper moved (180,90) 2",
                              "keeper up (190,95)"}));

    // The one-shot view gets its press alone.
    events.clear();
    // At x = 120 only the one-shot view lies under the pointer. Its answer ends the exchange, so
    // the held move to (10, 10) goes to nobody, not even to the keeper found there.
    frame.injectMouseDown(120, 10, kLButton);
    frame.injectMouseMoved(10, 10, kLButton);
    frame.injectMouseUp(10, 10, kLButton);
    EXPECT_EQ(events, Events({"oneshot down (120,10) 2"}));

    // Moves with no button go to the view under the pointer.
    events.clear();
    // At y = 90 the passer, which ends at 50, is out of reach. x = 10 then hits only the keeper
    // and x = 140 only the one-shot view.
    frame.injectMouseMoved(10, 90, 0);
    frame.injectMouseMoved(140, 90, 0);
    EXPECT_EQ(events, Events({"keeper moved (10,90) 0", "oneshot moved (140,90) 0"}));
    CPoint where;
    frame.getCurrentMouseLocation(where);
    EXPECT_EQ(where, CPoint(140, 90));
}

TEST(ViewRouting, HiddenAndMouseDisabledViewsAreSkippedAndTheMouseableAreaCounts)
{
    Events events;
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
    frame.addView(new ScriptedView(CRect(0, 0, 100, 100), kMouseEventHandled, events, "bottom"));
    auto* hidden = new ScriptedView(CRect(0, 0, 100, 100), kMouseEventHandled, events, "hidden");
    auto* disabled = new ScriptedView(CRect(0, 0, 100, 100), kMouseEventHandled, events, "disabled");
    auto* narrow = new ScriptedView(CRect(0, 0, 100, 100), kMouseEventHandled, events, "narrow");
    frame.addView(hidden);
    // The rectangle is the area that reacts to the mouse, and false turns the mouse off for the
    // view however large that area is.
    frame.addView(disabled, CRect(0, 0, 100, 100), false);
    // The view covers the whole frame but reacts only within its top left 10 x 10.
    frame.addView(narrow, CRect(0, 0, 10, 10));
    hidden->setVisible(false);

    // (50, 50) lies outside the narrow area, and the disabled and hidden views are passed over, so
    // the press falls through three views to the bottom one. (5, 5) is inside the narrow area and
    // stops at the topmost view.
    frame.injectMouseDown(50, 50, kRButton);
    frame.injectMouseUp(50, 50, kRButton);
    frame.injectMouseDown(5, 5, kRButton);
    EXPECT_EQ(events, Events({"bottom down (50,50) 8", "bottom up (50,50)", "narrow down (5,5) 8"}));
}

TEST(ViewRouting, NestedContainersHandTheirChildrenLocalPointsAndKeysGoToTheFocusView)
{
    Events events;
    CFrame frame(CRect(0, 0, 300, 200), nullptr, nullptr);
    // Children are placed relative to the container's corner at (100, 50), so the button's (10,
    // 10, 30, 30) is (110, 60, 130, 80) in the frame.
    auto* bar = new CViewContainer(CRect(100, 50, 300, 100), &frame);
    auto* button = new ScriptedView(CRect(10, 10, 30, 30), kMouseEventHandled, events, "button");
    bar->addView(button);
    frame.addView(bar);
    EXPECT_EQ(button->getFrame(), &frame);
    CRect inFrame = button->getViewSize();
    EXPECT_EQ(button->localToFrame(inFrame), CRect(110, 60, 130, 80));

    // (115, 65) less the container's corner gives (15, 15). The buttons arrive with the modifier
    // still in them: 2 for the left button plus 16 for shift makes 18.
    frame.injectMouseDown(115, 65, kLButton | kShift);
    // The drag stays with the button outside its container too, and its points are still local:
    // (0, 0) becomes (-100, -50).
    frame.injectMouseMoved(0, 0, kLButton | kShift);
    frame.injectMouseUp(0, 0, 0);

    VstKeyCode key{'a', 0, 0};
    EXPECT_EQ(frame.injectKey(key), -1);  // no focus view yet
    frame.setFocusView(button);
    // The focus view's own answer comes back, here the 1 from ScriptedView, while -1 above means
    // that no view got the key. 97 is the code of 'a'.
    EXPECT_EQ(frame.injectKey(key), 1);
    EXPECT_EQ(events, Events({"button down (15,15) 18", "button moved (-100,-50) 18", "button up (-100,-50)",
                              "button key 97"}));
    // Removing the view's container takes the focus with it.
    frame.removeView(bar, true);
    EXPECT_EQ(frame.getFocusView(), nullptr);
    EXPECT_EQ(frame.injectKey(key), -1);
}

TEST(ViewOwnership, RemovingWithReleaseDeletesAndWithoutOnlyDetaches)
{
    Events events;
    // Lives outside the inner block so that the count can still be read after the frame is
    // destroyed.
    int deletions = 0;
    {
        CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
        auto* released = new ScriptedView(CRect(0, 0, 10, 10), kMouseEventHandled, events, "a", &deletions);
        auto* kept = new ScriptedView(CRect(0, 0, 10, 10), kMouseEventHandled, events, "b", &deletions);
        auto* owned = new ScriptedView(CRect(0, 0, 10, 10), kMouseEventHandled, events, "c", &deletions);
        frame.addView(released);
        frame.addView(kept);
        frame.addView(owned);
        EXPECT_EQ(frame.getNbViews(), 3);

        EXPECT_TRUE(frame.removeView(released, true));
        EXPECT_EQ(deletions, 1);
        // Without release the frame's reference passes back to the caller, who must forget the
        // view or add it again.
        EXPECT_TRUE(frame.removeView(kept, false));
        EXPECT_EQ(deletions, 1);
        EXPECT_FALSE(frame.isChild(kept));
        EXPECT_EQ(kept->getFrame(), nullptr);
        EXPECT_FALSE(frame.removeView(kept, true));  // no longer a child: nothing happens
        EXPECT_EQ(deletions, 1);

        // A view held elsewhere survives its release from the frame.
        frame.addView(kept);
        // Raises the count to 2. The release in removeView takes one away, so the view lives on
        // with 1 until forget deletes it.
        kept->remember();
        frame.removeView(kept, true);
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(kept->getNbReference(), 1);
        kept->forget();
        EXPECT_EQ(deletions, 2);
    }
    // The frame releases what it still holds.
    EXPECT_EQ(deletions, 3);
}

TEST(ViewOwnership, AViewThatTookThePressMayBeRemovedBeforeItsRelease)
{
    Events events;
    int deletions = 0;
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
    auto* view = new ScriptedView(CRect(0, 0, 100, 100), kMouseEventHandled, events, "gone", &deletions);
    frame.addView(view);
    frame.injectMouseDown(5, 5, kLButton);
    // Removal comes between press and release, while the view still owns the drag. The frame must
    // drop it as the drag's target, or the next move would reach a deleted object.
    frame.removeView(view, true);
    EXPECT_EQ(deletions, 1);
    frame.injectMouseMoved(6, 6, kLButton);
    frame.injectMouseUp(6, 6, kLButton);
    EXPECT_EQ(events, Events({"gone down (5,5) 2"}));
}

TEST(ViewAttributes, TheTooltipTextIsStoredWithItsTerminatorAndCopiesKeepIt)
{
    CView view(CRect(0, 0, 10, 10));
    const char text[] = "MIDI assignment menu";
    // sizeof counts the closing zero: 20 characters are stored as 21 bytes, which lets the text be
    // read back as a C string.
    EXPECT_TRUE(view.setAttribute(kCViewTooltipAttribute, sizeof(text), text));
    long size = 0;
    ASSERT_TRUE(view.getAttributeSize(kCViewTooltipAttribute, size));
    EXPECT_EQ(size, static_cast<long>(sizeof(text)));
    char read[64] = {};
    long got = 0;
    // A buffer of 4 cannot hold the 21 bytes, and the call fails instead of returning a shortened
    // text.
    EXPECT_FALSE(view.getAttribute(kCViewTooltipAttribute, 4, read, got));  // too small a buffer
    ASSERT_TRUE(view.getAttribute(kCViewTooltipAttribute, sizeof(read), read, got));
    EXPECT_STREQ(read, text);

    // The copy comes with a single reference that belongs to the caller, so one forget deletes it.
    CView* copy = view.newCopy();
    ASSERT_TRUE(copy->getAttribute(kCViewTooltipAttribute, sizeof(read), read, got));
    EXPECT_STREQ(read, text);
    EXPECT_EQ(copy->getNbReference(), 1);
    copy->forget();
    EXPECT_TRUE(view.removeAttribute(kCViewTooltipAttribute));
    EXPECT_FALSE(view.getAttributeSize(kCViewTooltipAttribute, size));
}

// A control that shows frame "value" of a strip, drawn transparent.
class StripControl : public CControl {
public:
    StripControl(const CRect& size, CBitmap* strip) : CControl(size, nullptr, 7, strip) {}
    void draw(CDrawContext* context) override
    {
        // The view is as high as one frame, so the value selects the source row: value 1 at height
        // 16 starts at row 16, the second frame. A fraction is cut off.
        const long frameHeight = size.height();
        background->drawTransparent(context, size, CPoint(0, static_cast<long>(value) * frameHeight));
        // Without this the control would stay dirty and every idle would draw it again.
        setDirty(false);
    }
};

class HeadlessFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 120 x 80 panel background, a 20 x 20 opaque tile and a 16 x 32 two-frame keyed strip.
        artwork.add(310, makeImage(120, 80, [](int x, int y) { return rgb(x * 2, y * 3, 90); }));
        artwork.add(311,
                    makeImage(20, 20, [](int x, int y) { return (x + y) % 4 < 2 ? rgb(250, 250, 0) : rgb(0, 0, 0); }));
        artwork.add(312, makeImage(16, 32, [](int x, int y) {
                        if (y >= 16 && (x < 4 || x > 11))
                            return rgb(255, 0, 255);  // the second frame is a narrow bar
                        return y < 16 ? rgb(0, 200, 255) : rgb(255, 255, 255);
                    }));
    }

    // The fixture of the reference picture; no text. The views keep the bitmaps.
    void build(CFrame& frame)
    {
        auto* panelBitmap = new CBitmap(310);
        auto* tile = new CBitmap(311);
        auto* keyed = new CBitmap(312);
        // Must equal the colour painted beside the bar in the strip's second frame; those pixels
        // are then left out and the panel shows through.
        keyed->setTransparentColor(CColor{255, 0, 255, 0});
        auto* panel = new CViewContainer(CRect(0, 0, 120, 80), &frame, panelBitmap);
        panel->addView(new CControl(CRect(10, 10, 30, 30), nullptr, 1, tile));
        // 16 x 16, half the height of the strip bitmap, so one of its two frames shows at a time.
        strip = new StripControl(CRect(60, 20, 76, 36), keyed);
        panel->addView(strip);
        frame.addView(panel);
        for (CBitmap* bitmap : {panelBitmap, tile, keyed})
            bitmap->forget();
    }

    ArtworkFolder artwork;
    // Not owned: null until build, and valid only as long as the frame passed to build.
    StripControl* strip = nullptr;
};

TEST_F(HeadlessFrame, SnapshotMatchesTheStoredReferencePicture)
{
    CFrame frame(CRect(0, 0, 120, 80), nullptr, nullptr);
    build(frame);
    // Set before the first idle, so the picture holds the strip's second frame, the one with the
    // keyed edges.
    strip->setValue(1.f);
    frame.idle();

    const juce::File reference = juce::File(ORVANA_PLATFORM_TEST_DATA).getChildFile("headless-frame.png");
    const juce::File shot = artwork.file("snapshot.png");
    ASSERT_TRUE(frame.snapshot(shot));
    // With the variable set, the new picture replaces the reference before it is loaded, so the
    // comparison below then reads the picture just written.
    if (std::getenv("ORVANA_UPDATE_REFERENCES") != nullptr)
        shot.copyFileTo(reference);
    const juce::Image expected = juce::ImageFileFormat::loadFrom(reference);
    ASSERT_TRUE(expected.isValid()) << reference.getFullPathName();
    EXPECT_EQ(firstDifference(juce::ImageFileFormat::loadFrom(shot), expected), "");
    // The keyed bar shows the panel where the strip's key colour lies.
    EXPECT_EQ(pixel(frame.getCanvas(), 60, 20),
              pixel(makeImage(120, 80, [](int x, int y) { return rgb(x * 2, y * 3, 90); }), 60, 20));
    // x = 65 is column 5 of the strip, inside the bar that covers columns 4 to 11, while column 0
    // above is key colour.
    EXPECT_EQ(pixel(frame.getCanvas(), 65, 20), "(255,255,255,255)");
}

TEST_F(HeadlessFrame, IdleRedrawsWhatIsDirtyOrInvalidAndNothingElse)
{
    CDrawLog log;
    CFrame frame(CRect(0, 0, 120, 80), nullptr, nullptr);
    frame.setDrawLog(&log);
    build(frame);
    frame.idle();
    ASSERT_FALSE(log.empty());

    log.clear();
    frame.idle();
    // The message is built only when the check fails, and then the log has a first line.
    EXPECT_TRUE(log.empty()) << log.front();

    // A changed value makes the control dirty: its rectangle is drawn again,
    // the panel's background under it first.
    strip->setValue(1.f);
    frame.idle();
    // The panel is drawn only within the dirty rectangle, and its source starts at the same point,
    // which keeps the background in register.
    EXPECT_NE(std::find(log.begin(), log.end(), "bitmap 310 opaque dst(60,20,76,36) src(60,20)"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "bitmap 312 transparent dst(60,20,76,36) src(0,16)"), log.end());
    // The tile ends at x = 30, well clear of the strip's area from 60 to 76, so it must not be
    // drawn.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("bitmap 311", 0) == 0; }),
              0);

    log.clear();
    frame.invalidate(CRect(0, 0, 5, 5));
    frame.idle();
    EXPECT_NE(std::find(log.begin(), log.end(), "bitmap 310 opaque dst(0,0,5,5) src(0,0)"), log.end());
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("bitmap 312", 0) == 0; }),
              0);

    // Areas apart are drawn apart, not the box around them; overlapping ones merge.
    log.clear();
    frame.invalidate(CRect(0, 0, 5, 5));
    frame.invalidate(CRect(100, 60, 110, 70));
    // Overlaps the first area from (3, 3) to (5, 5), so the two become (0, 0, 8, 8). The far area
    // is given in between, so merging cannot rely on neighbours in the order of calls.
    frame.invalidate(CRect(3, 3, 8, 8));
    frame.idle();
    const auto backgrounds = [&log] {
        std::vector<std::string> drawn;
        std::copy_if(log.begin(), log.end(), std::back_inserter(drawn),
                     [](const std::string& l) { return l.rfind("bitmap 310", 0) == 0; });
        // Sorted so that the check does not depend on which area is drawn first.
        std::sort(drawn.begin(), drawn.end());
        return drawn;
    };
    EXPECT_EQ(backgrounds(), (std::vector<std::string>{"bitmap 310 opaque dst(0,0,8,8) src(0,0)",
                                                       "bitmap 310 opaque dst(100,60,110,70) src(100,60)"}));

    // Growing the frame keeps the picture and draws the new part.
    frame.setSize(150, 80);
    EXPECT_EQ(frame.getCanvas().getWidth(), 150);
    frame.idle();
    // The strip was not changed since, so its white bar must have survived the larger canvas.
    EXPECT_EQ(pixel(frame.getCanvas(), 65, 20), "(255,255,255,255)");
}

}  // namespace
