/*
 * Presses, moves and wheel turns go to the pop-up window first, then to the children from the top
 * of the list down, with the coordinates shifted into the receiver's space. A press sets the
 * focus, and the drags and the release that follow go to that component wherever the pointer is.
 * Widgets only mark themselves stale; update() later redraws the whole panel, one pending area or
 * the children that need it. Windows climb to the root panel, so shown windows and the areas they
 * uncover are kept there. Handlers may change the child list or call back in, hence the copied
 * lists and the painting, updating and idling flags.
 */
#include "widgets/APanel.h"

#include "widgets/AFrame.h"
#include "widgets/AWindow.h"
#include "widgets/WidgetHelpers.h"

#include <algorithm>

namespace {

// Left equals right and top equals bottom, so isEmpty() holds and the value can stand for "nothing
// to repaint".
const CRect kNoArea(-1, -1, -1, -1);

// The part of a inside b; empty when either is.
CRect intersection(const CRect& a, const CRect& b)
{
    // (0, 0, 10, 10) and (5, 5, 20, 20) give (5, 5, 10, 10). Rectangles that lie apart give a
    // right below the left or a bottom below the top, which the last test turns into kNoArea.
    if (a.isEmpty() || b.isEmpty())
        return kNoArea;
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    return r.isEmpty() ? kNoArea : r;
}

// Rectangles that share an edge touch.
bool touches(const CRect& a, const CRect& b)
{
    return !(a.right < b.left || a.left > b.right || a.bottom < b.top || a.top > b.bottom);
}

// The child's rectangle in the space of the drawing context: its position is relative to the
// panel, and (x, y) is where the panel itself is drawn.
CRect placed(AComponent* c, int x, int y)
{
    CRect r(x + c->getX(), y + c->getY(), x + c->getX() + c->getWidth(), y + c->getY() + c->getHeight());
    r.normalize();
    return r;
}

}  // namespace

APanel::APanel(InstrumentInterface* instrument, GuiInterface* gui)
    : AContainer(this), guiInterface(gui), instrumentInterface(instrument)
{
}

APanel::~APanel()
{
    // The window may have been given another container since, and that link must stay.
    if (window != nullptr && window->getContainer() == this)
        window->setContainer(nullptr);
}

AFrame* APanel::getFrame()
{
    // A frame set on this panel wins over those further up; null comes back when neither it nor a
    // parent has one.
    if (frame != nullptr)
        return frame;
    APanel* parent = getContainerPanel();
    return parent != nullptr ? parent->getFrame() : nullptr;
}

int APanel::getAbsolutePosX(bool withFrameOffset)
{
    int position = AComponent::getAbsolutePosX(withFrameOffset);
    // Added just where the frame is attached; a sub-panel without a frame of its own leaves its
    // position unchanged here.
    if (withFrameOffset && frame != nullptr)
        position += frame->getOffsetX();
    return position;
}

int APanel::getAbsolutePosY(bool withFrameOffset)
{
    int position = AComponent::getAbsolutePosY(withFrameOffset);
    if (withFrameOffset && frame != nullptr)
        position += frame->getOffsetY();
    return position;
}

// component must not be null. While both calls run, focused still names the old component; a
// component that already has the focus is not told again.
void APanel::moveFocusTo(AComponent* component)
{
    if (component == focused)
        return;
    component->focusGained();
    if (focused != nullptr)
        focused->focusLost();
    focused = component;
}

// ---- Mouse, wheel and keys ---------------------------------------------------------

bool APanel::mousePressed(int px, int py, int buttons)
{
    if (window != nullptr && window->contains(px, py)) {
        moveFocusTo(window);
        // The window's answer is ignored: a press inside it is used up and never reaches the
        // children beneath.
        window->mousePressed(px - window->getX(), py - window->getY(), buttons);
        return true;
    }
    // A snapshot from the top: a press may change the list (a page switch).
    const std::vector<AComponent*> children(components.rbegin(), components.rend());
    for (AComponent* child : children) {
        // Membership is tested before the pointer is used, because a child asked earlier may have
        // removed this one.
        if (!containsComponent(child) || !child->isVisible() || !child->contains(px, py))
            continue;
        // The focus moves before the child has answered. A child that refuses the press loses it
        // again, to the next one under the pointer or to nobody.
        moveFocusTo(child);
        if (child->mousePressed(px - child->getX(), py - child->getY(), buttons))
            return true;
    }
    // Nobody took the press: the panel is drawn whole at the next update, and false lets a parent
    // panel try what lies below. With no focus left, the following drags and release are refused
    // too.
    upToDate = false;
    if (focused != nullptr)
        focused->focusLost();
    focused = nullptr;
    return false;
}

