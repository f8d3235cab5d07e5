/*
 * Owns the preset browser's window and keeps the toolbar button in step with its visibility.
 * showPresetBrowser creates the window on first use and toggles it afterwards; preset changes are
 * only noted, and idleSoundMap passes them on. Both ways of removing the window first detach it
 * through forgetWindow.
 */
#include "browser/SMToolbarSupport.h"

#include "browser/CPresetBrowser.h"
#include "browser/CPresetBrowserWindow.h"
#include "platform/JuceGlue.h"
#include "platform/CView.h"

SMToolbarSupport::~SMToolbarSupport()
{
    deleteSoundMapComponents();
}

juce::DocumentWindow* SMToolbarSupport::getSoundMapWindow() const
{
    return window;
}

void SMToolbarSupport::showButton(bool visible)
{
    if (browserButton != nullptr)
        browserButton->setValue(visible ? 1.0f : 0.0f);
}

CPresetBrowserWindow* SMToolbarSupport::forgetWindow()
{
    CPresetBrowserWindow* gone = window;
    window = nullptr;
    // Once the listener is gone, hiding the window no longer reaches componentVisibilityChanged,
    // so the button is reset here.
    if (gone != nullptr)
        gone->removeComponentListener(this);
    showButton(false);
    return gone;
}

void SMToolbarSupport::componentVisibilityChanged(juce::Component&)
{
    const bool visible = window != nullptr && window->isVisible();
    showButton(visible);
    if (window != nullptr && !visible)
        processWindowVisibilityChanged(window);
}

void SMToolbarSupport::removePresetBrowser()
{
    if (window == nullptr)
        return;
    CPresetBrowserWindow* gone = forgetWindow();
    gone->setVisible(false);
    // JUCE's shutdown deletes every window still on the desktop; the safe
    // pointer keeps this from deleting one a second time.
    juce::Component::SafePointer<juce::Component> pending(gone);
    juce::MessageManager::callAsync([pending] { delete pending.getComponent(); });
}

void SMToolbarSupport::presetChangedSoundMap(int presetId)
{
    // Only the latest id is kept: changes to 3, 7 and 9 while the window is hidden lead to one
    // load, of 9.
    pendingPresetId = presetId;
    changePending = true;
}

void SMToolbarSupport::showPresetBrowser(ISoundMapSupport* support)
{
    if (window != nullptr) {
        window->setVisible(!window->isVisible());
        return;
    }
    if (support == nullptr) {
        showButton(false);
        return;
    }
    window = new CPresetBrowserWindow(support);
    window->addToDesktop(window->getDesktopWindowStyleFlags());
    window->setTopLeftPosition(20, 50);
    // Added before the window is shown, so that showing it reaches componentVisibilityChanged,
    // which sets the button.
    window->addComponentListener(this);
    window->setVisible(true);
}

void SMToolbarSupport::idleSoundMap()
{
    if (window == nullptr || !window->isVisible() || !changePending)
        return;
    // Cleared before the load, so a change reported during it stays pending for the next idle
    // call.
    changePending = false;
    window->getBrowser()->externalLoadPreset(pendingPresetId);
}

void SMToolbarSupport::deleteSoundMapComponents()
{
    if (window == nullptr)
        return;
    // Forgotten first: a message handled below may ask for the browser to be
    // removed, which must not find this window again.
    juce::Component::SafePointer<juce::Component> gone(forgetWindow());
    gone->removeFromDesktop();
    for (int i = 0; i < 50; ++i)
        juceIdle(1);
    // A message handled in the loop may have deleted the window; the safe pointer is then null and
    // the delete does nothing.
    delete gone.getComponent();
    jucePostDeletePeerHandling();
}
