#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The strip at the top of the preset browser: history arrows, the current
// preset's name, four snapshot places and the view buttons. It decides
// nothing: each button sends a command to the action listeners (the browser),
// which drives the bar back through setPresetName, enableAction and
// toggleAction. The commands are also what the morph view sends.
class CPresetBrowserBar : public juce::Component, public juce::ActionBroadcaster, public juce::Button::Listener {
public:
    static const juce::String kCmdPrev;          // "<"
    static const juce::String kCmdNext;          // ">"
    static const juce::String kCmdZoomIn;        // "ZI"
    static const juce::String kCmdZoomOut;       // "ZO"
    static const juce::String kCmdZoomActual;    // "ZA"
    static const juce::String kCmdZoomFill;      // "ZF"
    static const juce::String kCmdShowMap;       // "SM"
    static const juce::String kCmdShowList;      // "SL"
    static const juce::String kCmdShowMorpher;   // "SMo"
    static const juce::String kCmdSnapWest;      // "FW": load the slot, or store into it when empty
    static const juce::String kCmdSnapNorth;     // "FN"
    static const juce::String kCmdSnapSouth;     // "FS"
    static const juce::String kCmdSnapEast;      // "FE"
    static const juce::String kCmdSnapWestAlt;   // "fw": store the current preset into the slot
    static const juce::String kCmdSnapNorthAlt;  // "fn"
    static const juce::String kCmdSnapSouthAlt;  // "fs"
    static const juce::String kCmdSnapEastAlt;   // "fe"
    static const juce::String kCmdTools;         // "T"

    // The bar's artwork: PNG files compiled into the program.
    static const char snap1_png[];
    static const int snap1_pngSize;
    static const char snap1down_png[];
    static const int snap1down_pngSize;
    static const char snap2_png[];
    static const int snap2_pngSize;
    static const char snap2down_png[];
    static const int snap2down_pngSize;
    static const char snap3_png[];
    static const int snap3_pngSize;
    static const char snap3down_png[];
    static const int snap3down_pngSize;
    static const char snap4_png[];
    static const int snap4_pngSize;
    static const char snap4down_png[];
    static const int snap4down_pngSize;
    static const char snap1on_png[];
    static const int snap1on_pngSize;
    static const char snap2on_png[];
    static const int snap2on_pngSize;
    static const char snap3on_png[];
    static const int snap3on_pngSize;
    static const char snap4on_png[];
    static const int snap4on_pngSize;
    static const char arrowprevious_png[];
    static const int arrowprevious_pngSize;
    static const char arrowpreviousdown_png[];
    static const int arrowpreviousdown_pngSize;
    static const char arrownext_png[];
    static const int arrownext_pngSize;
    static const char arrownextdown_png[];
    static const int arrownextdown_pngSize;
    static const char map_png[];
    static const int map_pngSize;
    static const char mapdown_png[];
    static const int mapdown_pngSize;
    static const char columns_png[];
    static const int columns_pngSize;
    static const char columnsdown_png[];
    static const int columnsdown_pngSize;
    static const char toola_png[];
    static const int toola_pngSize;
    static const char compassIcon_png[];
    static const int compassIcon_pngSize;
    static const char compassIcondown_png[];
    static const int compassIcondown_pngSize;
    static const char tbbackground_png[];
    static const int tbbackground_pngSize;

    CPresetBrowserBar();
    ~CPresetBrowserBar() override;

    void setPresetName(const juce::String& name);
    // The button that sends the command; for a snapshot command its save
    // button. Other commands are ignored.
    void enableAction(const juce::String& command, bool enabled);
    // Shows or hides the load button of the snapshot command's point ("FW",
    // "FN", "FS", "FE"); other commands are ignored.
    void toggleAction(const juce::String& command, bool on);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    // Indexed by snapshot memory number - 1: West, North, South, East.
    std::array<std::unique_ptr<juce::ImageButton>, 4> mSaveButtons;
    std::array<std::unique_ptr<juce::ImageButton>, 4> mLoadButtons;
    std::unique_ptr<juce::ImageButton> mPrevious;
    std::unique_ptr<juce::ImageButton> mNext;
    std::unique_ptr<juce::TextEditor> mPresetName;
    std::unique_ptr<juce::ImageButton> mShowMap;
    std::unique_ptr<juce::ImageButton> mShowList;
    std::unique_ptr<juce::ImageButton> mTools;
    std::unique_ptr<juce::ImageButton> mShowMorpher;
    juce::Image mBackground;

    juce::Button* buttonFor(const juce::String& command) const;
    juce::ImageButton* loadButtonFor(const juce::String& command) const;

    JUCE_DECLARE_NON_COPYABLE(CPresetBrowserBar)
};
