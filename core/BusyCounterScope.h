#pragma once
#include <atomic>

// Holds the plug-in's busy counter raised while the live programme is replaced
// from outside the audio thread (the editor's and the browser's preset loads,
// the cache build, a morph press), so the render callbacks output silence
// meanwhile. The first holder waits 10 ms for a render already
// running to finish; nested holders do not wait. Lowered on every way out,
// exceptions included.
class BusyCounterScope {
public:
    // A null counter makes the scope do nothing.
    explicit BusyCounterScope(std::atomic<int>* counter);
    ~BusyCounterScope();
    BusyCounterScope(const BusyCounterScope&) = delete;
    BusyCounterScope& operator=(const BusyCounterScope&) = delete;

    // The first holder's wait: JUCE's thread sleep unless a test put another
    // in its place (null restores it).
    using Sleep = void (*)(int milliseconds);
    static void setSleep(Sleep sleep);

private:
    std::atomic<int>* mCounter;
};
