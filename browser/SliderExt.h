#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The browser's zoom slider: shows its value with two decimals.
class SliderExt : public juce::Slider {
public:
    using juce::Slider::Slider;

    juce::String getTextFromValue(double value) override;
};
