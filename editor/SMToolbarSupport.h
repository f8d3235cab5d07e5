#pragma once
// The toolbar's side of the "Sound MAP" window: it keeps the toolbar's browser
// button in step with the window and hands the window the preset changes made
// elsewhere, at idle time.
//
// This form has no window yet: nothing is ever shown, so the button stays at 0
// and a recorded change waits. It keeps the operations the window needs, so the
// toolbar does not change when the window comes.

#include <juce_gui_basics/juce_gui_basics.h>

class CControl;
class ISoundMapSupport;

class SMToolbarSupport : public juce::ComponentListener {
public:
    SMToolbarSupport() = default;
    ~SMToolbarSupport() override;
    SMToolbarSupport(const SMToolbarSupport&) = delete;
    SMToolbarSupport& operator=(const SMToolbarSupport&) = delete;

    // The window's visibility changed: the button shows 1 while a window is
    // visible, else 0; a hidden window goes to processWindowVisibilityChanged.
    void componentVisibilityChanged(juce::Component& component) override;
    // The owner decides whether a hidden window is also deleted.
    virtual void processWindowVisibilityChanged(juce::DocumentWindow* window) = 0;
    // Deletes the window at once; the button shows 0. Nothing without a window.
    virtual void removePresetBrowser();

    // The preset id to show at the next idle while the window is visible; the
    // last one before that idle wins.
    void presetChangedSoundMap(int presetId);
    // The browser button: creates the window for support, or toggles it.
    void showPresetBrowser(ISoundMapSupport* support);
    void idleSoundMap();
    // The orderly teardown when the toolbar goes. Nothing without a window.
    void deleteSoundMapComponents();

    // The toolbar's button, not owned; set before the window is first shown.
    void setSoundMapButton(CControl* button) { browserButton = button; }
    CControl* getSoundMapButton() const { return browserButton; }
    juce::DocumentWindow* getSoundMapWindow() const { return nullptr; }
    bool isSoundMapChangePending() const { return changePending; }
    int getPendingPresetId() const { return pendingPresetId; }

private:
    void showButton(bool visible);

    CControl* browserButton = nullptr;
    bool changePending = false;
    int pendingPresetId = 0;
};
