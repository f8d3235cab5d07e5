// The VSTGUI frame inside a host's X11 window, through the binary interface:
// the fixture instrument's editor is an AEffGUIEditor whose frame holds one
// bitmap view that reports mouse button words as automation.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using orvana::test::TestHost;

const char* const kFixture = ORVANA_FIXTURE_MODULE;
constexpr VstInt32 kPressWordIndex = 1;
constexpr VstInt32 kDragWordIndex = 2;
constexpr VstInt32 kAskKnobMode = 1;
constexpr VstInt32 kAskJucePeers = 2;
constexpr VstInt32 kAskDesktopComponents = 3;

std::vector<Window> childrenOf(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        result.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
    }
    return result;
}

// The pixel of window as 0xRRGGBB (24-bit TrueColor under the test's Xvfb).
unsigned long pixelAt(Display* display, Window window, int x, int y)
{
    // Reading a window that is not mapped yet is an X error (which ends the process).
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return 0xFFFFFFFFul;
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0xFFFFFFFFul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        ASSERT_TRUE(host.load(kFixture)) << host.error();
        host.start();
    }

    Display* display() { return static_cast<Display*>(host.xDisplay()); }
    Window hostWindow() { return static_cast<Window>(host.editorWindow()); }

    // Idles the editor (which pumps JUCE) until done() holds; false after about
    // `tries` times 5 ms (two seconds by default; a loaded machine may need more).
    template <typename Done>
    bool idleUntil(Done done, int tries = 400)
    {
        for (int i = 0; i < tries; ++i) {
            host.idleEditor();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The last automated value the plug-in sent for index, as a button word.
    long reportedWord(VstInt32 index) const
    {
        long word = -1;
        for (const auto& call : host.calls())
            if (call.opcode == audioMasterAutomate && call.index == index)
                word = std::lround(call.opt * 255.0f);
        return word;
    }

    void sendButton(Window window, int type, int x, int y, unsigned int state)
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display();
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display());
        event.xbutton.time = CurrentTime;
        event.xbutton.x = event.xbutton.x_root = x;
        event.xbutton.y = event.xbutton.y_root = y;
        event.xbutton.state = state;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        XSendEvent(display(), window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush(display());
    }

    void sendMotion(Window window, int x, int y, unsigned int state)
    {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = display();
        event.xmotion.window = window;
        event.xmotion.root = DefaultRootWindow(display());
        event.xmotion.time = CurrentTime;
        event.xmotion.x = event.xmotion.x_root = x;
        event.xmotion.y = event.xmotion.y_root = y;
        event.xmotion.state = state;
        event.xmotion.is_hint = NotifyNormal;
        event.xmotion.same_screen = True;
        XSendEvent(display(), window, True, PointerMotionMask | ButtonMotionMask | Button1MotionMask, &event);
        XFlush(display());
    }

    TestHost host;
};

TEST_F(EditorWindow, TheFrameShowsItsBitmapInsideTheHostWindowAndLeavesItAtClose)
{
    ASSERT_TRUE(host.openEditor());
    const auto frameWindows = childrenOf(display(), hostWindow());
    ASSERT_EQ(frameWindows.size(), 1u);  // the frame is a child of the host's window
    const Window frameWindow = frameWindows.front();

    // bmp09000.png beside the module: red-ish left half, blue-ish right half, drawn at (10, 10).
    // The frame may paint in pieces, so each pixel is waited for, up to ten seconds.
    auto shows = [&](int x, int y, unsigned long colour) {
        return idleUntil([&] { return pixelAt(display(), frameWindow, x, y) == colour; }, 2000);
    };
    EXPECT_TRUE(shows(15, 20, 0xC8283Cul)) << std::hex << pixelAt(display(), frameWindow, 15, 20);
    EXPECT_TRUE(shows(45, 20, 0x1EA0DCul)) << std::hex << pixelAt(display(), frameWindow, 45, 20);
    EXPECT_TRUE(shows(100, 100, 0x000000ul)) << std::hex << pixelAt(display(), frameWindow, 100, 100);

    // effEditClose alone: the frame's window is gone before the host destroys its own.
    host.dispatch(effEditClose);
    EXPECT_TRUE(childrenOf(display(), hostWindow()).empty());
    EXPECT_EQ(host.dispatch(effVendorSpecific, kAskJucePeers), 0);
    host.closeEditor();  // a second close does nothing
}

TEST_F(EditorWindow, AShiftDragReachesTheViewWithTheSameButtonWord)
{
    ASSERT_TRUE(host.openEditor());
    const auto frameWindows = childrenOf(display(), hostWindow());
    ASSERT_EQ(frameWindows.size(), 1u);
    const Window frameWindow = frameWindows.front();
    idleUntil([] { return false; });  // let the window settle

    sendButton(frameWindow, ButtonPress, 20, 20, ShiftMask);
    ASSERT_TRUE(idleUntil([&] { return reportedWord(kPressWordIndex) >= 0; }));
    sendMotion(frameWindow, 26, 24, ShiftMask | Button1Mask);
    ASSERT_TRUE(idleUntil([&] { return reportedWord(kDragWordIndex) >= 0; }));
    sendButton(frameWindow, ButtonRelease, 26, 24, ShiftMask | Button1Mask);
    host.idleEditor(3);

    EXPECT_EQ(reportedWord(kPressWordIndex), 0x12);
    EXPECT_EQ(reportedWord(kDragWordIndex), 0x12);
}

TEST_F(EditorWindow, OpenIdleCloseCyclesLeaveNoPeerAndNoTopLevelWindow)
{
    // Counted inside the plug-in: other tests may make windows on this display meanwhile.
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_TRUE(host.openEditor()) << cycle;
        host.idleEditor(2);
        ASSERT_EQ(host.dispatch(effVendorSpecific, kAskDesktopComponents), 1) << cycle;
        host.closeEditor();
    }
    EXPECT_EQ(host.dispatch(effVendorSpecific, kAskJucePeers), 0);
    EXPECT_EQ(host.dispatch(effVendorSpecific, kAskDesktopComponents), 0);
}

TEST(GuiEditor, TheKnobModeSetByTheHostIsAnsweredAndReadBack)
{
    TestHost host;
    ASSERT_TRUE(host.load(kFixture)) << host.error();
    host.start();
    EXPECT_EQ(host.dispatch(effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(host.dispatch(effVendorSpecific, kAskKnobMode), 2);
    EXPECT_EQ(host.dispatch(effSetEditKnobMode, 0, 0), 1);
    EXPECT_EQ(host.dispatch(effVendorSpecific, kAskKnobMode), 0);
}

}  // namespace
