/*
 * Runs the top of the view tree: it owns the canvas that the views are painted on and the optional
 * JUCE window that shows it. Mouse events from the window enter through mouseDown, mouseMoved and
 * mouseUp, which update the pointer state and tooltips before the container passes them on.
 * Changes collect as areas in pending, and redrawNow, run at each idle, paints those areas on the
 * canvas and asks the window to repaint them. Without a window the frame still draws, so snapshot
 * works headless.
 */
#include "platform/CFrame.h"

#include "platform/CTooltipSupport.h"

#include <algorithm>

namespace {

juce::Image makeCanvas(CCoord width, CCoord height)
{
    // A null image for an empty size; drawing on it only records, and snapshot returns false.
    if (width <= 0 || height <= 0)
        return {};
    juce::Image image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), true,
                      juce::SoftwareImageType());
    image.clear(image.getBounds(), juce::Colours::black);
    return image;
}

// Walks up the parent links and counts a view as inside itself, so removing the view itself is
// covered too.
bool isInside(const CView* view, const CView* container)
{
    for (const CView* v = view; v != nullptr; v = v->getParentView())
        if (v == container)
            return true;
    return false;
}

}  // namespace

// The frame's component inside the host's window.
class CFrame::Window : public juce::Component {
public:
    Window(CFrame& frame, void* parent) : frame(frame)
    {
        setOpaque(true);
        setWantsKeyboardFocus(false);
        const CRect& size = frame.getViewSize();
        setBounds(static_cast<int>(size.left), static_cast<int>(size.top), static_cast<int>(size.width()),
                  static_cast<int>(size.height()));
        addToDesktop(0, parent);
        setVisible(true);
    }
    ~Window() override { removeFromDesktop(); }

    // Shows the finished canvas and draws no views, so a repaint from the system costs one image
    // copy.
    void paint(juce::Graphics& g) override { g.drawImageAt(frame.getCanvas(), 0, 0); }
    void mouseDown(const juce::MouseEvent& e) override { frame.mouseDown(where(e), vstguiButtons(e.mods)); }
    // JUCE reports moves with a button held as drags. Both kinds go to mouseMoved, which tells
    // them apart by the button bits.
    void mouseDrag(const juce::MouseEvent& e) override { frame.mouseMoved(where(e), vstguiButtons(e.mods)); }
    void mouseMove(const juce::MouseEvent& e) override { frame.mouseMoved(where(e), vstguiButtons(e.mods)); }
    void mouseUp(const juce::MouseEvent& e) override { frame.mouseUp(where(e), vstguiButtons(e.mods)); }
    void mouseExit(const juce::MouseEvent& e) override
    {
        // Dragging keeps the pointer's stay; JUCE reports the exit again after the release.
        if (!e.mods.isAnyMouseButtonDown())
            frame.mouseExited();
    }
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        // JUCE's X11 peer reports a wheel notch as 50/256; the views count notches.
        frame.onWheel(where(e), wheel.deltaY * (256.0f / 50.0f), vstguiButtons(e.mods));
    }

private:
    static CPoint where(const juce::MouseEvent& e) { return {e.getPosition().x, e.getPosition().y}; }

    CFrame& frame;
};

long vstguiButtons(const juce::ModifierKeys& modifiers)
{
    long buttons = 0;
    if (modifiers.isLeftButtonDown())
        buttons |= kLButton;
    if (modifiers.isMiddleButtonDown())
        buttons |= kMButton;
    if (modifiers.isRightButtonDown())
        buttons |= kRButton;
    if (modifiers.isShiftDown())
        buttons |= kShift;
    if (modifiers.isCtrlDown())
        buttons |= kControl;
    if (modifiers.isAltDown())
        buttons |= kAlt;
    return buttons;
}

CFrame::CFrame(const CRect& rect, void* systemWindow, VSTGUIEditorInterface* editor)
    : CViewContainer(rect, nullptr), editor(editor), systemWindow(systemWindow)
{
    // Must come before the canvas and the pending area are made, as both take their measures from
    // size.
    size.normalize();
    mouseableArea = size;
    frame = this;
    canvas = makeCanvas(size.width(), size.height());
    // The whole frame starts as one pending area, so the first redraw paints everything.
    pending.assign(1, drawBounds());
    // Without a display (or before JUCE runs) the frame stays headless.
    if (systemWindow != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
        !juce::Desktop::getInstance().isHeadless()) {
        // Painted before the window exists, so that its first paint finds a complete picture and
        // not a black canvas.
        redrawNow();
        window = std::make_unique<Window>(*this, systemWindow);
    }
}

