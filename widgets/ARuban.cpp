/*
 * Turns a touch on the strip into an offset from the value's midpoint and lets it fall back later.
 * A press sets the anchor, drags send values measured from that anchor, and a release just marks
 * the state, so it is the next idle() that sends the midpoint again. Notices from the GUI
 * interface take another path: they move the cursor and start its display time without sending
 * anything back. Both paths share the cursor and the anchor, so a position means a value only
 * together with the anchor in force.
 */
#include "widgets/ARuban.h"

#include "widgets/APanel.h"
#include "widgets/BitmapManager.h"
#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

#include <algorithm>

namespace {
// The ribbon's ends that the cursor cannot reach, and the cursor's drawn size.
constexpr int kMargins = 26;
constexpr int kCursorWidth = 13;
constexpr int kCursorHeight = 14;
}  // namespace

ARuban::ARuban(InstrumentInterface* instrument, GuiInterface* gui, int parameterId)
    : instrument(instrument), gui(gui), parameterId(parameterId), cursorBitmap(BitmapManager::getBitmap(198))
{
    cursorBitmap->setTransparentColor(kConnectorKeyColor);
    if (gui != nullptr)
        gui->addParameterListener(parameterId, this);
    cursor = value2pos(instrument->getParameter(parameterId));
}

ARuban::~ARuban()
{
    if (gui != nullptr)
        gui->removeParameterListener(parameterId, this);
    // Closed with the mouse button down: the pointer must not stay hidden.
    if (state == kHeld)
        showMousePointer();
}

void ARuban::setBounds(int newX, int newY, int newWidth, int newHeight)
{
    // A travel below 1 would divide the values by zero.
    travel = std::max(newWidth - kMargins, 1);
    // Integer halving: a width of 126 gives a travel of 100 and a centre of 50.
    centre = anchor = travel / 2;
    AComponent::setBounds(newX, newY, newWidth, newHeight);
}

int ARuban::clampToTravel(int position) const
{
    return std::min(std::max(position, 0), travel);
}

float ARuban::pos2value(int position) const
{
    // With travel 100 and a touch at 20, position 20 gives 50 / 100 = 0.5 and position 60 gives
    // (40 * 0.5 + 50) / 100 = 0.7.
    return (static_cast<float>(position - anchor) * scale + static_cast<float>(centre)) / static_cast<float>(travel);
}

int ARuban::value2pos(float value) const
{
    // Inverse of pos2value() before the clamp. The cast drops the fraction, so a round trip may
    // land a pixel off.
    const int offset = static_cast<int>(static_cast<float>(travel) * ((value - 0.5f) / scale + 0.5f));
    return clampToTravel(anchor + offset - centre);
}

void ARuban::setValue(int position)
{
    const int p = clampToTravel(position);
    // An unmoved cursor sends nothing, so a pointer pushed past either end does not repeat the end
    // value.
    if (p == cursor)
        return;
    cursor = p;
    instrument->setParameter(parameterId, pos2value(p));
    repaint();
}

bool ARuban::mousePressed(int px, int py, int buttons)
{
    hideMousePointer();
    state = kHeld;
    // Capped like the position in setValue(): with travel 100 a press at 110 puts both at 100,
    // which still reads as the midpoint.
    anchor = std::min(px, travel);
    setValue(px);
    repaint();
    return true;
}

bool ARuban::mouseDragged(int px, int py)
{
    setValue(px);
    return true;
}

bool ARuban::mouseReleased(int px, int py)
{
    showMousePointer();
    state = kReleased;
    repaint();
    return true;
}

void ARuban::idle()
{
    // Each notice restarts the time, so a run of them keeps the cursor visible until the last has
    // aged.
    if (recentlySet && static_cast<double>(getTimeMillis()) - setTime > kShowMillis) {
        recentlySet = false;
        repaint();
    }
    if (state == kReleased) {
        // Back to where the touch began, which stands for the centre value.
        setValue(value2pos(0.5f));
        state = kIdle;
        // Reset after the value is sent. With the anchor moved first, a cursor that happened to
        // stand at the centre would count as unmoved and the midpoint would not go out.
        anchor = centre;
    }
}

void ARuban::setParameter(int id, float value)
{
    recentlySet = true;
    setTime = static_cast<double>(getTimeMillis());
    const int p = value2pos(value);
    if (p != cursor) {
        cursor = p;
        repaint();
    }
}

void ARuban::paint(CDrawContext* context, int px, int py)
{
    if (APanel* panel = getContainerPanel()) {
        CRect whole(px, py, px + width, py + height);
        panel->paintBack(context, whole, CPoint(x, y), 255);
    }
    if (state == kIdle && !recentlySet)
        return;  // at rest only the panel's artwork shows
    cursorBitmap->drawTransparent(context, CRect(px + cursor, py, px + cursor + kCursorWidth, py + kCursorHeight),
                                  CPoint(0, 0));
}
