#pragma once
// Mouse events made by hand for offscreen components: a test calls the
// component's mouseDown, mouseDrag or mouseUp with them directly.

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvana::test {

// An event at (x, y) in the component's own space during a press that began
// at (pressX, pressY); the left button unless other modifiers are given.
inline juce::MouseEvent
dragAt(juce::Component& component, float x, float y, float pressX, float pressY,
       juce::ModifierKeys modifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y}, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, {pressX, pressY}, now, 1,
                            x != pressX || y != pressY);
}

// An event at (x, y) in the component's own space; the left button unless
// other modifiers are given.
inline juce::MouseEvent
mouseAt(juce::Component& component, float x, float y,
        juce::ModifierKeys modifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
{
    return dragAt(component, x, y, x, y, modifiers);
}

// Runs the message loop long enough for posted messages (clicks, action
// messages) to arrive.
inline void pumpMessages(int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

}  // namespace orvana::test
