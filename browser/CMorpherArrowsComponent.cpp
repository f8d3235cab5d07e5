/*
 * Draws a morph gesture's arrows over its owner: start fixes the press point and slot mask, update
 * moves the pointer end, and stop hides the overlay.
 */
#include "browser/CMorpherArrowsComponent.h"

namespace {

constexpr int kSlots = 4;
constexpr float kHeadWidth = 8.0f;
constexpr float kHeadLength = 10.0f;

}  // namespace

CMorpherArrowsComponent::CMorpherArrowsComponent()
{
    // An overlay: the owner keeps every mouse event and its cursor.
    setInterceptsMouseClicks(false, false);
}

CMorpherArrowsComponent::~CMorpherArrowsComponent() = default;

void CMorpherArrowsComponent::init(juce::Component* owner, const juce::Point<float>* slotPoints)
{
    // Both pointers are borrowed, so the owner and its point array must outlive their use here.
    mOwner = owner;
    mSlotPoints = slotPoints;
    setVisible(false);
    if (mOwner != nullptr)
        mOwner->addChildComponent(this);
}

void CMorpherArrowsComponent::start(juce::Point<float> point, int slotMask)
{
    mMask = slotMask;
    // Taken anew for each gesture, as the owner may have been resized. Lying at 0, 0 lets the
    // owner's coordinates be used unchanged.
    if (mOwner != nullptr)
        setBounds(0, 0, mOwner->getWidth(), mOwner->getHeight());
    setVisible(true);
    mStart = mCurrent = point;
}

void CMorpherArrowsComponent::update(juce::Point<float> point)
{
    mCurrent = point;
    repaint();
}

void CMorpherArrowsComponent::stop()
{
    setVisible(false);
}

void CMorpherArrowsComponent::drawArrow(juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
{
    const juce::Point<float> a(x1, y1), b(x2, y2);
    g.drawArrow(juce::Line<float>(a, a + (b - a) * 0.5f), thickness, kHeadWidth, kHeadLength);
    // Starts just before the middle so that no gap shows: on a length of 100 the head's tip is at
    // 50 and this line begins at 49.
    g.drawLine(juce::Line<float>(a + (b - a) * 0.49f, b), thickness);
}

void CMorpherArrowsComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::red);
    for (int k = 0; k < kSlots && mSlotPoints != nullptr; ++k)
        if ((mMask & (1 << k)) != 0)
            drawArrow(g, mSlotPoints[k].x, mSlotPoints[k].y, mCurrent.x, mCurrent.y, 1.0f);
    g.setColour(juce::Colours::green);
    drawArrow(g, mStart.x, mStart.y, mCurrent.x, mCurrent.y, 1.0f);
}
