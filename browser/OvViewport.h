#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's viewport tells only its subclasses when its content or visible area
// changes; the browser's navigator has to learn it from outside. This subclass
// passes both notices on to any number of listeners. JUCE itself stays as
// Debian ships it.
namespace juce_ov {

class Viewport;

class ViewportListener {
public:
    virtual ~ViewportListener() = default;
    // newComponent may be null.
    virtual void viewedComponentChanged(Viewport* viewport, juce::Component* newComponent) {}
    // The area in the viewed component's pixels.
    virtual void visibleAreaChanged(Viewport* viewport, int x, int y, int width, int height) {}
};

class Viewport : public juce::Viewport {
public:
    explicit Viewport(const juce::String& componentName = {}) : juce::Viewport(componentName) {}

    // Listeners are not owned. Each is held once; they are told from the last
    // added to the first, and one may remove itself from inside its callback.
    void addListener(ViewportListener* listener);
    void removeListener(ViewportListener* listener);

    // Tells every listener the current viewed component again.
    void notifyComponentChanged();

    // JUCE calls these only on a real change: a new component (null included),
    // a new visible area.
    void viewedComponentChanged(juce::Component* newComponent) override;
    void visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea) override;

private:
    juce::ListenerList<ViewportListener> mListeners;
};

}  // namespace juce_ov
