/*
 * Keeps an index into the style's entries, draws that entry's text and offers all of them in a
 * pop-up menu. Values from outside are turned into an index by indexOf() and shown by showIndex(),
 * which tells nobody. A pick in the menu arrives in valueChanged(), which stores the index and
 * passes it to the listener, the instrument and the release observer. Menu entries stand in the
 * style's order, so the menu's answer is directly an index; refilling the menu must keep that
 * true.
 */
#include "widgets/AChoice.h"

#include "platform/COptionMenu.h"
#include "widgets/AFrame.h"
#include "widgets/APanel.h"
#include "widgets/ControlParts.h"
#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"

#include <algorithm>
#include <cmath>
#include <limits>

AChoice::AChoice(AChoiceStyle* style, AChoiceListener* listener) : listener(listener), style(style)
{
    fillMenu();
}

AChoice::AChoice(AChoiceStyle* style, InstrumentInterface* instrument, int parameterId)
    : instrument(instrument), parameterId(parameterId), style(style)
{
    // The instrument must not be null here. Its GUI interface may be: the value is still read, but
    // the choice is not registered for later changes.
    if (GuiInterface* gui = instrument->getGuiInterface())
        gui->addParameterListener(parameterId, this);
    value = indexOf(instrument->getParameter(parameterId));
    fillMenu();
}

AChoice::~AChoice()
{
    if (instrument != nullptr)
        if (GuiInterface* gui = instrument->getGuiInterface())
            gui->removeParameterListener(parameterId, this);
    // getFrame() goes through the container, so this applies only while the choice still sits in a
    // panel. An open menu has to be closed before the reference to it is given up below.
    if (AFrame* bridge = getFrame())
        if (bridge->getMenu() == menu)
            bridge->hideMenu(false);
    menu->forget();
}

void AChoice::fillMenu()
{
    // The menu is created once and kept. It has no size yet; mousePressed() places it before each
    // opening.
    if (menu == nullptr) {
        menu = new COptionMenu(CRect(0, 0, 0, 0), this, 0, nullptr, nullptr, 0);
        menu->setNbItemsPerColumn(kEntriesPerColumn);
    }
    for (int i = 0; i < style->getNbChoice(); ++i)
        menu->addEntry(style->getChoice(i), -1, 0);
}

int AChoice::indexOf(float parameterValue) const
{
    // Truncated toward zero; values no int holds (and NaN) name no entry.
    int entryValue = -1;
    // The limit is the largest float below 2^31, so the cast cannot overflow. 3.9 becomes 3 and
    // -0.5 becomes 0, while NaN keeps -1.
    if (std::isfinite(parameterValue) && std::fabs(parameterValue) < 2147483520.0f)
        entryValue = static_cast<int>(parameterValue);
    int index = style->lookupChoiceValue(entryValue);
    // The lower bound comes last on purpose: an empty list makes the upper bound -1, and the index
    // still ends at 0.
    index = std::min(index, style->getNbChoice() - 1);
    return std::max(index, 0);
}

void AChoice::showIndex(int index)
{
    if (index == value)
        return;
    value = index;
    repaint();
}

void AChoice::setParameter(int id, float parameterValue)
{
    // Nothing is sent back to the instrument, so a parameter change cannot echo.
    showIndex(indexOf(parameterValue));
}

void AChoice::setValue(int v)
{
    showIndex(std::max(std::min(style->lookupChoiceValue(v), style->getNbChoice() - 1), 0));
}

void AChoice::refresh()
{
    if (instrument != nullptr)
        showIndex(indexOf(instrument->getParameter(parameterId)));
}

void AChoice::styleChanged()
{
    // fillMenu() only appends, so the old entries must go first. The index and the repaint are
    // left to the caller; setStyle() sees to both.
    menu->removeAllEntry();
    fillMenu();
}

