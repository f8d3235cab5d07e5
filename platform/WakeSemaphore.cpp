/*
 * Wraps a POSIX semaphore private to this process that starts at zero, so a wait blocks until a
 * post, and earlier posts are kept.
 */
#include "platform/WakeSemaphore.h"

#include <cerrno>
#include <ctime>

WakeSemaphore::WakeSemaphore()
{
    sem_init(&mSemaphore, 0, 0);
}

WakeSemaphore::~WakeSemaphore()
{
    sem_destroy(&mSemaphore);
}

void WakeSemaphore::post()
{
    sem_post(&mSemaphore);
}

void WakeSemaphore::wait()
{
    while (sem_wait(&mSemaphore) != 0 && errno == EINTR) {
    }
}

bool WakeSemaphore::waitFor(int milliseconds)
{
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    // The deadline is absolute, so retrying after a signal does not restart the time; 1500 ms adds
    // 1 s and 500000000 ns.
    for (;;) {
        if (sem_clockwait(&mSemaphore, CLOCK_MONOTONIC, &until) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
