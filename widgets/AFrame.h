#pragma once
// The one VSTGUI view of the widget tree. It turns VSTGUI mouse calls into
// calls on the root panel (in the panel's space), paints the tree with the
// update pass into an offscreen buffer, the pop-up window over it, and copies
// the buffer to the screen; it tracks hover from the editor's idle calls,
// shows the choices' option menus and resizes itself, the VSTGUI frame and
// the host window.
//
// The panel is never scrolled inside the view, and keys and wheel turns never
// reach the tree.

#include "platform/CFrame.h"
#include "platform/CView.h"

class APanel;
class COptionMenu;
class GuiInterface;
class InstrumentInterface;

class AFrame : public CControl, public CControlListener {
public:
    AFrame(CRect& size, CControlListener* listener, int tag, CBitmap* unused, CPoint& offset, CFrame* frame,
           InstrumentInterface* instrument, GuiInterface* gui);
    ~AFrame() override;  // deletes the content panel

    void draw(CDrawContext* context) override;
    void setDirty(bool state = true) override { CControl::setDirty(state); }
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    // The pointer went onto another view or out of the window: the next idle
    // tells the tree once (mouseExited), unless a button is down.
    CMouseEventResult onMouseExited(CPoint& where, const long& buttons) override;
    // Handled, and nothing else: the tree gets no wheel.
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    CView* newCopy() const override { return nullptr; }

    // The editor's idle pass with the pointer in frame coordinates: hover
    // moves (while no button is down), the tree's idle, a redraw request when
    // the tree is out of date (setDirty here, invalid for idlevst).
    virtual void idle(int x, int y);
    virtual void idlevst(int x, int y);
    void valueChanged(CControl* control) override {}

    void setContentPanel(APanel* panel);
    APanel* getContentPanel() const { return contentPanel; }
    void setFrame(CFrame* newFrame) { editorFrame = newFrame; }
    CFrame* getFrame() const { return editorFrame; }
    int getOffsetX() const { return static_cast<int>(size.left + offsetPoint.h); }
    int getOffsetY() const { return static_cast<int>(size.top + offsetPoint.v); }
    // A point of the root panel in the VSTGUI frame's coordinates, where the
    // pointer lands on it (the inverse of the mouse routing).
    CPoint panelToFrame(int x, int y) const { return CPoint(x + size.left, y + size.top); }
    // The view's rectangle, where pop-up windows are kept.
    void getViewRect(CRect& rect) const;
    bool menuIsShowing() const { return false; }

    // Adds menu to the VSTGUI frame and opens it; a menu shown before is
    // taken off the frame (not released).
    void showMenu(COptionMenu* menu);
    void hideMenu(bool release);
    COptionMenu* getMenu() const { return menu; }
    // The editor closes: menu off the frame, children hidden, buffer gone (the
    // next draw repaints everything).
    void close();
    // New view size; the VSTGUI frame and the host window follow.
    bool resize(int width, int height, int scroll);

    // Copies area of buffer to screen around exclusion (up to four pieces).
    static void copyExclude(COffscreenContext* buffer, CDrawContext* screen, const CRect& area, const CRect& exclusion,
                            const CPoint& source);

    CPoint getLastPoint() const { return lastPoint; }
    bool isButtonDown() const { return buttonDown; }
    bool hasOffscreen() const { return offscreen != nullptr; }

private:
    CPoint toPanel(const CPoint& where) const { return CPoint(where.h - size.left, where.v - size.top); }
    void idleWith(int x, int y, bool invalidate);

    CFrame* editorFrame;
    COptionMenu* menu = nullptr;
    APanel* contentPanel = nullptr;
    COffscreenContext* offscreen = nullptr;
    std::vector<CRect> repainted;  // by the idle's update pass, kept for its capacity
    CPoint tracked;
    bool pointerAway = false;  // from the pointer leaving this view to its next move or press here
    bool exitTold = false;     // the tree has heard that it left
    bool buttonDown = false;
    CPoint offsetPoint;
    GuiInterface* guiInterface;
    InstrumentInterface* instrumentInterface;
    bool resizing = false;
    CPoint pressPoint;
    CPoint lastPoint;
    long pressButtons = 0;
    bool pressAnswer = false;
};
