#pragma once

#include <juce_core/juce_core.h>

// The data folder of the whole system: presets ("save"), control maps
// ("control") and the preferences file live under it.
class PluginDataDirectory {
public:
    // "Preferences/<folder>" under the user's application data folder
    // ($HOME/.config on Linux: the common one, /opt, is not writable by users),
    // created with any missing parents before it is returned. The two further
    // strings are accepted for the callers' sake and not used.
    static juce::File getPath(const juce::String& folder, const juce::String& unused1 = {},
                              const juce::String& unused2 = {});

    // The same folder without creating it: the preset library's file objects
    // never make the data folder themselves.
    static juce::File locate(const juce::String& folder);
};
