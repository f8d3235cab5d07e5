#include "platform/CFrame.h"

namespace {

juce::Image makeCanvas(CCoord width, CCoord height) {
    if (width <= 0 || height <= 0)
        return {};
    juce::Image image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), true,
                      juce::SoftwareImageType());
    image.clear(image.getBounds(), juce::Colours::black);
    return image;
}

bool isInside(const CView* view, const CView* container) {
    for (const CView* v = view; v != nullptr; v = v->getParentView())
        if (v == container)
            return true;
    return false;
}

}  // namespace

long vstguiButtons(const juce::ModifierKeys& modifiers) {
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
    : CViewContainer(rect, nullptr), editor(editor), systemWindow(systemWindow) {
    size.normalize();
    mouseableArea = size;
    frame = this;
    canvas = makeCanvas(size.width(), size.height());
    pending = drawBounds();
}

CFrame::~CFrame() {
    // The views call back into the frame while they go.
    removeAll(true);
}

bool CFrame::setSize(CCoord width, CCoord height) {
    if (width == size.width() && height == size.height())
        return true;
    size.right = size.left + width;
    size.bottom = size.top + height;
    mouseableArea = size;
    juce::Image resized = makeCanvas(width, height);
    if (resized.isValid() && canvas.isValid()) {
        CDrawContext context(resized);
        context.blit(canvas, CRect(0, 0, canvas.getWidth(), canvas.getHeight()), CPoint(0, 0),
                     CDrawContext::Blit::copy);
    }
    canvas = resized;
    pending = drawBounds();
    return true;
}

void CFrame::invalidate(const CRect& rect) {
    CRect area = rect;
    area.normalize();
    area.bound(drawBounds());
    pending.unite(area);
}

bool CFrame::getCurrentMouseLocation(CPoint& where) {
    where = mouseLocation;
    return true;
}

void CFrame::idle() {
    redrawNow();
}

void CFrame::redrawNow() {
    std::vector<CView*> dirty;
    collectDirtyViews(dirty);
    for (CView* view : dirty) {
        CRect rect = view->getViewSize();
        invalidate(view->localToFrame(rect));
    }
    if (pending.isEmpty())
        return;
    const CRect area = pending;
    pending = CRect();
    CDrawContext context(canvas, drawLog);
    drawRect(&context, area);
}

bool CFrame::snapshot(const juce::File& png) {
    redrawNow();
    if (!canvas.isValid())
        return false;
    png.deleteFile();
    juce::FileOutputStream out(png);
    juce::PNGImageFormat format;
    return out.openedOk() && format.writeImageToStream(canvas, out);
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView)
        return;
    CView* old = focusView;
    focusView = view;
    if (old != nullptr)
        old->looseFocus();
    if (view != nullptr && view == focusView)
        view->takeFocus();
}

long CFrame::onKeyDown(VstKeyCode& keyCode) {
    return focusView != nullptr ? focusView->onKeyDown(keyCode) : -1;
}

long CFrame::onKeyUp(VstKeyCode& keyCode) {
    return focusView != nullptr ? focusView->onKeyUp(keyCode) : -1;
}

CMouseEventResult CFrame::mouseDown(const CPoint& where, long buttons) {
    mouseLocation = where;
    CPoint point = where;
    return onMouseDown(point, buttons);
}

CMouseEventResult CFrame::mouseMoved(const CPoint& where, long buttons) {
    mouseLocation = where;
    CPoint point = where;
    return onMouseMoved(point, buttons);
}

CMouseEventResult CFrame::mouseUp(const CPoint& where, long buttons) {
    mouseLocation = where;
    CPoint point = where;
    return onMouseUp(point, buttons);
}

void CFrame::viewWillBeRemoved(CView* view) {
    if (focusView != nullptr && isInside(focusView, view))
        focusView = nullptr;
}
