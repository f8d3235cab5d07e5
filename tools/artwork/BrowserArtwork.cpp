#include "BrowserArtwork.h"

#include "Artwork.h"

#include <cmath>
#include <set>

namespace artwork {

namespace {

using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::Point;

constexpr float pi = juce::MathConstants<float>::pi;

// The morphing pointer: a ring with four ticks around the hot spot (8, 8),
// outlined in black so it shows on the light map and the dark compass.
void paintMorphCursor(Graphics& g, int, int) {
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
void paintCategoryKey(Graphics& g, int width, int height, bool ticked, bool pressed) {
    const auto key = juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)).reduced(1.0f);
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

void paintSelectAll(Graphics& g, int width, int height) { paintCategoryKey(g, width, height, true, false); }
void paintSelectAllDown(Graphics& g, int width, int height) { paintCategoryKey(g, width, height, true, true); }
void paintUnselectAll(Graphics& g, int width, int height) { paintCategoryKey(g, width, height, false, false); }
void paintUnselectAllDown(Graphics& g, int width, int height) { paintCategoryKey(g, width, height, false, true); }

// One array definition: bytes written as signed chars, sixteen to a line.
juce::String byteArray(const juce::String& symbol, const juce::MemoryBlock& bytes) {
    juce::String text;
    text << "const char " << symbol << "_png[] = {";
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i) {
        text << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(static_cast<signed char>(data[i])) << ",";
    }
    text << "\n};\nconst int " << symbol << "_pngSize = " << static_cast<int>(bytes.getSize()) << ";\n\n";
    return text;
}

}  // namespace

const std::vector<BrowserImage>& browserImageTable() {
    static const std::vector<BrowserImage> table = {
        {"CMorpherUtil::arrowMorph", "browser/CMorpherUtil.h", 24, 24, &paintMorphCursor},
        {"CInstSelectorComponent::all", "browser/CInstSelectorComponent.h", 38, 23, &paintSelectAll},
        {"CInstSelectorComponent::alldown", "browser/CInstSelectorComponent.h", 38, 23, &paintSelectAllDown},
        {"CInstSelectorComponent::none", "browser/CInstSelectorComponent.h", 38, 23, &paintUnselectAll},
        {"CInstSelectorComponent::nonedown", "browser/CInstSelectorComponent.h", 38, 23, &paintUnselectAllDown},
    };
    static const std::vector<BrowserImage> all = withBrowserBarImages(table);
    return all;
}

juce::Image drawBrowserImage(const BrowserImage& image) {
    juce::Image picture(juce::Image::ARGB, image.width, image.height, true);
    juce::Graphics g(picture);
    image.paint(g, image.width, image.height);
    return picture;
}

juce::String writeBrowserArtworkSource(const juce::File& file) {
    juce::String text = "// Written by orvana_artwork --browser: the browser's pictures as PNG bytes.\n";
    std::set<juce::String> headers;
    for (const BrowserImage& image : browserImageTable())
        headers.insert(image.header);
    for (const juce::String& header : headers)
        text << "#include \"" << header << "\"\n";
    text << "\n";
    for (const BrowserImage& image : browserImageTable())
        text << byteArray(image.symbol, encodePng(drawBrowserImage(image)));

    if (!file.getParentDirectory().createDirectory() || !file.replaceWithText(text, false, false, "\n"))
        return "cannot write " + file.getFullPathName();
    return {};
}

}  // namespace artwork
