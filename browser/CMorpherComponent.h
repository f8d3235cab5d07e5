#pragma once
#include "browser/CMorpherUtil.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ios>
#include <memory>
#include <string>

class ISoundMapSupport;
class PresetMapButton;
struct CPresetCacheEntry;

// The value as a standard output string stream writes it: a width or
// precision above 0, non-zero flags and a non-zero fill replace the stream's
// defaults. Always in the classic locale.
std::string stringify(double value, int width, int precision, std::ios_base::fmtflags flags, char fill);

// The browser's morph view: a compass of 512 x 512 pixels with a snapshot at
// each of its points (slots 0 North, 1 East, 2 South, 3 West). A press
// anywhere morphs the snapshots by the distance to each point.
class CMorpherComponent : public juce::Component,
                          public CMorpherUtil,
                          public juce::ActionBroadcaster,
                          public juce::Button::Listener {
public:
    enum Slot { kNorth = 0, kEast = 1, kSouth = 2, kWest = 3 };
    static constexpr int kViewSize = 512;

    explicit CMorpherComponent(ISoundMapSupport* support);
    ~CMorpherComponent() override;

    // Takes the plug-in's current programme as the slot's snapshot of entry,
    // and shows the entry's name and marker at that point.
    void updatePreset(const CPresetCacheEntry* entry, int slot);
    using CMorpherUtil::updatePreset;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // Sends the point's snapshot command: "FW", "FN", "FS" or "FE".
    void buttonClicked(juce::Button* button) override;

    // The map distance of every pair of filled slots, as debugDumpSnapshots
    // puts it on the clipboard.
    juce::String snapshotComparisonText() const;
    void debugDumpSnapshots();
    void debugShowInfos();

    const CPresetCacheEntry* getSnapshot(int slot) const;
    juce::Label* getLabel(int slot) const;
    PresetMapButton* getButton(int slot) const;

    // The compass picture.
    static const char compass3inverted_png[];
    static const int compass3inverted_pngSize;

private:
    // By slot: North, East, South, West.
    std::unique_ptr<juce::Label> mLabels[kSlots];
    std::unique_ptr<PresetMapButton> mButtons[kSlots];
    juce::Image mCompass;

    JUCE_DECLARE_NON_COPYABLE(CMorpherComponent)
};
