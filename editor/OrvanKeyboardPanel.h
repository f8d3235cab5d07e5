#pragma once
// The lower band of the front panel: the performance controls, the line-preset
// buttons of the two synthesis lines, the on-screen keyboard, the ribbon and
// the logo that opens the about window. Every widget but the line-preset
// buttons is bound to its parameter, so the panel itself only decides which
// preselection calls a button press makes and which button of each line is lit.

#include <array>

#include "editor/OrvanEditorListeners.h"
#include "widgets/AButton.h"
#include "widgets/ADisplay.h"
#include "widgets/APanel.h"

class AKnob;
class AOVKeyboard;
class ARuban;
class ASlider;
class ASwitch;
class OrvanGuiInterface;
class OrvanInterface;

class OrvanKeyboardPanel : public APanel,
                           public AButtonListener,
                           public OrvanLineChangeListener,
                           public AHitZoneListener {
public:
    static constexpr int kWidth = 1008;
    static constexpr int kHeight = 275;
    // Per line: eleven factory presets, then the line's own settings.
    static constexpr int kButtonsPerLine = 12;
    static constexpr int kPanelButton = 11;
    static constexpr int kLinePresetButtons = 2 * kButtonsPerLine;
    // What a preselection call asks of the plug-in beside the presets 0..10.
    static constexpr long kSaveLine = -1;
    static constexpr long kRestoreLine = 11;

    OrvanKeyboardPanel(OrvanInterface* instrument, OrvanGuiInterface* gui);
    ~OrvanKeyboardPanel() override;

    void createComponents();
    void deleteComponents();

    // The notes the plug-in plays, shown on the keyboard while it exists.
    void sendNoteOn(int note);
    void sendNoteOff(int note);
    // The edited voice slots changed: the per-slot controls read again.
    void voiceChanged(bool several);
    void setBackOffset(int offset) { backOffset = offset; }

    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override {}
    void lineChanged(int line) override;
    void ClicInZone(int zone) override;

    // The widgets, for the main panel's tests and the page layout.
    AButton* getLinePresetButton(int index) const;
    AOVKeyboard* getKeyboard() const { return keyboard; }
    ARuban* getRibbon() const { return ribbon; }
    AHitZone* getLogoZone() const { return logoZone; }
    // By parameter id (the first widget bound to it), or null.
    AComponent* findControl(int parameterId) const;

private:
    // Calls SetPreselection (line, type, slot) for each edited slot, ascending.
    void preselectEditedSlots(int line, long type);
    void lightButton(int line, int k);

    OrvanInterface* orvanInterface;
    OrvanGuiInterface* orvanGui;
    // Groups of the layout table: A and B sliders (B per voice slot), C, D
    // (per voice slot) and E knobs, F switches.
    std::array<ASlider*, 6> globalSliders{};
    std::array<ASlider*, 2> voiceSliders{};
    std::array<AKnob*, 19> globalKnobs{};
    std::array<AKnob*, 2> voiceKnobs{};
    std::array<AKnob*, 9> performanceKnobs{};
    std::array<ASwitch*, 16> switches{};
    std::array<AButton*, kLinePresetButtons> linePresets{};
    AOVKeyboard* keyboard = nullptr;
    ARuban* ribbon = nullptr;
    AHitZone* logoZone = nullptr;
    int backOffset = 0;
};
