#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class PresetMapButton;

// The column of category toggles beside the map: which of the twelve preset
// categories the map and the list show, as a 12-bit mask. Shift-click shows
// one category alone; one image button selects or clears them all. Every
// click ends with a synchronous change message, so the listeners have
// filtered their views before the click handler returns.
class CInstSelectorComponent : public juce::Component, public juce::ChangeBroadcaster, public juce::Button::Listener {
public:
    static constexpr int kCategories = 12;
    static constexpr int kAllCategories = (1 << kCategories) - 1;

    // The all and none buttons' pictures (PNG bytes, 38 x 23), normal and pressed.
    static const char all_png[];
    static const int all_pngSize;
    static const char alldown_png[];
    static const int alldown_pngSize;
    static const char none_png[];
    static const int none_pngSize;
    static const char nonedown_png[];
    static const int nonedown_pngSize;

    CInstSelectorComponent();
    ~CInstSelectorComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    int getCategoryMask() const { return mCategoryMask; }
    // Sets each toggle from its bit, without click notices.
    void updateInstButtons(int mask);
    // Shows or hides one category (with Shift held: shows it alone), then
    // tells the listeners.
    void updateInst(int category, bool on);

    juce::ImageButton& getSelectAllButton() { return *mSelectAll; }
    juce::ImageButton& getUnselectAllButton() { return *mUnselectAll; }
    juce::ToggleButton& getCategoryToggle(int category) { return *mToggles[static_cast<size_t>(category)]; }
    PresetMapButton& getCategoryIcon(int category) { return *mIcons[static_cast<size_t>(category)]; }

private:
    static bool shiftHeld();
    void setCategoryMask(int mask);

    int mCategoryMask = kAllCategories;
    std::unique_ptr<juce::ImageButton> mSelectAll;
    // Made after the select-all button, so it covers it while visible.
    std::unique_ptr<juce::ImageButton> mUnselectAll;
    std::array<std::unique_ptr<juce::ToggleButton>, kCategories> mToggles;
    std::array<std::unique_ptr<PresetMapButton>, kCategories> mIcons;
};
