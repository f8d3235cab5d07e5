#pragma once

#include "platform/JuceGlue.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace orvana::test {

// Collects what the code under test writes to JUCE's logger.
class CapturingLogger : public juce::Logger {
public:
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

// Runs JUCE's message loop until the condition holds or a generous time has
// passed; false on time-out. Never a measure of speed.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juceIdle(10);
    }
    return true;
}

inline juce::String readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block.toString();
}

inline void writeBytes(const juce::File& file, const char* text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(text, std::strlen(text));
}

}  // namespace orvana::test
