#include "browser/OvViewport.h"
#include "browser/ViewportNavigator.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using juce_ov::Viewport;
using juce_ov::ViewportListener;
using juce_ov::ViewportNavigator;
using orvana::test::dragAt;
using orvana::test::mouseAt;
using orvana::test::pumpMessages;

namespace {

// A press at from, a drag to to, and the release there.
void dragFrom(juce::Component& component, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
{
    component.mouseDown(mouseAt(component, from.x, from.y, mods));
    component.mouseDrag(dragAt(component, to.x, to.y, from.x, from.y, mods));
    component.mouseUp(dragAt(component, to.x, to.y, from.x, from.y, {}));
}

// Writes every notice it gets, with its own name, into a shared log.
class LoggingListener : public ViewportListener {
public:
    LoggingListener(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

    void viewedComponentChanged(Viewport*, juce::Component* component) override
    {
        log.push_back(name + " content " + (component != nullptr ? component->getName().toStdString() : "null"));
        if (removeOnNotice != nullptr)
            removeOnNotice->removeListener(this);
    }
    void visibleAreaChanged(Viewport*, int x, int y, int width, int height) override
    {
        log.push_back(name + " area " + juce::String::formatted("%d,%d,%d,%d", x, y, width, height).toStdString());
    }

    Viewport* removeOnNotice = nullptr;

private:
    std::string name;
    std::vector<std::string>& log;
};

class ViewportListeners : public ::testing::Test {
protected:
    ViewportListeners()
    {
        viewport.setScrollBarsShown(false, false);
        viewport.setSize(100, 100);
        content.setName("content");
        content.setSize(400, 300);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    Viewport viewport;
    juce::Component content;
    std::vector<std::string> log;
};

TEST_F(ViewportListeners, LastAddedHearsFirstAndATwiceAddedListenerHearsOnce)
{
    LoggingListener a("A", log), b("B", log), c("C", log), never("never", log);
    viewport.addListener(&a);
    viewport.addListener(&b);
    viewport.addListener(&c);
    viewport.addListener(&a);
    viewport.removeListener(&never);
    viewport.removeListener(nullptr);

    viewport.setViewedComponent(&content, false);
    viewport.setViewPosition(50, 20);

    EXPECT_EQ(log, (std::vector<std::string>{"C content content", "B content content", "A content content",
                                             "C area 0,0,100,100", "B area 0,0,100,100", "A area 0,0,100,100",
                                             "C area 50,20,100,100", "B area 50,20,100,100", "A area 50,20,100,100"}));

    log.clear();
    viewport.removeListener(&b);
    viewport.removeListener(&b);
    viewport.notifyComponentChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"C content content", "A content content"}));
    viewport.setViewedComponent(nullptr);
}

TEST_F(ViewportListeners, AListenerMayLeaveInsideItsNoticeAndTheOthersStillHear)
{
    LoggingListener a("A", log), b("B", log), c("C", log);
    viewport.addListener(&a);
    viewport.addListener(&b);
    viewport.addListener(&c);
    b.removeOnNotice = &viewport;
    c.removeOnNotice = &viewport;

    viewport.notifyComponentChanged();
    viewport.notifyComponentChanged();

    EXPECT_EQ(log, (std::vector<std::string>{"C content null", "B content null", "A content null", "A content null"}));
}

TEST_F(ViewportListeners, NullContentIsToldAndTheSameContentAgainTellsNobody)
{
    viewport.setViewedComponent(&content, false);
    LoggingListener a("A", log);
    viewport.addListener(&a);

    viewport.setViewedComponent(&content, false);
    EXPECT_TRUE(log.empty());

    viewport.setViewedComponent(nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "A content null");
}

// A viewed component that counts the pictures taken of it, and when.
class CountingContent : public juce::Component {
public:
    void paint(juce::Graphics& g) override
    {
        ++paints;
        lastPaintMs = juce::Time::getMillisecondCounterHiRes();
        g.fillAll(juce::Colours::lime);
    }
    int paints = 0;
    double lastPaintMs = 0.0;
};

// A 1024-pixel square seen through a 256-pixel viewport (a quarter of each
// side), overviewed by a 128-pixel navigator.
class Navigator : public ::testing::Test {
protected:
    Navigator()
    {
        viewport.setScrollBarsShown(false, false);
        viewport.setSize(256, 256);
        content.setSize(1024, 1024);
        viewport.setViewedComponent(&content, false);
        navigator = std::make_unique<ViewportNavigator>(nullptr);
        navigator->setSize(128, 128);
        navigator->setViewedViewport(&viewport);
        // The frame is read with the first picture, half a second after
        // attaching; the tests need it at once.
        navigator->updateViewPosition();
    }
    ~Navigator() override
    {
        navigator.reset();
        viewport.setViewedComponent(nullptr);
    }

