#pragma once
// Pop-up windows: panels the root panel shows above every widget, one at a
// time (value and name tooltips, the key-range, MIDI assignment and about
// windows). An event that reaches a window never falls through to the
// widgets below it.

#include "widgets/APanel.h"

#include <string>

class AChoice;

class AWindow : public APanel {
public:
    AWindow(InstrumentInterface* instrument, GuiInterface* gui) : APanel(instrument, gui) {}
    AWindow() : APanel(nullptr, nullptr) {}
    // A window deleted while shown is hidden first.
    ~AWindow() override { hide(); }

    // Whether another window may push this one away.
    virtual bool canAutoHide() { return true; }
    // Called just before the window is shown.
    virtual void willShow() {}
    // Whether a root panel shows this window now.
    bool isShown();
    // Hides this window if it is shown, and no other.
    void hide();

    // A window shows no background of the panel it opens over.
    void paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha) override {}
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mouseMoved(int x, int y) override;
};

// Value tooltip of a slider or a knob: the parameter's name and value text,
// and a knob's second parameter on a third line.
class AControlPopup : public AWindow {
public:
    static constexpr int kTextSize = 512;
    static constexpr int kSecondTextSize = 256;

    // secondId -1: none. With both choices set, their texts replace the name.
    AControlPopup(InstrumentInterface* instrument, long parameterId, long secondId, AChoice* first = nullptr,
                  AChoice* second = nullptr);

    void paint(CDrawContext* context, int x, int y) override;
    // The shown value changed: redrawn at the next pass.
    void valueChanged() { setUpToDate(false); }

private:
    void drawLine(CDrawContext* context, const char* line, const CRect& rect, bool bold);

    long parameterId;
    long secondId;
    AChoice* firstChoice;
    AChoice* secondChoice;
    char text[kTextSize] = {};
    char secondName[kSecondTextSize] = {};
    char secondValue[kSecondTextSize] = {};
};

// Name tooltip of a button.
class ANamePopup : public AWindow {
public:
    explicit ANamePopup(const std::string& text);
    void paint(CDrawContext* context, int x, int y) override;

private:
    std::string text;
};

// Where tooltips go: left of widgets whose absolute x (frame offset included)
// exceeds the side limit, above those whose absolute y exceeds kTooltipBelowLimit.
constexpr int kControlTooltipSideLimit = 500;  // sliders and knobs
constexpr int kButtonTooltipSideLimit = 700;
constexpr int kTooltipBelowLimit = 400;

// Where the key-range and MIDI assignment windows go.
constexpr int kSetupWindowSideLimit = 500;
constexpr int kSetupWindowAboveLimit = 160;

// Moves window next to widget, in the widget's panel space: to its left when
// the widget's absolute x (frame offset included) exceeds sideLimit, else to
// its right; above it when its absolute y exceeds aboveLimit, else below.
void placeBeside(AComponent& widget, AWindow& window, int sideLimit, int aboveLimit);

// Places tooltip next to widget in their panel's space and shows it there;
// false when there is no panel or the panel refuses it.
bool showTooltip(AComponent& widget, AWindow& tooltip, int sideLimit);
