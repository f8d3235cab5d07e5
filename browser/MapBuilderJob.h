#pragma once
#include "browser/MapBackground.h"

#include <juce_core/juce_core.h>

#include <functional>

class ISoundMapSupport;

// The map rebuild apart from its window: every preset loaded and measured,
// placed by multidimensional scaling, the positions written to the cache file
// and the background picture computed. Runs on any thread; throws nothing.
class MapBuilderJob {
public:
    // Where the job reports its step: progress 0..1 and the step's message.
    using ProgressSink = std::function<void(double progress, const juce::String& message)>;

    static constexpr int kNumSteps = 4;
    static const char* const kStepMessages[kNumSteps];

    MapBuilderJob(ISoundMapSupport* support, ProgressSink progress, CancelCheck cancelled);

    // True when every step ran and both files were written. A cancel (asked
    // between steps, between presets, inside the scaling and inside the picture), a file that
    // could not be written or running out of memory end it early: false. A
    // file the job did not finish keeps its old contents.
    bool run();

    // Shows step index unless a cancel was asked for: whether to go on.
    bool startNewStep(int index);

private:
    bool runSteps();

    ISoundMapSupport* mSupport;
    ProgressSink mProgress;
    CancelCheck mCancelled;
};
