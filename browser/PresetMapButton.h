#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

struct CPresetCacheEntry;

// A preset's marker: a small shape in its category's colours. Markers stand on
// the map, in the navigator, the morph view, the preset list and the category
// selector. The entry's category decides the look, or the marker category
// for a marker that stands for no preset.
class PresetMapButton : public juce::ShapeButton {
public:
    static constexpr int kCategories = 12;
    static constexpr int kShapes = 6;
    static constexpr int kMarkerSize = 16;

    explicit PresetMapButton(const juce::String& name);
    PresetMapButton(const CPresetCacheEntry* entry, int markerCategory);
    ~PresetMapButton() override;

    void init(const CPresetCacheEntry* entry);

    // Writes the bounds only when they change (negative sizes become 0).
    void setBoundsFast(int x, int y, int width, int height);

    // Shape c mod 6 in a 16 x 16 box.
    static const juce::Path& getShape(int category);
    // The colours with alpha 178.
    static juce::Colour getBaseColour(int category);
    static juce::Colour getBrightColour(int category);
    // A category outside 0..11 looks like 0.
    static int safeCategory(int category);

    const CPresetCacheEntry* getEntry() const { return mEntry; }
    int getMarkerCategory() const { return mMarkerCategory; }
    void setMarkerCategory(int category) { mMarkerCategory = category; }
    // What decides the look: the entry's category, else the marker category.
    int getCategory() const;

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    const CPresetCacheEntry* mEntry = nullptr;
    int mMarkerCategory = 0;

    JUCE_DECLARE_NON_COPYABLE(PresetMapButton)
};
