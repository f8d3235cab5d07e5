#pragma once
#include <atomic>

// The busy counter: while it is not zero the render callbacks output silence.
// Raised by whoever replaces the live programme (preset loads from the editor
// and the browser, the map builder's thread), read by the audio thread, so it
// is atomic. It nests: raise before the work, lower on every path after it.
class ProcessLockImpl {
public:
    // Raises the counter and answers the value it had before (0: the caller
    // is the first, and waits for the render callback to notice).
    int raise() { return mBusy.fetch_add(1); }
    void lower() { mBusy.fetch_sub(1); }
    bool isBusy() const { return mBusy.load() != 0; }

protected:
    std::atomic<int> mBusy{0};
};
