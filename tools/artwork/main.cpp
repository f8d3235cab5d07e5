// Draws every bitmap of the editor and its widgets into one folder:
//   orvana_artwork <folder>
#include "Artwork.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const juce::String error = artwork::writeArtwork(folder);
    if (error.isNotEmpty()) {
        std::fprintf(stderr, "orvana_artwork: %s\n", error.toRawUTF8());
        return 1;
    }
    return 0;
}
