/*
 * Implements the preset library's dialog interface with JUCE's modal file chooser and alert box,
 * and hands out a single shared instance. A cancelled file dialog comes back as an empty optional,
 * so callers must check before using the file.
 */
#include "editor/FileDialogWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/FileDialogService.h"

namespace {

class NativeFileDialogs : public FileDialogService {
public:
    std::optional<juce::File> chooseFileToOpen(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns) override
    {
        juce::FileChooser chooser(title, start, patterns);
        if (!chooser.browseForFileToOpen())
            return std::nullopt;
        return chooser.getResult();
    }

    std::optional<juce::File> chooseFileToSave(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns) override
    {
        juce::FileChooser chooser(title, start, patterns);
        // False turns off the chooser's own warning about an existing file; confirmReplace() is
        // the separate question for that.
        if (!chooser.browseForFileToSave(false))
            return std::nullopt;
        return chooser.getResult();
    }

    bool confirmReplace(const juce::String& title, const juce::String& message,
                        const juce::String& replaceButton) override
    {
        // An empty second text keeps the framework's own cancel button.
        return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, title, message, replaceButton,
                                                  juce::String());
    }
};

}  // namespace

FileDialogService& fileDialogWindows()
{
    // Built on the first call and kept until the process ends, so callers must not delete it.
    static NativeFileDialogs windows;
    return windows;
}
