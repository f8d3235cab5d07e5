/*
 * Moves the calling thread to SCHED_BATCH, which demands a static priority of zero.
 */
#include "platform/ThreadScheduling.h"

#include <pthread.h>
#include <sched.h>

bool runCurrentThreadAsBatchWork()
{
    sched_param parameters{};
    parameters.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters) == 0;
}
