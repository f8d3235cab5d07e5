/*
 * Edits the modulation matrix through rows of two choices and a knob, all enabled or disabled
 * together by the matrix switch and the number of edited slots. matrixOn and several cache those
 * two conditions; button presses, parameter notices and slot changes update them and then call
 * refresh, which applies them to the rows. createComponents leaves the enabled states unset, so a
 * refresh has to follow it.
 */
#include "editor/OrvanModulationPanel.h"

#include "editor/OrvanEditorListeners.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "editor/OrvanModulationPanelLayout.h"
#include "widgets/AChoice.h"
#include "widgets/AKnob.h"

using namespace modulation_layout;

// The class's count sizes the widget arrays and the layout's count belongs to the position
// functions, so the two must agree.
static_assert(OrvanModulationPanel::kRows == modulation_layout::kRows, "one row count");

OrvanModulationPanel::OrvanModulationPanel(OrvanInterface* instrument, OrvanGuiInterface* gui)
    : APanel(instrument, gui), orvanInterface(instrument), orvanGui(gui)
{
    // Both flags are set before the widgets are built, because createComponents takes the button's
    // status from matrixOn.
    several = gui->numVoiceEditing() > 1;
    matrixOn = instrument->getParameter(kMatrixId) > 0.5f;
    createComponents();
    refresh();
}

OrvanModulationPanel::~OrvanModulationPanel()
{
    deleteComponents();
}

void OrvanModulationPanel::createComponents()
{
    // Row 7 is the third of the right column: its choices lie at y 38 + 26 * 2 = 90, x 162 and
    // 233, and its knob at 208, 86.
    for (int row = 0; row < kRows; ++row) {
        const Point source = sourceAt(row);
        sources[row] = new AChoice(OrvanGuiInterface::getChoiceStyle(kSourceChoiceStyle), orvanInterface,
                                   sourceId(row));
        sources[row]->setBounds(source.x, source.y, kChoiceWidth, kChoiceHeight);
        addComponent(sources[row]);
        const Point destination = destinationAt(row);
        destinations[row] = new AChoice(OrvanGuiInterface::getChoiceStyle(kDestinationChoiceStyle), orvanInterface,
                                        destinationId(row));
        destinations[row]->setBounds(destination.x, destination.y, kChoiceWidth, kChoiceHeight);
        addComponent(destinations[row]);
    }
    for (int row = 0; row < kRows; ++row) {
        const Point amount = amountAt(row);
        amounts[row] = new AKnob(OrvanGuiInterface::getKnobStyle(kAmountKnobStyle), orvanInterface, amountId(row), -1,
                                 true);
        amounts[row]->setLocation(amount.x, amount.y);
        addComponent(amounts[row]);
    }
    matrixButton = new AButton(OrvanGuiInterface::getButtonStyle(kMatrixButtonStyle), orvanInterface);
    matrixButton->setBounds(kMatrixButton.x, kMatrixButton.y, kMatrixButton.width, kMatrixButton.height);
    matrixButton->setStatus(matrixOn ? 1 : 0);
    matrixButton->setListener(this);
    addComponent(matrixButton);
    orvanGui->addParameterListener(kMatrixId, this);
    registered = true;
}

void OrvanModulationPanel::refresh()
{
    if (matrixButton == nullptr)
        return;  // between deleteComponents and createComponents
    // Editing several slots disables the rows even when the matrix is on.
    const bool enabled = matrixOn && !several;
    for (int row = 0; row < kRows; ++row) {
        sources[row]->setEnabled(enabled);
        sources[row]->refresh();
        destinations[row]->setEnabled(enabled);
        destinations[row]->refresh();
        amounts[row]->setEnabled(enabled);
        amounts[row]->refresh();
    }
    repaint();
}

void OrvanModulationPanel::voiceChanged(bool severalSlots)
{
    several = severalSlots;
    refresh();
}

// A value of exactly 0.5 counts as off. The new state is kept even without widgets, and the next
// createComponents uses it.
void OrvanModulationPanel::setParameter(int id, float value)
{
    if (id != kMatrixId)
        return;
    matrixOn = value > 0.5f;
    if (matrixButton != nullptr)
        matrixButton->setStatus(matrixOn ? 1 : 0);
    refresh();
}

void OrvanModulationPanel::buttonPressed(AButton* button, int buttons)
{
    if (auto* main = dynamic_cast<OrvanMainPanel*>(getContainerPanel()))
        if (main->skipAnim())
            return;
    // An internal id: the adapter passes it to the plug-in without host automation.
    matrixOn = !(orvanInterface->getParameter(kMatrixId) > 0.0f);
    // If this write is reported back to setParameter, 1 and 0 give the same matrixOn again.
    orvanInterface->setParameter(kMatrixId, matrixOn ? 1.0f : 0.0f);
    matrixButton->setStatus(matrixOn ? 1 : 0);
    refresh();
}

void OrvanModulationPanel::deleteComponents()
{
    // The flag keeps a second call, such as the destructor's after an explicit one, from removing
    // the listener twice.
    if (registered)
        orvanGui->removeParameterListener(kMatrixId, this);
    registered = false;
    for (int row = 0; row < kRows; ++row) {
        removeComponent(sources[row]);
        delete sources[row];
        sources[row] = nullptr;
        removeComponent(destinations[row]);
        delete destinations[row];
        destinations[row] = nullptr;
    }
    for (AKnob*& amount : amounts) {
        removeComponent(amount);
        delete amount;
        amount = nullptr;
    }
    // The null pointer left here is what makes refresh return early until the widgets are rebuilt.
    removeComponent(matrixButton);
    delete matrixButton;
    matrixButton = nullptr;
}
