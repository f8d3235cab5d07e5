#pragma once
// A host's editor window for the in-process display tests: a plain X11 window
// on a connection of its own, as a Linux host makes one for effEditOpen.
// (Kept apart from JUCE's headers, which clash with Xlib's macros.)

#include <cstddef>

class HostWindow {
public:
    HostWindow(int width, int height);  // isOpen() is false without a display
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool isOpen() const { return window != 0; }
    // The window id as effEditOpen hands it over.
    void* handle() const { return reinterpret_cast<void*>(window); }
    std::size_t childCount() const;
    // Moves the pointer to (x, y) of this window.
    void warpPointer(int x, int y);

private:
    void* display = nullptr;
    unsigned long window = 0;
};
