#pragma once
#include "browser/ViewportNavigator.h"

#include <memory>

struct CPresetCacheEntry;
class PresetMapButton;

// The browser's overview of the map: the viewport navigator with a marker on
// the current preset.
class CMapNavigator : public juce_ov::ViewportNavigator {
public:
    // The browser passes null and sets the map viewport once it holds the map.
    explicit CMapNavigator(juce_ov::Viewport* viewport);
    ~CMapNavigator() override;

    // Shows the marker at the entry's place on the whole map, whatever the
    // zoom, in the entry's category; null hides it.
    void highlightPreset(const CPresetCacheEntry* entry);

    const PresetMapButton& getMarker() const { return *mMarker; }

private:
    static constexpr int kMarkerSize = 9;
    static constexpr float kMapUnits = 1024.0f;

    std::unique_ptr<PresetMapButton> mMarker;
};
