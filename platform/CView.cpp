/*
 * Views form a tree in which each container shifts its children by childOrigin(). Drawing and
 * mouse events go down that tree, with the context's offset or the point shifted at each level,
 * while invalidation goes up: a view adds the origins of its parents and gives the frame a
 * rectangle in frame coordinates. Both directions rely on the parent and frame pointers that
 * attached() sets and removed() clears. A control counts as dirty while its value differs from the
 * one last drawn, and a container keeps in mouseDownView the child that took a press.
 */
#include "platform/CView.h"

#include "platform/CBitmap.h"
#include "platform/CDrawContext.h"
#include "platform/CFrame.h"

#include <algorithm>
#include <cstring>

namespace {

// A view holds a reference on its background bitmap.
void holdBitmap(CBitmap*& slot, CBitmap* bitmap)
{
    if (bitmap == slot)
        return;
    // The new bitmap is held before the old one is let go, so releasing the old one cannot take
    // the new one's last reference with it.
    if (bitmap != nullptr)
        bitmap->remember();
    if (slot != nullptr)
        slot->forget();
    slot = bitmap;
}

}  // namespace

// ---- CView ---------------------------------------------------------------------

CView::CView(const CRect& size) : size(size), mouseableArea(size)
{
}

// frame, parent and dirty are left at their defaults, so the copy belongs to no container until it
// is added to one.
CView::CView(const CView& other)
    : CReferenceCounter(other), size(other.size), mouseableArea(other.mouseableArea), visible(other.visible),
      mouseEnabled(other.mouseEnabled), attributes(other.attributes)
{
}

CView::~CView() = default;

void CView::invalid()
{
    // The redraw is now the frame's business, so the mark goes, even without a frame. The call is
    // virtual: a control also takes its current value as the drawn one here.
    setDirty(false);
    if (frame == nullptr)
        return;
    // localToFrame changes its argument, hence the copy of size.
    CRect rect = size;
    frame->invalidate(localToFrame(rect));
}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    // The old place is invalidated before size changes, or what the view uncovers would not be
    // redrawn. mouseableArea is not touched, so hit tests stay as they were until setMouseableArea
    // is called.
    if (invalidate && frame != nullptr) {
        CRect old = size;
        frame->invalidate(localToFrame(old));
    }
    size = rect;
    if (invalidate)
        invalid();
}

void CView::setVisible(bool state)
{
    if (visible == state)
        return;
    visible = state;
    if (frame != nullptr) {
        CRect rect = size;
        frame->invalidate(localToFrame(rect));
    }
}

bool CView::setAttribute(CViewAttributeID id, long inSize, const void* data)
{
    // Size 0 with null data is accepted and stores an empty attribute, which getAttributeSize
    // still finds.
    if (inSize < 0 || (inSize > 0 && data == nullptr))
        return false;
    const auto* bytes = static_cast<const char*>(data);
    attributes[id].assign(bytes, bytes + inSize);
    return true;
}

bool CView::getAttributeSize(CViewAttributeID id, long& outSize) const
{
    const auto it = attributes.find(id);
    if (it == attributes.end())
        return false;
    outSize = static_cast<long>(it->second.size());
    return true;
}

bool CView::getAttribute(CViewAttributeID id, long inSize, void* data, long& outSize) const
{
    const auto it = attributes.find(id);
    // The buffer must hold the whole attribute; nothing is cut short. With 5 bytes stored, inSize
    // 4 fails and leaves outSize untouched, while 8 copies 5 and reports 5.
    if (it == attributes.end() || data == nullptr || inSize < static_cast<long>(it->second.size()))
        return false;
    outSize = static_cast<long>(it->second.size());
    std::memcpy(data, it->second.data(), it->second.size());
    return true;
}

bool CView::removeAttribute(CViewAttributeID id)
{
    return attributes.erase(id) > 0;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    // The point is already in the parent's space, so the walk starts at the parent, not at this
    // view. With a parent at (10, 20) inside a container at (100, 0), the point (5, 5) becomes
    // (15, 25), then (115, 25). The cast holds because containers pass themselves as the parent.
    for (const CView* view = parent; view != nullptr; view = view->parent) {
        const CPoint origin = static_cast<const CViewContainer*>(view)->childOrigin();
        point.offset(origin.h, origin.v);
    }
    return point;
}

CRect& CView::localToFrame(CRect& rect) const
{
    CPoint origin;
    localToFrame(origin);
    rect.offset(origin.h, origin.v);
    return rect;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    CPoint origin;
    localToFrame(origin);
    point.offset(-origin.h, -origin.v);
    return point;
}

void CView::attached(CView* newParent, CFrame* newFrame)
{
    parent = newParent;
    frame = newFrame;
}

void CView::removed()
{
    parent = nullptr;
    frame = nullptr;
}

// ---- CControl ------------------------------------------------------------------

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag)
{
    setBackground(background);
}

