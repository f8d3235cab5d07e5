#pragma once
// Drawing contexts of the VSTGUI stand-in.
//
// A context draws into a juce::Image with exact pixels and, when given a log,
// also writes one line per call, so that paint tests can read what a widget
// asked for:
//   bitmap 300 transparent dst(10,20,36,46) src(0,832)
//   bitmap 1003 alpha 128 dst(0,0,1008,600) src(0,21)
//   rect (0,0,191,29) filled+stroked fill(224,208,160,255) frame(0,0,0,255)
//   line (2,2)-(9,9) frame(0,0,0,255)
//   text "Learn" (0,0,127,15) center font(DejaVu Sans,12,bold) colour(0,0,0,255)
//   clip (0,0,40,30) / clip reset / copy dst(0,21,1008,608) src(0,0)
// A context with a null image only records; a context with both records and draws.
// Coordinates in the log are the caller's; the context's offset moves them
// onto the image (containers draw their children through it).

#include "platform/VstguiTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

class CFrame;

using CDrawLog = std::vector<std::string>;

// The JUCE font that draws a VSTGUI font: the same family and faces, its size
// taken as the em (JUCE sizes a font by its whole line, ascender to descender).
juce::Font toJuceFont(const CFontDesc& font);

class CDrawContext {
public:
    explicit CDrawContext(const juce::Image& target, CDrawLog* log = nullptr);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    void setFillColor(const CColor& color) { fillColor = color; }
    const CColor& getFillColor() const { return fillColor; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    const CColor& getFrameColor() const { return frameColor; }
    void setFontColor(const CColor& color) { fontColor = color; }
    const CColor& getFontColor() const { return fontColor; }
    // size 0 keeps the font's own size, style -1 its own face bits.
    void setFont(const CFontDesc* font, long size = 0, long style = -1);
    const CFontDesc& getFont() const { return font; }

    // Stroked: the outline of the pixels left..right, top..bottom (both ends
    // included); filled: the same box; both: filled, then stroked.
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void moveTo(const CPoint& point);
    // One-pixel line in the frame colour, both end points included; the pen moves to point.
    void lineTo(const CPoint& point);
    CPoint getPenPosition() const { return pen; }
    // Text in the font colour, vertically centred and cut to rect; opaque first
    // fills rect (right and bottom excluded) with the fill colour.
    void drawString(const char* text, const CRect& rect, short opaque = false, CHoriTxtAlign align = kCenterText);
    long getStringWidth(const char* text) const;

    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();

    void setOffset(const CPoint& newOffset) { offset = newOffset; }
    const CPoint& getOffset() const { return offset; }

    // The layer's own entry points for bitmaps and buffer copies.
    enum class Blit { copy, blend };
    // Draws source from srcOffset into dest (caller coordinates). The source
    // rectangle is cut to the image and the destination to the clip. In blend
    // mode the source's alpha counts, scaled by alpha (0..255), and pixels whose
    // red, green and blue equal *key are skipped.
    void blit(const juce::Image& source, const CRect& dest, const CPoint& srcOffset, Blit mode, int alpha = 255,
              const CColor* key = nullptr);
    void record(const std::string& line);
    bool isRecording() const { return log != nullptr; }
    CDrawLog* getLog() const { return log; }
    const juce::Image& getImage() const { return image; }

private:
    juce::Rectangle<int> toImage(const CRect& rect) const;
    juce::Rectangle<int> clipArea() const;
    CRect wholeImage() const;
    juce::String fontLine() const;

    juce::Image image;
    CDrawLog* log;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFontDesc font{"DejaVu Sans", 12};
    CPoint pen;
    CPoint offset;
    CRect clipRect;  // in image coordinates
};

// A buffer to draw into and copy to another context; a frame that records
// hands out recording buffers.
class COffscreenContext : public CDrawContext {
public:
    COffscreenContext(CFrame* frame, long width, long height, const CColor& background = kBlackCColor);

    long getWidth() const { return width; }
    long getHeight() const { return height; }
    // Copies the buffer from srcOffset into destRect of dest, replacing its pixels.
    void copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset = CPoint(0, 0));

private:
    long width;
    long height;
};
