/*
 * Shows a small picture of a viewport's content with a frame held as fractions of the content's
 * size, and scrolls the viewport when the frame is dragged. Listener calls keep it current: a
 * scroll re-reads the frame, a resize of the content also retakes the picture at once, and a new
 * viewport, new content or a resize of the navigator does both after a delay. Dragging writes only
 * to the viewport, whose notice then moves the frame.
 */
#include "browser/ViewportNavigator.h"

#include <cmath>

namespace juce_ov {

ViewportNavigator::ViewportNavigator(Viewport* viewport)
{
    setOpaque(true);
    setWantsKeyboardFocus(false);
    setViewedViewport(viewport);
}

ViewportNavigator::~ViewportNavigator()
{
    // Detaching can start the timer through resized, so stopTimer has to come second.
    setViewedViewport(nullptr);
    stopTimer();
}

void ViewportNavigator::setViewedViewport(Viewport* viewport)
{
    const bool wasAttached = mViewport != nullptr;
    if (wasAttached) {
        // mWatched turns null by itself when the component is deleted, so a dead one is not
        // touched.
        if (mWatched != nullptr)
            mWatched->removeComponentListener(this);
        mWatched = nullptr;
        mViewport->removeListener(this);
        mViewport->removeComponentListener(this);
    }
    mViewport = viewport;
    if (viewport == nullptr) {
        // The delayed callback then finds no viewport and only repaints: the frame goes, the last
        // picture stays.
        if (wasAttached)
            resized();
        return;
    }
    if (juce::Component* viewed = viewport->getViewedComponent()) {
        viewed->addComponentListener(this);
        mWatched = viewed;
    }
    viewport->addListener(this);
    viewport->addComponentListener(this);
    resized();
}

void ViewportNavigator::updateSnapshot()
{
    if (mViewport == nullptr)
        return;
    juce::Component* const viewed = mViewport->getViewedComponent();
    if (viewed == nullptr || getWidth() <= 0 || getHeight() <= 0 || viewed->getWidth() <= 0 || viewed->getHeight() <= 0)
        return;
    // Taken at the navigator's size: a full-size picture of a map zoomed 5
    // times is 5120 pixels square, and JUCE reports every zoom step as a resize.
    const float scale = juce::jmin(static_cast<float>(getWidth()) / static_cast<float>(viewed->getWidth()),
                                   static_cast<float>(getHeight()) / static_cast<float>(viewed->getHeight()));
    // Very long or flat content can shrink to nothing: 5000 x 20 in a 100 x 100 navigator gives
    // scale 0.02 and a height of 0.4, rounded to 0. The previous picture is kept then.
    if (juce::roundToInt(scale * static_cast<float>(viewed->getWidth())) < 1 ||
        juce::roundToInt(scale * static_cast<float>(viewed->getHeight())) < 1)
        return;
    mSnapshot = viewed->createComponentSnapshot(viewed->getLocalBounds(), false, scale);
}

void ViewportNavigator::updateViewPosition()
{
    if (mViewport == nullptr)
        return;
    juce::Component* const viewed = mViewport->getViewedComponent();
    if (viewed == nullptr || viewed->getWidth() <= 0 || viewed->getHeight() <= 0)
        return;
    const auto area = mViewport->getViewArea().toFloat();
    const float width = static_cast<float>(viewed->getWidth());
    const float height = static_cast<float>(viewed->getHeight());
    // A view area of 512 x 512 at (256, 0) in content 1024 square gives 0.25, 0, 0.5 and 0.5.
    mViewX = area.getX() / width;
    mViewY = area.getY() / height;
    mViewWidth = area.getWidth() / width;
    mViewHeight = area.getHeight() / height;
}

bool ViewportNavigator::isPointInsideCurrentViewArea(float x, float y) const
{
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const float left = width * mViewX;
    const float top = height * mViewY;
    return left <= x && x <= left + width * mViewWidth && top <= y && y <= top + height * mViewHeight;
}

void ViewportNavigator::followPointer(const juce::MouseEvent& e)
{
    setMouseCursor(isPointInsideCurrentViewArea(e.position.x, e.position.y) ? juce::MouseCursor::DraggingHandCursor
                                                                            : juce::MouseCursor::NormalCursor);
}

void ViewportNavigator::mouseMove(const juce::MouseEvent& e)
{
    followPointer(e);
}

void ViewportNavigator::mouseDown(const juce::MouseEvent& e)
{
    // A press outside the frame does nothing: the view never jumps to it.
    if (!e.mods.isLeftButtonDown() || !isPointInsideCurrentViewArea(e.position.x, e.position.y))
        return;
    // The start position also marks a drag as running; it is -1 otherwise, so mouseDrag ignores a
    // press that began outside the frame.
    mDragStartX = mViewX;
    mDragStartY = mViewY;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void ViewportNavigator::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown() || mDragStartX < 0.0f || mViewport == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    juce::Component* const viewed = mViewport->getViewedComponent();
    if (viewed == nullptr)
        return;
    // Measured from the press, not from the last event, so rounding does not add up. 50 pixels in
    // a navigator 200 wide move the view by 0.25.
    float x = mDragStartX + static_cast<float>(e.getDistanceFromDragStartX()) / static_cast<float>(getWidth());
    float y = mDragStartY + static_cast<float>(e.getDistanceFromDragStartY()) / static_cast<float>(getHeight());
    // The frame stays inside the content: with width 0.5, x ends at 0.5. The outer jmax comes last
    // so that a width above 1 gives 0, not a negative position.
    x = juce::jmax(0.0f, juce::jmin(x, 1.0f - mViewWidth));
    y = juce::jmax(0.0f, juce::jmin(y, 1.0f - mViewHeight));
    // The frame follows through the viewport's visible-area notice.
    mViewport->setViewPosition(static_cast<int>(x * static_cast<float>(viewed->getWidth())),
                               static_cast<int>(y * static_cast<float>(viewed->getHeight())));
}

void ViewportNavigator::mouseUp(const juce::MouseEvent& e)
{
    mDragStartX = -1.0f;
    mDragStartY = -1.0f;
    followPointer(e);
}

void ViewportNavigator::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // The picture is stretched to the full bounds on each axis, which makes it line up with the
    // frame's fractions.
    if (mSnapshot.isValid() && mSnapshot.getWidth() >= 1)
        g.drawImage(mSnapshot, 0, 0, width, height, 0, 0, mSnapshot.getWidth(), mSnapshot.getHeight());
    else
        g.fillAll(juce::Colours::black);
    if (mViewport != nullptr) {
        g.setColour(juce::Colours::red.withAlpha(0.55f));
        g.drawRect(juce::Rectangle<float>(static_cast<float>(width) * mViewX, static_cast<float>(height) * mViewY,
                                          static_cast<float>(width) * mViewWidth,
                                          static_cast<float>(height) * mViewHeight),
                   2.0f);
    }
}

