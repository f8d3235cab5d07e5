#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Pictures for people to look at: every bitmap on one sheet, and the
// backgrounds with the widgets' resting frames laid over them as the panels place them.
namespace artwork {

using BitmapLoader = std::function<juce::Image(int id)>;

juce::Image contactSheet(const BitmapLoader& load);

// A background (1001, 1003, 1004 and the windows 2000 and 99005) with every
// widget in its first frame (keyed pixels left out); the instrument's also
// with the fans and the open flap.
juce::Image snapshot(int backgroundId, const BitmapLoader& load);

}  // namespace artwork
