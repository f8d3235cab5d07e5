#include "browser/CMapLookAndFeel.h"
#include "platform/JuceGlue.h"
#include "common/PluginDataDirectory.h"
#include "core/PreferencesManager.h"
#include "core/TunePreferences.h"
#include "support/TempHome.h"
#include "PreferencesTestTools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

// Last: Xlib's macros would clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

using orvana::test::pumpUntil;
using orvana::test::readBytes;
using orvana::test::TempHome;
using orvana::test::writeBytes;

// JUCE's X display (core/JuceX11.cpp).
void* juceXDisplay();

namespace {

// A top-level window left open when the last instance goes, e.g. a browser
// window. Never put on the desktop, so the test needs no display.
class CountedWindow : public juce::TopLevelWindow {
public:
    explicit CountedWindow(int& deletions) : juce::TopLevelWindow("left open", false), deletions_(deletions) {}
    ~CountedWindow() override { ++deletions_; }

private:
    int& deletions_;
};

std::set<int> openDescriptors()
{
    std::set<int> open;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            open.insert(fd);
    return open;
}

}  // namespace

TEST(JuceGlue, FrameworkRestartsKeepOneLookAndFeelAndLeaveNoWindowOrStoreBehind)
{
    juceInit(&createOrvanaLookAndFeel);
    ASSERT_TRUE(juceIsRunning());
    ASSERT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    CMapLookAndFeel* lookAndFeel = getCMapLookAndFeel();
    ASSERT_NE(lookAndFeel, nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);

    int deletions = 0;
    {
        // The module's message thread may run JUCE's messages meanwhile.
        const JuceGuiScope gui;
        for (int i = 0; i < 3; ++i)
            new CountedWindow(deletions);
        ASSERT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 3);
        hideCursor();
        showCursor();
        juceIdle();
        PreferencesManagerImp::getInstance();
    }

    juceTerminate();
    EXPECT_EQ(deletions, 3);
    EXPECT_EQ(PreferencesManagerImp::getInstanceIfCreated(), nullptr) << "the store goes with the framework";
    EXPECT_FALSE(juceIsRunning());
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    juceInit(&createOrvanaLookAndFeel);
    EXPECT_EQ(getCMapLookAndFeel(), lookAndFeel);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    // A component made after the restart draws with it.
    juce::Component component;
    EXPECT_EQ(&component.getLookAndFeel(), lookAndFeel);
    juceTerminate();
}

