/*
 * Maps a parameter between 0 and 1 to the pixel offset of a handle, and mouse movement back to the
 * parameter. A press stores the starting value and coordinate, each drag works from those two, and
 * the release closes the edit or, without movement, may step the value. Changes by mouse and wheel
 * pass through setValue(), which updates the instrument, the tooltip and the handle, while notices
 * from outside reach the handle alone. The hover time links mouseMoved(), which starts it, to
 * idle(), which opens the tooltip, and to the press or exit that clears it.
 */
#include "widgets/ASlider.h"

#include "widgets/AWindow.h"
#include "widgets/ControlParts.h"
#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

#include <algorithm>

using namespace widget_parts;

ASlider::ASlider(ASliderStyle* style, InstrumentInterface* instrument, int parameterId, bool assignable)
    : AAssignableComponent(assignable), style(style), instrument(instrument), parameterId(parameterId)
{
    setBounds(0, 0, style->width, style->height);
    cursor = value2CursorPos(instrument->getParameter(parameterId));
    if (GuiInterface* gui = instrument->getGuiInterface())
        gui->addParameterListener(parameterId, this);
    // A stepped slider follows the pointer: one style height per full range.
    const bool stepped = style->steps >= 1;
    // Pixels of movement for the full value range, so a larger number is a finer drag. A stepped
    // slider uses the same figure for both, which makes the fine modifier ineffective there.
    normalResolution = stepped ? static_cast<float>(style->height) : 128.0f;
    fineResolution = stepped ? static_cast<float>(style->height) : 2000.0f;
    resolution = normalResolution;
    tooltip = new AControlPopup(instrument, parameterId, -1);
}

ASlider::~ASlider()
{
    // The interface holds a pointer to this object, so the registration has to end before the
    // object does.
    if (GuiInterface* gui = instrument->getGuiInterface())
        gui->removeParameterListener(parameterId, this);
    deleteTooltip(tooltip);
}

// The offset grows downwards: value 1 gives 0 and value 0 gives the whole travel. Without steps,
// 0.25 over a travel of 100 gives 75. With 5 steps and a travel of 80, 0.5 falls in step 2,
// position 2 * 0.25 = 0.5, offset 40. Value 1 would compute step 5 and is held to step 4, offset
// 0.
int ASlider::value2CursorPos(float v) const
{
    const int steps = style->steps;
    const int travel = style->travel;
    if (steps < 1)
        return static_cast<int>((1 - v) * travel);
    const int index = std::max(std::min(static_cast<int>(static_cast<float>(steps) * v), steps - 1), 0);
    // The step and its product in single precision, the rest in double.
    const float step = 1.0f / static_cast<float>(steps - 1);
    const float position = static_cast<float>(index) * step;
    return static_cast<int>((1.0 - static_cast<double>(position)) * travel);
}

void ASlider::showCursorFor(float v)
{
    const int newCursor = value2CursorPos(v);
    // Compared in pixels, so value changes too small to move the handle cost no repaint.
    if (newCursor != cursor) {
        cursor = newCursor;
        repaint();
    }
}

void ASlider::setParameter(int id, float value)
{
    showCursorFor(value);
}

float ASlider::getValue()
{
    return instrument->getParameter(parameterId);
}

void ASlider::setValue(float v)
{
    // Skips the send for an equal value, but the tooltip and handle are still brought up to date
    // below.
    if (instrument->getParameter(parameterId) != v)
        instrument->setParameter(parameterId, v);
    tooltip->valueChanged();
    showCursorFor(v);
}

void ASlider::refresh()
{
    float value = 0.0f;
    bool mixed = false;
    instrument->getMultiParameter(parameterId, value, mixed);
    // Taken before faded is overwritten. The handle may stay on the same pixel while its look
    // changes, and then setParameter() asks for no repaint, so one is requested here.
    const bool changed = mixed != faded;
    faded = mixed;
    setParameter(parameterId, value);
    if (changed)
        repaint();
}

void ASlider::setHighlight(float value)
{
    applyHighlight(*this, highlight, value);
}

// ---- Mouse ------------------------------------------------------------------------

bool ASlider::mousePressed(int x, int y, int buttons)
{
    if (!enabled)
        return false;
    // Cleared at each accepted press, so that the release can tell a click from a drag.
    movedSincePress = false;
    hoverTime = 0;
    // Must come before the edit begins: a press handed over leaves pressed false, which makes the
    // later drag do nothing and the release send no end.
    if (handOverToLearn(*this, instrument, parameterId))
        return true;
    instrument->beginParameterAutomated(parameterId);
    // The speed is chosen once per press; changing Shift during the drag has no effect.
    resolution = (buttons & (kRButton | kShift)) != 0 ? fineResolution : normalResolution;
    pressed = true;
    pressCoordinate = style->horizontal ? x : y;
    pressValue = instrument->getParameter(parameterId);
    if (instrument->controlPopupOnMouseClic())
        showControlPopup();
    return true;
}

bool ASlider::mouseDragged(int x, int y)
{
    if (!enabled)
        return false;
    if (!pressed)
        return true;
    faded = false;
    // Positive means towards lower values: left when horizontal, down when vertical.
    const int distance = style->horizontal ? pressCoordinate - x : y - pressCoordinate;
    // Measured from the press and not from the last event, so rounding does not add up. At 128
    // pixels per range, a vertical drag 32 pixels up from 0.5 gives 0.5 + 0.25 = 0.75. Overshoot
    // beyond 0 or 1 has to be dragged back before the value moves again.
    const float v = std::min(std::max(pressValue - static_cast<float>(distance) / resolution, 0.0f), 1.0f);
    setValue(v);
    movedSincePress = true;
    return true;
}

