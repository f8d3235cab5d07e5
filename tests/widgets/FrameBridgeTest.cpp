// The bridge view between VSTGUI and the widget tree: point translation,
// drags by the press's button word, hover from idle calls, the offscreen
// buffer and the copy to the screen, closing and resizing.

#include "WidgetTreeKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

using namespace widgets_test;

// An editor-like frame: 1008 x 608 with the bridge view below a 21-pixel toolbar.
class Bridge : public ::testing::Test, public BridgeRig {
protected:
    Bridge()
    {
        frame.setDrawLog(&log);
        root = new ProbePanel("root", events, 1008, 587);
        root->addComponent(&child);
        install(root);
    }
    ~Bridge() override { root->removeComponent(&child); }

    CMouseEventResult press(int x, int y, long buttons)
    {
        CPoint where(x, y);
        return bridge->onMouseDown(where, buttons);
    }
    CMouseEventResult move(int x, int y, long buttons)
    {
        CPoint where(x, y);
        return bridge->onMouseMoved(where, buttons);
    }
    void release(int x, int y)
    {
        CPoint where(x, y);
        bridge->onMouseUp(where, 0);
    }
    bool drew(const std::string& start) const
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }

    CDrawLog log;
    Events events;
    Probe child{"child", events, 0, 0, 500, 500};
    ProbePanel* root = nullptr;
};

TEST_F(Bridge, APressReachesThePanelBelowTheToolbarAndDragsFollowOnlyThePressWord)
{
    child.pressAnswer = false;
    EXPECT_EQ(press(10, 30, kLButton), kMouseEventHandled);
    EXPECT_EQ(events, (Events{"child focus", "child press (10,9) 2", "child blur"}));
    EXPECT_TRUE(bridge->isButtonDown()) << "even when nobody took the press";

    // Nobody is focused after a declined press: drags go nowhere, so take one.
    child.pressAnswer = true;
    release(10, 30);
    events.clear();
    press(10, 30, kLButton);
    move(10, 30, kLButton);           // the press point itself: no drag
    move(12, 40, kLButton);           // a drag
    move(14, 50, kLButton | kShift);  // another word: none
    move(16, 60, kLButton);           // the press word again
    release(16, 60);
    move(18, 70, kLButton);  // after the release: none
    EXPECT_EQ(events, (Events{"child focus", "child press (10,9) 2", "child drag (12,19)", "child drag (16,39)",
                              "child release (16,39)"}));
    EXPECT_EQ(bridge->getLastPoint(), CPoint(18, 70));
}

