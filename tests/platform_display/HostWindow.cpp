/*
 * Opens its own Xlib connection and maps a black window on it, which the tests use as a parent for
 * editors. If no display opens, both members stay zero, and the destructor, child count and
 * pointer move return early.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>

HostWindow::HostWindow(int width, int height)
{
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr)
        return;
    display = connection;
    const int screen = DefaultScreen(connection);
    window = XCreateSimpleWindow(connection, RootWindow(connection, screen), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, BlackPixel(connection, screen),
                                 BlackPixel(connection, screen));
    XMapWindow(connection, window);
    // Waits until the server has handled the requests, so another connection can already use the
    // window id.
    XSync(connection, False);
}

HostWindow::~HostWindow()
{
    auto* connection = static_cast<Display*>(display);
    if (connection == nullptr)
        return;
    if (window != 0)
        XDestroyWindow(connection, window);
    XSync(connection, False);
    XCloseDisplay(connection);
}

std::size_t HostWindow::childCount() const
{
    auto* connection = static_cast<Display*>(display);
    if (connection == nullptr)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(connection, window, &root, &parent, &children, &count) == 0)
        return 0;
    // Xlib allocates the child list even though only the count is wanted; the caller must free it.
    if (children != nullptr)
        XFree(children);
    return count;
}

void HostWindow::warpPointer(int x, int y)
{
    auto* connection = static_cast<Display*>(display);
    if (connection == nullptr)
        return;
    XWarpPointer(connection, None, window, 0, 0, 0, 0, x, y);
    XSync(connection, False);
}
