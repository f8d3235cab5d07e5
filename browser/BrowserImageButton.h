#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Every image button of the browser is set up alike: it keeps the size its
// owner gives it, its images are scaled into it keeping their proportions,
// and it takes clicks anywhere in its bounds. A hovered button shows its
// normal image faded under a light blue veil, unless highlightOnHover is
// false (then it looks as when idle); a pressed one shows its down image
// under downOverlay.
void setUpBrowserImageButton(juce::ImageButton& button, const juce::Image& normal, const juce::Image& down,
                             juce::Colour downOverlay, bool highlightOnHover = true);

// An image compiled into the program, decoded once through JUCE's image cache.
juce::Image embeddedImage(const void* data, int size);