TEST_F(Bridge, WithoutAPanelPressesWantNothingMoreAndWheelsAreNotHandled)
{
    CRect size(0, 21, 100, 100);
    CPoint origin(0, 0);
    AFrame bare(size, nullptr, 0, nullptr, origin, &frame, nullptr, nullptr);
    CPoint where(5, 25);
    EXPECT_EQ(bare.onMouseDown(where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(bare.onWheel(where, 1.0f, 0));
    EXPECT_TRUE(bridge->onWheel(where, 1.0f, 0)) << "handled, and the tree hears nothing";
    EXPECT_TRUE(events.empty());
}

TEST_F(Bridge, IdleCallsHoverOnlyWhileNoButtonIsDownAndAskForARedrawWhenOutOfDate)
{
    bridge->idle(20, 41);
    EXPECT_EQ(events, (Events{"child move (20,20)", "child idle"}));
    EXPECT_TRUE(bridge->isDirty());

    press(20, 41, kLButton);
    events.clear();
    bridge->idle(30, 51);
    EXPECT_EQ(events, (Events{"child idle"}));
    release(30, 51);
    events.clear();
    bridge->idle(30, 51);  // the tracked point: no move
    EXPECT_EQ(events, (Events{"child idle"}));
}

TEST_F(Bridge, ThePointerLeavingTheViewEndsTheHoverAndItsReturnIsAMoveEvenAtTheSamePoint)
{
    // A strip above the bridge view, as the toolbar lies.
    frame.addView(new CView(CRect(0, 0, 1008, 21)));
    struct Case {
        const char* how;
        std::function<void()> leave;
    } cases[] = {{"out of the window", [&] { frame.injectMouseExited(); }},
                 {"onto the strip", [&] { frame.injectMouseMoved(20, 10, 0); }}};
    for (const Case& c : cases) {
        frame.injectMouseMoved(20, 41, 0);
        bridge->idle(20, 41);
        events.clear();
        // No move reaches the tree when the pointer goes: the frame tells the view.
        c.leave();
        bridge->idle(20, 41);
        EXPECT_EQ(events, (Events{"child exit", "child idle"})) << c.how;
        events.clear();
        bridge->idle(20, 41);
        EXPECT_EQ(events, (Events{"child idle"})) << c.how << ": told once";

        frame.injectMouseMoved(20, 41, 0);
        events.clear();
        bridge->idle(20, 41);
        EXPECT_EQ(events, (Events{"child move (20,20)", "child idle"})) << c.how;
    }

    // While a button is down the pointer may roam outside: the drag keeps it.
    frame.injectMouseDown(20, 41, kLButton);
    frame.injectMouseMoved(20, 10, kLButton);
    events.clear();
    bridge->idle(20, 41);
    EXPECT_EQ(events, (Events{"child idle"}));
    frame.injectMouseUp(20, 41, kLButton);
}

TEST_F(Bridge, OnceDrawnAnIdlePassRedrawsOnlyWhatTheUpdatePassRepainted)
{
    CDrawContext screen(juce::Image(), nullptr);
    bridge->draw(&screen);
    bridge->idle(20, 41);
    frame.redrawNow();
    Probe small{"small", events, 600, 100, 30, 20};
    root->addComponent(&small);
    bridge->idle(20, 41);
    frame.redrawNow();
    events.clear();
    log.clear();

    small.repaint();
    bridge->idle(20, 41);
    EXPECT_EQ(events, (Events{"child idle", "small idle", "small paint (600,100)"})) << "painted at the idle pass";
    EXPECT_FALSE(bridge->isDirty()) << "no redraw of the whole view";
    frame.redrawNow();
    // The frame redraws the bridge view inside the small widget's square only.
    EXPECT_TRUE(std::find(log.begin(), log.end(), "clip (600,121,630,141)") != log.end());
    EXPECT_TRUE(std::find(log.begin(), log.end(), "clip (0,21,1008,608)") == log.end());

    log.clear();
    bridge->idle(20, 41);
    frame.redrawNow();
    EXPECT_TRUE(log.empty()) << "nothing changed, nothing drawn";
    root->removeComponent(&small);
}

TEST_F(Bridge, TwoSmallAreasFarApartAreRedrawnApartNotTheBoxAroundThem)
{
    // Like the two fans of the multi band: two squares 900 pixels apart inside
    // a panel, and a widget between them drawn after both.
    auto* band = new ProbePanel("band", events, 1008, 120);
    Probe left{"left", events, 20, 46, 63, 63};
    Probe right{"right", events, 925, 46, 63, 63};
    Probe middle{"middle", events, 400, 40, 100, 60};
    band->addComponent(&left);
    band->addComponent(&right);
    band->addComponent(&middle);
    band->setBounds(0, 0, 1008, 120);
    root->addComponent(band);
    CDrawContext screen(juce::Image(), nullptr);
    bridge->draw(&screen);
    frame.redrawNow();

    struct Case {
        const char* what;
        std::vector<Probe*> changed;
        std::vector<std::string> clips;
    };
    const Case cases[] = {
        {"both", {&left, &right}, {"clip (20,67,83,130)", "clip (925,67,988,130)"}},
        {"one", {&right}, {"clip (925,67,988,130)"}},
        {"all three",
         {&left, &middle, &right},
         {"clip (20,67,83,130)", "clip (400,61,500,121)", "clip (925,67,988,130)"}},
    };
    for (const Case& c : cases) {
        events.clear();
        log.clear();
        for (Probe* p : c.changed)
            p->repaint();
        bridge->idle(20, 41);
        frame.redrawNow();
        std::vector<std::string> clips;
        std::copy_if(log.begin(), log.end(), std::back_inserter(clips),
                     [](const std::string& l) { return l.rfind("clip (", 0) == 0; });
        // The frame sets each area's clip as it starts on it; the views inside
        // narrow it further, so only the first of each run is the area itself.
        for (const std::string& clip : c.clips)
            EXPECT_TRUE(std::find(clips.begin(), clips.end(), clip) != clips.end()) << c.what << ": " << clip;
        EXPECT_TRUE(std::find(clips.begin(), clips.end(), "clip (20,67,988,130)") == clips.end()) << c.what;
        EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                                 [&](const std::string& e) {
                                     return e.rfind("middle paint", 0) == 0 &&
                                            std::find(c.changed.begin(), c.changed.end(), &middle) == c.changed.end();
                                 }))
            << c.what << ": the widget between them is not drawn over";
    }
    root->removeComponent(band);
    band->removeComponent(&left);
    band->removeComponent(&right);
    band->removeComponent(&middle);
    delete band;
}

