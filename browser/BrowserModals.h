#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class ISoundMapSupport;

// Every modal window the browser opens goes through here: JUCE's in the
// product, a scripted double in tests (without a display JUCE cannot build an
// alert or progress window and crashes showing a pop-up menu).
class BrowserModals {
public:
    virtual ~BrowserModals() = default;

    // A message box without icon.
    virtual void showMessageBox(const juce::String& title, const juce::String& message,
                                const juce::String& buttonText) = 0;
    // An OK/Cancel box without icon: true for OK.
    virtual bool showOkCancelBox(const juce::String& title, const juce::String& message, const juce::String& okText,
                                 const juce::String& cancelText) = 0;
    // The chosen item's id, 0 when dismissed.
    virtual int showPopupMenu(juce::PopupMenu& menu) = 0;
    // content in a modal dialog window; what ended its modal state. The
    // caller keeps content.
    virtual int runModalDialog(const juce::String& title, juce::Component& content, juce::Component* centreAround,
                               juce::Colour background, bool escapeKeyCloses, bool resizable) = 0;
    // Rebuilds the map behind the progress window: true only when the
    // rebuild ran to its end.
    virtual bool runMapBuilder(ISoundMapSupport* support) = 0;

    // JUCE's windows unless a test set another.
    static BrowserModals& current();
    // null restores JUCE's windows. The caller keeps ownership.
    static void setCurrent(BrowserModals* modals);
};
