#pragma once
// Tooltips of the VSTGUI stand-in: once the pointer has rested delay ms (on the
// stand-in clock, polled by the frame's idle) over a view that carries
// kCViewTooltipAttribute, a box with that text is drawn in the frame. A move
// onto another view or a press hides it.

#include "platform/VstguiTypes.h"

#include <cstdint>
#include <string>

class CDrawContext;
class CFrame;
class CView;

class CTooltipSupport {
public:
    CTooltipSupport(CFrame* frame, long delay = 1000);
    ~CTooltipSupport();
    CTooltipSupport(const CTooltipSupport&) = delete;
    CTooltipSupport& operator=(const CTooltipSupport&) = delete;

    // The text shown now, "" while hidden.
    const std::string& getShownText() const { return shownText; }
    const CRect& getBox() const { return box; }

    // Called by the frame.
    void onMouseMoved(const CPoint& where);
    void onMouseDown();
    // The pointer left the frame's window: the tooltip goes, nothing is pending.
    void pointerLeft();
    void idle();
    void draw(CDrawContext* context);
    void viewRemoved(CView* view);
    void frameGone() { frame = nullptr; }

private:
    void hide();
    static std::string tooltipOf(const CView* view);

    CFrame* frame;
    long delay;
    CView* hovered = nullptr;
    CPoint pointer;
    std::uint64_t restingSince = 0;
    std::string shownText;
    CRect box;
};
