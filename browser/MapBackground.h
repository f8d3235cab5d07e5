#pragma once
#include "browser/PresetCacheEntry.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class PluginSpecific;

// A category's colour on the map, each component 0..1.
struct CategoryColour {
    float red, green, blue;
};

// The colour of a category; one outside 0..11 takes category 0's.
const CategoryColour& categoryColour(int category);

// Asked between presets; true stops the work.
using CancelCheck = std::function<bool()>;

// The map's 1024 x 1024 background: every preset raises a glow in its
// category's colour that fades out about 268 pixels away, the whole picture
// then stretched to 40..255. A null image when cancelled. Out of memory throws
// std::bad_alloc.
juce::Image createMapBackground(const std::vector<CPresetCacheEntry>& entries, const CancelCheck& cancelled = {});

// Computes the picture and stores it as a PNG at relativePath (relative to
// the data folder). The old file is replaced only by a complete new one: a
// failed open or write, or a cancel, leaves it as it was. True when the new
// file stands. Out of memory throws std::bad_alloc, leaving the old file too.
bool writeMapBackground(const std::vector<CPresetCacheEntry>& entries, PluginSpecific* pluginSpecific,
                        const char* relativePath, const CancelCheck& cancelled = {});
