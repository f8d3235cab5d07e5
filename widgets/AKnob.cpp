/*
 * Shows a parameter as one frame of a bitmap strip and edits it by dragging, clicking, wheel or
 * spring-back. The instrument holds the value; the knob keeps just the frame index, updated by
 * setValue for its own edits and by setParameter for outside changes. A press picks the parameter,
 * drag mode and resolution and opens an edit gesture, drags write values, and the release closes
 * the gesture and returns to the first parameter. The idle call drives the glide back and the
 * delayed tooltip, so both need it to keep coming.
 */
#include "widgets/AKnob.h"

#include "widgets/AWindow.h"
#include "widgets/ControlParts.h"
#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace widget_parts;

namespace {
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
}

AKnob::AKnob(AKnobStyle* style, InstrumentInterface* instrument, int firstId, int secondId, bool assignable)
    : AAssignableComponent(assignable), springBack(style->springBack), style(style), instrument(instrument),
      currentId(firstId), firstId(firstId), secondId(secondId), startAngle(style->startAngle),
      endAngle(style->endAngle), centerX(style->centerX), centerY(style->centerY), circular(style->circular)
{
    setBounds(0, 0, style->width, style->height);
    // The strip starts at the parameter's present value, since the listener registered below
    // reports later changes.
    frame = computeFrame(instrument->getParameter(firstId), style->frames);
    if (GuiInterface* gui = instrument->getGuiInterface()) {
        gui->addParameterListener(firstId, this);
        if (secondId >= 0)
            gui->addParameterListener(secondId, this);
    }
    tooltip = new AControlPopup(instrument, firstId, secondId);
    firstControllable = instrument->isMidiControlable(firstId);
}

AKnob::~AKnob()
{
    // Mirrors the constructor's registrations, including the test on secondId, so that the
    // interface keeps no pointer to a deleted knob.
    if (GuiInterface* gui = instrument->getGuiInterface()) {
        gui->removeParameterListener(firstId, this);
        if (secondId >= 0)
            gui->removeParameterListener(secondId, this);
    }
    deleteTooltip(tooltip);
}

int AKnob::computeFrame(float value, int frames) const
{
    if (!(value > 0.0f))
        return 0;  // also NaN
    if (value >= 1.0f)
        return std::max(frames - 1, 0);
    // With 64 frames, 0.5 gives frame 32 and 0.99 gives 63. The outer limit keeps the index at 0
    // when the strip has no frames.
    return std::max(std::min(static_cast<int>(static_cast<float>(frames) * value), frames - 1), 0);
}

void AKnob::showFrameFor(float v)
{
    const int newFrame = computeFrame(v, style->frames);
    // Value changes too small to reach another frame cost no repaint.
    if (newFrame != frame) {
        frame = newFrame;
        repaint();
    }
}

float AKnob::getValue()
{
    return instrument->getParameter(currentId);
}

void AKnob::setValue(float v)
{
    // Writes to currentId, which is the second parameter during a right-button or Shift drag, so
    // the dial follows that value meanwhile.
    instrument->setParameter(currentId, v);
    showFrameFor(v);
}

void AKnob::setParameter(int id, float value)
{
    if (tooltip != nullptr)  // none between setRelativeChoices and the next show
        tooltip->valueChanged();
    // A notice about the second parameter updates the tooltip but leaves the dial alone.
    if (id == firstId)
        showFrameFor(value);
}

void AKnob::refresh()
{
    float value = 0.0f;
    bool mixed = false;
    instrument->getMultiParameter(currentId, value, mixed);
    const bool changed = mixed != faded;
    faded = mixed;
    setParameter(currentId, value);
    // The mixed state changes how the knob is drawn even when the frame stays the same, in which
    // case setParameter asks for no repaint.
    if (changed)
        repaint();
}

void AKnob::setHighlight(float value)
{
    applyHighlight(*this, highlight, value);
}

void AKnob::setStyle(AKnobStyle* newStyle)
{
    style = newStyle;
    width = style->width;
    height = style->height;
    // The new strip may have another number of frames, so the old index cannot be kept.
    frame = computeFrame(instrument->getParameter(firstId), style->frames);
    repaint();
}

void AKnob::changeParameterId(int id)
{
    moveRegistration(instrument, this, firstId, id);
    currentId = firstId;
}

void AKnob::setRelativeChoices(AChoice* first, AChoice* second)
{
    firstChoice = first;
    secondChoice = second;
    // The next tooltip shows them.
    deleteTooltip(tooltip);
}

