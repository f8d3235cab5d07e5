#pragma once
// The value types of our VSTGUI 3.6 stand-in: points, rectangles, colours,
// fonts, text alignment, draw styles, mouse words and results, reference counts.
//
// One pixel rule for the whole layer: a rectangle (l, t, r, b) covers the
// pixels l <= x < r, t <= y < b for bitmap draws, copies and clips, while a
// stroked or filled drawRect also covers its right and bottom lines (the
// widgets' (x, y, x + 191, y + 29) boxes are 192 x 30 pixels).

#include <string>

using CCoord = long;

struct CPoint {
    CCoord h = 0;  // x
    CCoord v = 0;  // y

    CPoint() = default;
    CPoint(CCoord x, CCoord y) : h(x), v(y) {}

    CPoint& offset(CCoord dx, CCoord dy)
    {
        h += dx;
        v += dy;
        return *this;
    }
    bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
    CCoord left = 0, top = 0, right = 0, bottom = 0;

    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.h), top(origin.v), right(origin.h + size.h), bottom(origin.v + size.v)
    {
    }

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const { return width(); }
    CCoord getHeight() const { return height(); }
    CPoint getTopLeft() const { return {left, top}; }

    CRect& setWidth(CCoord w)
    {
        right = left + w;
        return *this;
    }
    CRect& setHeight(CCoord h)
    {
        bottom = top + h;
        return *this;
    }
    CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& p) { return moveTo(p.h, p.v); }
    CRect& inset(CCoord dx, CCoord dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    // Swaps the edges so that left <= right and top <= bottom.
    CRect& normalize();
    // Cuts this rectangle to the part inside r (an empty result when they do not meet).
    CRect& bound(const CRect& r);
    // Grows to hold r; an empty side takes the other.
    CRect& unite(const CRect& r);
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
    bool rectOverlap(const CRect& r) const
    {
        return !isEmpty() && !r.isEmpty() && r.left < right && r.right > left && r.top < bottom && r.bottom > top;
    }
    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};

// (l,t,r,b) as the drawing log writes rectangles.
std::string toString(const CRect& r);

struct CColor {
    unsigned char red = 0, green = 0, blue = 0, alpha = 255;  // alpha 255 is opaque

    bool operator==(const CColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
    // Transparent colours of bitmaps compare red, green and blue only.
    bool sameRgb(const CColor& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

// (r,g,b,a) as the drawing log writes colours.
std::string toString(const CColor& c);

extern const CColor kTransparentCColor;
extern const CColor kBlackCColor;
extern const CColor kWhiteCColor;
extern const CColor kGreyCColor;
extern const CColor kRedCColor;
extern const CColor kGreenCColor;
extern const CColor kBlueCColor;
extern const CColor kYellowCColor;
extern const CColor kCyanCColor;
extern const CColor kMagentaCColor;

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };

enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };

// A font: family name, size in pixels and face bits. The two system fonts are
// DejaVu Sans, the face the machine ships.
class CFontDesc {
public:
    CFontDesc(const char* name, long size, long style = kNormalFace) : name(name), size(size), style(style) {}

    const std::string& getName() const { return name; }
    long getSize() const { return size; }
    long getStyle() const { return style; }
    void setSize(long newSize) { size = newSize; }
    void setStyle(long newStyle) { style = newStyle; }

private:
    std::string name;
    long size;
    long style;
};
using CFontRef = CFontDesc*;

extern CFontDesc* const kNormalFont;       // DejaVu Sans 12
extern CFontDesc* const kNormalFontSmall;  // DejaVu Sans 10

// Mouse button word handed to the views. A press and the moves of its drag carry
// the same word, so a drag is recognised by equal words; there is no
// double-click bit.
enum CButton : long {
    kLButton = 0x02,
    kMButton = 0x04,
    kRButton = 0x08,
    kShift = 0x10,
    kControl = 0x20,
    kAlt = 0x40,
    kApple = 0x80,
};

// Answers of the mouse handlers.
enum CMouseEventResult {
    kMouseEventNotImplemented = 0,  // passes the press on to the view below
    kMouseEventHandled = 1,         // the view gets the moves and the release
    kMouseEventNotHandled = 2,      // passes the press on, like 0
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

// Views, bitmaps and menus are reference counted: a new object holds one
// reference; forget() drops one and deletes the object at zero.
class CReferenceCounter {
public:
    CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) : references(1) {}
    CReferenceCounter& operator=(const CReferenceCounter&) { return *this; }
    virtual ~CReferenceCounter() = default;

    void remember() { ++references; }
    void forget()
    {
        if (--references == 0)
            delete this;
    }
    int getNbReference() const { return references; }

private:
    int references = 1;
};
