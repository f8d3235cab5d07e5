/*
 * Shows one frame of a bitmap strip for the value its parameter holds and changes that value on a
 * press. No copy of the value is kept: painting asks the instrument each time, so a notice or a
 * change needs no more than a repaint. stateOf() and valueOfState() translate between values and
 * frames, and both the press and the drawing rely on their agreement. The kick button reuses the
 * sending and background code but draws from its own held flag.
 */
#include "widgets/ASwitch.h"

#include "widgets/APanel.h"
#include "widgets/ControlParts.h"
#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"

#include <algorithm>

using namespace widget_parts;

ASwitch::ASwitch(ASwitchStyle* style, InstrumentInterface* instrument, int parameterId, bool assignable)
    : AAssignableComponent(assignable), style(style), instrument(instrument), parameterId(parameterId)
{
    setBounds(0, 0, style->width, style->height);
    // Without an instrument the switch registers nowhere, reads as value 0 and sends nothing.
    if (instrument != nullptr)
        if (GuiInterface* gui = instrument->getGuiInterface())
            gui->addParameterListener(parameterId, this);
}

ASwitch::~ASwitch()
{
    if (instrument != nullptr)
        if (GuiInterface* gui = instrument->getGuiInterface())
            gui->removeParameterListener(parameterId, this);
}

// Splits 0..1 into equal bands: with 4 states, 0.3 gives 1.2 and so state 1. Values at or above 1
// are settled before the cast, which keeps large values out of the integer conversion. The result
// is never negative, even for a style with no states.
int ASwitch::stateOf(float value) const
{
    const int states = style->states;
    if (!(value > 0.0f))
        return 0;  // also NaN
    if (value >= 1.0f)
        return std::max(states - 1, 0);
    return std::max(std::min(static_cast<int>(static_cast<float>(states) * value), states - 1), 0);
}

float ASwitch::valueOfState(int state) const
{
    const float states = static_cast<float>(style->states);
    // With 4 states, state 1 becomes 0.25 + 0.125 = 0.375, which stateOf() reads back as 1.5, cut
    // to 1. Aiming at the middle keeps small rounding errors from tipping the value into a
    // neighbouring band.
    return static_cast<float>(state) / states + 0.5f / states;
}

void ASwitch::refresh()
{
    setParameter(parameterId, getValue());
}

void ASwitch::setValue(float v)
{
    // Sends even an unchanged value, as no comparison is made first.
    if (instrument != nullptr)
        instrument->setParameter(parameterId, v);
    repaint();
}

float ASwitch::getValue()
{
    return instrument != nullptr ? instrument->getParameter(parameterId) : 0.0f;
}

void ASwitch::setStyle(ASwitchStyle* newStyle)
{
    // The bounds stay as they were: a style of another size does not resize the switch.
    style = newStyle;
    repaint();
}

void ASwitch::setParameterIndex(int id)
{
    moveRegistration(instrument, this, parameterId, id);
    refresh();
}

void ASwitch::changeParameterIndex()
{
    if (instrument != nullptr)
        if (GuiInterface* gui = instrument->getGuiInterface())
            gui->addParameterListener(parameterId, this);
}

bool ASwitch::mousePressed(int x, int y, int buttons)
{
    if (!enabled)
        return false;
    // Tested before any value is sent, so a press taken for MIDI learn leaves the parameter alone.
    if (handOverToLearn(*this, instrument, parameterId))
        return true;
    if (instrument != nullptr) {
        if (style->mode == 0) {
            // Wraps after the last state: with 4 states, 0.875 is state 3, next is 0 and 0.125 is
            // sent. The lower bound of 1 prevents a remainder by zero.
            const int next = (stateOf(instrument->getParameter(parameterId)) + 1) % std::max(style->states, 1);
            instrument->setParameter(parameterId, valueOfState(next));
            repaint();
        } else if (style->mode == 1) {
            // The height maps directly to a value, 0 at the top: y 10 in a style 40 high sends
            // 0.25. It is not moved to the middle of a band.
            instrument->setParameter(parameterId, static_cast<float>(y) / static_cast<float>(style->height));
            repaint();
        }
    }
    // Reported from the press itself, also when the mode sent no value or there is no instrument.
    if (releaseObserver != nullptr)
        releaseObserver->componentReleased(userId, parameterId);
    return true;
}

void ASwitch::paintFrame(CDrawContext* context, int x, int y, int frameIndex)
{
    APanel* panel = getContainerPanel();
    CRect whole(x, y, x + width, y + height);
    const CPoint place(this->x, this->y);
    if (panel != nullptr)
        panel->paintBack(context, whole, place, 255);
    if (style->secondStrip != nullptr && panel != nullptr) {
        // Frames are stacked downwards, each one style height tall: frame 2 at height 20 starts at
        // 40. The panel drawn over it at half strength dims this strip, so the order matters.
        style->secondStrip->drawTransparent(context, whole, CPoint(0, static_cast<CCoord>(frameIndex) * style->height));
        panel->paintBack(context, whole, place, 128);
    }
}

void ASwitch::paint(CDrawContext* context, int x, int y)
{
    if (!visible)
        return;
    int state = stateOf(getValue());
    // Mirrors the frame, not the value: with 4 states, state 0 shows frame 3.
    if (style->reversed)
        state = style->states - 1 - state;
    paintFrame(context, x, y, state);
    // Applied after paintFrame(), so the second strip keeps the frame of the real state and the
    // extra frame is taken from the main strip alone.
    if (!enabled && style->hasDisabledFrame)
        state = style->states;  // the extra frame below the last state
    CRect whole(x, y, x + width, y + height);
    const CPoint source(0, static_cast<CCoord>(state) * style->height);
    if (style->transparent)
        style->strip->drawTransparent(context, whole, source);
    else
        style->strip->draw(context, whole, source);
}

// ---- Kick button --------------------------------------------------------------------

AKickButton::AKickButton(ASwitchStyle* style, InstrumentInterface* instrument, int parameterId)
    : ASwitch(style, instrument, parameterId, true)
{
}

bool AKickButton::mousePressed(int x, int y, int buttons)
{
    if (handOverToLearn(*this, instrument, parameterId))
        return true;
    // Set before the value goes out, since painting looks at this flag and setValue() asks for a
    // repaint.
    held = true;
    setValue(1.0f);
    return true;
}

bool AKickButton::mouseReleased(int x, int y)
{
    held = false;
    setValue(0.0f);
    return true;
}

void AKickButton::paint(CDrawContext* context, int x, int y)
{
    // The frame follows the mouse button, not the value: a plain style shows 1 up, 0 held.
    const int shown = style->reversed ? (held ? 1 : 0) : (held ? 0 : 1);
    // Takes the same frame number as the main strip below, so both layers show the same position.
    paintFrame(context, x, y, shown);
    CRect whole(x, y, x + style->width, y + style->height);
    const CPoint source(0, static_cast<CCoord>(shown) * style->height);
    if (style->transparent)
        style->strip->drawTransparent(context, whole, source);
    else
        style->strip->draw(context, whole, source);
}
