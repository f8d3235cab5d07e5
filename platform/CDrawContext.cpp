/*
 * Turns VSTGUI drawing calls into pixels of a juce::Image and, when a log is attached, into lines
 * of text. Rectangles, lines and strings write their log line before they check the image, so a
 * context without one still records. Caller coordinates reach the image by adding the offset,
 * while the clip is kept in image coordinates. Shapes and text go through juce::Graphics; buffer
 * copies go through blit, which handles the pixels itself and leaves logging to its caller. Font
 * sizes are converted with a cached line height per family and face.
 */
#include "platform/CDrawContext.h"

#include "platform/CFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

juce::Colour toJuce(const CColor& c)
{
    return juce::Colour(c.red, c.green, c.blue, c.alpha);
}

// Names from preset files may not be UTF-8: such bytes are read as Latin-1.
juce::String toJuceText(const char* text)
{
    const auto length = std::strlen(text);
    if (juce::CharPointer_UTF8::isValidString(text, static_cast<int>(length)))
        return juce::String::fromUTF8(text, static_cast<int>(length));
    juce::String result;
    // The cast to unsigned char comes first because char may be signed: byte 0xE9 must become
    // U+00E9, not a negative number.
    for (const char* p = text; *p != 0; ++p)
        result += static_cast<juce::juce_wchar>(static_cast<unsigned char>(*p));
    return result;
}

const char* styleName(CDrawStyle style)
{
    switch (style) {
    case kDrawFilled:
        return "filled";
    case kDrawFilledAndStroked:
        return "filled+stroked";
    default:
        return "stroked";
    }
}

const char* alignName(CHoriTxtAlign align)
{
    switch (align) {
    case kLeftText:
        return "left";
    case kRightText:
        return "right";
    default:
        return "center";
    }
}

// Blend alpha 0..255 as JUCE's 0..256 multiplier.
juce::uint32 extraAlpha(int alpha)
{
    // Adds the top bit of alpha, so that full alpha gives exactly 256: 255 becomes 255 + 1 = 256,
    // 128 becomes 129, and 127 and 0 stay as they are.
    return static_cast<juce::uint32>(alpha + (alpha >> 7));
}

// The starting clip of a context that has no image. The drawing methods return before they use the
// clip in that case; it only has to give getClipRect a value.
const CRect kUnlimited(-(1L << 30), -(1L << 30), 1L << 30, 1L << 30);

// DejaVu Sans, the face the machine ships: ascender 1901, descender 483, 2048 units to the em.
constexpr float kNarrowestText = 0.7f;

// 2384 / 2048, about 1.164. lineHeightInEms returns it when any step of its lookup fails.
constexpr float kDejaVuLineToEm = (1901.0f + 483.0f) / 2048.0f;

// The line height (ascender to descender) of a face in ems, read from the
// file fontconfig picks for the family, as JUCE's FreeType typeface scales
// its glyphs by that line. Looked up once per family and face.
float lineHeightInEms(const std::string& family, bool bold, bool italic)
{
    // The cache is shared by all contexts in the process. The lock is held through the whole
    // lookup, so two threads asking for the same new face do not both load the font configuration.
    static std::mutex lock;
    static std::map<std::string, float> known;
    // Bold and italic are part of the key because each face may come from its own file: bold
    // "DejaVu Sans" is kept as "DejaVu Sans/b-".
    const std::string key = family + (bold ? "/b" : "/-") + (italic ? "i" : "-");
    const std::lock_guard<std::mutex> holding(lock);
    if (const auto found = known.find(key); found != known.end())
        return found->second;

    // Each failure below leaves this value in place, and it is cached like a found one, so a
    // failed lookup is not tried again.
    float ratio = kDejaVuLineToEm;
    // A configuration of our own, destroyed after the lookup: fontconfig's
    // process-wide one belongs to the host and would stay allocated for good.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (FcPattern* pattern = config ? FcPatternCreate() : nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Fontconfig wants both substitutions done on the pattern before FcFontMatch: first the
        // configuration's rules, then the defaults for whatever is still unset.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            // The string belongs to the match pattern and must not be freed here; the match is
            // therefore destroyed only after FreeType has finished with the file name.
            FcChar8* file = nullptr;
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FT_Library library = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && FT_Init_FreeType(&library) == 0) {
                FT_Face face = nullptr;
                if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) == 0) {
                    // FreeType gives the descender as a negative number below the baseline, so
                    // subtracting it adds its depth: 1901 - (-483) = 2384.
                    const long line = static_cast<long>(face->ascender) - static_cast<long>(face->descender);
                    if (face->units_per_EM > 0 && line > 0)
                        ratio = static_cast<float>(line) / static_cast<float>(face->units_per_EM);
                    FT_Done_Face(face);
                }
                FT_Done_FreeType(library);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    if (config)
        FcConfigDestroy(config);
    known.emplace(key, ratio);
    return ratio;
}

}  // namespace