void AChoice::setStyle(AChoiceStyle* newStyle)
{
    style = newStyle;
    styleChanged();
    // Keeps the position, not the entry value: index 5 in a new style of three entries becomes 2.
    // A bound choice finds its parameter's entry again through refresh().
    value = std::max(std::min(value, style->getNbChoice() - 1), 0);
    repaint();
}

void AChoice::setParameterIndex(int id)
{
    // An unbound choice has no registration to move.
    if (instrument != nullptr)
        widget_parts::moveRegistration(instrument, this, parameterId, id);
    else
        parameterId = id;
    // Has to follow the change of id, because it reads the parameter now bound.
    changeParameterIndex();
    repaint();
}

void AChoice::changeParameterIndex()
{
    if (instrument != nullptr)
        value = indexOf(instrument->getParameter(parameterId));
}

// ---- Menu ------------------------------------------------------------------------------

bool AChoice::mousePressed(int x, int y, int buttons)
{
    if (!enabled)
        return true;  // swallowed
    AFrame* bridge = getFrame();
    if (bridge == nullptr)
        return true;
    // The menu lives in the VSTGUI frame, whose origin lies above the bridge
    // view (the toolbar's band): the panel position is moved into the frame.
    const CPoint at = bridge->panelToFrame(getAbsolutePosX(false), getAbsolutePosY(false));
    // Left equals right and top equals bottom: the rectangle only gives the place, the choice's
    // top-left corner.
    menu->setViewSize(CRect(at.h, at.v, at.h, at.v), false);
    bridge->showMenu(menu);
    return true;
}

void AChoice::valueChanged(CControl* control)
{
    AFrame* bridge = getFrame();
    if (control == nullptr) {
        if (bridge != nullptr)
            bridge->hideMenu(false);
        return;
    }
    // Read before the menu is hidden, so the answer does not depend on what closing does to the
    // control.
    const float chosen = control->getValue();
    if (bridge != nullptr)
        bridge->hideMenu(false);
    // A dismissed menu answers -1: nothing changes, nobody is told.
    const int index = chosen >= 0.0f && chosen < static_cast<float>(style->getNbChoice()) ? static_cast<int>(chosen)
                                                                                          : -1;
    if (index >= 0) {
        // Stored before anyone is told, so getValue() is already right in the callbacks. Picking
        // the entry already shown is reported too.
        value = index;
        if (listener != nullptr)
            listener->choiceChanged(this, index);
        // The entry's value is sent, not its index: if entry 1 stands for 10, the instrument gets
        // 10.0.
        if (instrument != nullptr)
            instrument->setParameter(parameterId, static_cast<float>(style->getChoiceValue(index)));
        repaint();
        // Last of the calls, when the parameter already has its new value.
        if (releaseObserver != nullptr)
            releaseObserver->componentReleased(userId, parameterId);
    }
    menu->doIdleStuff();
    menu->setDirty(false);
}

// ---- Drawing ------------------------------------------------------------------------------

void AChoice::paint(CDrawContext* context, int x, int y)
{
    CRect area(x, y, x + width - 1, y + height - 1);
    paint(context, x, y, area);
}

void AChoice::paint(CDrawContext* context, int x, int y, CRect& area)
{
    if (!visible)
        return;
    // The text is centred in the whole box even when only part of it is painted, so it does not
    // shift with the area.
    const CRect box(x, y, x + width - 1, y + height - 1);
    context->setFontColor(enabled ? style->textColor : style->disabledTextColor);
    context->setFrameColor(kBlackCColor);
    context->setFont(style->font, style->fontSize, style->fontStyle);
    // The offset picks the matching part of the picture: an area starting 10 pixels right of x
    // reads the background from column 10. Without a picture the panel's background is used, and
    // outside a panel a plain frame.
    if (style->background != nullptr)
        style->background->draw(context, area, CPoint(area.left - x, area.top - y));
    else if (APanel* panel = getContainerPanel())
        panel->paintBack(context, area, CPoint(this->x, this->y), 255);
    else
        context->drawRect(box, kDrawStroked);
    context->drawString(getStringValue(), box, false, kCenterText);
}
