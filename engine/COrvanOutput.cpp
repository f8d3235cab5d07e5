#include "engine/COrvan.h"

#include <cstring>

int COrvan::SortieEchantillons(float** outputs, int offset, int* count, int* waiting)
{
    return ServeQueues(outputs, offset, count, waiting, false);
}

int COrvan::SortieEchantillonsAdd(float** outputs, int offset, int* count, int* waiting)
{
    return ServeQueues(outputs, offset, count, waiting, true);
}

int COrvan::ServeQueues(float** outputs, int offset, int* count, int* waiting, bool add)
{
    int n = *count < 0 ? 0 : *count;
    const int nbQueues = mPartOutputs ? kMaxOutputQueues : 2;

    if (!mInitialised || !mQueues[0]) {
        // No queues to serve (Init failed or Fin ran): silence, as asked.
        if (!add)
            for (int q = 0; q < nbQueues; ++q)
                if (outputs[q])
                    std::memset(outputs[q] + offset, 0, sizeof(float) * static_cast<size_t>(n));
        *count = n;
        *waiting = 0;
        return 0;
    }

    // At most one block per call; the caller asks again for the rest.
    if (mQueueFill < n) {
        Synthese();
        mQueueFill += mBlockLength;
        if (n > mQueueFill)
            n = mQueueFill;
    }
    *count = n;

    if (n > 0) {
        const int rest = mQueueFill - n;
        for (int q = 0; q < nbQueues; ++q) {
            float* queue = mQueues[q];
            // The right master is served only when two outputs were asked for;
            // per-part queues shift whether or not the host gave a buffer.
            const bool serve = outputs[q] && (q != 1 || mOutputCount == 2);
            if (serve) {
                float* out = outputs[q] + offset;
                if (add)
                    for (int k = 0; k < n; ++k)
                        out[k] += queue[k];
                else
                    std::memcpy(out, queue, sizeof(float) * static_cast<size_t>(n));
            }
            if (q == 1 && mOutputCount != 2)
                continue;
            std::memmove(queue, queue + n, sizeof(float) * static_cast<size_t>(rest));
        }
        mQueueFill = rest;
    }
    *waiting = mQueueFill > 0 ? 1 : 0;
    return 0;
}
