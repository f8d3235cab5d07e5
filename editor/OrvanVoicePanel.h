#pragma once
// The two synthesis lines of the edited voice slot: oscillators, LFOs,
// filters, envelopes and the brilliance and level response, as 52 sliders and
// 16 switches on template ids. The panel draws no background of its own: the
// main panel's artwork shows through.

#include <vector>

#include "widgets/APanel.h"

class ASlider;
class ASwitch;
class OrvanGuiInterface;
class OrvanInterface;

class OrvanVoicePanel : public APanel {
public:
    OrvanVoicePanel(OrvanInterface* instrument, OrvanGuiInterface* gui);
    ~OrvanVoicePanel() override;

    void createComponents();
    void deleteComponents();
    // The edited voice-slot set changed: every widget reads its value again
    // and fades while the edited slots differ.
    void voiceChanged(bool several);

    // In the panel's own order (refresh and deletion follow it).
    const std::vector<ASlider*>& getSliders() const { return sliders; }
    const std::vector<ASwitch*>& getSwitches() const { return switches; }

private:
    OrvanInterface* orvanInterface;
    OrvanGuiInterface* orvanGui;
    std::vector<ASlider*> sliders;
    std::vector<ASwitch*> switches;
};