TEST(JuceGlue, UserInterfaceCallsAreHarmlessWhileTheFrameworkIsDown)
{
    ASSERT_FALSE(juceIsRunning());
    juceIdle();
    jucePostDeletePeerHandling();
    hideCursor();
    showCursor();
    juceTerminate();
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

TEST(JuceGlue, APreferenceChangePendingAtShutdownReachesTheDiskAndSavingWorksAfterARestart)
{
    TempHome home;
    juceInit(&createOrvanaLookAndFeel);
    TunePreferences::attachStore();
    auto& store = PreferencesManagerImp::getInstance();
    store.setValue(OrvanaPrefs::kPrefFansOn, false);
    ASSERT_TRUE(store.isTimerRunning());

    // The editor was never idled: only the shutdown can save it.
    juceTerminate();
    const auto file = TunePreferences::getFichierPreference();
    EXPECT_TRUE(readBytes(file).contains("fanson:0\n"));
    EXPECT_EQ(PreferencesManagerImp::getInstanceIfCreated(), nullptr) << "the store went with the framework";

    // The next start reads the file into a new store, whose timer works with
    // the framework's new timer thread.
    juceInit(&createOrvanaLookAndFeel);
    TunePreferences::attachStore();
    auto& again = PreferencesManagerImp::getInstance();
    EXPECT_FALSE(again.getBoolValue(OrvanaPrefs::kPrefFansOn, true));
    again.setValue(OrvanaPrefs::kPrefFansOn, true);
    ASSERT_TRUE(again.isTimerRunning());
    EXPECT_TRUE(pumpUntil([&] { return !again.isTimerRunning(); }));
    EXPECT_TRUE(readBytes(file).contains("fanson:1\n"));
    juceTerminate();
}

TEST(PluginDataDirectoryTest, DataFolderIsCreatedWithItsParentsUnderTheUserConfigFolderAndReused)
{
    TempHome home;
    const auto expected = juce::File(home.dataFolder());
    ASSERT_FALSE(juce::File(home.path()).getChildFile(".config").exists());

    const auto created = PluginDataDirectory::getPath("OrvanaV2", "", "");
    EXPECT_EQ(created, expected);
    EXPECT_TRUE(created.isDirectory());

    created.getChildFile("save").createDirectory();
    const auto again = PluginDataDirectory::getPath("OrvanaV2");
    EXPECT_EQ(again, expected);
    EXPECT_TRUE(again.getChildFile("save").isDirectory());

    EXPECT_EQ(TunePreferences::getPluginDataDirectory(), expected);
    EXPECT_EQ(TunePreferences::getFichierPreference(), expected.getChildFile("ORVANA2.prefs"));
}

// With a display nothing needs to idle: the module's own thread runs JUCE's
// messages; and any thread that holds the GUI is JUCE's message thread for
// that time, one at a time.
TEST(JuceGlue, MessagesRunWithoutIdlesAndWhoeverHoldsTheGuiIsTheMessageThread)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    TempHome home;
    juceInit(&createOrvanaLookAndFeel);
    std::atomic<bool> ran{false};
    std::atomic<bool> ranHere{true};
    const auto caller = std::this_thread::get_id();
    juce::MessageManager::callAsync([&] {
        ranHere = std::this_thread::get_id() == caller;
        ran = true;
    });
    for (int i = 0; i < 500 && !ran; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ran) << "no message ran without an idle";
    EXPECT_FALSE(ranHere);

    std::atomic<bool> othersHeld{false};
    {
        const JuceGuiScope gui;
        EXPECT_TRUE(juceHoldsGui());
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        std::thread other([&] {
            const JuceGuiAttempt attempt(30);
            othersHeld = attempt.entered();
        });
        other.join();
        EXPECT_FALSE(othersHeld) << "two threads held the GUI at once";
    }
    EXPECT_FALSE(juceHoldsGui());
    std::thread other([&] {
        const JuceGuiScope gui;
        othersHeld = juce::MessageManager::getInstance()->isThisTheMessageThread() && juceHoldsGui();
    });
    other.join();
    EXPECT_TRUE(othersHeld);
    juceTerminate();
}

