// Closing an editor while its map is rebuilt, and the other waits for the GUI
// around modal loops. A close ends its own editor's modal loop at once (the
// rebuild's progress window, and the scaling behind it, among them), leaves
// another editor's menu alone up to a bound, and no request to end a loop
// outlives the wait that made it: a menu opened later stays open.

#include "core/BusyCounterScope.h"
#include "platform/JuceGlue.h"
#include "browser/PresetMapBuilder.h"
#include "support/RecordingSoundMap.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using orvana::test::RecordingSoundMap;
using orvana::test::TempHome;
using Clock = std::chrono::steady_clock;

namespace {

// Two editors, as far as the GUI's owners go.
const char editorA = 'A';
const char editorB = 'B';

void noSleep(int)
{
}

long millisSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto start = Clock::now();
    while (!done()) {
        if (millisSince(start) > milliseconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GuiWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr)
            juceInternWindowManagerAtoms();
        if (std::getenv("DISPLAY") == nullptr || juce::Desktop::getInstance().isHeadless())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        BusyCounterScope::setSleep(&noSleep);
        // A menu stays up only while a window of the process has the focus,
        // as a host's window has around an editor.
        focusHolder = std::make_unique<juce::Component>();
        focusHolder->setBounds(0, 0, 40, 40);
        focusHolder->addToDesktop(0);
        focusHolder->setVisible(true);
        focusHolder->toFront(true);
        const auto start = Clock::now();
        while (!juce::Process::isForegroundProcess() && millisSince(start) < 3000)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    void TearDown() override
    {
        focusHolder.reset();
        BusyCounterScope::setSleep(nullptr);
        // JUCE shuts down on its message thread: this one again.
        const JuceGuiScope back;
    }

    // A menu with one item; the thread holding the GUI runs it modally.
    static int showMenu()
    {
        juce::PopupMenu menu;
        menu.addItem(1, "Only");
        return menu.show();
    }
    static int modalCount()
    {
        auto* modals = juce::ModalComponentManager::getInstanceWithoutCreating();
        return modals != nullptr ? modals->getNumModalComponents() : 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::Component> focusHolder;
    TempHome home;
};

}  // namespace

// Editor A's host thread rebuilds A's map (its idle ran the click); the host
// closes A's editor from another thread while the presets are being placed,
// the step that runs for minutes on a large library. The close returns
// within a second and the old map stays.
TEST_F(GuiWaits, ClosingTheEditorDuringTheScalingReturnsWithinASecondAndKeepsTheOldMap)
{
    fs::create_directories(home.dataFolder() + "/save");
    const fs::path cacheFile = home.dataFolder() + "/save/presetCache.dat";
    const fs::path imageFile = home.dataFolder() + "/save/mapBackground.png";
    std::ofstream(cacheFile, std::ios::binary) << "old cache\n";
    std::ofstream(imageFile, std::ios::binary) << "old picture";
    RecordingSoundMap support;
    support.imageRoot = home.dataFolder();
    // Enough presets that the scaling takes seconds even in a fast build.
    constexpr int kPresets = 1600;
    for (int i = 0; i < kPresets; ++i)
        support.addPreset("P" + std::to_string(i), "User", i % 12, 0.001f * static_cast<float>(i));
    std::atomic<int> loaded{0};
    support.onLoad = [&](int) { ++loaded; };

    std::atomic<bool> ended{false};
    bool answered = true, completed = true;
    std::thread host([&] {
        const JuceGuiScope forA(&editorA);
        PresetMapBuilder builder(&support);
        answered = builder.runThread(juce::Thread::Priority::normal);
        completed = builder.completed();
        ended = true;
    });
    ASSERT_TRUE(waitUntil([&] { return loaded.load() == kPresets; }, 120000)) << "the walk did not end";
    // Past the walk: the presets are being placed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(ended.load()) << "the rebuild ended by itself: more presets needed";
    const auto start = Clock::now();
    {
        const JuceGuiCloseScope closingA(&editorA);
    }
    const long took = millisSince(start);
    host.join();
    EXPECT_LT(took, 1000) << "the close waited for the scaling";
    EXPECT_FALSE(answered);
    EXPECT_FALSE(completed);
    EXPECT_EQ(readFile(cacheFile), "old cache\n");
    EXPECT_EQ(readFile(imageFile), "old picture");
    EXPECT_EQ(support.getProcessLock()->load(), 0);
}

// Whoever holds the GUI in a modal loop (a menu) for editor A: another
// editor's open waits without ending it, another editor's close ends it only
// after the bound, and A's own close ends it at once.
TEST_F(GuiWaits, AModalLoopEndsAtOnceForItsOwnEditorsCloseOnlyAfterTheBoundForAnothersAndNeverForAnOpen)
{
    struct Case {
        const char* what;
        const void* owner;
        bool closing;
        long endsAfterAtLeast;  // -1: not by the waiter
        long endsBefore;
    };
    const Case cases[] = {
        {"B's open", &editorB, false, -1, 0},
        {"B's close", &editorB, true, juceCloseWaitLimitMilliseconds - 100, juceCloseWaitLimitMilliseconds + 1500},
        {"A's close", &editorA, true, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> inMenu{false}, menuEnded{false}, waiterIn{false};
        std::thread holder([&] {
            const JuceGuiScope forA(&editorA);
            juce::MessageManager::callAsync([&] { inMenu = true; });
            showMenu();
            menuEnded = true;
        });
        ASSERT_TRUE(waitUntil([&] { return inMenu.load(); }, 10000));
        const auto start = Clock::now();
        std::thread waiter([&] {
            if (c.closing) {
                const JuceGuiCloseScope gui(c.owner);
                waiterIn = true;
            } else {
                const JuceGuiScope gui(c.owner);
                waiterIn = true;
            }
        });
        if (c.endsAfterAtLeast < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            EXPECT_FALSE(menuEnded.load()) << "the menu was ended for another editor's open";
            // As the musician would: the menu goes away.
            juce::MessageManager::callAsync([] { juce::PopupMenu::dismissAllActiveMenus(); });
        }
        EXPECT_TRUE(waitUntil([&] { return menuEnded.load(); }, 10000));
        const long ended = millisSince(start);
        holder.join();
        waiter.join();
        EXPECT_TRUE(waiterIn.load());
        if (c.endsAfterAtLeast >= 0) {
            EXPECT_GE(ended, c.endsAfterAtLeast);
            EXPECT_LT(ended, c.endsBefore);
        }
    }
}

// A wait that lasted long (the holder worked without a modal loop and let go
// by itself) leaves nothing behind: a menu opened afterwards stays open.
TEST_F(GuiWaits, AMenuOpenedAfterALongWaitStaysOpen)
{
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "a close waited" : "an open waited");
        std::atomic<bool> holding{false};
        std::thread holder([&] {
            const JuceGuiScope forA(&editorA);
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        ASSERT_TRUE(waitUntil([&] { return holding.load(); }, 10000));
        std::thread waiter([&] {
            if (closing) {
                const JuceGuiCloseScope gui(&editorB);
            } else {
                const JuceGuiScope gui(&editorB);
            }
        });
        holder.join();
        waiter.join();

        const JuceGuiScope forA(&editorA);
        std::atomic<int> result{-1};
        juce::PopupMenu menu;
        menu.addItem(1, "Only");
        menu.showMenuAsync(juce::PopupMenu::Options(), [&](int chosen) { result = chosen; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
        EXPECT_EQ(modalCount(), 1) << "the menu was closed by a request left from the wait";
        EXPECT_EQ(result.load(), -1);
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        EXPECT_EQ(result.load(), 0);
    }
}
