#include "BrowserArtwork.h"

#include "Artwork.h"

#include <cmath>
#include <set>
#include <string>

namespace artwork {

namespace {

using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::Point;

constexpr float pi = juce::MathConstants<float>::pi;

// The morphing pointer: a ring with four ticks around the hot spot (8, 8),
// outlined in black so it shows on the light map and the dark compass.
void paintMorphCursor(Graphics& g, int, int)
{
    const Point<float> hot(8.0f, 8.0f);
    Path p;
    p.addEllipse(hot.x - 4.5f, hot.y - 4.5f, 9.0f, 9.0f);
    for (int k = 0; k < 4; ++k) {
        const float a = k * pi * 0.5f;
        const Point<float> dir(std::cos(a), std::sin(a));
        p.startNewSubPath(hot + dir * 2.0f);
        p.lineTo(hot + dir * 7.5f);
    }
    // A small blend sign below right: two overlapping discs.
    Path blend;
    blend.addEllipse(12.5f, 13.5f, 6.0f, 6.0f);
    blend.addEllipse(16.5f, 13.5f, 6.0f, 6.0f);

    g.setColour(juce::Colours::black);
    g.strokePath(p, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.strokePath(blend, juce::PathStrokeType(2.6f));
    g.setColour(juce::Colours::white);
    g.strokePath(p, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(Colour(0xff4fd6e8));
    g.strokePath(blend, juce::PathStrokeType(1.0f));
}

// The category selector's all and none buttons: a dark key holding three tick
// boxes, filled for "all", empty for "none"; pressed, the key lightens and its
// boxes sink one pixel.
void paintCategoryKey(Graphics& g, int width, int height, bool ticked, bool pressed)
{
    const auto key = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height))
                         .reduced(1.0f);
    g.setColour(Colour(pressed ? 0xff4a4d4c : 0xff343635));
    g.fillRoundedRectangle(key, 4.0f);
    g.setColour(Colour(0xffdce0df));
    g.drawRoundedRectangle(key, 4.0f, 1.0f);
    const float box = 7.0f;
    const float gap = 3.0f;
    const float left = (static_cast<float>(width) - 3.0f * box - 2.0f * gap) * 0.5f + (pressed ? 1.0f : 0.0f);
    const float top = (static_cast<float>(height) - box) * 0.5f + (pressed ? 1.0f : 0.0f);
    for (int k = 0; k < 3; ++k) {
        const juce::Rectangle<float> r(left + static_cast<float>(k) * (box + gap), top, box, box);
        if (ticked)
            g.fillRect(r);
        else
            g.drawRect(r, 1.0f);
    }
}

void paintSelectAll(Graphics& g, int width, int height)
{
    paintCategoryKey(g, width, height, true, false);
}
void paintSelectAllDown(Graphics& g, int width, int height)
{
    paintCategoryKey(g, width, height, true, true);
}
void paintUnselectAll(Graphics& g, int width, int height)
{
    paintCategoryKey(g, width, height, false, false);
}
void paintUnselectAllDown(Graphics& g, int width, int height)
{
    paintCategoryKey(g, width, height, false, true);
}

// A four-pointed star: tips at the given radius on the axes, waist at `inner`.
Path star(Point<float> c, float radius, float inner, float turn)
{
    Path p;
    for (int k = 0; k < 8; ++k) {
        const float a = turn + k * pi * 0.25f;
        const float r = (k % 2 == 0) ? radius : inner;
        const Point<float> q(c.x + r * std::sin(a), c.y - r * std::cos(a));
        if (k == 0)
            p.startNewSubPath(q);
        else
            p.lineTo(q);
    }
    p.closeSubPath();
    return p;
}

// The morph view's background: a dark compass whose four points stand where
// the view places its snapshots, (256, 32), (480, 256), (256, 480), (32, 256).
void paintCompass(Graphics& g, int width, int height)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Point<float> c(w * 0.5f, h * 0.5f);
    g.fillAll(Colour(0xff1f2120));
    g.setGradientFill(juce::ColourGradient(Colour(0xff3a3e3c), c.x, c.y, Colour(0xff222423), c.x + 240.0f, c.y, true));
    g.fillEllipse(c.x - 240.0f, c.y - 240.0f, 480.0f, 480.0f);

    g.setColour(Colour(0xff4a4f4d));
    for (const float r : {80.0f, 160.0f, 224.0f})
        g.drawEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.5f);
    for (int k = 0; k < 72; ++k) {
        const float a = k * pi / 36.0f;
        const float inner = (k % 18 == 0) ? 200.0f : (k % 2 == 0 ? 214.0f : 219.0f);
        g.drawLine(c.x + inner * std::sin(a), c.y - inner * std::cos(a), c.x + 224.0f * std::sin(a),
                   c.y - 224.0f * std::cos(a), 1.2f);
    }

