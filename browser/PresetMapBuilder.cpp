#include "browser/PresetMapBuilder.h"

#include "browser/MapBuilderJob.h"

namespace {

// Waiting for the thread without a limit: JUCE kills a thread that outlives it.
constexpr int kWaitForeverWhenCancelling = -1;

}  // namespace

PresetMapBuilder::PresetMapBuilder(ISoundMapSupport* support)
    : juce::ThreadWithProgressWindow("busy...", true, true, kWaitForeverWhenCancelling, "Cancel"), mSupport(support)
{
}

PresetMapBuilder::~PresetMapBuilder() = default;

void PresetMapBuilder::run()
{
    MapBuilderJob job(
        mSupport,
        [this](double progress, const juce::String& message) {
            setProgress(progress);
            setStatusMessage(message);
        },
        [this] { return threadShouldExit(); });
    mCompleted = job.run();
}
