#include "widgets/AFrame.h"

#include "platform/COptionMenu.h"
#include "widgets/APanel.h"
#include "widgets/InstrumentInterface.h"

#include <algorithm>

AFrame::AFrame(CRect& size, CControlListener* listener, int tag, CBitmap*, CPoint& offset, CFrame* frame,
               InstrumentInterface* instrument, GuiInterface* gui)
    : CControl(size, listener, tag, nullptr), editorFrame(frame), offsetPoint(offset), guiInterface(gui),
      instrumentInterface(instrument)
{
}

AFrame::~AFrame()
{
    delete contentPanel;
    delete offscreen;
}

void AFrame::setContentPanel(APanel* panel)
{
    contentPanel = panel;
    if (panel != nullptr)
        panel->setFrame(this);
}

void AFrame::getViewRect(CRect& rect) const
{
    rect = size;
    rect.normalize();
}

// ---- Mouse ---------------------------------------------------------------------------

CMouseEventResult AFrame::onMouseDown(CPoint& where, const long& buttons)
{
    if (contentPanel == nullptr)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const CPoint point = toPanel(where);
    pressAnswer = contentPanel->mousePressed(static_cast<int>(point.h), static_cast<int>(point.v),
                                             static_cast<int>(buttons));
    buttonDown = true;
    pointerAway = false;
    pressButtons = buttons;
    pressPoint = where;
    return onMouseMoved(where, buttons);
}

CMouseEventResult AFrame::onMouseUp(CPoint& where, const long& buttons)
{
    if (contentPanel == nullptr)
        return kMouseEventHandled;
    const CPoint point = toPanel(where);
    contentPanel->mouseReleased(static_cast<int>(point.h), static_cast<int>(point.v));
    buttonDown = false;
    return kMouseEventHandled;
}

CMouseEventResult AFrame::onMouseExited(CPoint& where, const long& buttons)
{
    pointerAway = true;
    return kMouseEventHandled;
}

CMouseEventResult AFrame::onMouseMoved(CPoint& where, const long& buttons)
{
    lastPoint = where;
    pointerAway = false;
    // A drag carries the press's word exactly: another modifier ends it.
    if (contentPanel != nullptr && buttonDown && where != pressPoint && buttons == pressButtons) {
        pressPoint = where;
        const CPoint point = toPanel(where);
        contentPanel->mouseDragged(static_cast<int>(point.h), static_cast<int>(point.v));
    }
    return kMouseEventHandled;
}

bool AFrame::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    return contentPanel != nullptr;
}

// ---- Idle and drawing ----------------------------------------------------------------

void AFrame::idle(int x, int y)
{
    idleWith(x, y, false);
}

void AFrame::idlevst(int x, int y)
{
    idleWith(x, y, true);
}

void AFrame::idleWith(int x, int y, bool invalidate)
{
    if (contentPanel == nullptr || resizing)
        return;
    const CPoint where(x, y);
    if (!buttonDown && pointerAway) {
        // The pointer has left the view, where no move reports it: the
        // hovered widget hears it once (its pending or shown tooltip goes),
        // and its return counts as a move, wherever it comes back.
        if (!exitTold)
            contentPanel->mouseExited();
        exitTold = true;
    } else if (where != tracked || exitTold) {
        if (!buttonDown) {
            const CPoint point = toPanel(where);
            contentPanel->mouseMoved(static_cast<int>(point.h), static_cast<int>(point.v));
        }
        tracked = where;
        exitTold = false;
    }
    contentPanel->idle();
    if (contentPanel->isUpToDate())
        return;
    if (offscreen == nullptr || editorFrame == nullptr) {
        // Nothing drawn yet: the first draw paints the whole tree.
        if (invalidate)
            invalid();
        else
            setDirty(true);
        return;
    }
    // The update pass runs here, into the buffer, so that the frame redraws
    // only what it repainted, area by area: each turning fan costs its own
    // square, not the view nor the band between the two.
    CRect changed(-1, -1, -1, -1);
    repainted.clear();
    contentPanel->setRepaintLog(&repainted);
    contentPanel->update(offscreen, 0, 0, changed);
    contentPanel->setRepaintLog(nullptr);
    // A pass that repainted a pending area (what a removed child or a hidden
    // window uncovered) reports nothing: the whole view is redrawn then.
    if (changed.isEmpty())
        repainted.assign(1, CRect(0, 0, contentPanel->getWidth(), contentPanel->getHeight()));
    CRect windowArea(-1, -1, -1, -1);
    contentPanel->paintWindow(offscreen, 0, 0, windowArea);
    if (!windowArea.isEmpty())
        repainted.push_back(windowArea);
    offscreen->resetClipRect();
    // Where draw copies the buffer to.
    CRect visible = size;
    visible.offset(-offsetPoint.h, -offsetPoint.v);
    for (CRect area : repainted) {
        area.offset(visible.left, visible.top);
        area.bound(visible);
        editorFrame->invalidate(area);
    }
}

