#pragma once
#include "browser/OvViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce_ov {

// An overview of everything a viewport can show: a small picture of its viewed
// component with a red frame round the visible part. Dragging the frame with
// the left button scrolls the viewport.
class ViewportNavigator : public juce::Component,
                          public ViewportListener,
                          public juce::ComponentListener,
                          public juce::Timer {
public:
    explicit ViewportNavigator(Viewport* viewport);
    ~ViewportNavigator() override;

    // Detaches from the viewport watched so far, then watches the new one
    // (null detaches only). A new picture follows 500 ms later.
    void setViewedViewport(Viewport* viewport);
    Viewport* getViewedViewport() const { return mViewport; }

    // Takes the picture of the viewed component now, at the navigator's size.
    void updateSnapshot();
    // Reads the visible area from the viewport again.
    void updateViewPosition();
    // Whether (x, y) lies on or inside the frame.
    bool isPointInsideCurrentViewArea(float x, float y) const;

    const juce::Image& getSnapshot() const { return mSnapshot; }
    // The visible part as fractions of the viewed component's size.
    juce::Rectangle<float> getViewRectangle() const { return {mViewX, mViewY, mViewWidth, mViewHeight}; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void viewedComponentChanged(Viewport* viewport, juce::Component* newComponent) override;
    void visibleAreaChanged(Viewport* viewport, int x, int y, int width, int height) override;
    void timerCallback() override;

private:
    static constexpr int kSnapshotDelayMs = 500;

    void followPointer(const juce::MouseEvent& e);

    Viewport* mViewport = nullptr;
    // The viewed component the navigator registered on; it keeps watching it
    // when the viewport shows another, and must leave it on detach even then.
    juce::Component::SafePointer<juce::Component> mWatched;
    juce::Image mSnapshot;
    float mViewX = 0.0f, mViewY = 0.0f, mViewWidth = 0.0f, mViewHeight = 0.0f;
    float mDragStartX = -1.0f, mDragStartY = -1.0f;
    double mSnapshotDueMs = 0.0;  // on JUCE's high-resolution millisecond counter
};

}  // namespace juce_ov
