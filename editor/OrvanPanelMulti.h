#pragma once
// The top band of the front panel: eight parts, each playing one of the eight
// voice slots, with their zone, patch menu, edit button, knobs, switches and
// lamp; the four key zones; the multi button between multi and single mode;
// two fans. The edit buttons choose the voice slots the other panels edit.
// In single mode the panel is disabled and shows only the background beneath.

#include <array>

#include "widgets/AButton.h"
#include "widgets/AChoice.h"
#include "widgets/ALamp.h"
#include "widgets/APanel.h"
#include "widgets/AParameterReceptor.h"

class AKnob;
class ARangeChoice;
class ASwitch;
class OrvanGuiInterface;
class OrvanInterface;

class OrvanPanelMulti : public APanel,
                        public AChoiceListener,
                        public AButtonListener,
                        public AParameterReceptor,
                        public AAnimListener {
public:
    static constexpr int kWidth = 1008;
    static constexpr int kHeight = 128;
    static constexpr int kParts = 8;
    static constexpr int kZones = 4;
    static constexpr int kPatchItems = 10;
    // What a patch item stands for besides a voice slot 0..7.
    static constexpr int kItemNew = -1;
    static constexpr int kItemPaste = -2;
    static constexpr int kItemCopy = -3;
    static constexpr int kItemPasteDisabled = -10;
    static constexpr int kNoItem = -20;
    // Parameters: each part's voice slot, and single mode on slot + 1 (0: multi mode).
    static constexpr int kMultiButtonId = 8;

    OrvanPanelMulti(OrvanInterface* instrument, OrvanGuiInterface* gui);
    ~OrvanPanelMulti() override;

    void createComponents();
    void deleteComponents();
    // The patch items again from the plug-in's parts and clipboard; true when
    // any item changed.
    bool listAvailablePatchs();
    // Part 0..7, or -1 for all: lit when the part's voice slot is edited.
    void updateEditButton(int part);
    void setSingleChoice(int part, int slot);

    void choiceChanged(AChoice* choice, int index) override;
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override {}
    // Receptor of the parts' voice slots and of single mode.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}
    void movieClicked() override;

    void idle() override;
    // Every part and zone control and the fans; the lamps and the multi
    // button stay enabled.
    void setEnabled(bool state) override;
    void paint(CDrawContext* context, int x, int y) override;
    void paint(CDrawContext* context, int x, int y, CRect& area) override;
    void update(CDrawContext* context, int x, int y, CRect& changed) override;
    // In single mode the disabled controls are never drawn: only the panel's
    // own flag counts, or the frame would ask for a repaint at every idle.
    bool isUpToDate() override;

    bool isMultiMode() const { return multiMode; }
    // The voice slot part c plays as its patch menu shows it, or kNoItem.
    int slotOfPart(int part) const;
    int getItemValue(int index) const { return index >= 0 && index < kPatchItems ? itemValues[index] : kNoItem; }
    AChoiceStyle* getPatchStyle() const;
    AChoice* getPatchChoice(int part) const { return patchChoices[static_cast<std::size_t>(part)]; }
    AChoice* getZoneChoice(int part) const { return zoneChoices[static_cast<std::size_t>(part)]; }
    AButton* getEditButton(int part) const { return editButtons[static_cast<std::size_t>(part)]; }
    ARangeChoice* getRangeChoice(int zone) const { return rangeChoices[static_cast<std::size_t>(zone)]; }
    ALamp* getLamp(int part) const { return lamps[static_cast<std::size_t>(part)]; }
    AButton* getMultiButton() const { return multiButton; }
    AAnim* getFan(int index) const { return fans[static_cast<std::size_t>(index)]; }
    // By parameter id (the part and zone knobs, switches and choices), or null.
    AComponent* findControl(int parameterId) const;

private:
    class PatchItemsStyle;

    // The index of the first item in use standing for value, or -1.
    int itemOf(int value) const;
    // Shows in part c's patch menu the item of its parameter's value.
    void selectPatchOfPart(int part);
    void rebuildPatchChoices();
    float patchParameter(int part) const;
    void showSingleMode(bool single);

    OrvanInterface* orvanInterface;
    OrvanGuiInterface* orvanGui;
    std::array<AChoice*, kParts> zoneChoices{};
    std::array<AChoice*, kParts> patchChoices{};
    std::array<int, kPatchItems> itemValues{};
    std::array<AButton*, kParts> editButtons{};
    std::array<AKnob*, kParts> transposeKnobs{};
    std::array<AKnob*, kParts> detuneKnobs{};
    std::array<AKnob*, kParts> levelKnobs{};
    std::array<AKnob*, kParts> panKnobs{};
    std::array<ASwitch*, kParts> portamentoSwitches{};
    std::array<ASwitch*, kParts> ringSwitches{};
    std::array<ASwitch*, kParts> effectsSwitches{};
    std::array<AChoice*, kZones> inputChoices{};
    std::array<ARangeChoice*, kZones> rangeChoices{};
    std::array<AChoice*, kZones> modeChoices{};
    std::array<ASwitch*, kZones> arpeggiatorSwitches{};
    std::array<ALamp*, kParts> lamps{};
    AButton* multiButton = nullptr;
    std::array<AAnim*, 2> fans{};
    PatchItemsStyle* patchStyle = nullptr;
    bool multiMode = true;
};
