#pragma once
// Bitmaps of the VSTGUI stand-in, loaded by resource number.
//
// Resource n is the file "bmp%05d" with the extension png, bmp, jpg or pict,
// the first one found that decodes, in the folder that holds the loaded plug-in
// object (the artwork is installed next to the .so). JUCE decodes PNG and JPEG
// only; any other file counts as missing. A missing bitmap is 0 x 0 and draws
// nothing: loading never fails.

#include "platform/CDrawContext.h"
#include "platform/VstguiTypes.h"

#include <juce_graphics/juce_graphics.h>

struct CResourceDescription {
    CResourceDescription(int id) : id(id) {}  // implicit, as the widgets pass plain ids
    int id;
};

class CBitmap : public CReferenceCounter {
public:
    explicit CBitmap(const CResourceDescription& description);
    // A bitmap over an image of our own (tests and generated pictures), id 0.
    explicit CBitmap(const juce::Image& image, int id = 0);

    long getWidth() const { return image.isValid() ? image.getWidth() : 0; }
    long getHeight() const { return image.isValid() ? image.getHeight() : 0; }
    bool isLoaded() const { return image.isValid(); }
    int getResourceId() const { return id; }
    const juce::Image& getImage() const { return image; }

    // The key colour that drawTransparent skips; red, green and blue are
    // compared, alpha is not. Shared by every user of this bitmap.
    void setTransparentColor(const CColor& color);
    const CColor& getTransparentColor() const { return transparentColor; }
    bool hasTransparentColor() const { return keyed; }

    // Draws the part of the bitmap that starts at offset into rect; the source is
    // cut to the image. draw honours the image's alpha; drawTransparent also
    // skips the key colour (without one it is draw); drawAlphaBlend scales the
    // image's alpha by alpha (0 shows nothing, 255 is draw).
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
                        unsigned char alpha = 128);

    // Where resources are looked up; by default the folder of the plug-in object
    // this code is linked into. Tests point it at their own folder.
    static void setResourceFolder(const juce::File& folder);
    static juce::File getResourceFolder();
    static juce::File moduleFolder();

private:
    void drawWith(CDrawContext* context, const CRect& rect, const CPoint& offset, const char* how, int alpha,
                  const CColor* key);

    int id;
    juce::Image image;
    CColor transparentColor = kTransparentCColor;
    bool keyed = false;
};
