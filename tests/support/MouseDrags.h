#pragma once
// Mouse events with a press position, for drags over components that are not
// on screen: the test calls the component's handlers with them directly.

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvana::test {

// An event at position on component, for a press that began at pressPosition
// (the press itself when equal). The buttons and keys held are in mods.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::ModifierKeys mods, juce::Point<float> pressPosition)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, pressPosition, now, 1,
                            position != pressPosition);
}

inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::ModifierKeys mods = {})
{
    return mouseEventAt(component, position, mods, position);
}

// A press at from, a drag to each point of path, and the release at its end.
inline void dragAlong(juce::Component& component, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                      juce::ModifierKeys mods)
{
    component.mouseDown(mouseEventAt(component, from, mods));
    juce::Point<float> last = from;
    for (const auto& to : path) {
        component.mouseDrag(mouseEventAt(component, to, mods, from));
        last = to;
    }
    component.mouseUp(mouseEventAt(component, last, {}, from));
}

}  // namespace orvana::test
