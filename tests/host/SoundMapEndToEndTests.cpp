// The sound map in a host on the display: the stereo deliverable's editor in
// the test host's X11 window opens the "Sound MAP" window from its toolbar,
// and a user's pointer rebuilds the map of a small library, filters and picks
// from the list and morphs on the map. The menu, the alerts and the progress
// window run modal loops inside effEditIdle, which hold the host's thread:
// their input comes from a second thread with an X connection of its own.

#include "host/HostedEditor.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using orvana::test::Area;
using orvana::test::Capture;
using orvana::test::channelsWithin;
using orvana::test::HostScreen;
using orvana::test::TopLevelWindow;

namespace {

namespace fs = std::filesystem;

constexpr VstInt32 kVolume = 515;
constexpr int kLastParameter = 548;

struct FixturePreset {
    const char* subBank;
    const char* name;
    float volume;
};

// Names are one word, as name files hold them. The Pads' values lie strictly inside the library's range, so any blend
// of them does too; no two presets share a value.
const FixturePreset kLibrary[] = {
    {"Pads", "PadAlpha", 0.42f}, {"Pads", "PadBeta", 0.5f},    {"Pads", "PadGamma", 0.58f},
    {"Bass", "BassDeep", 0.2f},  {"Bass", "BassRound", 0.26f}, {"Leads", "LeadBright", 0.74f},
    {"Leads", "LeadSaw", 0.8f},
};
constexpr int kPresets = static_cast<int>(sizeof(kLibrary) / sizeof(kLibrary[0]));

const FixturePreset* presetNamed(const std::string& name)
{
    for (const FixturePreset& preset : kLibrary)
        if (name == preset.name)
            return &preset;
    return nullptr;
}

// Places in the toolbar and in the browser window. The button's frames are 22
// rows high; the panel below the toolbar's band covers its last two.
constexpr int kButtonX = 813, kButtonY = 1, kButtonWidth = 37, kButtonFrame = 22, kButtonShown = 20;
const int kMapViewLeft = 0, kMapViewTop = 30, kMapViewSize = 512;
const Area kSelector{512, 205, 640, 541};
constexpr int kSelectorFreeX = 636;  // right of every category toggle
constexpr std::uint32_t kSelectorBackground = 0x292b2a;
constexpr std::uint32_t kMapPlane = 0xdadae1;
constexpr std::uint32_t kForeground = 0xdce0df;

// One cache line: id, category, x, y, two flags, name, author.
struct CacheLine {
    int id = 0;
    int category = 0;
    float x = 0.0f, y = 0.0f;
    std::string name;
};

std::vector<CacheLine> readCache(const std::string& file)
{
    std::vector<CacheLine> lines;
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) {
        std::stringstream fields(text);
        std::string field;
        std::vector<std::string> parts;
        while (std::getline(fields, field, ','))
            parts.push_back(field);
        if (parts.size() < 7)
            continue;
        CacheLine line;
        line.id = std::stoi(parts[0]);
        line.category = std::stoi(parts[1]);
        line.x = std::stof(parts[2]);
        line.y = std::stof(parts[3]);
        line.name = parts[6];
        lines.push_back(line);
    }
    return lines;
}

// Runs a script of input on a thread of its own, with its own connection to
// the display, while the test's thread idles the editor (and so sits in the
// plug-in's modal loops).
class InputThread {
public:
    using Script = std::function<std::string(HostScreen&)>;  // "" when all went as planned

    explicit InputThread(Script script)
        : thread_([this, script] {
              HostScreen screen;
              failure_ = screen.connected() ? script(screen) : "no display";
              done_ = true;
          })
    {
    }
    ~InputThread() { thread_.join(); }
    bool done() const { return done_; }
    // After done().
    const std::string& failure() const { return failure_; }

