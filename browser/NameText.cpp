/*
 * Converts names to JUCE strings; the pointer forms turn null into an empty string and leave the
 * rest to the std::string form.
 */
#include "browser/NameText.h"

#include <cstring>

juce::String nameToString(const char* name)
{
    return name != nullptr ? nameToString(std::string(name)) : juce::String();
}

juce::String nameToString(const char* name, size_t maxBytes)
{
    return name != nullptr ? nameToString(std::string(name, strnlen(name, maxBytes))) : juce::String();
}

juce::String nameToString(const std::string& name)
{
    // Without a zero byte find gives npos, and min brings it down to the size.
    const size_t end = std::min(name.find('\0'), name.size());
    const int length = static_cast<int>(end);
    if (juce::CharPointer_UTF8::isValidString(name.data(), length))
        return juce::String::fromUTF8(name.data(), length);
    juce::String text;
    text.preallocateBytes(end * 2);
    // Without the unsigned cast a signed char 0xE9 would turn negative instead of U+00E9.
    for (size_t i = 0; i < end; ++i)
        text += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(name[i])));
    return text;
}