juce::Font toJuceFont(const CFontDesc& font)
{
    int flags = juce::Font::plain;
    const bool bold = (font.getStyle() & kBoldFace) != 0;
    const bool italic = (font.getStyle() & kItalicFace) != 0;
    if (bold)
        flags |= juce::Font::bold;
    if (italic)
        flags |= juce::Font::italic;
    if ((font.getStyle() & kUnderlineFace) != 0)
        flags |= juce::Font::underlined;
    // VSTGUI's size is the em, as the Mac's and Windows' text calls take it;
    // JUCE's height is the whole line, which is larger.
    const float em = static_cast<float>(font.getSize());
    // A size of 12 in DejaVu Sans asks JUCE for a height of about 12 x 1.164 = 13.97.
    return juce::Font(font.getName(), em * lineHeightInEms(font.getName(), bold, italic), flags);
}

// A juce::Image is a shared handle, so drawing here changes the pixels the caller's image refers
// to. The log is not owned and must outlive the context.
CDrawContext::CDrawContext(const juce::Image& target, CDrawLog* log) : image(target), log(log)
{
    clipRect = wholeImage();
}

CDrawContext::~CDrawContext() = default;

void CDrawContext::record(const std::string& line)
{
    if (log != nullptr)
        log->push_back(line);
}

// Adds the offset and converts corners to the position and size that a juce::Rectangle takes.
// Right and bottom stay excluded, so callers that want them drawn must widen the rectangle first.
juce::Rectangle<int> CDrawContext::toImage(const CRect& rect) const
{
    CRect r = rect;
    r.offset(offset.h, offset.v);
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width()),
            static_cast<int>(r.height())};
}

juce::Rectangle<int> CDrawContext::clipArea() const
{
    // No offset is added here: setClipRect has already done it, and a second one would shift the
    // clip.
    return {static_cast<int>(clipRect.left), static_cast<int>(clipRect.top), static_cast<int>(clipRect.width()),
            static_cast<int>(clipRect.height())};
}

juce::String CDrawContext::fontLine() const
{
    juce::String faces;
    if ((font.getStyle() & kBoldFace) != 0)
        faces << ",bold";
    if ((font.getStyle() & kItalicFace) != 0)
        faces << ",italic";
    if ((font.getStyle() & kUnderlineFace) != 0)
        faces << ",underline";
    return "font(" + juce::String(font.getName()) + "," + juce::String(font.getSize()) + faces + ")";
}

void CDrawContext::setFont(const CFontDesc* newFont, long size, long style)
{
    // The whole font is copied first, so that size and style override the new font's own values.
    // With a null font only those two change on the current one; a style of 0 clears all face
    // bits.
    if (newFont != nullptr)
        font = *newFont;
    if (size > 0)
        font.setSize(size);
    if (style >= 0)
        font.setStyle(style);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    record("rect " + toString(rect) + " " + styleName(style) + " fill" + toString(fillColor) + " frame" +
           toString(frameColor));
    if (!image.isValid())
        return;
    // Normalizing has to come before the widening. A box given from 10 to 4 becomes 4 to 10, then
    // 4 to 11, and covers pixels 4 to 10; widened first it would end up as 5 to 10 and lose a
    // column on each side.
    CRect box = rect;
    box.normalize();
    box.right += 1;  // the right and bottom lines belong to the box
    box.bottom += 1;
    juce::Graphics g(image);
    g.reduceClipRegion(clipArea());
    const auto area = toImage(box);
    if (style != kDrawStroked) {
        g.setColour(toJuce(fillColor));
        g.fillRect(area);
    }
    if (style != kDrawFilled) {
        g.setColour(toJuce(frameColor));
        g.drawRect(area, 1);
    }
}

void CDrawContext::moveTo(const CPoint& point)
{
    pen = point;
}