// After a start, displays opened and closed on other threads (the other
// plug-in's framework, the host's own) find libXext's extension records
// whole, although the framework has closed its display again.
TEST(JuceGlue, DisplaysOpenedAndClosedOnSeveralThreadsAfterAStartLeaveTheHeapWhole)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    TempHome home;
    juceInit(&createOrvanaLookAndFeel);
    juceTerminate();

    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&opened] {
            for (int i = 0; i < 150; ++i) {
                Display* display = XOpenDisplay(nullptr);
                if (display == nullptr)
                    continue;
                ++opened;
                XShmQueryExtension(display);
                XCloseDisplay(display);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(opened.load(), 600);
}

// A click on an open menu, read off the display's socket into Xlib's queue by
// a round trip (on a loaded machine, the menu's own twenty pointer queries a
// second) before JUCE's modal loop polled the socket: the loop waits on the
// socket alone, and nothing else comes on a quiet display.
class ClickReadIntoXlibsQueue : public juce::Timer {
public:
    explicit ClickReadIntoXlibsQueue(Display* own) : own_(own) { startTimer(50); }
    ~ClickReadIntoXlibsQueue() override { stopTimer(); }
    bool clicked = false;

private:
    void timerCallback() override
    {
        auto* modals = juce::ModalComponentManager::getInstance();
        juce::Component* menu = modals->getNumModalComponents() > 0 ? modals->getModalComponent(0) : nullptr;
        // JUCE's menu takes a release only a quarter of a second after it opened.
        if (!clicked && menu != nullptr && menu->isShowing() && menu->getPeer() != nullptr && ++ticks_ > 8) {
            const juce::Rectangle<int> area = menu->getScreenBounds();
            const auto window = reinterpret_cast<Window>(menu->getPeer()->getNativeHandle());
            XWarpPointer(own_, None, DefaultRootWindow(own_), 0, 0, 0, 0, area.getCentreX(), area.getCentreY());
            XEvent event{};
            event.xbutton.type = ButtonPress;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow(own_);
            event.xbutton.x = area.getWidth() / 2;
            event.xbutton.y = area.getHeight() / 2;
            event.xbutton.x_root = area.getCentreX();
            event.xbutton.y_root = area.getCentreY();
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent(own_, window, True, ButtonPressMask, &event);
            event.xbutton.type = ButtonRelease;
            event.xbutton.state = Button1Mask;
            XSendEvent(own_, window, True, ButtonReleaseMask, &event);
            XSync(own_, False);
            XSync(static_cast<Display*>(juceXDisplay()), False);
            clicked = true;
            sinceClick_ = 0;
        } else if (clicked && ++sinceClick_ > 100) {
            juce::PopupMenu::dismissAllActiveMenus();
            stopTimer();
        }
    }

    Display* own_;
    int ticks_ = 0;
    int sinceClick_ = 0;
};

TEST(JuceGlue, AClickAPollCannotSeeAnyMoreStillReachesAnOpenMenu)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    Display* own = XOpenDisplay(nullptr);
    if (own == nullptr)
        GTEST_SKIP() << "the display cannot be reached";
    TempHome home;
    juceInit(&createOrvanaLookAndFeel);
    {
        const JuceGuiScope gui;
        // A menu stays up only while a window of the process has the focus,
        // as a host's window has around an editor.
        juce::Component focusHolder;
        focusHolder.setBounds(0, 0, 40, 40);
        focusHolder.addToDesktop(0);
        focusHolder.setVisible(true);
        focusHolder.toFront(true);
        for (int i = 0; i < 150 && !juce::Process::isForegroundProcess(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(juce::Process::isForegroundProcess());

        ClickReadIntoXlibsQueue clicker(own);
        juce::PopupMenu menu;
        menu.addItem(1, "Only");
        const int chosen = menu.show();
        EXPECT_TRUE(clicker.clicked);
        EXPECT_EQ(chosen, 1) << "the click never reached the menu";
    }
    juceTerminate();
    XCloseDisplay(own);
}

// JUCE's child process fcloses the stream it fdopened on its pipe, then closes
// the pipe's descriptor itself. Here another thread's file is opened between
// the two closes, as a preset read can be while JUCE starts on another thread.
TEST(JuceGlue, AFileOpenedBetweenTheTwoClosesOfAChildProcessPipeStaysOpen)
{
    TempHome home;
    const juce::File preset = juce::File(home.path()).getChildFile("preset");
    writeBytes(preset, "preset bytes");

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FILE* stream = fdopen(ends[0], "r");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_NE(::fcntl(ends[0], F_GETFD), -1) << "the pipe's own close is still to come";

    const int other = ::open(preset.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE(other, 0);
    ::close(ends[0]);
    char bytes[32] = {};
    EXPECT_EQ(::read(other, bytes, sizeof(bytes)), 12) << "the file was closed under its reader";
    ::close(other);
    ::close(ends[1]);
}

TEST(JuceGlue, ChildProcessesReadThroughACopyOfTheirPipeAndLeaveNoDescriptorBehind)
{
    for (const bool readOutput : {true, false}) {
        SCOPED_TRACE(readOutput ? "output read" : "output not read");
        const std::set<int> before = openDescriptors();
        {
            juce::ChildProcess child;
            ASSERT_TRUE(child.start("/bin/echo orvana", juce::ChildProcess::wantStdOut));
            if (readOutput) {
                EXPECT_EQ(child.readAllProcessOutput(), "orvana\n");
                // The pipe and the stream's copy of it.
                std::set<int> added = openDescriptors();
                for (int fd : before)
                    added.erase(fd);
                ASSERT_EQ(added.size(), 2u);
                struct stat first {
                }, second{};
                ASSERT_EQ(::fstat(*added.begin(), &first), 0);
                ASSERT_EQ(::fstat(*added.rbegin(), &second), 0);
                EXPECT_TRUE(S_ISFIFO(first.st_mode));
                EXPECT_EQ(first.st_ino, second.st_ino);
            } else {
                EXPECT_TRUE(child.waitForProcessToFinish(5000));
            }
        }
        EXPECT_EQ(openDescriptors(), before);
    }
}
