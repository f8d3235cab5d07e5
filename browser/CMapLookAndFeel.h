#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The browser's dark look: light grey text and outlines on near black. One
// instance per process, made by the first juceInit and set as JUCE's
// default, so every browser window, dialog, menu and tooltip draws with it.
class CMapLookAndFeel : public juce::LookAndFeel_V1 {
public:
    static const juce::Colour kBackColor;  // 0xff292b2a
    static const juce::Colour kForeColor;  // 0xffdce0df

    CMapLookAndFeel();
    ~CMapLookAndFeel() override;

    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;
    int getDefaultScrollbarWidth() override;
    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

    // A square outline in the component's own toggle-text colour, filled
    // inside when ticked. The base's float form stays as it is; only the
    // toggle button draws this one.
    using juce::LookAndFeel_V1::drawTickBox;
    virtual void drawTickBox(juce::Graphics&, juce::Component&, int x, int y, int width, int height, bool ticked,
                             bool isEnabled, bool isMouseOver, bool isButtonDown);
};

// The process-wide one (platform/JuceGlue.h), null before the first juceInit.
CMapLookAndFeel* getCMapLookAndFeel();

// The process-wide look-and-feel, handed by the plug-in to the core for juceInit
// (plugin/OrvanaFrontEnd.cpp).
std::unique_ptr<juce::LookAndFeel> createOrvanaLookAndFeel();
