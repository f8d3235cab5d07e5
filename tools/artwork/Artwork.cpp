#include "Artwork.h"

#include "Painters.h"

#include <cstdlib>

namespace artwork {

namespace {

// Turns the painted frames into the final opaque image. In keyed bitmaps what
// the painters left mostly transparent becomes exactly the key colour and the
// rest fully opaque (no edge pixel blends into the key), and a painted colour
// that comes within 8 of the key on every channel is pushed away from it.
juce::Image finish(const juce::Image& painted, Key key)
{
    const int w = painted.getWidth(), h = painted.getHeight();
    juce::Image out(juce::Image::RGB, w, h, false);
    const juce::Image::BitmapData src(painted, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(out, juce::Image::BitmapData::writeOnly);
    const juce::Colour keyed = keyColour(key);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            juce::Colour c = src.getPixelColour(x, y);
            if (key == Key::none) {
                c = juce::Colours::black.overlaidWith(c);
            } else if (c.getAlpha() < 128) {
                c = keyed;
            } else {
                c = c.withAlpha(static_cast<juce::uint8>(255));
                const bool nearKey = std::abs(c.getRed() - keyed.getRed()) <= 8 &&
                                     std::abs(c.getGreen() - keyed.getGreen()) <= 8 &&
                                     std::abs(c.getBlue() - keyed.getBlue()) <= 8;
                if (nearKey)
                    c = key == Key::magenta ? juce::Colour(c.getRed(), 24, c.getBlue())
                                            : juce::Colour(24, c.getGreen(), c.getBlue());
            }
            dst.setPixelColour(x, y, c);
        }
    }
    return out;
}

}  // namespace

juce::Image drawBitmap(const BitmapSpec& spec)
{
    juce::Image painted(juce::Image::ARGB, spec.frameWidth, spec.height(), true);
    const FramePainter painter = painterFor(spec.art);
    for (int frame = 0; frame < spec.frames; ++frame) {
        juce::Graphics g(painted);
        g.reduceClipRegion(0, frame * spec.frameHeight, spec.frameWidth, spec.frameHeight);
        g.setOrigin(0, frame * spec.frameHeight);
        if (painter != nullptr)
            painter(g, spec, frame);
    }
    return finish(painted, spec.key);
}

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

juce::String writeArtwork(const juce::File& folder)
{
    if (!folder.createDirectory())
        return "cannot create " + folder.getFullPathName();
    for (const BitmapSpec& spec : bitmapTable()) {
        const juce::File file = folder.getChildFile(bitmapFileName(spec.id));
        const juce::MemoryBlock bytes = encodePng(drawBitmap(spec));
        if (!file.replaceWithData(bytes.getData(), bytes.getSize()))
            return "cannot write " + file.getFullPathName();
    }
    return {};
}

}  // namespace artwork
