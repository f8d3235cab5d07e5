/*
 * Constructors here store artwork pointers and geometry, and most also set the key colour on the
 * bitmaps they are given, so a style is ready for drawing once built. Button styles additionally
 * turn a status and look into a source offset. The choice style is the one that owns memory: a
 * non-null texts array selects text-array mode, a null one item mode, and its accessors branch on
 * that pointer. Copying and destruction go through copyTexts and freeTexts, which both rely on
 * count matching the array.
 */
#include "widgets/WidgetStyles.h"

#include "widgets/WidgetHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

void key(CBitmap* bitmap, const CColor& color)
{
    // Optional artwork may be null, so callers pass it on without checking.
    if (bitmap != nullptr)
        bitmap->setTransparentColor(color);
}

}  // namespace

ASliderStyle::ASliderStyle(CBitmap* background, CBitmap* handle, int width, int height, int x1, int y1, int x2, int y2,
                           int travel, int steps, CBitmap* underlay)
    : background(background), handle(handle), handleUnderlay(underlay), steps(steps), width(width), height(height),
      handleX1(x1), handleY1(y1), handleX2(x2), handleY2(y2), travel(travel)
{
    // The background is not keyed, as it is drawn opaque.
    key(handle, kWidgetKeyColor);
    key(underlay, kWidgetKeyColor);
}

AKnobStyle::AKnobStyle(CBitmap* strip, int width, int height, int frames, bool transparent, CBitmap* secondStrip)
    : strip(strip), secondStrip(secondStrip), width(width), height(height), frames(frames), transparent(transparent),
      centerX(width / 2), centerY(height / 2)
{
    // An opaque main strip keeps whatever key colour its bitmap already has.
    if (transparent)
        key(strip, kWidgetKeyColor);
    key(secondStrip, kWidgetKeyColor);
}

// The disabled frame is detected from the strip's height: with 2 states of 20 pixels, a 60 pixel
// strip has one and a 40 pixel strip does not.
ASwitchStyle::ASwitchStyle(CBitmap* strip, int width, int height, int states, bool transparent, CBitmap* secondStrip)
    : strip(strip), secondStrip(secondStrip), width(width), height(height), states(states), transparent(transparent),
      hasDisabledFrame(strip != nullptr && strip->getHeight() > static_cast<long>(states) * height)
{
    key(strip, kWidgetKeyColor);
    key(secondStrip, kWidgetKeyColor);
}

AButtonStyle::AButtonStyle(CBitmap* image, int width, int height, CBitmap* secondImage, CBitmap* disabledImage)
    : image(image), secondImage(secondImage), disabledImage(disabledImage), width(width), height(height)
{
    key(image, kWidgetKeyColor);
    key(secondImage, kWidgetKeyColor);
    if (image != nullptr) {
        // The parameters hide the members of the same name, hence this->. Without an image,
        // negative sizes stay as passed.
        if (width < 0)
            this->width = static_cast<int32_t>(image->getWidth());
        if (height < 0)
            this->height = static_cast<int32_t>(image->getHeight() / 2);
    }
}

// A negative look means the image holds one look, with frames indexed by status alone. Otherwise
// two looks alternate: height 20, status 1 and look 1 give (1 + 2) * 20 = 60, while look -1 gives
// 20.
int AButtonStyle::getOffset(int status, int look) const
{
    if (look < 0)
        return status * height;
    return (look + 2 * status) * height;
}

// ---- Choice -------------------------------------------------------------------

AChoiceStyle::AChoiceStyle(char** texts, int count, CFontDesc* font, long size, long style, CColor textColor,
                           CColor disabledColor, CBitmap* background)
    : count(count), texts(texts), font(font), fontSize(size), fontStyle(style), textColor(textColor),
      disabledTextColor(disabledColor), background(background)
{
}

AChoiceStyle::AChoiceStyle(int count, CFontDesc* font, long size, long style, CColor textColor, CColor disabledColor,
                           CBitmap* background)
    : count(count), font(font), fontSize(size), fontStyle(style), textColor(textColor),
      disabledTextColor(disabledColor), background(background)
{
    // A count of 0 or less still allocates an array, so texts is non-null and the style stays in
    // text-array mode.
    texts = new char*[static_cast<std::size_t>(count > 0 ? count : 0)];
    for (int i = 0; i < count; ++i)
        texts[i] = new char[kTextSize]();
}

// texts keeps its null default, which is what puts the style in item mode.
AChoiceStyle::AChoiceStyle(CFontDesc* font, long size, long style, CColor textColor, CColor disabledColor,
                           CBitmap* background)
    : font(font), fontSize(size), fontStyle(style), textColor(textColor), disabledTextColor(disabledColor),
      background(background)
{
}

