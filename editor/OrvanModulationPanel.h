#pragma once
// The modulation matrix of the edited voice slot: ten rows of source,
// destination and amount, and the invisible button over the artwork's switch
// that turns the matrix on and off (parameter 2088, which also moves the flap
// over this area). The rows are usable only while the matrix is on and one
// voice slot alone is edited.

#include "widgets/AButton.h"
#include "widgets/APanel.h"
#include "widgets/AParameterReceptor.h"

class AChoice;
class AKnob;
class OrvanGuiInterface;
class OrvanInterface;

class OrvanModulationPanel : public APanel, public AButtonListener, public AParameterReceptor {
public:
    static constexpr int kRows = 10;

    OrvanModulationPanel(OrvanInterface* instrument, OrvanGuiInterface* gui);
    // Leaves the GUI interface first: no notice reaches a deleted panel.
    ~OrvanModulationPanel() override;

    void createComponents();
    void deleteComponents();
    // Enables the rows exactly while the matrix is on and one slot is edited,
    // and has every row widget read its value again.
    void refresh();
    void voiceChanged(bool several);

    // Receptor of 2088 only.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}

    // While the main panel's flap is moving, a press only ends its motion.
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override {}

    AChoice* getSource(int row) const { return sources[row]; }
    AChoice* getDestination(int row) const { return destinations[row]; }
    AKnob* getAmount(int row) const { return amounts[row]; }
    AButton* getMatrixButton() const { return matrixButton; }
    bool isMatrixOn() const { return matrixOn; }

private:
    OrvanInterface* orvanInterface;
    OrvanGuiInterface* orvanGui;
    AChoice* sources[kRows] = {};
    AChoice* destinations[kRows] = {};
    AKnob* amounts[kRows] = {};
    AButton* matrixButton = nullptr;
    bool matrixOn = false;
    bool several = false;
    bool registered = false;
};