void ViewportNavigator::resized()
{
    // Each call moves the due time on, so a burst of resizes costs one picture: calls at 0, 200
    // and 400 ms lead to one at 900 ms.
    mSnapshotDueMs = juce::Time::getMillisecondCounterHiRes() + kSnapshotDelayMs;
    startTimer(kSnapshotDelayMs);
}

void ViewportNavigator::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    // Pure moves are skipped, since scrolling reaches the frame through visibleAreaChanged.
    if (!wasResized || mViewport == nullptr)
        return;
    // The viewport's own size changes the visible part but not the content, so the picture stays.
    if (&component == mViewport) {
        updateViewPosition();
        repaint();
    } else if (&component == mViewport->getViewedComponent()) {
        updateSnapshot();
        updateViewPosition();
        repaint();
    }
}

void ViewportNavigator::viewedComponentChanged(Viewport*, juce::Component*)
{
    resized();
}

void ViewportNavigator::visibleAreaChanged(Viewport*, int, int, int, int)
{
    updateViewPosition();
    repaint();
}

void ViewportNavigator::timerCallback()
{
    // JUCE's timer thread counts a restarted timer from its own last tick, up
    // to 100 ms before the restart: wait out the rest.
    const double remainingMs = mSnapshotDueMs - juce::Time::getMillisecondCounterHiRes();
    if (remainingMs > 0.0) {
        // Rounded up, and at least 1, so that the timer does not aim short of the due time: 40.2
        // ms left becomes 41.
        startTimer(juce::jmax(1, static_cast<int>(std::ceil(remainingMs))));
        return;
    }
    stopTimer();
    updateSnapshot();
    updateViewPosition();
    repaint();
}

}  // namespace juce_ov
