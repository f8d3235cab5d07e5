#pragma once

class FileDialogService;

// JUCE's file chooser and alert window for the bank export and import, run
// modally on the user-interface thread; handed to the preset library through
// the core (plugin/OrvanaFrontEnd.cpp).
FileDialogService& fileDialogWindows();
