#pragma once
// The frame of the VSTGUI stand-in: the root container of an editor's views.
//
// The frame draws its views into an image of its own size. Views are
// redrawn from the frame's idle call: what was invalidated and every view that
// reports itself dirty. Without a parent window the frame is headless: tests
// inject mouse and key events and read the image (snapshot). With a parent
// window (on Linux the X11 window id a host hands to effEditOpen) the frame is
// also a JUCE component inside that window: it shows the image, turns
// invalidations into repaints and sends the window's mouse events through the
// same routing. Open, idle and close run on the thread that started JUCE.
// Views inside the frame use the frame's own coordinates, (0, 0) at its
// top-left corner.

#include "platform/CDrawContext.h"
#include "platform/CView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CFrame;
class CTooltipSupport;

// What the frame needs of the editor that owns it.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void doIdleStuff() {}
    virtual long getKnobMode() const { return 0; }
    // Brackets a host edit of the parameter index.
    virtual void beginEdit(long index) {}
    virtual void endEdit(long index) {}
    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

// JUCE's mouse buttons and modifier keys as the views' button word (left 0x02,
// middle 0x04, right 0x08, Shift 0x10, Ctrl 0x20, Alt 0x40).
long vstguiButtons(const juce::ModifierKeys& modifiers);

class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // Leaves the host's window at once (a host destroys it right after
    // effEditClose). The frame then stays headless; the destructor closes too.
    void close();
    // The JUCE component inside the host's window, null when headless.
    juce::Component* getWindowComponent() const;

    bool setSize(CCoord width, CCoord height);
    // Marks rect (frame coordinates) for the next redraw; areas apart from
    // each other are redrawn apart.
    void invalidate(const CRect& rect);
    // The pointer in frame coordinates.
    bool getCurrentMouseLocation(CPoint& where);
    // Whether the pointer is over the frame's window: a move or press over it
    // says yes; leaving the window (or lying outside it at an idle) says no.
    bool isPointerInside() const { return pointerInside; }
    // The pointer has left the window: the tooltip goes at once.
    void mouseExited();
    // Redraws what is invalid or dirty.
    void idle();

    VSTGUIEditorInterface* getEditor() const { return editor; }
    void* getSystemWindow() const { return systemWindow; }

    // Keys go to the focus view.
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;

    CPoint childOrigin() const override { return {0, 0}; }
    CRect drawBounds() const override { return CRect(0, 0, size.width(), size.height()); }

    // Pointer events in frame coordinates, from the window or from a test; they
    // also move the pointer location.
    CMouseEventResult mouseDown(const CPoint& where, long buttons);
    CMouseEventResult mouseMoved(const CPoint& where, long buttons);
    CMouseEventResult mouseUp(const CPoint& where, long buttons);

    // Every draw context of this frame, and every buffer made for it, also
    // writes its calls to log (null: none).
    void setDrawLog(CDrawLog* log) { drawLog = log; }
    CDrawLog* getDrawLog() const { return drawLog; }

    // The drawn picture; redrawNow brings it up to date without the idle's other work.
    const juce::Image& getCanvas() const { return canvas; }
    void redrawNow();
    bool snapshot(const juce::File& png);

    // Test entries of the headless frame.
    CMouseEventResult injectMouseDown(CCoord x, CCoord y, long buttons) { return mouseDown({x, y}, buttons); }
    CMouseEventResult injectMouseMoved(CCoord x, CCoord y, long buttons) { return mouseMoved({x, y}, buttons); }
    CMouseEventResult injectMouseUp(CCoord x, CCoord y, long buttons) { return mouseUp({x, y}, buttons); }
    void injectMouseExited() { mouseExited(); }
    void setMouseLocation(const CPoint& where) { mouseLocation = where; }
    long injectKey(VstKeyCode keyCode) { return onKeyDown(keyCode); }

    // Called by a container before it lets a view go.
    void viewWillBeRemoved(CView* view);
    // The tooltip support follows the pointer and draws over the views.
    void setTooltipSupport(CTooltipSupport* support) { tooltips = support; }
    CTooltipSupport* getTooltipSupport() const { return tooltips; }

private:
    // With a window: the pointer outside it ends its stay, whatever events were missed.
    void pollPointer(juce::Point<int> position);
    // The child under the pointer becomes over; the one before hears it left.
    void pointerOver(CView* over, const CPoint& where, long buttons);

    VSTGUIEditorInterface* editor;
    void* systemWindow;
    CDrawLog* drawLog = nullptr;
    juce::Image canvas;
    static constexpr std::size_t kMaxPendingAreas = 8;
    std::vector<CRect> pending;  // apart from each other
    CPoint mouseLocation;
    bool pointerInside = true;
    static constexpr juce::uint32 kPointerQueryMs = 100;
    juce::uint32 lastPointerQuery = 0;
    CView* mouseOverView = nullptr;  // the child under the pointer at the last move
    CView* focusView = nullptr;
    CTooltipSupport* tooltips = nullptr;
    class Window;
    std::unique_ptr<Window> window;
};
