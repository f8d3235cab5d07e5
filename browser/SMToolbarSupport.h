#pragma once
// The toolbar's side of the "Sound MAP" window: it creates, shows, hides and
// deletes the window, keeps the toolbar's browser button in step with the
// window's visibility and hands the browser the preset changes made
// elsewhere, at idle time. Everything here runs on the user-interface thread.

#include <juce_gui_basics/juce_gui_basics.h>

class CControl;
class CPresetBrowserWindow;
class ISoundMapSupport;

class SMToolbarSupport : public juce::ComponentListener {
public:
    SMToolbarSupport() = default;
    ~SMToolbarSupport() override;
    SMToolbarSupport(const SMToolbarSupport&) = delete;
    SMToolbarSupport& operator=(const SMToolbarSupport&) = delete;

    // The window's visibility changed: the button shows 1 while the window is
    // visible, else 0; a hidden window goes to processWindowVisibilityChanged.
    void componentVisibilityChanged(juce::Component& component) override;
    // The owner decides whether a hidden window is also deleted.
    virtual void processWindowVisibilityChanged(juce::DocumentWindow* window) = 0;
    // Hides and forgets the window at once (button 0) and deletes it at the
    // next turn of the message loop: the call may come from inside the
    // window's own event handling. Nothing without a window.
    virtual void removePresetBrowser();

    // The preset id to show at the next idle while the window is visible; the
    // last one before that idle wins.
    void presetChangedSoundMap(int presetId);
    // The browser button: creates the window for support, or toggles it.
    // Without a support nothing opens and the button shows 0.
    void showPresetBrowser(ISoundMapSupport* support);
    void idleSoundMap();
    // The orderly teardown when the toolbar goes: off the desktop, the
    // window's pending messages handled, then deleted. Nothing without a window.
    void deleteSoundMapComponents();

    // The toolbar's button, not owned; set before the window is first shown.
    void setSoundMapButton(CControl* button) { browserButton = button; }
    CControl* getSoundMapButton() const { return browserButton; }
    juce::DocumentWindow* getSoundMapWindow() const;
    bool isSoundMapChangePending() const { return changePending; }
    int getPendingPresetId() const { return pendingPresetId; }

private:
    void showButton(bool visible);
    // Takes the window out of this object: not listened to, pointer null.
    CPresetBrowserWindow* forgetWindow();

    CPresetBrowserWindow* window = nullptr;  // owned
    CControl* browserButton = nullptr;
    bool changePending = false;
    int pendingPresetId = 0;
};
