/*
 * Composes two kinds of picture from bitmaps that the caller's loader supplies. contactSheet()
 * packs the frames of the smaller bitmaps into labelled cells, while snapshot() copies a
 * background and lays widgets on it at the places from layout(). Both end in blitKeyed(), which
 * copies pixel by pixel, and both pass over a bitmap that fails to load.
 */
#include "ReviewSheets.h"

#include "ArtworkTable.h"
#include "Layout.h"
#include "Painters.h"

namespace artwork {

namespace {

// Copies the source area onto the target at the position, leaving the key colour out.
void blitKeyed(juce::Image& target, const juce::Image& source, juce::Rectangle<int> area, juce::Point<int> at, Key key)
{
    const juce::Colour keyed = keyColour(key);
    for (int y = 0; y < area.getHeight(); ++y) {
        for (int x = 0; x < area.getWidth(); ++x) {
            const int sx = area.getX() + x, sy = area.getY() + y, tx = at.x + x, ty = at.y + y;
            // Clips against both images, so a frame may hang over an edge. The source area itself
            // must not start at a negative position, which is not tested.
            if (sx >= source.getWidth() || sy >= source.getHeight() || tx < 0 || ty < 0 || tx >= target.getWidth() ||
                ty >= target.getHeight())
                continue;
            const juce::Colour c = source.getPixelAt(sx, sy);
            // Compares red, green and blue only, so alpha cannot stop a pixel from matching the
            // key.
            if (key != Key::none && c.getRed() == keyed.getRed() && c.getGreen() == keyed.getGreen() &&
                c.getBlue() == keyed.getBlue())
                continue;
            target.setPixelAt(tx, ty, c.withAlpha(static_cast<juce::uint8>(255)));
        }
    }
}

void lay(juce::Image& target, int id, int frame, juce::Point<int> at, juce::Rectangle<int> clip,
         const BitmapLoader& load)
{
    const BitmapSpec* spec = findBitmap(id);
    if (spec == nullptr)
        return;
    const juce::Image image = load(id);
    if (!image.isValid())
        return;
    // Frames are stacked downwards: frame 2 of a strip with 30-row frames starts at row 60. Only
    // the size of clip counts; its position is ignored.
    const juce::Rectangle<int> area(0, frame * spec->frameHeight, juce::jmin(spec->frameWidth, clip.getWidth()),
                                    juce::jmin(spec->frameHeight, clip.getHeight()));
    blitKeyed(target, image, area, at, spec->key);
}

}  // namespace

juce::Image contactSheet(const BitmapLoader& load)
{
    constexpr int sheetWidth = 1800, gap = 8, labelHeight = 12, framesPerRow = 16;
    // Points into the table, so the table must outlive the cells.
    struct Cell {
        const BitmapSpec* spec;
        juce::Rectangle<int> bounds;
    };
    // Cells are placed before anything is drawn, because the sheet's height is known only after
    // the last row.
    std::vector<Cell> cells;
    int x = gap, y = gap, rowHeight = 0;
    for (const BitmapSpec& spec : bitmapTable()) {
        if (spec.frameWidth > 500)
            continue;  // the backgrounds have snapshots of their own
        const int across = juce::jmin(spec.frames, framesPerRow);
        // Rounds up, so 17 frames take two rows.
        const int rows = (spec.frames + framesPerRow - 1) / framesPerRow;
        // One spare pixel separates frames, and the minimum of 40 leaves room for the id. A strip
        // of 64 frames of 26 x 26 takes 432 x 120.
        const int w = juce::jmax(across * (spec.frameWidth + 1), 40), h = rows * (spec.frameHeight + 1) + labelHeight;
        if (x + w > sheetWidth) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        cells.push_back({&spec, {x, y, w, h}});
        x += w + gap;
        rowHeight = juce::jmax(rowHeight, h);
    }
    // The image is not cleared on creation, since fillAll covers it.
    juce::Image sheet(juce::Image::RGB, sheetWidth, y + rowHeight + gap, false);
    {
        // The enclosing block ends the drawing context before the loop below writes pixels
        // directly.
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(96, 96, 100));
        g.setFont(paint::font(10.0f, false));
        g.setColour(juce::Colours::white);
        for (const Cell& c : cells)
            g.drawText(juce::String(c.spec->id), c.bounds.withHeight(labelHeight), juce::Justification::topLeft);
    }
    for (const Cell& c : cells) {
        const juce::Image image = load(c.spec->id);
        if (!image.isValid())
            continue;
        for (int f = 0; f < c.spec->frames; ++f) {
            const juce::Point<int> at(c.bounds.getX() + (f % framesPerRow) * (c.spec->frameWidth + 1),
                                      c.bounds.getY() + labelHeight + (f / framesPerRow) * (c.spec->frameHeight + 1));
            // Shown with the key colour, so the keyed areas can be seen.
            blitKeyed(sheet, image, {0, f * c.spec->frameHeight, c.spec->frameWidth, c.spec->frameHeight}, at,
                      Key::none);
        }
    }
    return sheet;
}

juce::Image snapshot(int backgroundId, const BitmapLoader& load)
{
    const juce::Image background = load(backgroundId);
    if (!background.isValid())
        return {};
    juce::Image picture = background.convertedToFormat(juce::Image::RGB);
    // Images share their pixels, and the conversion may hand back the same image when it is
    // already RGB. Without this copy the widgets could be drawn into the loader's own background.
    picture.duplicateIfShared();
    for (const Place& p : layout()) {
        const auto origin = panelOrigin(backgroundId, p.panel);
        if (!origin || p.bitmap == 0)
            continue;
        if (backgroundId == 1001 && p.panel == Panel::multi)
            continue;  // single mode: the multi panel shows only the background
        // Bounds serve twice: moved by the origin for the position, and as the size limit for the
        // frame.
        lay(picture, p.bitmap, 0, p.bounds.getPosition() + *origin, p.bounds, load);
    }
    // Laid after the loop because the flap lies over the modulation panel's widgets.
    if (backgroundId == 1001 || backgroundId == 1003)
        lay(picture, 1006, 6, {22, 21 + 134}, {0, 0, 272, 178}, load);  // the open flap
    return picture;
}

}  // namespace artwork
