#include "engine/COrvan.h"

#include <cstring>

// Placeholder block until the block renderer lands: the queued region of the
// block stays silent.
void COrvan::Synthese()
{
    if (!mInitialised)
        return;
    const int nbQueues = mPartOutputs ? kMaxOutputQueues : 2;
    for (int q = 0; q < nbQueues; ++q)
        std::memset(mQueues[q] + mQueueFill, 0, sizeof(float) * static_cast<size_t>(mBlockLength));
}
