#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The preset browser's pictures. The program holds them as PNG bytes: the tool
// writes one C++ source that defines, for each picture, the static members
// `<symbol>_png` (the bytes) and `<symbol>_pngSize` (their count) declared in
// the picture's header, and the build compiles it into the system library.
namespace artwork {

struct BrowserImage {
    const char* symbol;  // qualified name without the suffixes, e.g. "CMorpherUtil::arrowMorph"
    const char* header;  // the header that declares both members
    int width;
    int height;
    void (*paint)(juce::Graphics& g, int width, int height);
};

const std::vector<BrowserImage>& browserImageTable();

// The table's rows followed by the browser bar's and the zoom buttons' pictures.
std::vector<BrowserImage> withBrowserBarImages(const std::vector<BrowserImage>& rows);

// The picture as the program decodes it: ARGB, transparent where unpainted.
juce::Image drawBrowserImage(const BrowserImage& image);

// Writes the source that defines every picture's bytes. Answers an empty
// string, or what went wrong.
juce::String writeBrowserArtworkSource(const juce::File& file);

}  // namespace artwork