bool ASlider::mouseReleased(int x, int y)
{
    if (!movedSincePress && style->clickStep) {
        // Below the handle's value-1 edge a click steps down, elsewhere up; the value wraps.
        float direction = 1.0f;
        if (style->steps > 2 && !style->horizontal && cursor < y)
            direction = -1.0f;
        // With 4 steps, a click up from 0.75 reaches 1.0 and wraps to 0, while a click down from 0
        // gives -0.25 and wraps to 1.
        float v = instrument->getParameter(parameterId) + direction / static_cast<float>(style->steps);
        if (v >= 1.0f)
            v = 0.0f;
        else if (v < 0.0f)
            v = 1.0f;
        setValue(v);
    }
    // Only the press that began an edit ends one: a press that went to MIDI
    // learn began none, and a host must not see an end without its begin.
    if (pressed)
        instrument->endParameterAutomated(parameterId);
    hideControlPopup();
    if (releaseObserver != nullptr)
        releaseObserver->componentReleased(userId, parameterId);
    // Cleared after the test above, which needs it to pair the end with the begin.
    pressed = false;
    return true;
}

bool ASlider::onWheel(int x, int y, float distance)
{
    // Every wheel event is a complete edit of its own.
    instrument->beginParameterAutomated(parameterId);
    // A distance of 1 moves a sixteenth of the range without steps, or one step with them. The
    // result is clamped and does not wrap as a click does.
    const float step = style->steps < 1 ? distance * 0.0625f : distance / static_cast<float>(style->steps);
    setValue(std::min(std::max(instrument->getParameter(parameterId) + step, 0.0f), 1.0f));
    instrument->endParameterAutomated(parameterId);
    return true;
}

// ---- Tooltip -------------------------------------------------------------------------

bool ASlider::mouseMoved(int x, int y)
{
    // Zero means no hover is being timed. Further movement leaves the first time in place, so a
    // slowly moving pointer does not postpone the tooltip.
    if (enabled && hoverTime == 0 && instrument->controlPopupOnMouseOver())
        hoverTime = getTimeMillis();
    return true;
}

void ASlider::idle()
{
    if (tooltipDue(hoverTime))
        showControlPopup();
}

bool ASlider::mouseExited()
{
    hideControlPopup();
    return true;
}

void ASlider::showControlPopup()
{
    if (getContainerPanel() == nullptr)
        return;
    const char* parameterName = instrument->ParamName(parameterId);
    // A parameter without a name gets no tooltip.
    if (parameterName == nullptr || parameterName[0] == 0)
        return;
    if (tooltip == nullptr)
        tooltip = new AControlPopup(instrument, parameterId, -1);
    showTooltip(*this, *tooltip, kControlTooltipSideLimit);
}

void ASlider::hideControlPopup()
{
    // Cleared even when no tooltip is showing, so that the next movement starts a new wait.
    hoverTime = 0;
    hideTooltip(*this, tooltip);
}

// ---- Drawing --------------------------------------------------------------------------

void ASlider::paint(CDrawContext* context, int x, int y)
{
    if (!visible)
        return;
    APanel* panel = getContainerPanel();
    CRect whole(x, y, x + style->width, y + style->height);
    if (style->background != nullptr)
        style->background->draw(context, whole, CPoint(style->backgroundOffsetX, 0));
    else if (panel != nullptr)
        panel->paintBack(context, whole, CPoint(this->x, this->y), 255);

    CRect handle;
    CPoint handleOffset;
    if (style->horizontal) {
        // The cursor counts from the value-1 end, so subtracting it from the travel puts value 1
        // at the right.
        const int left = x + style->travel - cursor;
        handle = CRect(left, y, left + style->handleX1, y + style->handleY1);
        handleOffset = CPoint(this->x + style->travel - cursor, this->y);
    } else {
        handle = CRect(x + style->handleX1, y + style->handleY1 + cursor, x + style->handleX2,
                       y + style->handleY2 + cursor);
        // The vertical edges come straight from the style, so they are put in order before use as
        // a rectangle.
        handle.normalize();
        // The panel is sampled at the widget's own place in it, not at the drawing position, so
        // that the artwork lines up with its surroundings.
        handleOffset = CPoint(this->x, this->y + cursor);
    }
    if (style->handleUnderlay != nullptr && panel != nullptr) {
        // Restores the panel under the handle first, since the underlay is drawn with transparency
        // and would otherwise sit on what was there before.
        panel->paintBack(context, handle, handleOffset, 255);
        style->handleUnderlay->drawTransparent(context, handle, CPoint(0, 0));
        if (faded)
            style->handle->drawTransparent(context, handle, CPoint(0, 0));
        // The panel at half strength over the underlay (and the faded handle).
        panel->paintBack(context, handle, handleOffset, 128);
    }
    // Drawn after the half-strength panel, so a normal handle keeps its full strength while a
    // faded one stays beneath that layer.
    if (!faded)
        style->handle->drawTransparent(context, handle, CPoint(0, 0));
    // Last, so that the highlight lies over track and handle.
    drawHighlight(context, highlight, x, y, width, height);
}