void CDrawContext::lineTo(const CPoint& point)
{
    record("line (" + std::to_string(pen.h) + "," + std::to_string(pen.v) + ")-(" + std::to_string(point.h) + "," +
           std::to_string(point.v) + ") frame" + toString(frameColor));
    // The pen moves before the image check, so a context that only records still logs the right
    // start for the next line.
    const CPoint from = pen;
    pen = point;
    if (!image.isValid())
        return;

    // Bresenham, so that diagonal strokes land on the same pixels every time.
    juce::RectangleList<int> pixels;
    long x = from.h, y = from.v;
    // dy is kept negative, so error holds the balance of both directions. From (0,0) to (2,1): dx
    // 2, dy -1, error 1; the first pass steps both ways, the second only in x, giving the pixels
    // (0,0), (1,1) and (2,1).
    const long dx = std::labs(point.h - x), dy = -std::labs(point.v - y);
    const long sx = x < point.h ? 1 : -1, sy = y < point.v ? 1 : -1;
    long error = dx + dy;
    for (;;) {
        // The pixel is added before the end test, so a line whose two ends are equal still draws
        // one pixel.
        pixels.addWithoutMerging(toImage(CRect(x, y, x + 1, y + 1)));
        if (x == point.h && y == point.v)
            break;
        // Both tests use this one value, taken before error changes; that lets a single pass step
        // in x and y together for a diagonal.
        const long doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += sx;
        }
        if (doubled <= dx) {
            error += dx;
            y += sy;
        }
    }
    juce::Graphics g(image);
    g.reduceClipRegion(clipArea());
    g.setColour(toJuce(frameColor));
    g.fillRectList(pixels);
}

void CDrawContext::drawString(const char* text, const CRect& rect, short opaque, CHoriTxtAlign align)
{
    if (text == nullptr)
        return;
    juce::String line = "text \"" + toJuceText(text) + "\" " + toString(rect) + " " + alignName(align) + " " +
                        fontLine() + " colour" + toString(fontColor);
    if (opaque)
        line << " opaque fill" << toString(fillColor);
    record(line.toStdString());
    if (!image.isValid())
        return;

    juce::Graphics g(image);
    g.reduceClipRegion(clipArea());
    const auto area = toImage(rect);
    // Narrows the clip already set, so both the fill and the text stay within the overlap of clip
    // and box.
    g.reduceClipRegion(area);
    if (opaque) {
        g.setColour(toJuce(fillColor));
        g.fillRect(area);
    }
    const auto justification = align == kLeftText    ? juce::Justification::centredLeft
                               : align == kRightText ? juce::Justification::centredRight
                                                     : juce::Justification::centred;
    // A text wider than its box is narrowed to fit, with a pixel to spare on
    // each side, down to 70 % of its width, before it is cut: the boxes were
    // laid out for narrower faces than DejaVu Sans, and a cut label ("Ch 1"
    // for "Ch 16") reads wrong.
    juce::Font face = toJuceFont(font);
    const juce::String shown = toJuceText(text);
    const float natural = face.getStringWidthFloat(shown);
    // In a box 40 wide the room is 38: a text of 50 is scaled to 38 / 50 = 0.76, while one of 76
    // would need 0.5, stops at 0.7 and is cut. Boxes of 2 pixels or less leave no room and skip
    // the scaling.
    const float room = static_cast<float>(area.getWidth() - 2);
    if (natural > room && room > 0.0f)
        face.setHorizontalScale(std::max(kNarrowestText, room / natural));
    g.setColour(toJuce(fontColor));
    g.setFont(face);
    // The last argument turns off JUCE's ellipsis, so a text that is still too wide is cut at the
    // box and gets no dots.
    g.drawText(shown, area, justification, false);
}

long CDrawContext::getStringWidth(const char* text) const
{
    if (text == nullptr)
        return 0;
    // Rounded up so that a fraction of a pixel is not lost. This is the natural width, without the
    // narrowing drawString may apply.
    return static_cast<long>(std::ceil(toJuceFont(font).getStringWidthFloat(toJuceText(text))));
}

void CDrawContext::setClipRect(const CRect& clip)
{
    // Every widget of every pass sets a clip: no text unless a log reads it.
    if (log != nullptr)
        record("clip " + toString(clip));
    clipRect = clip;
    clipRect.normalize();
    // The offset is applied now, so a later setOffset does not move the clip. With offset (10,20)
    // the clip (0,0,40,30) is stored as (10,20,50,50).
    clipRect.offset(offset.h, offset.v);
}

CRect& CDrawContext::getClipRect(CRect& clip) const
{
    clip = clipRect;
    // Uses the current offset, so the caller gets back the rectangle it set only if the offset has
    // not changed since.
    clip.offset(-offset.h, -offset.v);
    return clip;
}

