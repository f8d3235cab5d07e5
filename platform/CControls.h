#pragma once
// The bitmap controls of the VSTGUI stand-in: on/off button, kick button and
// movie bitmap. Each draws one frame of a vertical strip of equal frames.

#include "platform/CView.h"

class COnOffButton : public CControl {
public:
    // Two frames of the view's height: off on top, on below.
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style = 0);

    void draw(CDrawContext* context) override;
    // A press toggles the value between 0 and 1 and reports it.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CView* newCopy() const override { return new COnOffButton(*this); }
    long getStyle() const { return style; }

private:
    long style;
};

class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                const CPoint& offset = CPoint(0, 0));
    CKickButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage, CBitmap* background,
                const CPoint& offset = CPoint(0, 0));

    // Frame 0 while the value is 0, frame 1 while it is 1.
    void draw(CDrawContext* context) override;
    // The press sets 1 and the release 0, each reported; in between the frame
    // follows whether the pointer is over the button.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CView* newCopy() const override { return new CKickButton(*this); }

private:
    CCoord frameHeight;
    CPoint offset;
    bool pressed = false;
};

class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                 const CPoint& offset = CPoint(0, 0));
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, long frames, CCoord heightOfOneImage,
                 CBitmap* background, const CPoint& offset = CPoint(0, 0));

    // Frame value x (frames - 1), rounded and kept inside the strip.
    void draw(CDrawContext* context) override;
    long currentFrame() const;
    CView* newCopy() const override { return new CMovieBitmap(*this); }

private:
    long frames;
    CCoord frameHeight;
    CPoint offset;
};