bool APanel::mouseDragged(int px, int py)
{
    if (focused == nullptr)
        return false;
    // No bounds test here, so a drag that leaves the component still reaches it, with coordinates
    // that may be negative or beyond its size.
    return focused->mouseDragged(px - focused->getX(), py - focused->getY());
}

bool APanel::mouseReleased(int px, int py)
{
    if (focused == nullptr)
        return false;
    // The component's answer is dropped: a release counts as handled whenever something had the
    // focus, and the focus stays where it was.
    focused->mouseReleased(px - focused->getX(), py - focused->getY());
    return true;
}

bool APanel::mouseMoved(int px, int py)
{
    if (window != nullptr && window->contains(px, py)) {
        moveFocusTo(window);
        return window->mouseMoved(px - window->getX(), py - window->getY());
    }
    const std::vector<AComponent*> children(components.rbegin(), components.rend());
    for (AComponent* child : children) {
        if (!containsComponent(child) || !child->contains(px, py))
            continue;
        // A child that returns false lets the move through to the next one below it.
        if (!child->mouseMoved(px - child->getX(), py - child->getY()))
            continue;
        // The old component hears of the exit once, when another takes over, not at each move
        // within the same child.
        if (hovered != child) {
            if (hovered != nullptr)
                hovered->mouseExited();
            hovered = child;
        }
        return true;
    }
    mouseExited();
    return false;
}

bool APanel::mouseExited()
{
    if (hovered != nullptr) {
        AComponent* exited = hovered;
        // Cleared before the call, so a handler that leads back here finds nothing to exit a
        // second time.
        hovered = nullptr;
        exited->mouseExited();
    }
    return true;
}

bool APanel::onWheel(int px, int py, float distance)
{
    if (window != nullptr) {
        if (window->contains(px, py)) {
            moveFocusTo(window);
            return window->onWheel(px - window->getX(), py - window->getY(), distance);
        }
        // A wheel turn outside the window closes it and then goes on to the child under the
        // pointer.
        hideWindow(nullptr);
    }
    const std::vector<AComponent*> children(components.rbegin(), components.rend());
    for (AComponent* child : children) {
        if (!containsComponent(child) || !child->contains(px, py))
            continue;
        moveFocusTo(child);
        // Unlike a press, the wheel is settled by the topmost child under the pointer: its answer
        // is returned even when false.
        return child->onWheel(px - child->getX(), py - child->getY(), distance);
    }
    if (focused != nullptr)
        focused->focusLost();
    focused = nullptr;
    return true;
}

bool APanel::onKeyDown(VstKeyCode& key)
{
    // Keys don't follow the focus. The children are asked in list order, bottom first, until one
    // returns true.
    const std::vector<AComponent*> children(components);
    for (AComponent* child : children)
        if (containsComponent(child) && child->onKeyDown(key))
            return true;
    return false;
}

bool APanel::onKeyUp(VstKeyCode& key)
{
    const std::vector<AComponent*> children(components);
    for (AComponent* child : children)
        if (containsComponent(child) && child->onKeyUp(key))
            return true;
    return false;
}

AComponent* APanel::getComponentAt(int px, int py)
{
    // The point is shifted at each level, so nested panels search in their own coordinates; where
    // no child lies, the panel itself is the answer.
    for (AComponent* child : components)
        if (child->contains(px, py))
            return child->getComponentAt(px - child->getX(), py - child->getY());
    return this;
}

void APanel::currentPositionChanged(int px, int py)
{
    for (AComponent* child : components)
        child->currentPositionChanged(px, py);
}

void APanel::focusLost()
{
    AComponent::focusLost();
    if (focused != nullptr) {
        // The pointer is cleared first, so a handler that comes back to this panel no longer finds
        // the component focused.
        AComponent* lost = focused;
        focused = nullptr;
        lost->focusLost();
    }
}

void APanel::setVisible(bool state)
{
    for (AComponent* child : components)
        child->setVisible(state);
}

// ---- Children and idle ---------------------------------------------------------------

void APanel::removeComponent(AComponent* component)
{
    if (!containsComponent(component))
        return;
    // Both pointers are dropped without focusLost() or mouseExited(), so that later events can't
    // reach a component that is gone.
    if (focused == component)
        focused = nullptr;
    if (hovered == component)
        hovered = nullptr;
    // Read while the component is still a child, in this panel's coordinates; update() shifts it
    // to where the panel is drawn.
    pendingArea = component->getBounds();
    AContainer::removeComponent(component);
}

