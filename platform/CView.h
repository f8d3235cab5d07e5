#pragma once
// Views of the VSTGUI stand-in: the view, the control with its listener, and
// the container that holds views.
//
// A view's rectangle is in its parent container's coordinates, and so is the
// point its mouse handlers get. A new view holds one reference; adding it to a
// container hands that reference over; removeView(view, true) drops it (the
// view is deleted), removeView(view, false) only detaches it.
//
// Mouse routing: a press goes to the topmost visible, mouse-enabled view whose
// mouseable area holds the point; an answer of 0 or 2 passes it to the view
// below. After an answer of 1 the moves and the release go to that view, even
// outside its rectangle, until the release; after 3 neither does. Moves with no
// button down go to the view under the pointer.

#include "platform/VstAbi.h"
#include "platform/VstguiTypes.h"

#include <map>
#include <vector>

class CBitmap;
class CDrawContext;
class CFrame;
class CControl;

using CViewAttributeID = unsigned long;
// The tooltip text of a view, stored with its terminating zero.
constexpr CViewAttributeID kCViewTooltipAttribute = 0x63767474;  // 'cvtt'

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    CView(const CView& other);  // a detached copy with one reference
    ~CView() override;

    virtual void draw(CDrawContext* context) {}
    // Draws what lies in updateRect; a plain view draws itself whole.
    virtual void drawRect(CDrawContext* context, const CRect& updateRect) { draw(context); }

    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons) { return kMouseEventNotImplemented; }
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) { return kMouseEventNotImplemented; }
    // The pointer, over this view at the last move, has gone: onto another
    // view of the frame or out of the frame's window. Only the frame's own
    // views (its direct children) are told.
    virtual CMouseEventResult onMouseExited(CPoint& where, const long& buttons) { return kMouseEventNotImplemented; }
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons) { return false; }
    // 1 handled, -1 not handled.
    virtual long onKeyDown(VstKeyCode& keyCode) { return -1; }
    virtual long onKeyUp(VstKeyCode& keyCode) { return -1; }

    virtual void setDirty(bool state = true) { dirty = state; }
    virtual bool isDirty() const { return dirty; }
    // Asks the frame to redraw this view's rectangle.
    virtual void invalid();

    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    CRect& getViewSize(CRect& rect) const
    {
        rect = size;
        return rect;
    }
    const CRect& getViewSize() const { return size; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    CRect& getMouseableArea(CRect& rect) const
    {
        rect = mouseableArea;
        return rect;
    }
    const CRect& getMouseableArea() const { return mouseableArea; }
    // where is in the parent's coordinates.
    virtual bool hitTest(const CPoint& where, const long& buttons = -1) { return mouseableArea.pointInside(where); }

    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }
    virtual void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    virtual void takeFocus() {}
    virtual void looseFocus() {}
    virtual bool wantsFocus() const { return false; }

    virtual bool isContainer() const { return false; }
    virtual CView* newCopy() const { return new CView(*this); }

    // Attributes: bytes stored under a four-character id.
    bool setAttribute(CViewAttributeID id, long inSize, const void* data);
    bool getAttributeSize(CViewAttributeID id, long& outSize) const;
    bool getAttribute(CViewAttributeID id, long inSize, void* data, long& outSize) const;
    bool removeAttribute(CViewAttributeID id);

    CFrame* getFrame() const { return frame; }
    CView* getParentView() const { return parent; }
    // Moves a point or rectangle from this view's (parent's) coordinates into the frame's.
    CPoint& localToFrame(CPoint& point) const;
    CRect& localToFrame(CRect& rect) const;
    CPoint& frameToLocal(CPoint& point) const;

    // Called by the container that adds or removes this view.
    virtual void attached(CView* newParent, CFrame* newFrame);
    virtual void removed();

protected:
    CRect size;
    CRect mouseableArea;
    CFrame* frame = nullptr;
    CView* parent = nullptr;
    bool dirty = false;
    bool visible = true;
    bool mouseEnabled = true;

private:
    std::map<CViewAttributeID, std::vector<char>> attributes;
};

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual void controlBeginEdit(CControl* control) {}
    virtual void controlEndEdit(CControl* control) {}
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr);
    CControl(const CControl& other);
    ~CControl() override;

    // Draws the background bitmap over the control's rectangle.
    void draw(CDrawContext* context) override;
    CView* newCopy() const override { return new CControl(*this); }

    // A changed value marks the control dirty; the frame's idle redraws it.
    virtual void setValue(float newValue) { value = newValue; }
    virtual float getValue() const { return value; }
    void setMin(float newMin) { vmin = newMin; }
    float getMin() const { return vmin; }
    void setMax(float newMax) { vmax = newMax; }
    float getMax() const { return vmax; }
    void setDefaultValue(float newValue) { defaultValue = newValue; }
    float getDefaultValue() const { return defaultValue; }
    // Keeps the value inside min..max.
    void bounceValue();

    virtual void setTag(long newTag) { tag = newTag; }
    long getTag() const { return tag; }
    virtual void setListener(CControlListener* newListener) { listener = newListener; }
    CControlListener* getListener() const { return listener; }

    // Tells the listener; it may remove this control from its frame meanwhile.
    virtual void valueChanged();
    // Brackets an edit for the host (through the frame's editor) and the listener.
    virtual void beginEdit();
    virtual void endEdit();

    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    void setDirty(bool state = true) override;
    bool isDirty() const override;

protected:
    CControlListener* listener;
    long tag;
    float value = 0.f;
    float oldValue = 0.f;
    float vmin = 0.f;
    float vmax = 1.f;
    float defaultValue = 0.5f;
    CBitmap* background = nullptr;
};

class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    virtual bool addView(CView* view);
    virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    long getNbViews() const { return static_cast<long>(children.size()); }
    CView* getView(long index) const;
    // The topmost visible view under where (in this container's own coordinates);
    // with deep, the view inside nested containers.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }
    void setBackgroundColor(const CColor& color) { backgroundColor = color; }
    const CColor& getBackgroundColor() const { return backgroundColor; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;

    bool isContainer() const override { return true; }
    CView* newCopy() const override { return nullptr; }  // children are not copied
    void attached(CView* newParent, CFrame* newFrame) override;
    void removed() override;

    // The dirty views of this subtree, in drawing order.
    void collectDirtyViews(std::vector<CView*>& views) const;
    // Where the children's coordinate space starts, in this view's (parent's) space.
    virtual CPoint childOrigin() const { return size.getTopLeft(); }
    // The area this container draws over, in the same space.
    virtual CRect drawBounds() const { return size; }

protected:
    // Background bitmap (or colour) over rect, in this container's coordinates.
    void drawBackground(CDrawContext* context, const CRect& rect);

    std::vector<CView*> children;
    CView* mouseDownView = nullptr;
    CBitmap* background = nullptr;
    CColor backgroundColor = kTransparentCColor;
};