// ---- Angle --------------------------------------------------------------------------

float AKnob::getValueFromPosition(int x, int y, float current)
{
    const double dx = x - centerX;
    const double dy = y - centerY;
    // The centre has no direction, and r would be 0 in the division below; the value stays as it
    // is.
    if (dx == 0 && dy == 0)
        return getValue();
    const double r = std::sqrt(dx * dx + dy * dy);
    // acos gives the angle from straight down, 0 to pi, without telling left from right; the sign
    // of dx settles that. Left of the centre, acos gives pi/2, a becomes 3pi/2 and clockwise is
    // pi/2; straight up gives pi, and right of the centre 3pi/2.
    double a = std::acos(dy / r);
    if (dx / r <= 0) {
        a = kTwoPi - a;
        while (a < 0)
            a += kTwoPi;
    }
    // Clockwise on the screen from straight down.
    const double clockwise = kTwoPi - a;
    // Angles outside the dial's span stick to its nearer end in clockwise order. With a span from
    // pi/4 to 7pi/4, straight up gives (pi - pi/4) / (3pi/2) = 0.5.
    const double clamped = std::min(std::max(clockwise, static_cast<double>(startAngle)),
                                    static_cast<double>(endAngle));
    const float v = static_cast<float>((clamped - startAngle) / (endAngle - startAngle));
    // At 0.95, a pointer position worth 0.1 leaves the value at 0.95 unless the style allows
    // wrapping.
    if (!style->wrapAllowed && ((current > 0.9f && v < 0.3f) || (current < 0.1f && v > 0.7f)))
        return current;  // no jump across the gap at the bottom
    return v;
}

// ---- Mouse ------------------------------------------------------------------------------

bool AKnob::mousePressed(int x, int y, int buttons)
{
    if (!enabled)
        return false;
    movedSincePress = false;
    hoverTime = 0;
    // Shift selects the second parameter for MIDI learn if there is one and the first is
    // controllable. When learn takes the press, no drag is set up and no gesture begins.
    const int learnId = firstControllable && (buttons & kShift) != 0 && secondId >= 0 ? secondId : firstId;
    if (handOverToLearn(*this, instrument, learnId))
        return true;

    if (style->doubleClickTime > 0) {
        const long now = getTimeMillis();
        // The second press writes the default inside its own gesture, closed before the drag's
        // gesture opens. This runs before the button picks a parameter, so it applies to the first
        // one. A linear drag then starts from the default, because pressValue is read later.
        if (static_cast<int32_t>(now - lastPressTime) < style->doubleClickTime) {
            instrument->beginParameterAutomated(currentId);
            setValue(style->defaultValue);
            instrument->endParameterAutomated(currentId);
        }
        lastPressTime = now;
        movedSincePress = true;  // never a click
    }

    const bool alt = (buttons & kAlt) != 0;
    // Mode 2 drags linearly and Alt makes it circular; in other modes Alt makes it linear. A style
    // that is not circular overrides both.
    bool linear = instrument->getKnobMode() == 2 ? !alt : alt;
    if (!circular)
        linear = true;
    dragMode = linear ? kLinearDrag : kCircularDrag;

    const bool fine = (buttons & (kRButton | kShift)) != 0;
    resolution = normalResolution;
    // The right button or Shift has two uses: with one parameter it selects the fine resolution,
    // with two it selects the second parameter at normal resolution.
    if (secondId < 0) {
        currentId = firstId;
        if (fine)
            resolution = fineResolution;
    } else {
        currentId = fine ? secondId : firstId;
    }
    pressValue = instrument->getParameter(currentId);

    // Begun after currentId is chosen, and ended on the same id in mouseReleased. Stopping the
    // glide keeps idle from writing over the drag.
    instrument->beginParameterAutomated(currentId);
    gliding = false;
    pressed = true;
    pressY = y;
    if (dragMode == kCircularDrag)
        setValue(getValueFromPosition(x, y, getValue()));
    if (instrument->controlPopupOnMouseClic())
        showControlPopup();
    return true;
}

bool AKnob::mouseDragged(int x, int y)
{
    if (!enabled)
        return false;
    // The press went to MIDI learn: the drag is consumed without touching the value.
    if (!pressed)
        return true;
    faded = false;
    float v;
    if (dragMode == kLinearDrag) {
        // Measured from the press, not from the last move, so rounding does not add up. If
        // resolution is 200, moving up 50 pixels adds 0.25; invertedDrag turns the direction
        // round.
        const double moved = invertedDrag ? pressY - y : y - pressY;
        v = static_cast<float>(std::min(std::max(pressValue - moved / resolution, 0.0), 1.0));
    } else {
        v = getValueFromPosition(x, y, getValue());
    }
    setValue(v);
    movedSincePress = true;
    return true;
}

