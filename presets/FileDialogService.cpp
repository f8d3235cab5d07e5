/*
 * Chooses the dialog service callers get: the one set explicitly, else the installed windows, else
 * a built-in one that cancels everything.
 */
#include "presets/FileDialogService.h"

#include <atomic>

namespace {

// Without windows every choice is cancelled.
class NoFileDialogs : public FileDialogService {
public:
    std::optional<juce::File> chooseFileToOpen(const juce::String&, const juce::File&, const juce::String&) override
    {
        return std::nullopt;
    }
    std::optional<juce::File> chooseFileToSave(const juce::String&, const juce::File&, const juce::String&) override
    {
        return std::nullopt;
    }
    bool confirmReplace(const juce::String&, const juce::String&, const juce::String&) override { return false; }
};

// Only gWindows is atomic, so setCurrent must not run while another thread is in current().
FileDialogService* gService = nullptr;
std::atomic<FileDialogService*> gWindows{nullptr};

}  // namespace

FileDialogService& FileDialogService::current()
{
    static NoFileDialogs none;
    if (gService != nullptr)
        return *gService;
    FileDialogService* windows = gWindows.load();
    return windows != nullptr ? *windows : none;
}

void FileDialogService::setCurrent(FileDialogService* service)
{
    gService = service;
}

void FileDialogService::setWindows(FileDialogService* windows)
{
    // Just the pointer is kept, so the object must outlive its use here.
    if (windows != nullptr)
        gWindows.store(windows);
}
