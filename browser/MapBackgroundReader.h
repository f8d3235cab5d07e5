#pragma once
#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// Reading back the map's background picture, which writeMapBackground stores
// as "mapBackground.png". The file lies in the user's data folder and may be
// damaged or replaced by anything; JUCE's own image readers crash on damaged
// files (its libpng error handler returns into libpng) and allocate whatever
// size a header declares. Only the picture the map builder writes is taken:
// a PNG of 1024 x 1024 pixels, 8-bit RGB (or RGBA, its alpha dropped), not
// interlaced, every chunk's checksum right and its image data complete. It is
// decoded here, with zlib, into a buffer of exactly that size.

// The picture; a null image for anything else, never a crash.
juce::Image decodeMapBackground(const void* data, std::size_t size);

// The picture in the file, read through the data folder's checked door (a
// FIFO, a device or a folder in its place gives no picture at once); a null
// image when missing or not the picture described above.
juce::Image readMapBackground(const juce::File& file);
