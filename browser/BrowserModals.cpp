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

    int showPopupMenu(juce::PopupMenu& menu) override
    {
        // Beside the pointer, not under it: JUCE takes a release over the menu
        // more than a quarter of a second after it opened for the end of a
        // press-drag and chooses the item there, so the release of the click
        // that opened it (a slow hand, or any click on a loaded machine)
        // chose the first item by itself. Off the menu that release does nothing.
        const juce::Point<int> pointer = juce::Desktop::getMousePosition();
        return menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea({pointer.x, pointer.y, 1, 1}));
    }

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
