// The test programs' X error handler (tests/support/x11): other programs on the
// test display destroy their windows at any moment, and asking about one that
// has just gone must not end this one; errors about our own windows still do.

#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>

namespace {

bool queryTree(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const Status status = XQueryTree(display, window, &root, &parent, &children, &count);
    if (children != nullptr)
        XFree(children);
    return status != 0;
}

// A window another client created (and perhaps focused), then destroyed.
Window windowOfAnotherClientThatIsGone()
{
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return 0;
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(other, window);
    XSync(other, False);
    XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);
    return window;
}

}  // namespace

TEST(TestDisplay, AskingAboutAWindowAnotherClientDestroyedFailsTheRequestOnly)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window gone = windowOfAnotherClientThatIsGone();
    ASSERT_NE(gone, 0u);
    EXPECT_FALSE(queryTree(display, gone));
    EXPECT_TRUE(queryTree(display, DefaultRootWindow(display)));
    XCloseDisplay(display);
}

TEST(TestDisplay, AnErrorAboutAWindowOfOurOwnStillEndsTheProgram)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(nullptr);
            const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            XDestroyWindow(display, window);
            queryTree(display, window);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "BadWindow");
}