    // The diagonal points, small and dim, then the four main points, each
    // half light and half dark as on a drawn rose.
    g.setColour(Colour(0xff505654));
    g.fillPath(star(c, 120.0f, 18.0f, pi * 0.25f));
    const Colour light(0xff8d9794), dark(0xff5b6361);
    for (int k = 0; k < 4; ++k) {
        const float a = k * pi * 0.5f;
        const Point<float> tip(c.x + 212.0f * std::sin(a), c.y - 212.0f * std::cos(a));
        const Point<float> left(c.x + 26.0f * std::sin(a - pi * 0.25f), c.y - 26.0f * std::cos(a - pi * 0.25f));
        const Point<float> right(c.x + 26.0f * std::sin(a + pi * 0.25f), c.y - 26.0f * std::cos(a + pi * 0.25f));
        Path half1, half2;
        half1.addTriangle(c, tip, left);
        half2.addTriangle(c, tip, right);
        g.setColour(light);
        g.fillPath(half1);
        g.setColour(dark);
        g.fillPath(half2);
    }
    g.setColour(Colour(0xffdce0df));
    g.fillEllipse(c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);

    // Rings where the snapshot markers stand.
    g.setColour(Colour(0xff8d9794));
    for (const Point<float> p :
         {Point<float>(256, 32), Point<float>(480, 256), Point<float>(256, 480), Point<float>(32, 256)})
        g.drawEllipse(p.x - 20.0f, p.y - 20.0f, 40.0f, 40.0f, 2.0f);
}

// One array definition: bytes written as signed chars, sixteen to a line.
// Appends to a std::string, whose growth is geometric: juce::String grows by
// each append, which made the half-megabyte source quadratic to write (minutes
// under ThreadSanitizer).
void appendByteArray(std::string& text, const juce::String& symbol, const juce::MemoryBlock& bytes)
{
    text += "const char ";
    text += symbol.toStdString();
    text += "_png[] = {";
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i) {
        text += (i % 16 == 0 ? "\n    " : " ");
        text += std::to_string(static_cast<int>(static_cast<signed char>(data[i])));
        text += ",";
    }
    text += "\n};\nconst int ";
    text += symbol.toStdString();
    text += "_pngSize = ";
    text += std::to_string(static_cast<int>(bytes.getSize()));
    text += ";\n\n";
}

}  // namespace

const std::vector<BrowserImage>& browserImageTable()
{
    static const std::vector<BrowserImage> table = {
        {"CMorpherUtil::arrowMorph", "browser/CMorpherUtil.h", 24, 24, &paintMorphCursor},
        {"CInstSelectorComponent::all", "browser/CInstSelectorComponent.h", 38, 23, &paintSelectAll},
        {"CInstSelectorComponent::alldown", "browser/CInstSelectorComponent.h", 38, 23, &paintSelectAllDown},
        {"CInstSelectorComponent::none", "browser/CInstSelectorComponent.h", 38, 23, &paintUnselectAll},
        {"CInstSelectorComponent::nonedown", "browser/CInstSelectorComponent.h", 38, 23, &paintUnselectAllDown},
        {"CMorpherComponent::compass3inverted", "browser/CMorpherComponent.h", 512, 512, &paintCompass},
    };
    static const std::vector<BrowserImage> all = withBrowserBarImages(table);
    return all;
}

juce::Image drawBrowserImage(const BrowserImage& image)
{
    juce::Image picture(juce::Image::ARGB, image.width, image.height, true);
    juce::Graphics g(picture);
    image.paint(g, image.width, image.height);
    return picture;
}

juce::String writeBrowserArtworkSource(const juce::File& file)
{
    std::string text = "// Written by orvana_artwork --browser: the browser's pictures as PNG bytes.\n";
    std::set<juce::String> headers;
    for (const BrowserImage& image : browserImageTable())
        headers.insert(image.header);
    for (const juce::String& header : headers)
        text += "#include \"" + header.toStdString() + "\"\n";
    text += "\n";
    for (const BrowserImage& image : browserImageTable())
        appendByteArray(text, image.symbol, encodePng(drawBrowserImage(image)));

    if (!file.getParentDirectory().createDirectory() ||
        !file.replaceWithText(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), false, false, "\n"))
        return "cannot write " + file.getFullPathName();
    return {};
}

}  // namespace artwork
