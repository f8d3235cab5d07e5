#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The transparent overlay a morph gesture draws on, shown from the press to
// the release: red arrows from the filled slots' points toward the pointer
// and a green one from the press point to the pointer.
class CMorpherArrowsComponent : public juce::Component {
public:
    CMorpherArrowsComponent();
    ~CMorpherArrowsComponent() override;

    // Joins the owner as its last child, hidden; slotPoints are the owner's
    // four slot points, read at every paint.
    void init(juce::Component* owner, const juce::Point<float>* slotPoints);
    // Covers the owner and shows the gesture starting at point.
    void start(juce::Point<float> point, int slotMask);
    void update(juce::Point<float> point);
    void stop();

    // Half the way from (x1, y1) to (x2, y2) an arrow with its head at the
    // middle, then a plain line on to the end.
    static void drawArrow(juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness);

    void paint(juce::Graphics& g) override;

    juce::Point<float> startPoint() const { return mStart; }
    juce::Point<float> currentPoint() const { return mCurrent; }
    int slotMask() const { return mMask; }

private:
    juce::Component* mOwner = nullptr;
    const juce::Point<float>* mSlotPoints = nullptr;
    juce::Point<float> mStart;
    juce::Point<float> mCurrent;
    int mMask = 0;

    JUCE_DECLARE_NON_COPYABLE(CMorpherArrowsComponent)
};
