#include "editor/SMToolbarSupport.h"

#include "platform/CView.h"

SMToolbarSupport::~SMToolbarSupport()
{
    deleteSoundMapComponents();
}

void SMToolbarSupport::showButton(bool visible)
{
    if (browserButton != nullptr)
        browserButton->setValue(visible ? 1.0f : 0.0f);
}

void SMToolbarSupport::componentVisibilityChanged(juce::Component&)
{
    // No window of ours exists, so none can be visible.
    showButton(false);
}

void SMToolbarSupport::removePresetBrowser() {}

void SMToolbarSupport::presetChangedSoundMap(int presetId)
{
    pendingPresetId = presetId;
    changePending = true;
}

// No window can be made yet: the button, which a press has just set, goes back to 0.
void SMToolbarSupport::showPresetBrowser(ISoundMapSupport*)
{
    showButton(false);
}

// Nothing is visible to take the pending change; it waits.
void SMToolbarSupport::idleSoundMap() {}

void SMToolbarSupport::deleteSoundMapComponents() {}
