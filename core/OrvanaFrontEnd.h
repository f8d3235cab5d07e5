#pragma once

#include <memory>

class AEffEditor;
class AudioEffect;
class FileDialogService;
namespace juce {
class LookAndFeel;
}

// What the core makes through the layers above it, handed in by whoever creates
// the instances (the plug-in's entry, plugin/OrvanaFrontEnd.cpp): the core names
// no editor, browser or window class.
struct OrvanaFrontEnd {
    // The editor of a new instance; null when it cannot be made.
    AEffEditor* (*createEditor)(AudioEffect* instance) = nullptr;
    // The process-wide look-and-feel, made by the first juceInit.
    std::unique_ptr<juce::LookAndFeel> (*createLookAndFeel)() = nullptr;
    // The windows of the bank export and import, for the preset library.
    FileDialogService* fileDialogs = nullptr;
};
