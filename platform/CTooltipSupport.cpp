/*
 * Shows a view's tooltip once the pointer has rested on it long enough. Mouse moves record the
 * hovered view and restart the clock, idle compares the elapsed time with the delay and sets text
 * and box, and draw paints them. A non-empty shownText means that a tooltip is up, and hide is the
 * way back.
 */
#include "platform/CTooltipSupport.h"

#include "platform/CDrawContext.h"
#include "platform/CFrame.h"
#include "platform/PlatformClock.h"

#include <algorithm>
#include <vector>

namespace {

std::uint64_t nowMilliseconds()
{
    return Microseconds() / 1000;
}

const CColor kTooltipFill = {255, 255, 225, 255};

}  // namespace

CTooltipSupport::CTooltipSupport(CFrame* frame, long delay) : frame(frame), delay(std::max(0L, delay))
{
    if (frame != nullptr)
        frame->setTooltipSupport(this);
}

CTooltipSupport::~CTooltipSupport()
{
    if (frame != nullptr) {
        hide();
        frame->setTooltipSupport(nullptr);
    }
}

std::string CTooltipSupport::tooltipOf(const CView* view)
{
    long size = 0;
    if (view == nullptr || !view->getAttributeSize(kCViewTooltipAttribute, size) || size <= 0)
        return {};
    // One extra zero byte ends the string even if the attribute fills all of its size bytes.
    std::vector<char> text(static_cast<size_t>(size) + 1, 0);
    long read = 0;
    view->getAttribute(kCViewTooltipAttribute, size, text.data(), read);
    return std::string(text.data());  // up to the terminator
}

void CTooltipSupport::onMouseMoved(const CPoint& where)
{
    if (frame == nullptr)
        return;
    CView* view = frame->getViewAt(where, true);
    pointer = where;
    // A tooltip that is up stays while the pointer moves within its view. Before that, each move
    // restarts the wait.
    if (view == hovered && !shownText.empty())
        return;
    if (view != hovered)
        hide();
    hovered = view;
    restingSince = nowMilliseconds();
}

void CTooltipSupport::onMouseDown()
{
    hide();
    hovered = nullptr;
}

void CTooltipSupport::pointerLeft()
{
    hide();
    hovered = nullptr;
}

void CTooltipSupport::idle()
{
    if (frame == nullptr || hovered == nullptr || !shownText.empty())
        return;
    // With a delay of 500 and the last move at 10200, an idle at 10650 returns and one at 10700
    // goes on.
    if (nowMilliseconds() - restingSince < static_cast<std::uint64_t>(delay))
        return;
    const std::string text = tooltipOf(hovered);
    if (text.empty())
        return;
    shownText = text;
    // Below and right of the pointer, kept inside the frame.
    CDrawContext measure(juce::Image{});
    measure.setFont(kNormalFontSmall);
    const CCoord width = measure.getStringWidth(text.c_str()) + 8;
    const CCoord height = kNormalFontSmall->getSize() + 6;
    const CRect frameArea = frame->drawBounds();
    // In a frame 200 wide, a box 50 wide with the pointer at 190 starts at min(198, 150) = 150.
    CCoord left = std::min(pointer.h + 8, frameArea.right - width);
    CCoord top = pointer.v + 18;
    // No room below, so the box goes above the pointer: with height 16 and the pointer at 190 in a
    // frame 200 high, 208 + 16 passes 200 and top becomes 170.
    if (top + height > frameArea.bottom)
        top = pointer.v - height - 4;
    box = CRect(std::max(0L, left), std::max(0L, top), std::max(0L, left) + width, std::max(0L, top) + height);
    frame->invalidate(box);
}

void CTooltipSupport::draw(CDrawContext* context)
{
    if (shownText.empty())
        return;
    context->setClipRect(box);
    context->setFillColor(kTooltipFill);
    context->setFrameColor(kBlackCColor);
    context->drawRect(CRect(box.left, box.top, box.right - 1, box.bottom - 1), kDrawFilledAndStroked);
    context->setFont(kNormalFontSmall);
    context->setFontColor(kBlackCColor);
    context->drawString(shownText.c_str(), box, false, kCenterText);
    context->resetClipRect();
}

void CTooltipSupport::hide()
{
    if (shownText.empty())
        return;
    shownText.clear();
    // The old box must be invalidated before it is reset, or the tooltip's picture would stay on
    // the canvas.
    if (frame != nullptr)
        frame->invalidate(box);
    box = CRect();
}

void CTooltipSupport::viewRemoved(CView* view)
{
    if (hovered == nullptr)
        return;
    // Walks up from the hovered view, since removing a container takes the views inside it along
    // and hovered must not outlive them.
    for (const CView* v = hovered; v != nullptr; v = v->getParentView())
        if (v == view) {
            hide();
            hovered = nullptr;
            return;
        }
}