void APanel::idle()
{
    // A child whose idle() leads back here doesn't start a second pass over the list.
    if (idling)
        return;
    idling = true;
    if (window != nullptr)
        window->idle();
    listChanged = false;
    for (std::size_t i = 0; i < components.size(); ++i) {
        components[i]->idle();
        if (listChanged)
            break;  // a child added or removed components: this pass ends here
    }
    idling = false;
}

bool APanel::isUpToDate()
{
    // One stale child, at whatever depth, makes the panels above it stale, and so does a stale
    // window shown here.
    if (!upToDate)
        return false;
    for (AComponent* child : components)
        if (!child->isUpToDate())
            return false;
    return window != nullptr ? window->isUpToDate() : true;
}

// ---- Painting ---------------------------------------------------------------------------

void APanel::paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha)
{
    // Each level adds its own position: offset (5, 5) in a panel at (10, 20) becomes (15, 25) in
    // the parent. The climb ends at an override that draws, or at the root.
    APanel* parent = getContainerPanel();
    if (parent != nullptr)
        parent->paintBack(context, area, CPoint(offset.h + x, offset.v + y), alpha);
}

void APanel::paint(CDrawContext* context, int px, int py)
{
    if (painting)
        return;
    painting = true;
    CRect whole(px, py, px + width, py + height);
    whole.normalize();
    paintBack(context, whole, CPoint(0, 0), 255);
    for (AComponent* child : components) {
        context->setClipRect(placed(child, px, py));
        child->paint(context, px + child->getX(), py + child->getY());
        context->setClipRect(CRect(0, 0, width, height));
    }
    paintForeground(context, whole, CPoint(0, 0), 255);
    painting = false;
}

void APanel::paint(CDrawContext* context, int px, int py, CRect& area)
{
    if (painting)
        return;
    painting = true;
    context->setClipRect(area);
    // The area is in drawing coordinates, the offset in the panel's: for a panel drawn at (100,
    // 50), an area starting at (120, 60) has offset (20, 10).
    const CPoint offset(area.left - px, area.top - py);
    paintBack(context, area, offset, 255);
    for (AComponent* child : components) {
        CRect part = intersection(area, placed(child, px, py));
        if (part.isEmpty())
            continue;
        context->setClipRect(part);
        child->paint(context, px + child->getX(), py + child->getY(), part);
    }
    // The clip still holds the last child's part; without this the foreground would be cut to it.
    context->setClipRect(area);
    paintForeground(context, area, offset, 255);
    painting = false;
}

void APanel::update(CDrawContext* context, int px, int py, CRect& changed)
{
    if (updating || painting)
        return;
    updating = true;
    if (!upToDate) {
        upToDate = true;
        markPainted(*this);
        paint(context, px, py);
        changed = CRect(px, py, px + width, py + height);
        changed.normalize();
        if (repaintLog != nullptr)
            repaintLog->push_back(changed);
    } else if (!pendingArea.isEmpty()) {
        // Kept in panel coordinates until now. It is reset before the paint, so an area set
        // meanwhile waits for the next pass. Stale children keep their flags here and are brought
        // up to date by a later pass.
        CRect area = pendingArea;
        area.offset(px, py);
        pendingArea = kNoArea;
        paint(context, px, py, area);
        changed = kNoArea;
    } else {
        // With a list, a child is drawn over only where something before it
        // was repainted, not anywhere in the box around all of that.
        const std::size_t firstArea = repaintLog != nullptr ? repaintLog->size() : 0;
        for (AComponent* child : components) {
            const CRect placedChild = placed(child, px, py);
            context->setClipRect(placedChild);
            CRect childChanged = kNoArea;
            // The box is the quick test, the list the exact one. Repaints at (0, 0, 10, 10) and
            // (90, 90, 100, 100) make a box of (0, 0, 100, 100); a child at (40, 40, 50, 50)
            // touches the box but neither square, so it is only updated.
            bool drawnOver = !changed.isEmpty() && touches(placedChild, changed);
            if (drawnOver && repaintLog != nullptr)
                drawnOver = std::any_of(repaintLog->begin() + static_cast<std::ptrdiff_t>(firstArea), repaintLog->end(),
                                        [&](const CRect& area) { return touches(placedChild, area); });
            if (!drawnOver) {
                auto* panel = dynamic_cast<APanel*>(child);
                const std::size_t before = repaintLog != nullptr ? repaintLog->size() : 0;
                // Lent for this one call and taken back after it, so the child panel keeps no
                // pointer to a list it doesn't own.
                if (panel != nullptr)
                    panel->repaintLog = repaintLog;
                child->update(context, px + child->getX(), py + child->getY(), childChanged);
                if (panel != nullptr)
                    panel->repaintLog = nullptr;
                // A panel that lists nothing itself is taken by its box.
                if (repaintLog != nullptr && !childChanged.isEmpty() && repaintLog->size() == before)
                    repaintLog->push_back(childChanged);
            } else {
                // Drawn over by what was repainted before it: painted whole again,
                // which brings it up to date (else it would repaint at every pass).
                markPainted(*child);
                child->paint(context, px + child->getX(), py + child->getY());
                childChanged = placedChild;
                if (repaintLog != nullptr)
                    repaintLog->push_back(childChanged);
            }
            context->setClipRect(CRect(0, 0, width, height));
            // Grown in list order, so children further up the list see what was repainted beneath
            // them.
            unionRect(changed, childChanged);
        }
        // A copy, because paintForeground() could alter its area and the caller needs changed
        // intact. The call is made even when nothing was repainted, with an empty area.
        CRect area = changed;
        paintForeground(context, area, CPoint(changed.left - px, changed.top - py), 255);
    }
    updating = false;
}

