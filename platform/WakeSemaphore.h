#pragma once
#include <semaphore.h>

// A counting semaphore whose post may come from the audio thread: it neither
// allocates, locks nor blocks there. The waits are for worker threads.
class WakeSemaphore {
public:
    WakeSemaphore();
    ~WakeSemaphore();
    WakeSemaphore(const WakeSemaphore&) = delete;
    WakeSemaphore& operator=(const WakeSemaphore&) = delete;

    void post();
    void wait();
    // False when the time ran out first; the time is counted on the
    // monotonic clock, so setting the wall clock neither shortens nor lengthens it.
    bool waitFor(int milliseconds);

private:
    sem_t mSemaphore;
};
