#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class ISoundMapSupport;

// The map rebuild on a thread of its own behind a modal progress window
// ("busy...", a progress bar, "Cancel"). runThread answers whether the thread
// ended by itself; completed whether the job also ran to its end. A cancel
// waits for the job to stop however long that takes: the thread is never
// killed while it holds the busy counter or a file.
class PresetMapBuilder : public juce::ThreadWithProgressWindow {
public:
    explicit PresetMapBuilder(ISoundMapSupport* support);
    ~PresetMapBuilder() override;

    void run() override;
    bool completed() const { return mCompleted; }

private:
    ISoundMapSupport* mSupport;
    std::atomic<bool> mCompleted{false};
};