void APanel::markPainted(AComponent& component)
{
    // Marked before the paint, so that a change arriving meanwhile stays pending.
    component.setUpToDate(true);
    if (auto* panel = dynamic_cast<APanel*>(&component)) {
        // The whole paint covers a pending area as well, so keeping it would only repaint it once
        // more.
        panel->pendingArea = kNoArea;
        for (AComponent* child : panel->components)
            markPainted(*child);
    }
}

void APanel::paintWindow(CDrawContext* context, int px, int py, CRect& changed)
{
    if (window == nullptr)
        return;
    // Drawn at each call without asking whether the window is up to date.
    window->paint(context, px + window->getX(), py + window->getY());
    unionRect(changed, window->getBounds());
}

// ---- Pop-up windows -----------------------------------------------------------------------

bool APanel::showWindow(AWindow* newWindow)
{
    if (APanel* parent = getContainerPanel()) {
        // A window at (5, 5) in a panel at (100, 40) reaches the parent at (105, 45). The shift
        // stays in the window, so a caller has to set the location anew before each call.
        newWindow->setLocation(newWindow->getX() + x, newWindow->getY() + y);
        return parent->showWindow(newWindow);
    }
    if (window == newWindow)
        return true;
    if (window != nullptr) {
        if (!window->canAutoHide() && newWindow->canAutoHide())
            return false;
        hideWindow(nullptr);
    }
    if (frame != nullptr) {
        // The view rectangle is in the VSTGUI frame's space, the window in
        // ours; the bottom 30 pixels stay free.
        CRect view;
        frame->getViewRect(view);
        // With a view right of 800, a window 200 wide at 700 moves to 600. The left and top tests
        // come last, so a window larger than the view keeps its upper left corner in sight.
        int wx = newWindow->getX();
        int wy = newWindow->getY();
        if (wx + newWindow->getWidth() > view.right)
            wx = static_cast<int>(view.right) - newWindow->getWidth();
        if (wx < view.left)
            wx = static_cast<int>(view.left);
        if (wy + newWindow->getHeight() > view.bottom - 30)
            wy = static_cast<int>(view.bottom) - 30 - newWindow->getHeight();
        if (wy < view.top)
            wy = static_cast<int>(view.top);
        newWindow->setLocation(wx, wy);
    }
    // Called before the window has its container and before getWindow() returns it.
    newWindow->willShow();
    newWindow->setContainer(this);
    window = newWindow;
    return true;
}

void APanel::hideWindow(AWindow* shown)
{
    if (APanel* parent = getContainerPanel()) {
        parent->hideWindow(shown);
        return;
    }
    // A request naming a window that has already been replaced leaves the new one open.
    if (window == nullptr || (shown != nullptr && shown != window))
        return;
    // Dropped without focusLost(); a kept pointer would send later drags to a hidden window.
    if (focused == window)
        focused = nullptr;
    if (frame != nullptr)
        frame->setDirty(true);
    pendingArea = window->getBounds();
    AWindow* hidden = window;
    window = nullptr;
    if (hidden->getContainer() == this)
        hidden->setContainer(nullptr);
}

// Asked from a sub-panel, this finds the window that showWindow() handed up to the root.
AWindow* APanel::getWindow()
{
    if (window != nullptr)
        return window;
    APanel* parent = getContainerPanel();
    return parent != nullptr ? parent->getWindow() : nullptr;
}
