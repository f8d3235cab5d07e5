#include "browser/OvViewport.h"

// GCC 12 takes JUCE's listener iteration, which links a local iterator into
// the list for the length of one call and unlinks it after, for a dangling
// pointer.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace juce_ov {

void Viewport::addListener(ViewportListener* listener)
{
    if (listener != nullptr)
        mListeners.add(listener);
}

void Viewport::removeListener(ViewportListener* listener)
{
    if (listener != nullptr)
        mListeners.remove(listener);
}

void Viewport::notifyComponentChanged()
{
    juce::Component* const component = getViewedComponent();
    mListeners.call([this, component](ViewportListener& l) { l.viewedComponentChanged(this, component); });
}

void Viewport::viewedComponentChanged(juce::Component* newComponent)
{
    mListeners.call([this, newComponent](ViewportListener& l) { l.viewedComponentChanged(this, newComponent); });
}

void Viewport::visibleAreaChanged(const juce::Rectangle<int>& area)
{
    mListeners.call([this, area](ViewportListener& l) {
        l.visibleAreaChanged(this, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    });
}

}  // namespace juce_ov