bool AKnob::mouseReleased(int x, int y)
{
    // A click without a drag steps one frame and starts over at the end: with two frames 0 goes to
    // 0.5, and the next click reaches 1 and becomes 0. It comes before the gesture ends, so the
    // step belongs to it.
    if (!movedSincePress && style->clickStep) {
        float v = getValue() + 1.0f / static_cast<float>(style->frames);
        if (v >= 1.0f)
            v = 0.0f;
        setValue(v);
    }
    if (releaseObserver != nullptr)
        releaseObserver->componentReleased(userId, currentId);
    hideControlPopup();
    // A press that went to MIDI learn began no edit, so none ends here.
    if (pressed)
        instrument->endParameterAutomated(currentId);
    pressed = false;
    if (springBack) {
        gliding = true;
        glideStartTime = getTimeMillis();
        glideStartValue = getValue();
    }
    // Reset last, because the observer and the end of the gesture need the id that was edited.
    currentId = firstId;
    return true;
}

bool AKnob::onWheel(int x, int y, float distance)
{
    instrument->beginParameterAutomated(currentId);
    // One unit of distance is a sixteenth of the range: 0.5 becomes 0.5625. Each turn is a
    // complete gesture.
    setValue(std::min(std::max(getValue() + distance * 0.0625f, 0.0f), 1.0f));
    instrument->endParameterAutomated(currentId);
    return true;
}

void AKnob::idle()
{
    if (springBack && gliding) {
        // Plain values on the way back, no edit gesture around them.
        const long elapsed = getTimeMillis() - glideStartTime;
        // Past the duration the target is written exactly, whenever the idle call happens to come.
        // Before that the path is linear: from 1.0 to a target of 0.5, half the duration gives
        // 0.75.
        if (elapsed > springDuration) {
            gliding = false;
            setValue(springTarget);
        } else {
            setValue(glideStartValue + (springTarget - glideStartValue) * static_cast<float>(elapsed) /
                                           static_cast<float>(springDuration));
        }
    }
    if (tooltipDue(hoverTime))
        showControlPopup();
}

// ---- Tooltip ------------------------------------------------------------------------------

bool AKnob::mouseMoved(int x, int y)
{
    if (!enabled)
        return false;
    // Zero means no hover is being timed, so further moves do not restart the delay; a press or
    // hideControlPopup sets it back to zero.
    if (hoverTime == 0 && instrument->controlPopupOnMouseOver())
        hoverTime = getTimeMillis();
    return true;
}

bool AKnob::mouseExited()
{
    hideControlPopup();
    return true;
}

void AKnob::showControlPopup()
{
    if (getContainerPanel() == nullptr)
        return;
    if (tooltip == nullptr)
        tooltip = new AControlPopup(instrument, firstId, secondId, firstChoice, secondChoice);
    showTooltip(*this, *tooltip, kControlTooltipSideLimit);
}

void AKnob::hideControlPopup()
{
    hoverTime = 0;
    hideTooltip(*this, tooltip);
}

// ---- Drawing -------------------------------------------------------------------------------

void AKnob::paint(CDrawContext* context, int x, int y)
{
    if (!visible)
        return;
    APanel* panel = getContainerPanel();
    CRect whole(x, y, x + width, y + height);
    const int shown = style->reversed ? style->frames - 1 - frame : frame;
    // Frames are stacked downwards in the strip: frame 10 of a 40-pixel knob starts at row 400. A
    // reversed strip of 64 shows row 63 for frame 0.
    const CPoint source(0, static_cast<CCoord>(shown) * style->height);
    const CPoint place(this->x, this->y);
    if (panel != nullptr)
        panel->paintBack(context, whole, place, 255);
    // The second strip goes under another layer of background at 128, then the main strip is drawn
    // over it. In the mixed state the main strip goes under that layer too and is not drawn again
    // on top.
    if (style->secondStrip != nullptr && panel != nullptr) {
        style->secondStrip->drawTransparent(context, whole, source);
        if (faded)
            style->strip->drawTransparent(context, whole, source);
        panel->paintBack(context, whole, place, 128);
    }
    if (!faded) {
        if (style->transparent)
            style->strip->drawTransparent(context, whole, source);
        else
            style->strip->draw(context, whole, source);
    }
    drawHighlight(context, highlight, x, y, width, height);
}
