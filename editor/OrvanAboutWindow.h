#pragma once
// The about window over page 0: version and build texts, the value pop-up
// switches, the voice tunes with their reset, the general tune, and a lamp
// per voice card that lights while it sounds. The main panel shows and hides
// it; its close button asks the main panel through the GUI interface.

#include "widgets/AButton.h"
#include "widgets/AParameterReceptor.h"
#include "widgets/AWindow.h"

class ADisplayStyle;
class ALamp;
class ASwitch;
class CBitmap;
class OrvanGuiInterface;
class OrvanInterface;

class OrvanAboutWindow : public AWindow, public AParameterReceptor, public AButtonListener {
public:
    static constexpr int kLamps = 8;

    // The instrument is the editor's adapter; any other shows no lamp and the
    // stereo build's text.
    OrvanAboutWindow(InstrumentInterface* instrument, OrvanGuiInterface* gui);
    // Leaves the GUI interface first: no notice reaches a deleted window.
    ~OrvanAboutWindow() override;

    using APanel::paint;
    // Always the whole window, whatever part is asked.
    void paint(CDrawContext* context, int x, int y, CRect& area) override;
    // Only the lamps, from the parts' note activity.
    void idle() override;
    // Bitmap 2000 with its magenta areas left out.
    void paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha) override;

    // Receptor of 2108: the hover switch means something only while value pop-ups are on.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}

    // Reset (user id 0) zeroes the eight voice tunes; close (user id 1) hides the window.
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override {}

    ASwitch* getPopupClicSwitch() const { return popupClicSwitch; }
    ASwitch* getPopupOverSwitch() const { return popupOverSwitch; }
    ALamp* getLamp(int index) const { return lamps[index]; }

private:
    CBitmap* background;
    OrvanGuiInterface* orvanGui;
    OrvanInterface* orvanInterface;
    ADisplayStyle* displayStyle;
    ASwitch* popupClicSwitch = nullptr;
    ASwitch* popupOverSwitch = nullptr;
    ALamp* lamps[kLamps] = {};
};
