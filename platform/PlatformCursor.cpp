#include "platform/PlatformCursor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

std::vector<std::string>* recorder = nullptr;

// Without a display JUCE cannot reach the pointer; before it starts (or after
// it stopped) asking would create its singletons again.
bool pointerReachable()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr && !juce::Desktop::getInstance().isHeadless();
}

}  // namespace

void hidePointer()
{
    if (!pointerReachable())
        return;
    if (recorder != nullptr)
        recorder->push_back("hide");
    juce::Desktop::getInstance().getMainMouseSource().hideCursor();
}

void showPointer()
{
    if (!pointerReachable())
        return;
    if (recorder != nullptr)
        recorder->push_back("show");
    juce::Desktop::getInstance().getMainMouseSource().revealCursor();
}

void recordPointerCalls(std::vector<std::string>* record)
{
    recorder = record;
}
