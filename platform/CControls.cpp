/*
 * Implements a toggle button, a momentary button and a frame display, which draw through drawFrame
 * from a bitmap of equal frames stacked downwards. The buttons' mouse handlers change value, call
 * invalid and report with valueChanged between beginEdit and endEdit. Drawing is separate: draw
 * derives the frame from value and then clears the dirty mark.
 */
#include "platform/CControls.h"

#include "platform/CBitmap.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws frame index of a strip of frameHeight-high frames over rect.
void drawFrame(CBitmap* strip, CDrawContext* context, const CRect& rect, const CPoint& offset, long index,
               CCoord frameHeight)
{
    // With a frame height of 40 and no offset, frame 2 starts at 80 in the strip. A null strip
    // draws nothing.
    if (strip != nullptr)
        strip->drawTransparent(context, rect, CPoint(offset.h, offset.v + index * frameHeight));
}

long framesIn(CBitmap* strip, CCoord frameHeight)
{
    // A strip 210 high with frames of 40 holds 5; the rest is ignored. A missing bitmap has height
    // 0 and still counts as one frame.
    return strip != nullptr && frameHeight > 0 ? std::max(1L, strip->getHeight() / frameHeight) : 1;
}

}  // namespace

// ---- COnOffButton ----------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style)
    : CControl(size, listener, tag, background), style(style)
{
}

void COnOffButton::draw(CDrawContext* context)
{
    drawFrame(background, context, size, CPoint(0, 0), value > 0.5f ? 1 : 0, size.height());
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint& where, const long& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // Set before valueChanged, so that a listener reading the control sees the new state.
    value = value > 0.5f ? vmin : vmax;
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
    // The edit has already ended, so this press needs no move or release event.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CKickButton -----------------------------------------------------------------

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         const CPoint& offset)
    : CKickButton(size, listener, tag, size.height(), background, offset)
{
}

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), frameHeight(heightOfOneImage), offset(offset)
{
}

void CKickButton::draw(CDrawContext* context)
{
    drawFrame(background, context, size, offset, value > 0.5f ? 1 : 0, frameHeight);
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const long& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    pressed = true;
    // Opens an edit that stays open until onMouseUp ends it; pressed tells the other handlers that
    // the gesture began here.
    beginEdit();
    value = vmax;
    invalid();
    valueChanged();
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!pressed)
        return kMouseEventNotHandled;
    // Dragging off the button shows it released and dragging back shows it pressed. The listener
    // is not told, as valueChanged is not called.
    const float shown = size.pointInside(where) ? vmax : vmin;
    if (shown != value) {
        value = shown;
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long& buttons)
{
    if (!pressed)
        return kMouseEventNotHandled;
    pressed = false;
    // Releasing reports vmin wherever the pointer is, so a press dragged off the button still
    // gives the listener vmax and then vmin.
    value = vmin;
    invalid();
    valueChanged();
    endEdit();
    return kMouseEventHandled;
}

// ---- CMovieBitmap ----------------------------------------------------------------

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                           const CPoint& offset)
    : CMovieBitmap(size, listener, tag, framesIn(background, size.height()), size.height(), background, offset)
{
}

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, long tag, long frames,
                           CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), frames(std::max(1L, frames)), frameHeight(heightOfOneImage),
      offset(offset)
{
}

long CMovieBitmap::currentFrame() const
{
    const float range = vmax - vmin;
    // An empty or reversed range selects the first frame instead of dividing by zero.
    float normalised = range > 0.f ? (value - vmin) / range : 0.f;
    if (!(normalised > 0.f))  // also NaN
        normalised = 0.f;
    normalised = std::min(normalised, 1.f);
    // Rounds to the nearest frame: with 5 frames and a range of 0 to 1, value 0.6 gives 2.4 and
    // frame 2, while 0.7 gives 2.8 and frame 3.
    const long frame = std::lround(normalised * static_cast<float>(frames - 1));
    return std::min(std::max(frame, 0L), frames - 1);
}

void CMovieBitmap::draw(CDrawContext* context)
{
    drawFrame(background, context, size, offset, currentFrame(), frameHeight);
    setDirty(false);
}