    // Waits until the content has been pictured count times, at most 3 s.
    void pumpUntilPictures(int count)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        while (content.paints < count && juce::Time::getMillisecondCounterHiRes() < end)
            pumpMessages(10);
    }
    void drag(juce::Point<float> from, juce::Point<float> to,
              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        dragFrom(*navigator, from, to, mods);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    Viewport viewport;
    CountingContent content;
    std::unique_ptr<ViewportNavigator> navigator;
};

TEST_F(Navigator, DraggingTheFrameScrollsTheViewportWithinTheContent)
{
    struct Case {
        juce::Point<int> viewAt;
        juce::Point<float> press, release;
        juce::Point<int> expected;
    };
    // The frame is 32 navigator pixels square; one navigator pixel is 8 content pixels.
    const Case cases[] = {
        {{0, 0}, {10, 10}, {26, 18}, {128, 64}},       // plain drag
        {{0, 0}, {10, 10}, {400, 10}, {768, 0}},       // stops at the right edge: x at most 1 - width
        {{512, 512}, {70, 70}, {-300, -300}, {0, 0}},  // stops at 0
        {{256, 256}, {32, 32}, {48, 40}, {384, 320}},  // a press on the frame's top-left corner
        {{256, 256}, {64, 64}, {56, 64}, {192, 256}},  // and on its bottom-right corner
        {{0, 0}, {40, 40}, {80, 80}, {0, 0}},          // a press outside the frame does nothing
        {{256, 0}, {31, 10}, {60, 10}, {256, 0}},      // nor one just left of it
    };
    for (const auto& c : cases) {
        viewport.setViewPosition(c.viewAt);
        drag(c.press, c.release);
        EXPECT_EQ(viewport.getViewPosition(), c.expected)
            << "press " << c.press.toString() << " release " << c.release.toString();
    }
    EXPECT_FLOAT_EQ(navigator->getViewRectangle().getX(), 0.25f);
}

TEST_F(Navigator, OnlyTheLeftButtonDrags)
{
    drag({10, 10}, {40, 40}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());

    // A right-button drag after a left release starts nothing either.
    drag({10, 10}, {10, 10});
    drag({10, 10}, {40, 40}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());
}

TEST_F(Navigator, ContentThatFitsTheViewportNeverScrolls)
{
    content.setSize(200, 200);
    EXPECT_FLOAT_EQ(navigator->getViewRectangle().getWidth(), 1.0f);
    drag({10, 10}, {100, 100});
    drag({100, 100}, {0, 0});
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());
}

TEST_F(Navigator, ABurstOfResizesGivesOnePictureHalfASecondAfterTheLast)
{
    pumpUntilPictures(1);  // the one the attachment asked for
    content.paints = 0;

    navigator->setSize(100, 100);
    pumpMessages(300);
    // Read before the resize: the navigator counts from inside setSize, and a
    // loaded machine can spend milliseconds in setSize after that.
    const double lastResizeMs = juce::Time::getMillisecondCounterHiRes();
    navigator->setSize(128, 128);
    pumpUntilPictures(1);
    ASSERT_EQ(content.paints, 1);
    EXPECT_GE(content.lastPaintMs - lastResizeMs, 499.0);
    pumpMessages(700);
    EXPECT_EQ(content.paints, 1);
}

TEST_F(Navigator, ANavigatorWithoutWidthTakesNoPicture)
{
    navigator->setSize(0, 128);
    pumpMessages(800);
    EXPECT_EQ(content.paints, 0);
    EXPECT_FALSE(navigator->getSnapshot().isValid());
}

TEST_F(Navigator, ZoomingTheContentRetakesThePictureNeverLargerThanTheNavigator)
{
    for (const float zoom : {1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        const int before = content.paints;
        content.setSize(static_cast<int>(1024 * zoom), static_cast<int>(1024 * zoom));
        EXPECT_EQ(content.paints, before + (zoom == 1.0f ? 0 : 1)) << zoom;
        EXPECT_LE(navigator->getSnapshot().getWidth(), 128) << zoom;
        EXPECT_LE(navigator->getSnapshot().getHeight(), 128) << zoom;
    }
    EXPECT_FLOAT_EQ(navigator->getViewRectangle().getWidth(), 256.0f / 5120.0f);
}

TEST_F(Navigator, PaintsThePictureOrBlackWithTheVisiblePartFramedInRed)
{
    viewport.setViewPosition(512, 512);
    auto picture = navigator->createComponentSnapshot(navigator->getLocalBounds());
    EXPECT_EQ(picture.getPixelAt(10, 10), juce::Colour(juce::Colours::black));
    const auto frame = picture.getPixelAt(64, 80);  // on the frame's left side
    EXPECT_GT(frame.getRed(), 100);
    EXPECT_LT(frame.getGreen(), 10);

    pumpUntilPictures(1);
    picture = navigator->createComponentSnapshot(navigator->getLocalBounds());
    EXPECT_EQ(picture.getPixelAt(10, 10), juce::Colour(juce::Colours::lime));
    EXPECT_EQ(picture.getPixelAt(80, 80), juce::Colour(juce::Colours::lime));  // inside the frame

    navigator->setViewedViewport(nullptr);
    picture = navigator->createComponentSnapshot(navigator->getLocalBounds());
    EXPECT_EQ(picture.getPixelAt(64, 80), juce::Colour(juce::Colours::lime));  // no frame without a viewport
}

TEST_F(Navigator, APressOnTheFrameShowsTheDraggingHand)
{
    navigator->mouseMove(mouseAt(*navigator, 10, 10, {}));
    EXPECT_EQ(navigator->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));
    navigator->mouseMove(mouseAt(*navigator, 50, 10, {}));
    EXPECT_EQ(navigator->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

TEST_F(Navigator, ADetachedNavigatorLeavesEveryComponentItWatched)
{
    // The navigator keeps watching the content it was attached with, also
    // once the viewport shows another; leaving must reach that one too.
    juce::Component other;
    other.setSize(300, 300);
    viewport.setViewedComponent(&other, false);
    navigator.reset();

    content.setSize(500, 500);
    viewport.setSize(200, 200);
    viewport.setViewPosition(10, 10);
    viewport.setViewedComponent(&content, false);
}

}  // namespace
