#pragma once
// Runs a suite headless even under the test command's Xvfb: DISPLAY points at
// a display number with no server (JUCE would replace an unset one by ":0.0"),
// then JUCE is started for fonts and images. A suite registers it once:
//   [[maybe_unused]] auto* const e = ::testing::AddGlobalTestEnvironment(new orvana::test::HeadlessJuce);

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace orvana::test {

inline std::string unusedDisplay()
{
    for (int n = 917; n < 1000; ++n) {
        const juce::String number(n);
        if (!juce::File("/tmp/.X11-unix/X" + number).exists() && !juce::File("/tmp/.X" + number + "-lock").exists())
            return ":" + number.toStdString();
    }
    return ":999";
}

class HeadlessJuce : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("DISPLAY", unusedDisplay().c_str(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

}  // namespace orvana::test
