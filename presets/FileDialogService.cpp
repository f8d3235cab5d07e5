#include "presets/FileDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

// JUCE's own chooser and alert, run modally on the user-interface thread.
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

FileDialogService* gService = nullptr;

}  // namespace

FileDialogService& FileDialogService::current()
{
    static NativeFileDialogs native;
    return gService != nullptr ? *gService : native;
}

void FileDialogService::setCurrent(FileDialogService* service)
{
    gService = service;
}
