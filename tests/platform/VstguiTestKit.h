#pragma once
// Tools for the VSTGUI stand-in's tests: an artwork folder of generated PNGs,
// pixel access and small recording views.

#include "platform/vstgui.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace vstgui_test {

inline juce::Colour rgb(int r, int g, int b)
{
    return juce::Colour(static_cast<juce::uint8>(r), static_cast<juce::uint8>(g), static_cast<juce::uint8>(b));
}

// An image whose every pixel comes from paint(x, y).
inline juce::Image makeImage(int width, int height, const std::function<juce::Colour(int, int)>& paint)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y, paint(x, y));
    return image;
}

inline juce::Image blackCanvas(int width, int height)
{
    return makeImage(width, height, [](int, int) { return juce::Colours::black; });
}

// (r, g, b, a) of a pixel, unpremultiplied.
inline std::string pixel(const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt(x, y);
    return "(" + std::to_string(c.getRed()) + "," + std::to_string(c.getGreen()) + "," + std::to_string(c.getBlue()) +
           "," + std::to_string(c.getAlpha()) + ")";
}

// The first pixel where two images differ, or "" when they are equal.
inline std::string firstDifference(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return "size " + std::to_string(a.getWidth()) + "x" + std::to_string(a.getHeight()) + " vs " +
               std::to_string(b.getWidth()) + "x" + std::to_string(b.getHeight());
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return "(" + std::to_string(x) + "," + std::to_string(y) + "): " + pixel(a, x, y) + " vs " +
                       pixel(b, x, y);
    return "";
}

// A fresh folder that bitmaps are loaded from while it lives.
class ArtworkFolder {
public:
    ArtworkFolder()
    {
        // Tests run in parallel processes: the name must differ between them.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile(
                         "orvana-vstgui-artwork-" + juce::String(getpid()) + "-" +
                             juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()),
                         "", false);
        folder.createDirectory();
        CBitmap::setResourceFolder(folder);
    }
    ~ArtworkFolder()
    {
        CBitmap::setResourceFolder(juce::File());
        folder.deleteRecursively();
    }
    ArtworkFolder(const ArtworkFolder&) = delete;
    ArtworkFolder& operator=(const ArtworkFolder&) = delete;

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    // Writes image as resource id in the given format ("png" or "jpg").
    void add(int id, const juce::Image& image, const char* extension = "png") const
    {
        const juce::File target = file(juce::String::formatted("bmp%05d.", id) + extension);
        target.deleteFile();
        juce::FileOutputStream out(target);
        if (juce::String(extension) == "jpg") {
            juce::JPEGImageFormat format;
            format.setQuality(1.0f);
            format.writeImageToStream(image, out);
        } else {
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
    }
    void addBytes(const juce::String& name, const std::string& bytes) const
    {
        file(name).replaceWithData(bytes.data(), bytes.size());
    }
    const juce::File& path() const { return folder; }

private:
    juce::File folder;
};

// A view that answers presses with a fixed result and records what reaches it.
class ScriptedView : public CView {
public:
    ScriptedView(const CRect& size, CMouseEventResult answer, std::vector<std::string>& events, std::string name,
                 int* deletions = nullptr)
        : CView(size), answer(answer), events(events), name(std::move(name)), deletions(deletions)
    {
    }
    ~ScriptedView() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override
    {
        events.push_back(name + " down " + point(where) + " " + std::to_string(buttons));
        return answer;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override
    {
        events.push_back(name + " moved " + point(where) + " " + std::to_string(buttons));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override
    {
        events.push_back(name + " up " + point(where));
        return kMouseEventHandled;
    }
    long onKeyDown(VstKeyCode& key) override
    {
        events.push_back(name + " key " + std::to_string(key.character));
        return 1;
    }

private:
    static std::string point(const CPoint& p) { return "(" + std::to_string(p.h) + "," + std::to_string(p.v) + ")"; }

    CMouseEventResult answer;
    std::vector<std::string>& events;
    std::string name;
    int* deletions;
};

}  // namespace vstgui_test
