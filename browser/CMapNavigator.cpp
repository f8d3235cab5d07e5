#include "browser/CMapNavigator.h"

#include "browser/PresetCacheEntry.h"
#include "browser/PresetMapButton.h"

#include <algorithm>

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
    // Whole inside the navigator, also for a preset at the map's far edges.
    const auto inside = [](float position, int room) {
        const int left = position > 0.0f ? static_cast<int>(std::min(position, static_cast<float>(room))) : 0;
        return std::max(0, std::min(left, room));
    };
    mMarker->setTopLeftPosition(
        inside(static_cast<float>(getWidth()) * entry->x / kMapUnits, getWidth() - kMarkerSize),
        inside(static_cast<float>(getHeight()) * entry->y / kMapUnits, getHeight() - kMarkerSize));
}
