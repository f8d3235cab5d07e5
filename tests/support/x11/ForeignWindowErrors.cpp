// Linked into every test program: the programs play the host, and a host
// survives X errors about windows that are not its own.
//
// ctest runs other test programs beside this one on the same display, and they
// create, focus and destroy windows at any moment. JUCE asks the server about
// the window that holds the keyboard focus (the tree above it, to see whether
// one of its own windows contains it), and that window may be gone by the time
// the question arrives. Inside a plug-in JUCE installs no error handler (the
// host's applies), so Xlib's default one would end the test program. Errors
// about windows of this process's own connections still go to that handler.

#include <X11/Xlibint.h>

namespace {

XErrorHandler previousHandler = nullptr;

bool madeByThisConnection(Display* display, XID resource)
{
    return (resource & ~display->resource_mask) == display->resource_base;
}

int ignoreErrorsAboutForeignWindows(Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow && !madeByThisConnection(display, event->resourceid))
        return 0;
    return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

const bool installed = [] {
    previousHandler = XSetErrorHandler(ignoreErrorsAboutForeignWindows);
    return true;
}();

}  // namespace
