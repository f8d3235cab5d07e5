#include "browser/SliderExt.h"

juce::String SliderExt::getTextFromValue(double value)
{
    // JUCE's own formatting is locale-independent.
    return juce::String(value, 2);
}