CControl::CControl(const CControl& other)
    : CView(other), listener(other.listener), tag(other.tag), value(other.value), oldValue(other.oldValue),
      vmin(other.vmin), vmax(other.vmax), defaultValue(other.defaultValue)
{
    // background is left out of the list above so that it starts null: had the pointer been
    // copied, holdBitmap would see the same bitmap and take no reference for this control.
    setBackground(other.background);
}

CControl::~CControl()
{
    setBackground(nullptr);
}

void CControl::draw(CDrawContext* context)
{
    if (background != nullptr)
        background->draw(context, size);
    setDirty(false);
}

void CControl::bounceValue()
{
    // With a range of 0 to 1, 1.3 becomes 1 and -0.2 becomes 0. The upper limit is applied last,
    // so it wins if vmin is above vmax.
    value = std::min(std::max(value, vmin), vmax);
}

void CControl::valueChanged()
{
    if (listener != nullptr)
        listener->valueChanged(this);
}

void CControl::beginEdit()
{
    // The host hears of the edit before the listener and, in endEdit, of its end after the
    // listener, so what the listener does falls inside the host's bracket.
    if (frame != nullptr && frame->getEditor() != nullptr)
        frame->getEditor()->beginEdit(tag);
    if (listener != nullptr)
        listener->controlBeginEdit(this);
}

void CControl::endEdit()
{
    if (listener != nullptr)
        listener->controlEndEdit(this);
    if (frame != nullptr && frame->getEditor() != nullptr)
        frame->getEditor()->endEdit(tag);
}

void CControl::setBackground(CBitmap* bitmap)
{
    holdBitmap(background, bitmap);
}

void CControl::setDirty(bool state)
{
    CView::setDirty(state);
    if (!state)
        oldValue = value;
}

bool CControl::isDirty() const
{
    // setValue sets no mark; the difference is enough. If 0.5 was drawn, 0.7 makes the control
    // dirty, and going back to 0.5 before a redraw undoes that unless the mark itself is set.
    return CView::isDirty() || value != oldValue;
}

// ---- CViewContainer --------------------------------------------------------------

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size)
{
    this->frame = frame;
    setBackground(background);
}

CViewContainer::~CViewContainer()
{
    removeAll(true);
    setBackground(nullptr);
}

bool CViewContainer::addView(CView* view)
{
    if (view == nullptr)
        return false;
    children.push_back(view);
    // attached() comes first because invalid() needs the parent and the frame to place the
    // rectangle.
    view->attached(this, frame);
    view->invalid();
    return true;
}

bool CViewContainer::addView(CView* view, const CRect& area, bool enabled)
{
    if (view == nullptr)
        return false;
    view->setMouseableArea(area);
    view->setMouseEnabled(enabled);
    return addView(view);
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    const auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end())
        return false;
    // This happens while the view is still attached: localToFrame needs its parent chain to find
    // the area to redraw.
    if (frame != nullptr) {
        frame->viewWillBeRemoved(view);
        CRect rect = view->getViewSize();
        frame->invalidate(view->localToFrame(rect));
    }
    // A later move or release must not be sent to a view that may be deleted below.
    if (mouseDownView == view)
        mouseDownView = nullptr;
    // Searched again because the iterator from above would be stale if the frame's handling of the
    // removal changed the list.
    children.erase(std::find(children.begin(), children.end(), view));
    view->removed();
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    while (!children.empty())
        removeView(children.back(), withForget);
    return true;
}

