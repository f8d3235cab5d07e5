#include "browser/BrowserModals.h"

#include "browser/PresetMapBuilder.h"

#include <atomic>

namespace {

class JuceModals : public BrowserModals {
public:
    void showMessageBox(const juce::String& title, const juce::String& message, const juce::String& buttonText) override
    {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::NoIcon, title, message, buttonText);
    }

    bool showOkCancelBox(const juce::String& title, const juce::String& message, const juce::String& okText,
                         const juce::String& cancelText) override
    {
        return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, message, okText, cancelText,
                                                  nullptr, nullptr);
    }

    int showPopupMenu(juce::PopupMenu& menu) override { return menu.show(); }

    int runModalDialog(const juce::String& title, juce::Component& content, juce::Component* centreAround,
                       juce::Colour background, bool escapeKeyCloses, bool resizable) override
    {
        return juce::DialogWindow::showModalDialog(title, &content, centreAround, background, escapeKeyCloses,
                                                   resizable);
    }

    bool runMapBuilder(ISoundMapSupport* support) override
    {
        PresetMapBuilder builder(support);
        return builder.runThread(juce::Thread::Priority::normal) && builder.completed();
    }
};

JuceModals& juceModals()
{
    static JuceModals modals;
    return modals;
}

std::atomic<BrowserModals*> gCurrent{nullptr};

}  // namespace

BrowserModals& BrowserModals::current()
{
    BrowserModals* modals = gCurrent.load();
    return modals != nullptr ? *modals : juceModals();
}

void BrowserModals::setCurrent(BrowserModals* modals)
{
    gCurrent.store(modals);
}