TEST_F(Bridge, AWidgetChangedAfterTheIdlePassReachesTheScreenWhenTheFrameDrawsAnotherArea)
{
    // Two fans turning far apart and a switch between them, clicked (or set
    // by a value notice) after the idle's pass: the frame then draws only the
    // fans' squares, and the bridge's own pass paints the switch into the
    // buffer there; its square must still be copied out, not left behind.
    auto* band = new ProbePanel("band", events, 1008, 120);
    Probe left{"left", events, 20, 46, 63, 63};
    Probe right{"right", events, 925, 46, 63, 63};
    Probe toggle{"switch", events, 400, 40, 18, 18};
    band->addComponent(&left);
    band->addComponent(&right);
    band->addComponent(&toggle);
    band->setBounds(0, 0, 1008, 120);
    root->addComponent(band);
    CDrawContext screen(juce::Image(), nullptr);
    bridge->draw(&screen);
    frame.redrawNow();

    left.repaint();
    right.repaint();
    bridge->idle(20, 41);
    toggle.repaint();
    events.clear();
    log.clear();
    frame.redrawNow();
    frame.redrawNow();
    EXPECT_EQ(std::count(events.begin(), events.end(), "switch paint (400,40)"), 1);
    EXPECT_TRUE(std::find(log.begin(), log.end(), "clip (400,61,418,79)") != log.end())
        << "the switch's square is drawn to the screen";

    log.clear();
    bridge->idle(20, 41);
    frame.redrawNow();
    EXPECT_TRUE(log.empty()) << "and nothing more afterwards";

    root->removeComponent(band);
    band->removeComponent(&left);
    band->removeComponent(&right);
    band->removeComponent(&toggle);
    delete band;
}

TEST_F(Bridge, TheFirstDrawAndTheFirstAfterCloseRepaintEverythingAndTheWholeViewIsCopied)
{
    CDrawLog screenLog;
    CDrawContext screen(juce::Image(), &screenLog);
    bridge->draw(&screen);
    EXPECT_TRUE(drew("offscreen 1008x587 background(0,0,0,255)"));
    EXPECT_EQ(events, (Events{"root back (0,0,1008,587) (0,0)", "child paint (0,0)"}));
    EXPECT_EQ(screenLog, (CDrawLog{"copy dst(0,21,1008,608) src(0,0)"}));

    events.clear();
    screenLog.clear();
    bridge->draw(&screen);
    EXPECT_TRUE(events.empty()) << "painted whole, the child is up to date: no second paint";
    bridge->draw(&screen);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(screenLog.size(), 2u) << "copied at every draw";

    bridge->close();
    EXPECT_FALSE(bridge->hasOffscreen());
    EXPECT_FALSE(child.isVisible()) << "closing hides the children";
    child.setVisible(true);
    events.clear();
    bridge->draw(&screen);
    EXPECT_EQ(events, (Events{"root back (0,0,1008,587) (0,0)", "child paint (0,0)"}));
}

TEST_F(Bridge, ResizingMovesTheViewTheFrameAndTheHostWindow)
{
    EXPECT_TRUE(bridge->resize(1008, 400, -1));
    EXPECT_EQ(bridge->getViewSize(), CRect(0, 21, 1008, 421));
    EXPECT_EQ(frame.getViewSize(), CRect(0, 0, 1008, 421));
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"sizeWindow 1008 421"}));

    plugin.calls.clear();
    bridge->resize(1008, 587, -1);
    EXPECT_EQ(frame.getViewSize(), CRect(0, 0, 1008, 608));
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"sizeWindow 1008 608"}));
    EXPECT_EQ(bridge->getMouseableArea(), CRect(0, 21, 1008, 608));
}

TEST_F(Bridge, AbsolutePositionsWithTheFrameOffsetAddTheViewsPlace)
{
    EXPECT_EQ(child.getAbsolutePosY(true), 21);
    EXPECT_EQ(child.getAbsolutePosY(false), 0);
    EXPECT_EQ(child.getFrame(), bridge);
}

TEST(CopyExclude, TheAreaIsCopiedAroundTheExclusionWithSourcesMovingAlong)
{
    const struct {
        CRect area, exclusion;
        CDrawLog expected;
    } cases[] = {
        {{0, 0, 100, 50}, {}, {"copy dst(0,0,100,50) src(0,10)"}},
        {{0, 0, 100, 50}, {200, 0, 300, 50}, {"copy dst(0,0,100,50) src(0,10)"}},
        {{0, 0, 100, 50},
         {40, 20, 60, 30},
         {"copy dst(0,0,40,50) src(0,10)", "copy dst(60,0,100,50) src(60,10)", "copy dst(40,0,60,20) src(40,10)",
          "copy dst(40,30,60,50) src(40,40)"}},
        {{0, 0, 100, 50}, {-10, -10, 50, 100}, {"copy dst(50,0,100,50) src(50,10)"}},
        {{0, 0, 0, 50}, {}, {}},
    };
    for (const auto& c : cases) {
        CDrawLog log;
        CDrawContext screen(juce::Image(), &log);
        COffscreenContext buffer(nullptr, 100, 60);
        AFrame::copyExclude(&buffer, &screen, c.area, c.exclusion, CPoint(0, 10));
        EXPECT_EQ(log, c.expected) << toString(c.area) << " less " << toString(c.exclusion);
    }
}

}  // namespace
