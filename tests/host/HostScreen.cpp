/*
 * Sends synthetic pointer and key input to an X display, looks up its windows, and moves pixels
 * between the screen, memory and PNG files. All X traffic of an object runs over the connection
 * opened in its constructor; if that failed, the public calls do nothing or return an empty, zero,
 * false or -1 result. Input aimed at a window is first turned into screen coordinates and then
 * sent through the plain move, press and release calls, which each wait for the server. Lookups
 * that walk the window tree hold a server grab from the first query to the last and must release
 * it on each way out.
 */
#include "host/HostScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace orvana::test {

namespace {

// The class keeps the connection as void*, so that its header does not need Xlib's.
Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

// Tries the classic name first, then the UTF-8 properties. An empty result means no name was
// found, so a search for an empty title matches unnamed windows.
std::string windowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        result = name;
        XFree(name);
        if (!result.empty())
            return result;
    }
    // JUCE names its windows in UTF-8, which XFetchName does not read.
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    // Atoms are only looked up, not created: None means no client has used the name yet, so no
    // window can carry that property.
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        const Atom atom = XInternAtom(display, property, True);
        if (atom == None || utf8 == None)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4096 bytes of a title are read. A property of
        // another type than UTF8_STRING yields no bytes, and the loop goes on to the next.
        if (XGetWindowProperty(display, window, atom, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            result.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
            if (!result.empty())
                break;
        }
    }
    return result;
}

}  // namespace

bool Capture::writePng(const std::string& path) const
{
    if (empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later png call
    // lands in this branch too. The null tests come first because png_jmpbuf needs a valid struct.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = at(x, y);
            // Splits 0xRRGGBB into bytes, the cast keeping the low eight bits: 0x3366CC becomes
            // 0x33, 0x66, 0xCC.
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(p >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a full disk can show up here first.
    return std::fclose(file) == 0;
}

Capture Capture::readPng(const std::string& path)
{
    Capture result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return result;
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer from it. libpng converts
    // whatever the file holds to three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return result;
    }
    // The size is set only once decoding has succeeded, so a failed read returns a capture of 0 by
    // 0 without pixels.
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    for (std::size_t i = 0; i < result.pixels.size(); ++i)
        result.pixels[i] = static_cast<std::uint32_t>(bytes[i * 3]) << 16 |
                           static_cast<std::uint32_t>(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    return result;
}

std::string Capture::keep(const std::string& name) const
{
    const char* base = std::getenv("ORVANA_TEST_BINARY_DIR");
    // The result of mkdir is not needed: the folder may exist already, and if it cannot be made,
    // writePng fails and the path comes back empty.
    const std::string folder = std::string(base != nullptr ? base : ".") + "/captures";
    ::mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name + ".png";
    return writePng(path) ? path : std::string();
}

// A null name makes Xlib use the DISPLAY variable. Failure leaves null, which connected() reports.
HostScreen::HostScreen() : display_(XOpenDisplay(nullptr))
{
}

HostScreen::~HostScreen()
{
    if (display_ != nullptr)
        XCloseDisplay(asDisplay(display_));
}

// Waits until the server has handled all requests so far; False keeps queued events. The client
// receiving the input may still have to process it. Callers check display_ first.
void HostScreen::sync()
{
    XSync(asDisplay(display_), False);
}

bool HostScreen::toScreen(unsigned long window, int x, int y, int& screenX, int& screenY)
{
    if (display_ == nullptr)
        return false;
    Display* display = asDisplay(display_);
    Window child = 0;
    // Fails when the window is on another screen than the root asked for.
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &screenX, &screenY, &child) != 0;
}

void HostScreen::moveTo(int screenX, int screenY)
{
    if (display_ == nullptr)
        return;
    // -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(asDisplay(display_), -1, screenX, screenY, CurrentTime);
    sync();
}

void HostScreen::press(int button)
{
    if (display_ == nullptr)
        return;
    XTestFakeButtonEvent(asDisplay(display_), static_cast<unsigned>(button), True, CurrentTime);
    sync();
}

void HostScreen::release(int button)
{
    if (display_ == nullptr)
        return;
    XTestFakeButtonEvent(asDisplay(display_), static_cast<unsigned>(button), False, CurrentTime);
    sync();
}

void HostScreen::key(const std::string& name)
{
    if (display_ == nullptr)
        return;
    Display* display = asDisplay(display_);
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name.c_str()));
    // Code 0 means the name is unknown or no key on the layout gives it, and nothing is sent. No
    // modifier is added either, so "A" presses the same key as "a".
    if (code == 0)
        return;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    sync();
}

void HostScreen::moveTo(unsigned long window, int x, int y)
{
    int sx = 0, sy = 0;
    if (toScreen(window, x, y, sx, sy))
        moveTo(sx, sy);
}

void HostScreen::click(unsigned long window, int x, int y, int button)
{
    moveTo(window, x, y);
    press(button);
    release(button);
}

