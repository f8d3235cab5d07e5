#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The two windows of the bank export and import: a file chooser and the
// replace question. Tests put a scripted service in place of the native one so
// the logic around the windows runs without a display.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;

    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<juce::File> chooseFileToOpen(const juce::String& title, const juce::File& start,
                                                       const juce::String& patterns) = 0;
    // start may name a proposed file inside the start folder. No overwrite
    // warning of its own: the caller asks confirmReplace.
    virtual std::optional<juce::File> chooseFileToSave(const juce::String& title, const juce::File& start,
                                                       const juce::String& patterns) = 0;
    // true when the user chose replaceButton.
    virtual bool confirmReplace(const juce::String& title, const juce::String& message,
                                const juce::String& replaceButton) = 0;

    // The service in use: the one set, else the user interface's windows, else
    // none (every choice cancelled: the library opens no window of its own).
    static FileDialogService& current();
    // null restores the windows. The caller keeps ownership.
    static void setCurrent(FileDialogService* service);
    // The user interface's windows (the core installs what the plug-in hands
    // it); null leaves the ones installed. The caller keeps ownership.
    static void setWindows(FileDialogService* windows);
};
