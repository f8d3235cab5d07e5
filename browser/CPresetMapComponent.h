#pragma once
#include "browser/CMorpherUtil.h"
#include "browser/CPresetCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

class IPresetSelector;
class ISoundMapSupport;
class PresetMapButton;

// The sound map: one marker per preset of the cache on a plane of 1024 x 1024
// units over the background picture. A click on a marker picks its preset; a
// press on the free plane morphs between the four nearest visible presets;
// the context menu rebuilds the map and then closes the browser.
class CPresetMapComponent : public juce::Component, public juce::Button::Listener, public CMorpherUtil {
public:
    static constexpr int kPlaneSize = 1024;
    static constexpr int kMaxMarkerSize = 32;

    // Loads the cache and the picture the support names. Without a cache (no
    // map built yet) the cache lists the library's presets without places:
    // the list shows them, the map has no markers and says how to build it.
    explicit CPresetMapComponent(ISoundMapSupport* support);
    // Over the given entries instead of the cache file (the picture is still loaded).
    CPresetMapComponent(ISoundMapSupport* support, const CPresetCache& cache);
    ~CPresetMapComponent() override;

    // Markers min(int(16 z), 32) pixels with their top-left corner at
    // (int(z x), int(z y)), moved in where that would leave part of one
    // outside the map; the map int(1024 z) pixels square.
    void setZoomFactor(float zoom);
    float getZoomFactor() const { return mZoomFactor; }
    // A marker is visible when the bit of its category is set (categories 0..11 only).
    void updateInstVisibility(int categoryMask);
    // Toggles exactly the listed entries' markers on, without notification;
    // makeVisible also shows those whatever the category filter says.
    void highlightPresets(const CPresetCacheEntry* const* entries, int count, bool makeVisible);
    // The four visible markers nearest to (x, y) in map pixels, into the slots
    // in the order found (null where fewer), with their centres as points.
    void findNearestPresets(int x, int y, const CPresetCacheEntry* entries[kSlots], juce::Point<float> points[kSlots]);
    // Nearest marker per quadrant around (x, y): below, right, above, left.
    // Visible ones into the first pair of arrays, any into the second.
    void findNearestPresetsUsingRegion(int x, int y, const CPresetCacheEntry* entries[kSlots],
                                       juce::Point<float> points[kSlots], const CPresetCacheEntry* anyEntries[kSlots],
                                       juce::Point<float> anyPoints[kSlots]);
    void setSizeFast(int width, int height);

    void setPresetSelector(IPresetSelector* selector) { mPresetSelector = selector; }
    IPresetSelector* getPresetSelector() const { return mPresetSelector; }
    const CPresetCache& getPresetCache() const { return mPresetCache; }
    // False when the entries have no places yet (no map was built).
    bool isBuilt() const { return mBuilt; }
    const juce::Image& getBackgroundImage() const { return mBackgroundImage; }
    // The markers in cache order.
    const juce::Array<PresetMapButton*>& getMarkers() const { return mMarkers; }
    // A morph press loads its sources one by one, and the plug-in announces
    // what it loaded at its next idles, which may come after the release:
    // true when entry is one of that press's sources, announced from outside,
    // which leaves the morph in place. Any other call ends the wait for them.
    bool takeMorphEcho(const CPresetCacheEntry* entry);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

private:
    void build();
    void listLibrary(ISoundMapSupport* support);
    void paintNoMapHint(juce::Graphics& g) const;
    void showContextMenu();
    // The plane position the nearest search measures a marker by.
    float planeLeft(float position, int markerLeft) const;

    CPresetCache mPresetCache;
    juce::Image mBackgroundImage;
    IPresetSelector* mPresetSelector = nullptr;
    float mZoomFactor = 1.0f;
    bool mBuilt = true;
    juce::Array<PresetMapButton*> mMarkers;
    const CPresetCacheEntry* mMorphEchoes[kSlots] = {};

    JUCE_DECLARE_NON_COPYABLE(CPresetMapComponent)
};