AChoiceStyle::AChoiceStyle(const AChoiceStyle& other)
    : count(other.count), items(other.items), font(other.font), fontSize(other.fontSize), fontStyle(other.fontStyle),
      textColor(other.textColor), disabledTextColor(other.disabledTextColor), background(other.background)
{
    // Runs after the initialisers because it reads this object's count.
    copyTexts(other);
}

AChoiceStyle& AChoiceStyle::operator=(const AChoiceStyle& other)
{
    // Self-assignment would otherwise free the texts about to be copied.
    if (this == &other)
        return *this;
    // Must come before count is overwritten, since the loop in freeTexts needs the old array's
    // length.
    freeTexts();
    count = other.count;
    items = other.items;
    font = other.font;
    fontSize = other.fontSize;
    fontStyle = other.fontStyle;
    textColor = other.textColor;
    disabledTextColor = other.disabledTextColor;
    background = other.background;
    copyTexts(other);
    return *this;
}

AChoiceStyle::~AChoiceStyle()
{
    freeTexts();
}

// Expects count to be copied already and any old texts to be freed, because it overwrites the
// pointer. An item-mode source leaves texts null, so the mode is copied too.
void AChoiceStyle::copyTexts(const AChoiceStyle& other)
{
    texts = nullptr;
    if (other.texts == nullptr)
        return;
    texts = new char*[static_cast<std::size_t>(count > 0 ? count : 0)];
    for (int i = 0; i < count; ++i) {
        // A null entry is copied as an empty text.
        const char* source = other.texts[i] != nullptr ? other.texts[i] : "";
        // At least the 64 bytes of a fillable text, so a copy can be filled too.
        const std::size_t size = std::max<std::size_t>(std::strlen(source) + 1, kTextSize);
        texts[i] = new char[size]();
        // The terminator is not copied; the zero-filled buffer, at least one byte longer than the
        // text, supplies it.
        std::memcpy(texts[i], source, std::strlen(source));
    }
}

void AChoiceStyle::freeTexts()
{
    if (texts == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        delete[] texts[i];
    delete[] texts;
    // Null marks the array as gone, so a second call does nothing.
    texts = nullptr;
}

int AChoiceStyle::getNbChoice() const
{
    return texts != nullptr ? count : static_cast<int>(items.size());
}

// The index is not checked. The pointer belongs to the style: setText on that entry, addChoice in
// item mode or assignment can invalidate it.
const char* AChoiceStyle::getChoice(int index) const
{
    return texts != nullptr ? texts[index] : items[static_cast<std::size_t>(index)].text.c_str();
}

int AChoiceStyle::getChoiceValue(int index) const
{
    return texts != nullptr ? index : items[static_cast<std::size_t>(index)].value;
}

int AChoiceStyle::lookupChoiceValue(int value) const
{
    if (texts != nullptr)
        return value;
    // Searches from the front, so among duplicate values the lowest index wins.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].value == value)
            return static_cast<int>(i);
    return -1;
}

void AChoiceStyle::addChoice(const std::string& text, int value)
{
    if (texts != nullptr)
        return;
    // The size is read before the item is added, so a negative value on the third item becomes 2.
    items.push_back({text, value < 0 ? static_cast<int32_t>(items.size()) : value});
}

void AChoiceStyle::setText(int index, const char* text)
{
    if (texts == nullptr || index < 0 || index >= count)
        return;
    // A fresh buffer: a text handed over with the array may be shorter.
    delete[] texts[index];
    texts[index] = new char[kTextSize]();
    // Copies at most 63 characters; the last byte stays zero from the allocation and ends a cut
    // text. Null becomes an empty text.
    std::strncpy(texts[index], text != nullptr ? text : "", kTextSize - 1);
}

// ---- Display and connector ------------------------------------------------------

ADisplayStyle::ADisplayStyle(CBitmap* background, int width, int height, int fontSize, const CColor& color,
                             int alignment, int fontStyle)
    : background(background), width(width), height(height), fontSize(fontSize), alignment(alignment),
      fontStyle(fontStyle), textColor(color)
{
}

// value keeps its default of 0 here; the other constructor sets it.
ACableConnectorStyle::ACableConnectorStyle(CBitmap* bitmap, int width, int height, bool flag)
    : bitmap(bitmap), width(width), height(height), flag(flag)
{
    key(bitmap, kConnectorKeyColor);
}

ACableConnectorStyle::ACableConnectorStyle(CBitmap* bitmap, int width, int height, bool flag, int value)
    : bitmap(bitmap), width(width), height(height), flag(flag), value(value)
{
    key(bitmap, kConnectorKeyColor);
}
