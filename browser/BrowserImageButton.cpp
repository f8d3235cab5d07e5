/*
 * Gives image buttons one shared look and decodes the in-memory images they can show.
 */
#include "browser/BrowserImageButton.h"

void setUpBrowserImageButton(juce::ImageButton& button, const juce::Image& normal, const juce::Image& down,
                             juce::Colour downOverlay, bool highlightOnHover)
{
    const float overOpacity = highlightOnHover ? 0.8428f : 1.0f;
    const juce::Colour overOverlay = highlightOnHover ? juce::Colour(0x6c49dbabu) : juce::Colours::transparentBlack;
    // The empty hover image makes JUCE reuse the normal one, so hovering differs only by opacity
    // and overlay.
    button.setImages(false, true, true, normal, 1.0f, juce::Colours::transparentBlack, juce::Image(), overOpacity,
                     overOverlay, down, 1.0f, downOverlay, 0.0f);
}

juce::Image embeddedImage(const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    // The cache is keyed by address, so data must keep its contents there.
    return juce::ImageCache::getFromMemory(data, size);
}
