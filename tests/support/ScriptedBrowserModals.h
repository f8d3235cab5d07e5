#pragma once
// The browser's modal windows answered from a script, installed for its
// lifetime; records what each window would have shown.

#include "browser/BrowserModals.h"

#include <functional>
#include <string>
#include <vector>

namespace orvana::test {

class ScriptedBrowserModals : public BrowserModals {
public:
    ScriptedBrowserModals() { BrowserModals::setCurrent(this); }
    ~ScriptedBrowserModals() override { BrowserModals::setCurrent(nullptr); }
    ScriptedBrowserModals(const ScriptedBrowserModals&) = delete;
    ScriptedBrowserModals& operator=(const ScriptedBrowserModals&) = delete;

    struct Shown {
        std::string kind;  // "message", "okCancel", "menu", "dialog", "builder"
        std::string title, message;
        std::vector<std::string> buttons;  // a menu: its items' texts
    };

    bool okCancelAnswer = true;
    int menuAnswer = 0;
    // Answers a dialog; may change its content first. Unset: 0.
    std::function<int(juce::Component& content)> dialogAnswer;
    // Runs instead of the progress window. Unset: true.
    std::function<bool(ISoundMapSupport*)> builderAnswer;
    std::vector<Shown> shown;

    void showMessageBox(const juce::String& title, const juce::String& message, const juce::String& buttonText) override
    {
        shown.push_back({"message", title.toStdString(), message.toStdString(), {buttonText.toStdString()}});
    }
    bool showOkCancelBox(const juce::String& title, const juce::String& message, const juce::String& okText,
                         const juce::String& cancelText) override
    {
        shown.push_back(
            {"okCancel", title.toStdString(), message.toStdString(), {okText.toStdString(), cancelText.toStdString()}});
        return okCancelAnswer;
    }
    int showPopupMenu(juce::PopupMenu& menu) override
    {
        Shown entry{"menu", {}, {}, {}};
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            entry.buttons.push_back(it.getItem().text.toStdString());
        shown.push_back(entry);
        return menuAnswer;
    }
    int runModalDialog(const juce::String& title, juce::Component& content, juce::Component*, juce::Colour, bool,
                       bool) override
    {
        shown.push_back({"dialog", title.toStdString(), {}, {}});
        return dialogAnswer ? dialogAnswer(content) : 0;
    }
    bool runMapBuilder(ISoundMapSupport* support) override
    {
        shown.push_back({"builder", {}, {}, {}});
        return builderAnswer ? builderAnswer(support) : true;
    }
};

}  // namespace orvana::test