void HostScreen::drag(unsigned long window, int fromX, int fromY, int toX, int toY, int steps)
{
    moveTo(window, fromX, fromY);
    press(1);
    // Multiplying before dividing keeps the path even and the last move exactly on the target: 10
    // to 20 in 4 steps visits 12, 15, 17 and 20.
    for (int i = 1; i <= steps; ++i)
        moveTo(window, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    release(1);
}

namespace {

// The rectangle must lie within the window, or the server answers with an X error instead of an
// image.
Capture readArea(Display* display, Window window, int left, int top, int width, int height)
{
    Capture result;
    XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;
    result.width = width;
    result.height = height;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    // XGetPixel takes care of the image's byte order and row padding. The mask drops whatever lies
    // above the 24 colour bits, which leaves 0xRRGGBB on the usual true-colour display.
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
            result.pixels[static_cast<std::size_t>(y) * result.width + x] = static_cast<std::uint32_t>(
                XGetPixel(image, x, y) & 0xFFFFFFul);
    XDestroyImage(image);
    return result;
}

}  // namespace

Capture HostScreen::capture(unsigned long window)
{
    if (display_ == nullptr)
        return {};
    Display* display = asDisplay(display_);
    // Reading a window that is not viewable is an X error, which ends the process.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};
    return readArea(display, window, 0, 0, attributes.width, attributes.height);
}

Capture HostScreen::captureScreen()
{
    if (display_ == nullptr)
        return {};
    return capture(DefaultRootWindow(asDisplay(display_)));
}

Capture HostScreen::captureScreen(int x, int y, int width, int height)
{
    if (display_ == nullptr)
        return {};
    Display* display = asDisplay(display_);
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    // The order matters: attributes is filled by the query before the last two tests read it.
    // Touching the far edge is allowed: on a screen 1280 wide, x 1000 with width 280 passes and
    // 281 does not.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || XGetWindowAttributes(display, root, &attributes) == 0 ||
        x + width > attributes.width || y + height > attributes.height)
        return {};
    return readArea(display, root, x, y, width, height);
}

TopLevelWindow HostScreen::findTopLevel(const std::string& title)
{
    TopLevelWindow found;
    if (display_ == nullptr)
        return found;
    Display* display = asDisplay(display_);
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Windows come and go meanwhile (menus, alerts): a query on one gone is an
    // X error, which ends the process. The grab holds the other clients still.
    XGrabServer(display);
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
        // Leaving without this would keep all other clients frozen. The sync sends the release out
        // at once instead of leaving it in Xlib's buffer.
        XUngrabServer(display);
        sync();
        return found;
    }
    // Children come in stacking order from the bottom, so of several windows with the same title
    // the lowest is returned.
    for (unsigned int i = 0; i < count && found.id == 0; ++i) {
        if (windowName(display, children[i]) != title)
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0)
            continue;
        Window child = 0;
        // A child's own attributes are relative to its parent and border; translating its origin
        // gives the screen position of its content.
        XTranslateCoordinates(display, children[i], root, 0, 0, &found.x, &found.y, &child);
        found.id = children[i];
        found.width = attributes.width;
        found.height = attributes.height;
        found.viewable = attributes.map_state == IsViewable;
    }
    if (children != nullptr)
        XFree(children);
    XUngrabServer(display);
    sync();
    return found;
}

// The focus often sits on a window deep inside, so this climbs from parent to parent until the
// next one up is the root.
unsigned long HostScreen::focusedTopLevel()
{
    if (display_ == nullptr)
        return 0;
    Display* display = asDisplay(display_);
    const Window root = DefaultRootWindow(display);
    XGrabServer(display);
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    // PointerRoot (1) and None (0) name no window.
    while (window > PointerRoot && window != root) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) {
            window = 0;
            break;
        }
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            break;
        window = parent;
    }
    XUngrabServer(display);
    sync();
    // Focus on the root itself counts as none, as does a climb that broke off.
    return window > PointerRoot && window != root ? window : 0;
}

void HostScreen::focus(unsigned long window)
{
    if (display_ == nullptr)
        return;
    Display* display = asDisplay(display_);
    // Focusing a window that is not viewable is an X error, which ends the process.
    XGrabServer(display);
    XWindowAttributes attributes{};
    // The grab keeps the window from being unmapped between the test and the focus call. When it
    // later disappears, focus reverts to PointerRoot, which focusedTopLevel reports as 0.
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XUngrabServer(display);
    sync();
}

void HostScreen::raise(unsigned long window)
{
    if (display_ == nullptr)
        return;
    XRaiseWindow(asDisplay(display_), window);
    sync();
}

int HostScreen::childCount(unsigned long window)
{
    if (display_ == nullptr)
        return -1;
    Display* display = asDisplay(display_);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A query on a window gone is an X error, which ends the process.
    XGrabServer(display);
    XWindowAttributes attributes{};
    // The tree is queried only if the window still answers. A window without children gives 0 and
    // a null list, which is distinct from the -1 for one that is gone.
    const bool there = XGetWindowAttributes(display, window, &attributes) != 0 &&
                       XQueryTree(display, window, &root, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree(children);
    XUngrabServer(display);
    sync();
    return there ? static_cast<int>(count) : -1;
}

}  // namespace orvana::test
