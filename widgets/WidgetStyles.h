#pragma once
// Styles: the artwork and geometry shared by every widget of one look. A
// widget borrows its style and reads it at every paint and mouse event; the
// creator deletes a style only after its widgets are gone. Styles borrow their
// bitmaps from the cache and never release them; keying a bitmap changes it
// for every other user of that bitmap.

#include "platform/CBitmap.h"
#include "platform/VstguiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class ASliderStyle {
public:
    // Keys the handle and the underlay. steps: 0 continuous, n >= 2 rest positions.
    ASliderStyle(CBitmap* background, CBitmap* handle, int width, int height, int x1, int y1, int x2, int y2,
                 int travel, int steps, CBitmap* underlay);

    CBitmap* background;      // opaque over the slider; null: the panel's background
    CBitmap* handle;          // drawn transparent
    CBitmap* handleUnderlay;  // drawn under the handle at half strength; may be null
    int32_t steps;
    int32_t width, height;
    // Opposite corners of the handle at its top position, either first; a
    // horizontal slider uses x1 as the handle's width and y1 as its height.
    int32_t handleX1, handleY1, handleX2, handleY2;
    int32_t travel;  // pixels between the handle positions of 1 and 0
    bool horizontal = false;
    int32_t backgroundOffsetX = 0;
    bool clickStep = false;
};

class AKnobStyle {
public:
    // 30 and 330 degrees from straight down, computed with pi as 3.14.
    static constexpr float kStartAngle = 0.5233333f;
    static constexpr float kEndAngle = 5.7566667f;

    // Keys the main strip only when transparent, the second strip always.
    AKnobStyle(CBitmap* strip, int width, int height, int frames, bool transparent, CBitmap* secondStrip);

    CBitmap* strip;
    CBitmap* secondStrip;  // same frames, drawn under the main strip at half strength; may be null
    int32_t width, height;
    int32_t frames;
    bool transparent;
    bool wrapAllowed = false;  // circular drags may jump across the dial's gap
    float startAngle = kStartAngle;
    float endAngle = kEndAngle;
    int32_t centerX, centerY;
    bool circular = true;
    bool reversed = false;  // frame 0 shows value 1
    bool clickStep = false;
    float defaultValue = 0.5f;
    int32_t doubleClickTime = 0;  // ms; 0: no double clicks
    bool springBack = false;
};

// Also the style of lamps.
class ASwitchStyle {
public:
    // Keys the strip (always) and the second strip.
    ASwitchStyle(CBitmap* strip, int width, int height, int states, bool transparent, CBitmap* secondStrip);

    CBitmap* strip;
    CBitmap* secondStrip;
    int32_t width, height;
    int32_t states;
    bool transparent;
    bool reversed = false;
    int32_t mode = 0;       // 0: a press advances a state; 1: the press height chooses
    bool hasDisabledFrame;  // one more frame below the last state, shown while disabled
};

class AButtonStyle {
public:
    // Keys the image and the second image. With an image, a negative width is
    // the image's width and a negative height half the image's height.
    AButtonStyle(CBitmap* image, int width, int height, CBitmap* secondImage, CBitmap* disabledImage);

    // Source offset of a frame: looks are stored look 0 up, look 1 up, look 0 down, ...
    int getOffset(int status, int look) const;

    CBitmap* image;
    CBitmap* secondImage;
    CBitmap* disabledImage;  // keeps its own key colour
    int32_t width;
    int32_t height;  // of one frame
};

struct ChoiceItem {
    std::string text;
    int32_t value;
};

// Entries of a choice: texts whose values are their indices (text-array mode,
// the style owns the texts), or text and value items (item mode).
class AChoiceStyle {
public:
    static constexpr int kTextSize = 64;

    // Takes over an array and its texts, each allocated with new[].
    AChoiceStyle(char** texts, int count, CFontDesc* font, long size, long style, CColor textColor,
                 CColor disabledColor, CBitmap* background);
    // count empty texts of kTextSize bytes, for the creator to fill (setText).
    AChoiceStyle(int count, CFontDesc* font, long size, long style, CColor textColor, CColor disabledColor,
                 CBitmap* background);
    // Item mode with no entries.
    AChoiceStyle(CFontDesc* font, long size, long style, CColor textColor, CColor disabledColor, CBitmap* background);
    // A copy in text-array mode has texts of its own.
    AChoiceStyle(const AChoiceStyle& other);
    AChoiceStyle& operator=(const AChoiceStyle& other);
    ~AChoiceStyle();

    int getNbChoice() const;
    const char* getChoice(int index) const;
    int getChoiceValue(int index) const;
    // The index of value: value itself in text-array mode (the caller clamps);
    // the first item with it, or -1.
    int lookupChoiceValue(int value) const;
    // Item mode only; a negative value becomes the item's index.
    void addChoice(const std::string& text, int value);
    // Text-array mode: entry index becomes at most kTextSize - 1 characters of text.
    void setText(int index, const char* text);

    int32_t count = 0;
    std::vector<ChoiceItem> items;
    char** texts = nullptr;
    CFontDesc* font;
    long fontSize;
    long fontStyle;
    CColor textColor;
    CColor disabledTextColor;
    CBitmap* background;

private:
    void copyTexts(const AChoiceStyle& other);
    void freeTexts();
};

class ADisplayStyle {
public:
    ADisplayStyle(CBitmap* background, int width, int height, int fontSize, const CColor& color, int alignment,
                  int fontStyle);
    virtual ~ADisplayStyle() = default;
    ADisplayStyle(const ADisplayStyle&) = default;
    ADisplayStyle& operator=(const ADisplayStyle&) = default;

    CBitmap* background;  // opaque; null: the panel's background
    int32_t width, height;
    int32_t fontSize;
    int32_t alignment;  // CHoriTxtAlign
    int32_t fontStyle;
    CColor textColor;
};

// Cable patching's connector look; this instrument makes none.
class ACableConnectorStyle {
public:
    // Both key the bitmap on green.
    ACableConnectorStyle(CBitmap* bitmap, int width, int height, bool flag);
    ACableConnectorStyle(CBitmap* bitmap, int width, int height, bool flag, int value);

    CBitmap* bitmap;
    CBitmap* secondBitmap = nullptr;
    int32_t width, height;
    bool flag;
    int32_t value = 0;
    bool secondFlag = false;
};
