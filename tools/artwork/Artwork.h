#pragma once

#include "ArtworkTable.h"

#include <juce_graphics/juce_graphics.h>

namespace artwork {

// Every frame of the bitmap stacked vertically, as the widgets read it: an
// opaque RGB image whose keyed areas hold exactly the key colour.
juce::Image drawBitmap(const BitmapSpec& spec);

// The PNG bytes of an image; the same image always gives the same bytes.
juce::MemoryBlock encodePng(const juce::Image& image);

// Writes every bitmap of the table into the folder, which is created when
// missing. Answers an empty string, or what went wrong.
juce::String writeArtwork(const juce::File& folder);

}  // namespace artwork