CRect CDrawContext::wholeImage() const
{
    return image.isValid() ? CRect(0, 0, image.getWidth(), image.getHeight()) : kUnlimited;
}

void CDrawContext::resetClipRect()
{
    record("clip reset");
    clipRect = wholeImage();
}

void CDrawContext::blit(const juce::Image& source, const CRect& dest, const CPoint& srcOffset, Blit mode, int alpha,
                        const CColor* key)
{
    if (!image.isValid() || !source.isValid() || alpha <= 0)
        return;
    CRect target = dest;
    target.normalize();
    target.offset(offset.h, offset.v);

    // The source rectangle, cut to the image, then the destination cut to the
    // clip and the target image; each cut moves the other side along.
    CRect from(srcOffset.h, srcOffset.v, srcOffset.h + target.width(), srcOffset.v + target.height());
    CRect cut = from;
    cut.bound(CRect(0, 0, source.getWidth(), source.getHeight()));
    CRect to = cut;
    // Moves the cut source rectangle to its place in the target. For dst(10,20,36,46) src(0,832),
    // no offset and a source 850 high, the source rows 832 to 858 are cut to 850, and the
    // destination becomes (10,20,36,38).
    to.offset(target.left - from.left, target.top - from.top);
    to.bound(clipRect);
    // The clip may reach past the image, since setClipRect does not cut it; this keeps the pixel
    // loop inside the bitmap.
    to.bound(CRect(0, 0, image.getWidth(), image.getHeight()));
    if (to.isEmpty())
        return;
    // Taken from the uncut rectangles, so it holds for whatever part is left. In the same example
    // the shift is (-10,812), and pixel (10,20) reads (0,832).
    const long shiftX = from.left - target.left, shiftY = from.top - target.top;

    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(image, juce::Image::BitmapData::readWrite);
    const auto scale = extraAlpha(alpha);
    for (long y = to.top; y < to.bottom; ++y) {
        for (long x = to.left; x < to.right; ++x) {
            // Reading the memory as PixelARGB requires that both images have the ARGB format.
            const auto* src = reinterpret_cast<const juce::PixelARGB*>(
                in.getPixelPointer(static_cast<int>(x + shiftX), static_cast<int>(y + shiftY)));
            auto* dst = reinterpret_cast<juce::PixelARGB*>(
                out.getPixelPointer(static_cast<int>(x), static_cast<int>(y)));
            if (mode == Blit::copy) {
                // Copy mode replaces the pixel with its alpha; the key and any alpha above 0 have
                // no influence.
                dst->set(*src);
                continue;
            }
            if (key != nullptr) {
                // ARGB pixels are stored premultiplied, so the colour is restored before it is
                // compared with the key. The pixel's own alpha is not compared.
                const auto plain = src->getUnpremultiplied();
                if (plain.getRed() == key->red && plain.getGreen() == key->green && plain.getBlue() == key->blue)
                    continue;
            }
            if (alpha >= 255)
                dst->blend(*src);
            else
                dst->blend(*src, scale);
        }
    }
}

// A width or height of 0 or less gives a null image, and the buffer then only records. The log is
// the frame's, so lines from the buffer and the frame's own drawing come in one sequence.
COffscreenContext::COffscreenContext(CFrame* frame, long width, long height, const CColor& background)
    : CDrawContext(width > 0 && height > 0 ? juce::Image(juce::Image::ARGB, static_cast<int>(width),
                                                         static_cast<int>(height), true, juce::SoftwareImageType())
                                           : juce::Image(),
                   frame != nullptr ? frame->getDrawLog() : nullptr),
      width(width), height(height)
{
    record("offscreen " + std::to_string(width) + "x" + std::to_string(height) + " background" + toString(background));
    // Copies the handle, not the pixels: getImage returns a const reference, and clear needs an
    // image it may change.
    juce::Image buffer = getImage();
    if (buffer.isValid())
        buffer.clear(buffer.getBounds(), toJuce(background));
}

void COffscreenContext::copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset)
{
    if (dest == nullptr)
        return;
    const std::string line = "copy dst" + toString(destRect) + " src(" + std::to_string(srcOffset.h) + "," +
                             std::to_string(srcOffset.v) + ")";
    // The line goes to one log only: the destination's, or the buffer's own when the destination
    // does not record.
    if (dest->isRecording())
        dest->record(line);
    else
        record(line);
    dest->blit(getImage(), destRect, srcOffset, Blit::copy);
}
