#include "browser/MapBuilderJob.h"

#include "browser/CPresetCache.h"
#include "browser/ScalerEngines.h"

#include <new>

const char* const MapBuilderJob::kStepMessages[kNumSteps] = {
    "Analysing all presets (1-2 min.)...",
    "Placing presets on map (~10 min.)...",
    "Computing map background (~5 min.)...",
    "Completed !",
};

MapBuilderJob::MapBuilderJob(ISoundMapSupport* support, ProgressSink progress, CancelCheck cancelled)
    : mSupport(support), mProgress(std::move(progress)), mCancelled(std::move(cancelled))
{
}

bool MapBuilderJob::startNewStep(int index)
{
    if (mCancelled && mCancelled())
        return false;
    if (mProgress)
        mProgress(index * 0.25, kStepMessages[index]);
    return true;
}

bool MapBuilderJob::run()
{
    // The job runs on a thread of its own: an exception leaving it would end the host.
    try {
        return runSteps();
    } catch (...) {
        return false;
    }
}

bool MapBuilderJob::runSteps()
{
    CMDSScalerEngine engine;
    FeatureVectors features;
    std::vector<MapPoint> points;
    CPresetCache cache;

    if (!startNewStep(0) || !cache.buildCache(mSupport, features, mCancelled))
        return false;
    if (!startNewStep(1))
        return false;
    // A cancel stops the scaling within milliseconds and keeps the old cache file.
    if (!engine.scale(points, features, mCancelled))
        return false;
    features = FeatureVectors();
    if ((mCancelled && mCancelled()) || !cache.updateCache(mSupport, points))
        return false;
    if (!startNewStep(2) || !cache.computeBackImage(mSupport, mCancelled))
        return false;
    return startNewStep(3);
}