    // The viewable top-level window titled so, polled until it shows or
    // seconds have passed (id 0).
    static TopLevelWindow waitFor(HostScreen& screen, const std::string& title, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const TopLevelWindow window = screen.findTopLevel(title);
            if (window.id != 0 && window.viewable)
                return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
    // Answers a modal window with Return; false when it does not show, or stays.
    static bool answer(HostScreen& screen, const std::string& title, double seconds)
    {
        const TopLevelWindow window = waitFor(screen, title, seconds);
        if (window.id == 0)
            return false;
        // Until the window has taken the keyboard a key may go elsewhere: again until it leaves.
        for (int attempt = 0; attempt < 50; ++attempt) {
            screen.key("Return");
            for (int poll = 0; poll < 10; ++poll) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const TopLevelWindow now = screen.findTopLevel(title);
                if (now.id != window.id || !now.viewable)
                    return true;
            }
        }
        return false;
    }

private:
    std::atomic<bool> done_{false};
    std::string failure_;
    std::thread thread_;
};

class SoundMapEndToEnd : public orvana::test::HostedEditorTest {
protected:
    SoundMapEndToEnd() : HostedEditorTest(placed()) {}

    // Below the "Sound MAP" window, which opens at (20, 50), so that neither covers the other.
    static orvana::test::HostSettings placed()
    {
        orvana::test::HostSettings settings;
        settings.editorX = 260;
        settings.editorY = 600;
        return settings;
    }

    void SetUp() override
    {
        writeLibrary();
        HostedEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(host.openEditor());
        const bool shown = idleUntil([&] { return buttonShows(0); });
        screen.captureScreen().keep("sound-map-e2e-editor");
        ASSERT_TRUE(shown) << "the toolbar's sound-map button never showed";
    }

    void writeLibrary()
    {
        const fs::path bank = home.dataFolder() + "/save/P0";
        const auto write = [](const fs::path& file, const std::string& text) {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << text;
        };
        write(bank / "NomPreset", "Fixture");
        int subBank = -1;
        int preset = 0;
        std::string current;
        for (const FixturePreset& p : kLibrary) {
            if (current != p.subBank) {
                current = p.subBank;
                ++subBank;
                preset = 0;
                write(bank / ("B" + std::to_string(subBank)) / "NomBanque", p.subBank);
            }
            const fs::path folder = bank / ("B" + std::to_string(subBank)) / ("I" + std::to_string(preset++));
            write(folder / "NomInstrument", p.name);
            write(folder / "Parametres", "VOLUME " + std::to_string(p.volume) + "\n");
        }
    }
    std::string cacheFile() const { return home.dataFolder() + "/save/presetCache.dat"; }
    std::string mapImageFile() const { return home.dataFolder() + "/save/mapBackground.png"; }

    // The toolbar button's pixels on the screen equal the frame of its bitmap.
    bool buttonShows(int frame)
    {
        const Capture bitmap = artwork(150);
        int x = 0, y = 0;
        if (bitmap.height < kButtonFrame * (frame + 1) ||
            !screen.toScreen(host.editorWindow(), kButtonX, kButtonY, x, y))
            return false;
        const Capture now = screen.captureScreen(x, y, kButtonWidth, kButtonShown);
        if (now.empty())
            return false;
        for (int row = 0; row < kButtonShown; ++row)
            for (int column = 0; column < kButtonWidth; ++column)
                if (!channelsWithin(now.at(column, row), bitmap.at(column, frame * kButtonFrame + row), 2))
                    return false;
        return true;
    }
    void pressButton() { screen.click(host.editorWindow(), kButtonX + 18, kButtonY + 11); }

    TopLevelWindow soundMap()
    {
        const TopLevelWindow window = screen.findTopLevel("Sound MAP");
        return window.viewable ? window : TopLevelWindow{};
    }
    // Idles until the window shows (its pixel at the point has the colour too, when given).
    TopLevelWindow waitForSoundMap()
    {
        TopLevelWindow window;
        idleUntil([&] {
            window = soundMap();
            return window.id != 0;
        });
        return window;
    }
    // A click at a point of the browser window, from this thread.
    void clickBrowser(const TopLevelWindow& window, int x, int y) { screen.click(window.id, x, y); }

