#pragma once
// How the instance's own worker threads stand with the scheduler.

// Marks the calling thread as batch work: woken by the audio thread, it then
// waits for a free core or the audio thread's next pause instead of taking
// over the core the audio thread runs on (a thread of the usual class may,
// and a host that runs its audio thread without real-time priority would
// lose the block's time to it). False when the system refused.
bool runCurrentThreadAsBatchWork();
