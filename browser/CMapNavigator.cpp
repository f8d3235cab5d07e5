#include "browser/CMapNavigator.h"

#include "browser/PresetCacheEntry.h"
#include "browser/PresetMapButton.h"

CMapNavigator::CMapNavigator(juce_ov::Viewport* viewport) : ViewportNavigator(viewport)
{
    mMarker = std::make_unique<PresetMapButton>(nullptr, 0);
    mMarker->setSize(kMarkerSize, kMarkerSize);
    // Toggled markers wear the red outline.
    mMarker->setToggleState(true, juce::dontSendNotification);
    // Presses on the marker belong to the frame beneath it.
    mMarker->setInterceptsMouseClicks(false, false);
    addChildComponent(*mMarker);
}

CMapNavigator::~CMapNavigator()
{
    removeChildComponent(mMarker.get());
    mMarker.reset();
}

void CMapNavigator::highlightPreset(const CPresetCacheEntry* entry)
{
    mMarker->setVisible(entry != nullptr);
    if (entry == nullptr)
        return;
    mMarker->setMarkerCategory(entry->category);
    mMarker->repaint();
    mMarker->setTopLeftPosition(static_cast<int>(static_cast<float>(getWidth()) * entry->x / kMapUnits),
                                static_cast<int>(static_cast<float>(getHeight()) * entry->y / kMapUnits));
}
