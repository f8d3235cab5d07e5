#pragma once
// The dynamic loader, behind small functions: the glue opens the X libraries
// JUCE uses and keeps the plug-in's own module loaded.

// A library by file name, its symbols kept to itself: null when it cannot be loaded.
void* openSharedLibrary(const char* name);
// A symbol of a library openSharedLibrary gave, or null.
void* sharedLibrarySymbol(void* library, const char* name);
// The module holding address is never unloaded from now on.
void keepModuleLoaded(const void* address);