CFrame::~CFrame()
{
    // The window goes first, so no paint or mouse event can arrive while the views are being taken
    // down.
    close();
    // The views call back into the frame while they go.
    removeAll(true);
    if (tooltips != nullptr)
        tooltips->frameGone();
}

void CFrame::close()
{
    window.reset();
}

juce::Component* CFrame::getWindowComponent() const
{
    // Null when the frame is headless and after close().
    return window.get();
}

bool CFrame::setSize(CCoord width, CCoord height)
{
    if (width == size.width() && height == size.height())
        return true;
    size.right = size.left + width;
    size.bottom = size.top + height;
    mouseableArea = size;
    // The old picture is copied to the top left of the new canvas, so that a paint before the next
    // redraw does not show plain black there.
    juce::Image resized = makeCanvas(width, height);
    if (resized.isValid() && canvas.isValid()) {
        CDrawContext context(resized);
        context.blit(canvas, CRect(0, 0, canvas.getWidth(), canvas.getHeight()), CPoint(0, 0),
                     CDrawContext::Blit::copy);
    }
    canvas = resized;
    // Replaces the areas collected for the old size; the whole new one is to be redrawn.
    pending.assign(1, drawBounds());
    if (window != nullptr)
        window->setSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

void CFrame::invalidate(const CRect& rect)
{
    CRect area = rect;
    area.normalize();
    area.bound(drawBounds());
    if (area.isEmpty())
        return;
    // Separate areas stay separate (two fans far apart cost their own squares,
    // not the band between them); overlapping or touching ones merge, and past
    // a handful everything merges into one.
    for (;;) {
        // Searched again after each merge, because the grown area may now reach others. With
        // (0,0,10,10) and (20,0,30,10) pending, a new (10,0,20,10) takes in the first, then the
        // second, and ends as (0,0,30,10). The areas left in pending never touch each other.
        const auto joined = std::find_if(pending.begin(), pending.end(), [&](const CRect& r) {
            return r.left <= area.right && area.left <= r.right && r.top <= area.bottom && area.top <= r.bottom;
        });
        if (joined == pending.end())
            break;
        area.unite(*joined);
        pending.erase(joined);
    }
    pending.push_back(area);
    if (pending.size() > kMaxPendingAreas) {
        CRect all = pending.front();
        for (const CRect& r : pending)
            all.unite(r);
        pending.assign(1, all);
    }
}

bool CFrame::getCurrentMouseLocation(CPoint& where)
{
    // Moves keep the place current; the X server is asked only to catch a
    // pointer that left unseen, and a tenth of a second is soon enough for
    // that. One elsewhere comes back with a move: an editor idling with the
    // pointer away asks nothing.
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // The subtraction is unsigned, so the interval still comes out right when the millisecond
    // counter wraps to 0.
    if (window != nullptr && pointerInside && now - lastPointerQuery >= kPointerQueryMs) {
        lastPointerQuery = now;
        const auto position = window->getMouseXYRelative();
        mouseLocation = CPoint(position.x, position.y);
        pollPointer(position);
    }
    where = mouseLocation;
    return true;
}

void CFrame::pollPointer(juce::Point<int> position)
{
    // During a drag the pointer may be outside the window without having left, so no exit is
    // reported while a button is down.
    if (window == nullptr || !pointerInside || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;
    if (!window->getLocalBounds().contains(position))
        mouseExited();
}

void CFrame::mouseExited()
{
    // Stops the queries in getCurrentMouseLocation until a move or a press sets it again.
    pointerInside = false;
    pointerOver(nullptr, mouseLocation, 0);
    if (tooltips != nullptr)
        tooltips->pointerLeft();
}

void CFrame::pointerOver(CView* over, const CPoint& where, long buttons)
{
    if (over == mouseOverView)
        return;
    CView* left = mouseOverView;
    // Changed before the old view is told, so a call back into the frame from onMouseExited
    // already sees the new state.
    mouseOverView = over;
    if (left != nullptr) {
        CPoint point = where;
        left->onMouseExited(point, buttons);
    }
}

void CFrame::idle()
{
    // The pointer is polled where the editor asks for its place at each idle
    // (getCurrentMouseLocation), and only while it is inside.
    if (tooltips != nullptr)
        tooltips->idle();
    redrawNow();
}

void CFrame::redrawNow()
{
    // Views that are marked dirty are turned into frame areas here, so they merge with the areas
    // passed to invalidate directly.
    std::vector<CView*> dirty;
    collectDirtyViews(dirty);
    for (CView* view : dirty) {
        CRect rect = view->getViewSize();
        invalidate(view->localToFrame(rect));
    }
    if (pending.empty())
        return;
    std::vector<CRect> areas;
    // Taken out before drawing starts: an area that a view invalidates while it draws goes into
    // the empty list and waits for the next redraw.
    areas.swap(pending);
    CDrawContext context(canvas, drawLog);
    for (const CRect& area : areas)
        drawRect(&context, area);
    // Drawn after all the areas, so the tooltip lies on top of the views.
    if (tooltips != nullptr)
        tooltips->draw(&context);
    if (window != nullptr) {
        for (const CRect& area : areas)
            window->repaint(static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.width()),
                            static_cast<int>(area.height()));
    }
}

bool CFrame::snapshot(const juce::File& png)
{
    redrawNow();
    if (!canvas.isValid())
        return false;
    // A juce::FileOutputStream writes on at the end of an existing file, so an old picture has to
    // go first.
    png.deleteFile();
    juce::FileOutputStream out(png);
    juce::PNGImageFormat format;
    return out.openedOk() && format.writeImageToStream(canvas, out);
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    CView* old = focusView;
    // Set before looseFocus is called. If that call moves the focus elsewhere, the comparison
    // below fails and the view no longer in focus does not get takeFocus.
    focusView = view;
    if (old != nullptr)
        old->looseFocus();
    if (view != nullptr && view == focusView)
        view->takeFocus();
}

long CFrame::onKeyDown(VstKeyCode& keyCode)
{
    // -1 reports the key as not handled when no view has the focus.
    return focusView != nullptr ? focusView->onKeyDown(keyCode) : -1;
}

long CFrame::onKeyUp(VstKeyCode& keyCode)
{
    return focusView != nullptr ? focusView->onKeyUp(keyCode) : -1;
}

CMouseEventResult CFrame::mouseDown(const CPoint& where, long buttons)
{
    mouseLocation = where;
    pointerInside = true;
    if (tooltips != nullptr)
        tooltips->onMouseDown();
    CPoint point = where;
    return onMouseDown(point, buttons);
}

CMouseEventResult CFrame::mouseMoved(const CPoint& where, long buttons)
{
    mouseLocation = where;
    pointerInside = true;
    // Only the button bits count; a move with just Shift or Control held is still a plain move.
    const bool buttonDown = (buttons & (kLButton | kMButton | kRButton)) != 0;
    // A drag stays with the view that took the press, wherever the pointer goes.
    if (!buttonDown)
        pointerOver(getViewAt(where, false), where, buttons);
    if (tooltips != nullptr && !buttonDown)
        tooltips->onMouseMoved(where);
    CPoint point = where;
    return onMouseMoved(point, buttons);
}

CMouseEventResult CFrame::mouseUp(const CPoint& where, long buttons)
{
    // Unlike a press or a move, a release leaves pointerInside alone, since a drag can end outside
    // the window.
    mouseLocation = where;
    CPoint point = where;
    return onMouseUp(point, buttons);
}

void CFrame::viewWillBeRemoved(CView* view)
{
    // Must run while the parent links are still in place, because isInside climbs them to find
    // children of the removed view. The pointers are dropped without onMouseExited or looseFocus
    // being called.
    if (mouseOverView != nullptr && isInside(mouseOverView, view))
        mouseOverView = nullptr;
    if (focusView != nullptr && isInside(focusView, view))
        focusView = nullptr;
    if (tooltips != nullptr)
        tooltips->viewRemoved(view);
}
