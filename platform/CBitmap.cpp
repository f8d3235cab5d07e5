/*
 * Loads the editor's pictures by resource number and draws them through a CDrawContext. The
 * constructors convert a picture to ARGB and keep it, so drawing needs no disk access. The three
 * public draw methods differ in the alpha and key colour they give to drawWith, which records the
 * call and then blits. The folder set by setResourceFolder is shared under a lock and affects
 * bitmaps built afterwards, not those already loaded.
 */
#include "platform/CBitmap.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex folderLock;
// Hands out a reference to shared state, so callers hold folderLock until they have copied or
// assigned it.
juce::File& chosenFolder()
{
    static juce::File folder;
    return folder;
}

// A picture that cannot be read leaves its part of the editor black, and an
// install that left the pictures behind shows nothing else: say so, once per
// folder.
void reportMissing(const juce::File& folder, const char* name)
{
    static std::mutex reportLock;
    static juce::File reported;
    {
        std::lock_guard<std::mutex> lock(reportLock);
        // One folder is remembered, the last one reported: failures in A, B and A again give three
        // messages, while repeated failures in A give one.
        if (reported == folder)
            return;
        reported = folder;
    }
    juce::Logger::writeToLog(juce::String("Orvana: the editor's picture ") + name + " is missing or unreadable in " +
                             folder.getFullPathName() + "; the bmp*.png files belong beside the plug-in");
}

juce::Image loadResource(int id)
{
    char name[32];
    // Pads the number to five digits: id 128 becomes "bmp00128".
    std::snprintf(name, sizeof(name), "bmp%05d", id);
    const juce::File folder = CBitmap::getResourceFolder();
    for (const char* extension : {".png", ".bmp", ".jpg", ".pict"}) {
        const juce::File file = folder.getChildFile(juce::String(name) + extension);
        if (!file.existsAsFile())
            continue;
        // A file that exists but does not decode lets the loop go on, so a broken .png can still
        // be replaced by a .jpg of the same number.
        juce::Image image = juce::ImageFileFormat::loadFrom(file);
        if (image.isValid())
            return image.convertedToFormat(juce::Image::ARGB);
    }
    reportMissing(folder, name);
    return {};
}

}  // namespace

CBitmap::CBitmap(const CResourceDescription& description) : id(description.id), image(loadResource(description.id))
{
}

CBitmap::CBitmap(const juce::Image& source, int id)
    : id(id), image(source.isValid() ? source.convertedToFormat(juce::Image::ARGB) : juce::Image())
{
}

void CBitmap::setTransparentColor(const CColor& color)
{
    transparentColor = color;
    keyed = true;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    drawWith(context, rect, offset, "opaque", 255, nullptr);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    drawWith(context, rect, offset, "transparent", 255, keyed ? &transparentColor : nullptr);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, unsigned char alpha)
{
    const std::string how = "alpha " + std::to_string(alpha);
    drawWith(context, rect, offset, how.c_str(), alpha, nullptr);
}

void CBitmap::drawWith(CDrawContext* context, const CRect& rect, const CPoint& offset, const char* how, int alpha,
                       const CColor* key)
{
    if (context == nullptr)
        return;
    std::string line = "bitmap " + std::to_string(id) + " " + how + " dst" + toString(rect) + " src(" +
                       std::to_string(offset.h) + "," + std::to_string(offset.v) + ")";
    if (!isLoaded())
        line += " missing";
    // Recorded before the blit and also for a missing bitmap, so the record shows the attempt even
    // though no pixels appear.
    context->record(line);
    context->blit(image, rect, offset, CDrawContext::Blit::blend, alpha, key);
}

void CBitmap::setResourceFolder(const juce::File& folder)
{
    std::lock_guard<std::mutex> lock(folderLock);
    chosenFolder() = folder;
}

juce::File CBitmap::getResourceFolder()
{
    {
        std::lock_guard<std::mutex> lock(folderLock);
        // The folder is copied for the caller while the lock is held; an empty File means that
        // none was chosen.
        if (chosenFolder() != juce::File())
            return chosenFolder();
    }
    return moduleFolder();
}

juce::File CBitmap::moduleFolder()
{
    // An address inside this object names the file it was loaded from: the
    // plug-in's .so in a host, the executable in a test.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&CBitmap::moduleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const juce::String path = juce::String::fromUTF8(info.dli_fname);
    // A relative path is resolved against the working directory at the time of this call:
    // "build/test" under /work gives /work/build.
    if (!juce::File::isAbsolutePath(path))
        return juce::File::getCurrentWorkingDirectory().getChildFile(path).getParentDirectory();
    return juce::File(path).getParentDirectory();
}
