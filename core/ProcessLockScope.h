#pragma once
#include <atomic>

// Holds the busy counter raised while the live programme is replaced from
// outside the audio thread (editor and browser loads, the map builder, a morph
// press), so the render callbacks output silence meanwhile. The first holder
// waits 10 ms for a render that started before the raise to finish; nested
// holders do not wait again. The counter is lowered on every way out of the
// scope, exceptions included.
class ProcessLockScope {
public:
    // A null counter (no plug-in) makes the scope do nothing.
    explicit ProcessLockScope(std::atomic<int>* counter);
    ~ProcessLockScope();
    ProcessLockScope(const ProcessLockScope&) = delete;
    ProcessLockScope& operator=(const ProcessLockScope&) = delete;

    // The wait of the first holder, in milliseconds: JUCE's thread sleep
    // unless a test put another in its place (null restores it).
    using Sleep = void (*)(int milliseconds);
    static void setSleep(Sleep sleep);

private:
    std::atomic<int>* mCounter;
};