bool CViewContainer::isChild(const CView* view) const
{
    return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(long index) const
{
    if (index < 0 || index >= getNbViews())
        return nullptr;
    return children[static_cast<size_t>(index)];
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const
{
    // The last child is drawn last and so lies on top, hence the reverse walk.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* view = *it;
        if (!view->isVisible() || !view->getViewSize().pointInside(where))
            continue;
        if (deep && view->isContainer()) {
            auto* container = static_cast<CViewContainer*>(view);
            CPoint inner = where;
            const CPoint origin = container->childOrigin();
            inner.offset(-origin.h, -origin.v);
            // When nothing inside the container is hit, the container itself is the answer, and
            // siblings beneath it are not looked at.
            if (CView* found = container->getViewAt(inner, true))
                return found;
        }
        return view;
    }
    return nullptr;
}

void CViewContainer::setBackground(CBitmap* bitmap)
{
    holdBitmap(background, bitmap);
}

void CViewContainer::draw(CDrawContext* context)
{
    drawRect(context, drawBounds());
}

void CViewContainer::drawBackground(CDrawContext* context, const CRect& rect)
{
    const CRect bounds = drawBounds();
    if (background != nullptr) {
        // The offset keeps the bitmap fixed to the container during a partial redraw: with bounds
        // starting at 10 and rect at 30, drawing starts 20 into the bitmap.
        background->draw(context, rect, CPoint(rect.left - bounds.left, rect.top - bounds.top));
    } else if (backgroundColor.alpha != 0) {
        context->setFillColor(backgroundColor);
        context->drawRect(CRect(rect.left, rect.top, rect.right - 1, rect.bottom - 1), kDrawFilled);
    }
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CRect area = updateRect;
    area.bound(drawBounds());
    if (area.isEmpty() || context == nullptr)
        return;
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip = area;
    // bound() narrows clip in place, and the narrowed rectangle is used again below to choose the
    // children.
    context->setClipRect(clip.bound(oldClip));
    drawBackground(context, area);

    const CPoint origin = childOrigin();
    const CPoint oldOffset = context->getOffset();
    context->setOffset(CPoint(oldOffset.h + origin.h, oldOffset.v + origin.v));
    // The clip moved into the children's space: for a container at (10, 20), (30, 40, 60, 70)
    // becomes (20, 20, 50, 50).
    CRect localArea = clip;
    localArea.offset(-origin.h, -origin.v);
    // A child may be removed while drawing: walk by index.
    for (size_t i = 0; i < children.size(); ++i) {
        CView* view = children[i];
        if (!view->isVisible() || !view->getViewSize().rectOverlap(localArea))
            continue;
        CRect childArea = view->getViewSize();
        childArea.bound(localArea);
        context->setClipRect(childArea);
        view->drawRect(context, childArea);
        view->setDirty(false);
    }
    // The offset goes back before the clip, since oldClip was read under the old offset.
    context->setOffset(oldOffset);
    context->setClipRect(oldClip);
    setDirty(false);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const long& buttons)
{
    const CPoint origin = childOrigin();
    CPoint local = where;
    local.offset(-origin.h, -origin.v);
    // A handler may change the list: walk by index from the top.
    for (size_t i = children.size(); i-- > 0;) {
        // If a handler shrank the list, indices past its end are skipped: with 5 children cut to 2
        // at index 4, the walk resumes at 1.
        if (i >= children.size())
            continue;
        CView* view = children[i];
        if (!view->isVisible() || !view->getMouseEnabled() || !view->hitTest(local, buttons))
            continue;
        // Handlers get the point by reference, so each view receives a fresh copy.
        CPoint point = local;
        const CMouseEventResult result = view->onMouseDown(point, buttons);
        if (result == kMouseEventHandled || result == kMouseDownEventHandledButDontNeedMovedOrUpEvents) {
            // The handler may have removed its own view; isChild only compares pointers, so asking
            // is possible even then.
            if (result == kMouseEventHandled && isChild(view))
                mouseDownView = view;
            return result;
        }
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const long& buttons)
{
    if (mouseDownView == nullptr)
        return kMouseEventNotHandled;
    CView* view = mouseDownView;
    // Cleared before the call, so the capture is over whatever the handler does.
    mouseDownView = nullptr;
    const CPoint origin = childOrigin();
    CPoint local = where;
    local.offset(-origin.h, -origin.v);
    return view->onMouseUp(local, buttons);
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const long& buttons)
{
    const CPoint origin = childOrigin();
    CPoint local = where;
    local.offset(-origin.h, -origin.v);
    if (mouseDownView != nullptr)
        return mouseDownView->onMouseMoved(local, buttons);
    // A button is down but no child holds the press, so views passed on the way hear nothing.
    if ((buttons & (kLButton | kMButton | kRButton)) != 0)
        return kMouseEventNotHandled;
    for (size_t i = children.size(); i-- > 0;) {
        CView* view = children[i];
        // The topmost hit view's answer is final; unlike a press, a move it declines is not
        // offered to the views below.
        if (view->isVisible() && view->getMouseEnabled() && view->hitTest(local, buttons))
            return view->onMouseMoved(local, buttons);
    }
    return kMouseEventNotHandled;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    const CPoint origin = childOrigin();
    CPoint local = where;
    local.offset(-origin.h, -origin.v);
    for (size_t i = children.size(); i-- > 0;) {
        CView* view = children[i];
        if (view->isVisible() && view->getMouseEnabled() && view->hitTest(local, buttons))
            return view->onWheel(local, distance, buttons);
    }
    return false;
}

void CViewContainer::attached(CView* newParent, CFrame* newFrame)
{
    CView::attached(newParent, newFrame);
    for (CView* view : children)
        view->attached(this, newFrame);
}

void CViewContainer::removed()
{
    CView::removed();
    // Children lose the frame but keep this container as parent, so the subtree stays whole and
    // can be added again.
    for (CView* view : children)
        view->attached(this, nullptr);
}

void CViewContainer::collectDirtyViews(std::vector<CView*>& views) const
{
    for (CView* view : children) {
        if (!view->isVisible())
            continue;
        // A dirty container stands for its whole subtree, because drawing it draws its children
        // too; only one that is not dirty is searched.
        if (view->isDirty())
            views.push_back(view);
        else if (view->isContainer())
            static_cast<const CViewContainer*>(view)->collectDirtyViews(views);
    }
}