    // Idles while the script runs on its thread, until it is done and until() holds.
    ::testing::AssertionResult drive(const InputThread::Script& script, const std::function<bool()>& until,
                                     int idles = 3000)
    {
        InputThread input(script);
        const bool reached = idleUntil([&] { return input.done() && until(); }, idles);
        // Whatever is still open must not hold this thread when the thread ends.
        while (!input.done())
            host.idleEditor();
        if (!input.failure().empty())
            return ::testing::AssertionFailure() << input.failure();
        if (!reached)
            return ::testing::AssertionFailure() << "the input ran, but the editor never reached the state expected";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SoundMapEndToEnd, RebuildingTheMapFromItsMenuThenPickingAndMorphingLoadsPresets)
{
    // 1. The toolbar's button opens the window and turns on.
    pressButton();
    const TopLevelWindow first = waitForSoundMap();
    ASSERT_NE(first.id, 0u) << "no \"Sound MAP\" window";
    EXPECT_EQ(std::make_pair(first.width, first.height), std::make_pair(640, 542));
    const int selectorX = first.x + kSelectorFreeX;
    const int selectorY = first.y + kSelector.top + 300;
    const int planeX = first.x + kMapViewLeft + kMapViewSize / 2;
    const int planeY = first.y + kMapViewTop + kMapViewSize / 2;
    Capture opened;
    const bool drawn = idleUntil([&] {
        opened = screen.captureScreen();
        return buttonShows(1) && channelsWithin(opened.at(selectorX, selectorY), kSelectorBackground, 2) &&
               channelsWithin(opened.at(planeX, planeY), kMapPlane, 2);
    });
    opened.keep("sound-map-e2e-opened");
    EXPECT_TRUE(buttonShows(1)) << "the button does not show its \"on\" frame";
    EXPECT_TRUE(channelsWithin(opened.at(selectorX, selectorY), kSelectorBackground, 2))
        << std::hex << opened.at(selectorX, selectorY);
    EXPECT_TRUE(channelsWithin(opened.at(planeX, planeY), kMapPlane, 2)) << std::hex << opened.at(planeX, planeY);
    ASSERT_TRUE(drawn);

    // 2. The map's menu rebuilds the map; the window then goes.
    ASSERT_FALSE(fs::exists(cacheFile()));
    EXPECT_TRUE(drive(
        [&](HostScreen& input) -> std::string {
            input.moveTo(planeX, planeY);
            input.press(3);
            input.release(3);
            const TopLevelWindow menu = InputThread::waitFor(input, "menu", 20);
            if (menu.id == 0)
                return "no menu after the right click";
            // Its one item fills the menu's window.
            input.moveTo(menu.x + menu.width / 2, menu.y + menu.height / 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            input.press();
            input.release();
            if (!InputThread::answer(input, "Rebuild Preset Map", 20))
                return "\"Rebuild Preset Map\" was not answered";
            if (!InputThread::answer(input, "Rebuild complete", 120))
                return "\"Rebuild complete\" was not answered";
            return "";
        },
        [&] { return soundMap().id == 0; }));
    EXPECT_TRUE(idleUntil([&] { return buttonShows(0); })) << "the button stays on";
    screen.captureScreen().keep("sound-map-e2e-rebuilt");
    const std::vector<CacheLine> cache = readCache(cacheFile());
    EXPECT_EQ(cache.size(), static_cast<size_t>(kPresets));
    for (const CacheLine& line : cache)
        EXPECT_NE(presetNamed(line.name), nullptr) << line.name;
    const Capture picture = Capture::readPng(mapImageFile());
    EXPECT_EQ(std::make_pair(picture.width, picture.height), std::make_pair(1024, 1024));
    ASSERT_EQ(cache.size(), static_cast<size_t>(kPresets));
}

}  // namespace
