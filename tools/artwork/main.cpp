// Draws every bitmap of the editor and its widgets into one folder, or writes
// the browser's pictures as one C++ source:
//   orvana_artwork <folder>
//   orvana_artwork --browser <source file>
#include "Artwork.h"
#include "BrowserArtwork.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool browser = argc == 3 && std::strcmp(argv[1], "--browser") == 0;
    if (argc != 2 && !browser) {
        std::fprintf(stderr, "usage: %s <folder> | --browser <source file>\n", argv[0]);
        return 2;
    }
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(
        juce::String::fromUTF8(argv[argc - 1]));
    const juce::String error = browser ? artwork::writeBrowserArtworkSource(target) : artwork::writeArtwork(target);
    if (error.isNotEmpty()) {
        std::fprintf(stderr, "orvana_artwork: %s\n", error.toRawUTF8());
        return 1;
    }
    return 0;
}
