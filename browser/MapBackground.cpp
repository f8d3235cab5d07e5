/*
 * Computes a picture from preset positions and can store it as a PNG. Each entry with finite
 * coordinates adds its category colour, weighted by distance, to a float buffer with three
 * channels per pixel, so overlapping glows sum up without clipping. Once all entries are in, the
 * buffer's smallest and largest values fix one scale for the whole picture. Writing opens the
 * target before computing and closes it normally only after the complete PNG went through.
 */
#include "browser/MapBackground.h"

#include "browser/MorvaneFileOutputStream.h"
#include "presets/CCPFileIO.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kSide = 1024;
// A glow is 40 - d^0.33 high at distance d: nothing is left beyond 267.6
// pixels, so only the square within 268 pixels of a preset can change.
constexpr int kReach = 268;

constexpr CategoryColour fromBytes(int red, int green, int blue)
{
    return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f, static_cast<float>(blue) / 255.0f};
}

// Indexed by category number, so the order matters.
constexpr CategoryColour kCategoryColours[12] = {
    fromBytes(50, 50, 50),   fromBytes(9, 88, 9),     fromBytes(23, 23, 106), fromBytes(122, 21, 21),
    fromBytes(25, 126, 126), fromBytes(46, 122, 84),  fromBytes(45, 84, 122), fromBytes(144, 144, 46),
    fromBytes(156, 95, 34),  fromBytes(120, 160, 80), fromBytes(72, 66, 132), fromBytes(143, 54, 121),
};

// First and one-past-last pixel within reach of a position, clamped to the plane.
std::pair<int, int> reachOf(float position)
{
    // Position 500 gives 232 to 769 and position 100 gives 0 to 369; -400 gives 0 to 0, an empty
    // range. The clamp works in double, before the cast, because a huge position would not fit an
    // int.
    const double first = std::ceil(static_cast<double>(position) - kReach);
    const double last = std::floor(static_cast<double>(position) + kReach);
    return {static_cast<int>(std::clamp(first, 0.0, double(kSide))),
            static_cast<int>(std::clamp(last + 1.0, 0.0, double(kSide)))};
}

void addGlow(std::vector<float>& cells, const CPresetCacheEntry& entry)
{
    // NaN would pass through the clamp in reachOf() and make its cast undefined.
    if (!std::isfinite(entry.x) || !std::isfinite(entry.y))
        return;
    const CategoryColour& colour = categoryColour(entry.category);
    const auto [x0, x1] = reachOf(entry.x);
    const auto [y0, y1] = reachOf(entry.y);
    for (int y = y0; y < y1; ++y) {
        const float dy = entry.y - static_cast<float>(y);
        for (int x = x0; x < x1; ++x) {
            const float dx = entry.x - static_cast<float>(x);
            const float squared = dx * dx + dy * dy;
            // The power is taken of the squared distance. At the preset itself the height is 40;
            // at 100 pixels 10000^0.33 is about 20.9, which leaves about 19.1.
            float h = static_cast<float>(40.0 - std::pow(static_cast<double>(squared), static_cast<double>(0.33f)));
            // The corners of the square lie beyond the reach, where a negative height would darken
            // other glows.
            if (h < 0.0f)
                h = 0.0f;
            float* cell = &cells[3 * (static_cast<size_t>(x) + kSide * static_cast<size_t>(y))];
            cell[0] += colour.red * h;
            cell[1] += colour.green * h;
            cell[2] += colour.blue * h;
        }
    }
}

}  // namespace

const CategoryColour& categoryColour(int category)
{
    return kCategoryColours[category >= 0 && category < 12 ? category : 0];
}

juce::Image createMapBackground(const std::vector<CPresetCacheEntry>& entries, const CancelCheck& cancelled)
{
    std::vector<float> cells(3 * static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < cells.size(); i += 3) {
        cells[i] = 0.1f;
        cells[i + 1] = 0.2f;
        cells[i + 2] = 0.1f;
    }
    for (const CPresetCacheEntry& entry : entries) {
        if (cancelled && cancelled())
            return {};
        addGlow(cells, entry);
    }

    float lo = 10000000.0f;
    float hi = 0.0f;
    for (float c : cells) {
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    // With lo 0.1 and hi 43.1 the stretch is 5, so 20.1 becomes 140 and lo itself 40. The test
    // avoids a division by zero on a flat buffer.
    const float stretch = hi > lo ? 215 / (hi - lo) : 0.0f;
    auto component = [&](float c) { return static_cast<juce::uint8>(static_cast<int>((c - lo) * stretch + 40) & 255); };

    juce::Image picture(juce::Image::RGB, kSide, kSide, false);
    juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float* cell = &cells[3 * (static_cast<size_t>(x) + kSide * static_cast<size_t>(y))];
            pixels.setPixelColour(x, y, juce::Colour(component(cell[0]), component(cell[1]), component(cell[2])));
        }
    return picture;
}

bool writeMapBackground(const std::vector<CPresetCacheEntry>& entries, PluginSpecific* pluginSpecific,
                        const char* relativePath, const CancelCheck& cancelled)
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(pluginSpecific));
    if (file == nullptr || file->Open(relativePath, "wb") != 0)
        return false;
    // A file object closed on its way out would put a partial picture in
    // place of the old one: every early way out abandons the write.
    try {
        const juce::Image picture = createMapBackground(entries, cancelled);
        // A null picture is how a cancel arrives here.
        if (picture.isNull()) {
            file->Abandon();
            return false;
        }
        MorvaneFileOutputStream stream(file.get());
        juce::PNGImageFormat png;
        // The encoder's result and the stream's own state are both checked; trouble in either
        // abandons the file.
        if (!png.writeImageToStream(picture, stream) || stream.failed()) {
            file->Abandon();
            return false;
        }
    } catch (...) {
        file->Abandon();
        throw;
    }
    // The stream is already destroyed at this point. Success is reported only when closing worked
    // too.
    return file->Close() == 0;
}
