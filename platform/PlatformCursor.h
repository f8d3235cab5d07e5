#pragma once
// Hiding the mouse pointer (the Mac's NSCursor hide and unhide): the ribbon
// hides it while it is dragged. Goes through JUCE's main mouse source; does
// nothing while JUCE is stopped or has no display.

#include <string>
#include <vector>

void hidePointer();
void showPointer();

// Test hook: every call that reaches JUCE appends "hide" or "show" (null: none).
void recordPointerCalls(std::vector<std::string>* record);