void AFrame::draw(CDrawContext* context)
{
    if (contentPanel == nullptr)
        return;
    if (offscreen == nullptr) {
        offscreen = new COffscreenContext(editorFrame, contentPanel->getWidth(), contentPanel->getHeight(),
                                          kBlackCColor);
        contentPanel->setUpToDate(false);
    }
    // A widget changed since the idle's pass (a click, a value notice) is
    // repainted here, while the frame draws only one of its areas: what lies
    // outside that area goes to the frame's next redraw, else the buffer holds
    // it, the widget counts as drawn and the window never shows it.
    const bool wasUpToDate = contentPanel->isUpToDate() && contentPanel->getPendingArea().isEmpty();
    CRect changed(-1, -1, -1, -1);
    repainted.clear();
    contentPanel->setRepaintLog(&repainted);
    contentPanel->update(offscreen, 0, 0, changed);
    contentPanel->setRepaintLog(nullptr);
    if (!wasUpToDate && changed.isEmpty())
        repainted.assign(1, CRect(0, 0, contentPanel->getWidth(), contentPanel->getHeight()));
    contentPanel->paintWindow(offscreen, 0, 0, changed);
    CRect destination = size;
    destination.offset(-offsetPoint.h, -offsetPoint.v);
    if (!resizing) {
        // The whole visible rectangle, whatever the pass repainted.
        copyExclude(offscreen, context, destination, CRect(), CPoint(0, 0));
        CRect drawn;
        context->getClipRect(drawn);
        for (CRect area : repainted) {
            area.offset(destination.left, destination.top);
            area.bound(destination);
            if (!area.isEmpty() && editorFrame != nullptr && CRect(area).bound(drawn) != area)
                editorFrame->invalidate(area);
        }
    }
    offscreen->resetClipRect();
    CControl::setDirty(false);
}

void AFrame::copyExclude(COffscreenContext* buffer, CDrawContext* screen, const CRect& area, const CRect& exclusion,
                         const CPoint& source)
{
    if (area.isEmpty())
        return;
    if (!area.rectOverlap(exclusion)) {
        buffer->copyFrom(screen, area, source);
        return;
    }
    // Left and right of the exclusion over the area's height, then above and
    // below it within its columns; each source moves with its piece.
    const auto piece = [&](CCoord left, CCoord top, CCoord right, CCoord bottom) {
        const CRect part(left, top, right, bottom);
        if (!part.isEmpty())
            buffer->copyFrom(screen, part, CPoint(source.h + (left - area.left), source.v + (top - area.top)));
    };
    const CCoord middleLeft = std::max(area.left, exclusion.left);
    const CCoord middleRight = std::min(area.right, exclusion.right);
    piece(area.left, area.top, middleLeft, area.bottom);
    piece(middleRight, area.top, area.right, area.bottom);
    piece(middleLeft, area.top, middleRight, std::max(area.top, exclusion.top));
    piece(middleLeft, std::min(area.bottom, exclusion.bottom), middleRight, area.bottom);
}

// ---- Menus, closing and resizing -----------------------------------------------------

void AFrame::close()
{
    hideMenu(false);
    if (contentPanel != nullptr)
        contentPanel->setVisible(false);
    delete offscreen;
    offscreen = nullptr;
}

bool AFrame::resize(int width, int height, int scroll)
{
    resizing = true;
    CRect rect = size;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    setViewSize(rect, true);
    if (editorFrame != nullptr)
        editorFrame->setSize(rect.left + width, rect.top + height);
    mouseableArea.right = rect.right;
    mouseableArea.bottom = rect.bottom;
    if (instrumentInterface != nullptr)
        instrumentInterface->setFrameSize(static_cast<int>(rect.left + width), static_cast<int>(rect.top + height));
    if (editorFrame != nullptr)
        editorFrame->invalidate(editorFrame->getViewSize());
    setDirty(true);
    resizing = false;
    return true;
}

void AFrame::showMenu(COptionMenu* newMenu)
{
    if (editorFrame == nullptr || newMenu == nullptr)
        return;
    // The menu shown before leaves the frame; its owner still holds it.
    if (menu != nullptr)
        editorFrame->removeView(menu, false);
    menu = newMenu;
    editorFrame->addView(menu);
    // Opens it; the choice takes it off the frame again when it answers.
    menu->takeFocus();
}

void AFrame::hideMenu(bool release)
{
    if (menu == nullptr)
        return;
    COptionMenu* shown = menu;
    menu = nullptr;
    if (editorFrame != nullptr)
        editorFrame->removeView(shown, release);
}
