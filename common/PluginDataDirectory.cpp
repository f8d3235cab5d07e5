#include "common/PluginDataDirectory.h"

juce::File PluginDataDirectory::locate(const juce::String& folder)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Preferences")
        .getChildFile(folder);
}

juce::File PluginDataDirectory::getPath(const juce::String& folder, const juce::String&, const juce::String&)
{
    auto dir = locate(folder);
    // A failure shows later as files that cannot be opened; the path stays valid.
    dir.createDirectory();
    return dir;
}
