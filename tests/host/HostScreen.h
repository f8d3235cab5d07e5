#pragma once
// What a test does to the test host's screen besides hosting: pointer and key
// input through XTest, captures of a window or of the whole screen, and the
// top-level windows by title. Each object has an X connection of its own, so
// input can be sent from a second thread while the plug-in holds the host's
// thread in a modal loop.

#include <cstdint>
#include <string>
#include <vector>

namespace orvana::test {

// Pixels as 0xRRGGBB, row by row.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Writes the capture as a PNG file; false when it cannot.
    bool writePng(const std::string& path) const;
    // Reads an RGB or RGBA PNG file (alpha dropped); empty when it cannot.
    static Capture readPng(const std::string& path);
    // Keeps it as name.png beside the test output (ORVANA_TEST_BINARY_DIR/captures);
    // the path written, or empty.
    std::string keep(const std::string& name) const;
};

struct TopLevelWindow {
    unsigned long id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;  // mapped, as are all its ancestors
};

class HostScreen {
public:
    // Opens its own connection to the display; usable from any one thread at a time.
    HostScreen();
    ~HostScreen();
    HostScreen(const HostScreen&) = delete;
    HostScreen& operator=(const HostScreen&) = delete;
    bool connected() const { return display_ != nullptr; }

    // Where a point of window lies on the screen.
    bool toScreen(unsigned long window, int x, int y, int& screenX, int& screenY);

    // XTest input at screen coordinates (button 1 = left).
    void moveTo(int screenX, int screenY);
    void press(int button = 1);
    void release(int button = 1);
    // A key by its X key symbol name ("Return", "Escape", "a").
    void key(const std::string& name);
    // The same at a point of window.
    void moveTo(unsigned long window, int x, int y);
    void click(unsigned long window, int x, int y, int button = 1);
    // Press at from, steps equal moves to to, release there.
    void drag(unsigned long window, int fromX, int fromY, int toX, int toY, int steps);

    // The window's pixels (empty when it is not viewable), or the whole screen's.
    Capture capture(unsigned long window);
    Capture captureScreen();
    // A rectangle of the screen, which must lie within it.
    Capture captureScreen(int x, int y, int width, int height);

    // The first top-level window (a child of the root: the tests run with no
    // window manager) whose name equals title; id 0 when there is none.
    TopLevelWindow findTopLevel(const std::string& title);
    // The top-level window holding the keyboard focus (itself or a window
    // inside it), 0 when none does.
    unsigned long focusedTopLevel();
    // Puts the window above its siblings (no window manager does it here).
    void raise(unsigned long window);
    // How many windows window holds directly; -1 when it is gone.
    int childCount(unsigned long window);
    // Gives the window the keyboard focus, as a window manager gives it to a
    // window that opens (the tests run without one).
    void focus(unsigned long window);

private:
    void sync();
    void* display_ = nullptr;
};

}  // namespace orvana::test
