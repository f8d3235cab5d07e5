/*
 * Draws a preset marker as one of six shared shapes, filled with a gradient between its category's
 * two colours and outlined. Both constructors go through init, which stores the entry pointer, the
 * tooltip and the shape; painting then asks getCategory again and looks shape and colours up in
 * the tables here. The entry is not copied, so it has to outlive the marker or be replaced through
 * init.
 */
#include "browser/PresetMapButton.h"

#include "browser/NameText.h"
#include "browser/PresetCacheEntry.h"

#include <array>
#include <cstring>

namespace {

constexpr juce::uint8 kMarkerAlpha = 178;  // 0.7
const juce::Colour kOutline(0xff4c4c4c);

struct CategoryColours {
    juce::uint8 base[3];
    juce::uint8 bright[3];
};

// Indexed by category. Categories c and c + 6 share a shape, so these colours alone tell them
// apart.
const CategoryColours kColours[PresetMapButton::kCategories] = {
    {{50, 50, 50}, {50, 50, 50}},    {{9, 88, 9}, {0, 255, 0}},       {{23, 23, 106}, {0, 0, 255}},
    {{122, 21, 21}, {255, 0, 0}},    {{25, 126, 126}, {0, 255, 255}}, {{46, 122, 84}, {0, 255, 128}},
    {{45, 84, 122}, {0, 128, 255}},  {{144, 144, 46}, {255, 255, 0}}, {{156, 95, 34}, {255, 128, 0}},
    {{120, 160, 80}, {128, 255, 0}}, {{72, 66, 132}, {25, 0, 255}},   {{143, 54, 121}, {25, 0, 128}},
};

juce::Colour withMarkerAlpha(const juce::uint8 (&rgb)[3])
{
    return juce::Colour(rgb[0], rgb[1], rgb[2], kMarkerAlpha);
}

// Circle, square, triangle down, triangle up, diamond, low bar.
const std::array<juce::Path, PresetMapButton::kShapes>& shapes()
{
    // Built once, on the first call. getShape hands out references into this table, so it has to
    // stay alive and unchanged.
    static const std::array<juce::Path, PresetMapButton::kShapes> table = [] {
        std::array<juce::Path, PresetMapButton::kShapes> p;
        p[0].addEllipse(0.0f, 0.0f, 16.0f, 16.0f);
        p[1].addRectangle(0.0f, 0.0f, 16.0f, 16.0f);
        p[2].addTriangle(0.0f, 0.0f, 16.0f, 0.0f, 8.0f, 16.0f);
        p[3].addTriangle(0.0f, 16.0f, 16.0f, 16.0f, 8.0f, 0.0f);
        p[4].startNewSubPath(8.0f, 0.0f);
        p[4].lineTo(16.0f, 8.0f);
        p[4].lineTo(8.0f, 16.0f);
        p[4].lineTo(0.0f, 8.0f);
        p[4].closeSubPath();
        p[5].addRectangle(0.0f, 5.0f, 16.0f, 11.0f);
        return p;
    }();
    return table;
}

}  // namespace

PresetMapButton::PresetMapButton(const juce::String& name)
    : juce::ShapeButton(name, juce::Colours::black, juce::Colours::black, juce::Colours::black)
{
    init(nullptr);
}

PresetMapButton::PresetMapButton(const CPresetCacheEntry* entry, int markerCategory)
    : juce::ShapeButton({}, juce::Colours::black, juce::Colours::black, juce::Colours::black),
      mMarkerCategory(markerCategory)
{
    init(entry);
}

PresetMapButton::~PresetMapButton() = default;

void PresetMapButton::init(const CPresetCacheEntry* entry)
{
    mEntry = entry;
    setSize(kMarkerSize, kMarkerSize);
    if (mEntry != nullptr)
        setTooltip(nameToString(std::string(mEntry->name, strnlen(mEntry->name, sizeof(mEntry->name)))));
    // Needs mEntry set above, since getCategory reads it. The first true makes JUCE resize the
    // button to the shape's own bounds, so the low bar gives a lower button than the circle.
    setShape(getShape(getCategory()), true, true, false);
}

void PresetMapButton::setBoundsFast(int x, int y, int width, int height)
{
    // Sizes are clamped before the comparison, so a width of -5 on a marker already 0 wide counts
    // as no change.
    const juce::Rectangle<int> bounds(x, y, std::max(0, width), std::max(0, height));
    // JUCE cannot write bounds without notifications; the geometry is the same.
    if (bounds != getBounds())
        setBounds(bounds);
}

int PresetMapButton::safeCategory(int category)
{
    return category >= 0 && category < kCategories ? category : 0;
}

const juce::Path& PresetMapButton::getShape(int category)
{
    // The range check comes before the modulo: -1 % 6 is -1, which as size_t would index far
    // outside the table. Category 7 gives shape 1.
    return shapes()[static_cast<size_t>(safeCategory(category) % kShapes)];
}

juce::Colour PresetMapButton::getBaseColour(int category)
{
    return withMarkerAlpha(kColours[safeCategory(category)].base);
}

juce::Colour PresetMapButton::getBrightColour(int category)
{
    return withMarkerAlpha(kColours[safeCategory(category)].bright);
}

int PresetMapButton::getCategory() const
{
    return mEntry != nullptr ? mEntry->category : mMarkerCategory;
}

void PresetMapButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    if (!isEnabled())
        isButtonDown = false;
    // Read at each paint, so a new marker category shows at the next repaint without another init.
    const int category = getCategory();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());

    // White marks the hovered button. A width of 0 gets a flat colour, because at 0 x 0 the
    // gradient's two points would coincide. At 16 x 16 the gradient's radius is about 13.6 pixels
    // and the corners lie about 11.3 from the centre, so the base colour is approached but not
    // fully reached.
    if (isEnabled() && isMouseOver)
        g.setColour(juce::Colours::white);
    else if (w <= 0.0f)
        g.setColour(getBaseColour(category));
    else
        g.setGradientFill(juce::ColourGradient(getBrightColour(category), 0.5f * w, 0.5f * h, getBaseColour(category),
                                               1.1f * w, 1.1f * h, true));

    // The outline is an eighth of the width, at most 2 pixels: 8 wide gives 1 with inset 0.5, 32
    // wide gives 2 with inset 1.
    float thickness = 0.125f * w;
    float inset = thickness / 2.0f;
    if (thickness > 2.0f) {
        thickness = 2.0f;
        inset = 1.0f;
    }
    if (isButtonDown)
        inset += 1.5f;

    const juce::Path& shape = getShape(category);
    // The right and bottom limits stay put while a press moves the left and top ones in: at 16
    // wide the shape's box runs from 1 to 14, pressed from 2.5 to 14.
    const juce::AffineTransform transform = shape.getTransformToScaleToFit(
        inset, inset, w - inset - thickness, h - inset - thickness, true, juce::Justification::centred);
    g.fillPath(shape, transform);
    if (thickness > 0.0f) {
        g.setColour(getToggleState() ? juce::Colours::red : kOutline);
        g.strokePath(shape, juce::PathStrokeType(thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::butt),
                     transform);
    }
}
