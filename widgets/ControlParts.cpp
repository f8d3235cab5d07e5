/*
 * Implements the behaviour shared by bound controls as free functions that work on the caller's
 * own fields, passed by reference: the highlight level, tooltip pointer, hover time and parameter
 * id. The widget's container panel serves for repaints and for hiding tooltips, and the instrument
 * leads to the learn mode and the listener registry.
 */
#include "widgets/ControlParts.h"

#include "widgets/AWindow.h"
#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

namespace widget_parts {

void drawHighlight(CDrawContext* context, int highlight, int x, int y, int width, int height)
{
    static const CColor* const colours[] = {&kRedCColor, &kYellowCColor, &kGreenCColor, &kBlueCColor};
    if (highlight < 0 || highlight > 3)
        return;
    context->setFrameColor(*colours[highlight]);
    context->drawRect(CRect(x, y, x + width - 1, y + height - 1), kDrawStroked);
}

void applyHighlight(AComponent& widget, int& highlight, float value)
{
    // The cast drops the fraction, so 2.7 gives level 2 and -0.5 gives 0; only values of -1 or
    // below give a negative level.
    const int level = static_cast<int>(value);
    if (level == highlight)
        return;
    highlight = level;
    // A frame drawn over the widget's edge is erased with the panel.
    APanel* panel = widget.getContainerPanel();
    if (level < 0 && panel != nullptr)
        panel->repaint();
    else
        widget.repaint();
}

bool handOverToLearn(AAssignableComponent& widget, InstrumentInterface* instrument, int parameter)
{
    if (!widget.isAssignable() || instrument == nullptr || !instrument->isLearningControl())
        return false;
    instrument->openLearnWindow(&widget, parameter);
    instrument->startLearningControl(parameter);
    // The release that follows is no click.
    widget.setMovedSincePress(true);
    return true;
}

namespace {
template <typename Window>
void hideAndDelete(Window*& tooltip)
{
    // The pointer is the caller's own and is nulled after the delete, so a second call ends here.
    if (tooltip == nullptr)
        return;
    // A shown window hangs in the root panel, whose list holds it as container.
    if (APanel* root = tooltip->getContainerPanel())
        if (root->getWindow() == tooltip)
            root->hideWindow(tooltip);
    delete tooltip;
    tooltip = nullptr;
}
}  // namespace

void deleteTooltip(AControlPopup*& tooltip)
{
    hideAndDelete(tooltip);
}

void deleteTooltip(ANamePopup*& tooltip)
{
    hideAndDelete(tooltip);
}

void hideTooltip(AComponent& widget, AControlPopup* tooltip)
{
    if (tooltip != nullptr)
        if (APanel* panel = widget.getContainerPanel())
            panel->hideWindow(tooltip);
}

bool tooltipDue(long& hoverTime)
{
    // With hoverTime 5000, a clock of 6000 is not yet due and 6001 is; clearing the time then
    // keeps the tooltip from being due again until the caller sets a new one.
    if (hoverTime == 0 || getTimeMillis() - hoverTime <= 1000)
        return false;
    hoverTime = 0;
    return true;
}

void moveRegistration(InstrumentInterface* instrument, AParameterReceptor* receptor, int& id, int newId)
{
    GuiInterface* gui = instrument != nullptr ? instrument->getGuiInterface() : nullptr;
    // The old registration must go while id still holds the old value, because removal matches on
    // the pair of id and receptor. Without an instrument or a gui only id changes.
    if (gui != nullptr)
        gui->removeParameterListener(id, receptor);
    id = newId;
    if (gui != nullptr)
        gui->addParameterListener(id, receptor);
}

}  // namespace widget_parts
