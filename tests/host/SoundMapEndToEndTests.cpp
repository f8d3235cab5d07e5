// The sound map in a host on the display: the stereo deliverable's editor in
// the test host's X11 window opens the "Sound MAP" window from its toolbar,
// which lists a small library that has no map yet and says how to build one;
// a user's pointer rebuilds the map, filters and picks from the list and
// morphs on the map. The menu, the alerts and the progress
// window run modal loops inside effEditIdle, which hold the host's thread:
// their input comes from a second thread with an X connection of its own.

#include "core/ParamIds.h"
#include "host/HostedEditor.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using orvana::test::Capture;
using orvana::test::channelsWithin;
using orvana::test::HostScreen;
using orvana::test::TopLevelWindow;

namespace {

namespace fs = std::filesystem;

constexpr VstInt32 kVolume = kIdGeneralLevel;
constexpr int kLastParameter = 548;

struct FixturePreset {
    const char* subBank;
    const char* name;
    float volume;
};

// Names are one word, as name files hold them. The Pads' values lie strictly inside the library's range, so any blend
// of them does too; no two presets share a value.
const FixturePreset kLibrary[] = {
    {"Bass", "BassDeep", 0.2f},  {"Bass", "BassRound", 0.26f},   {"Pads", "PadAlpha", 0.42f}, {"Pads", "PadBeta", 0.5f},
    {"Pads", "PadGamma", 0.58f}, {"Leads", "LeadBright", 0.74f}, {"Leads", "LeadSaw", 0.8f},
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
constexpr int kSelectorTop = 205;
constexpr int kSelectorFreeX = 636;  // right of every category toggle
constexpr std::uint32_t kSelectorBackground = 0x292b2a;
constexpr std::uint32_t kMapPlane = 0xdadae1;
constexpr std::uint32_t kForeground = 0xdce0df;
constexpr int kPadCategory = 1;
// The bar's list and map buttons, the selector's unselect-all button and
// "Pad" toggle, the zoom-fill button: centres in the browser window.
constexpr int kListButtonX = 577, kListButtonY = 16;
constexpr int kMapButtonX = 540, kMapButtonY = 16;
constexpr int kUnselectAllX = 573, kUnselectAllY = 523;
constexpr int kPadToggleX = 552, kPadToggleY = 249;
constexpr int kZoomFillX = 625, kZoomFillY = 193;
constexpr int kNavigatorRightX = 638, kNavigatorY = 100;
// The list's rows below its outline and header, and its name column.
constexpr int kFirstRowTop = 30 + 1 + 28, kRowHeight = 22, kRows = 20;
constexpr int kNameLeft = 1 + 16, kNameRight = 236;
// Markers are 16 pixels at zoom 1, 8 at zoom 0.5, their top-left corner at the entry's place.
constexpr int kMarkerSize = 16;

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

// Rows of the list whose name cell holds text (light pixels on the dark
// ground) or is filled with the light colour.
int rowsWithText(const Capture& window)
{
    int rows = 0;
    for (int row = 0; row < kRows; ++row) {
        int light = 0;
        const int top = kFirstRowTop + row * kRowHeight;
        for (int y = top + 2; y < top + kRowHeight - 2 && y < window.height; ++y)
            for (int x = kNameLeft; x < kNameRight && x < window.width; ++x) {
                const std::uint32_t p = window.at(x, y);
                light += ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) > 0x80 ? 1 : 0;
            }
        rows += light >= 10 ? 1 : 0;
    }
    return rows;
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
              // A menu or alert left open would hold the host's thread for good.
              for (int i = 0; i < 3 && !failure_.empty() && screen.connected(); ++i) {
                  screen.key("Escape");
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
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
    // Gives the window the keyboard and waits until it holds it; false when
    // it does not within seconds.
    static bool focus(HostScreen& screen, unsigned long window, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (screen.focusedTopLevel() == window)
                return true;
            screen.focus(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Answers a modal window with Return; false when it does not show, or stays.
    // The window is given the keyboard if it has not taken it, and the key
    // goes only while it holds it: one sent otherwise could reach the next
    // modal window (the progress window's Cancel after the question).
    static bool answer(HostScreen& screen, const std::string& title, double seconds)
    {
        const TopLevelWindow window = waitFor(screen, title, seconds);
        if (window.id == 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const TopLevelWindow now = screen.findTopLevel(title);
            if (now.id != window.id || !now.viewable)
                return true;
            if (screen.focusedTopLevel() != window.id)
                screen.focus(window.id);
            if (screen.focusedTopLevel() == window.id) {
                screen.key("Return");
                // The window closes at the host's next turn of its modal loop.
                for (int poll = 0; poll < 100 && screen.findTopLevel(title).id == window.id; ++poll)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    // Idles until the window shows; id 0 when it does not.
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
    Capture browserShot(const TopLevelWindow& window)
    {
        return screen.captureScreen(window.x, window.y, window.width, window.height);
    }
    // Loads the host saw: every load reports parameter 0 once.
    int loadsSeen() const
    {
        int loads = 0;
        for (const auto& call : host.calls())
            loads += call.opcode == audioMasterAutomate && call.index == 0 ? 1 : 0;
        return loads;
    }

    // Idles while the script runs on its thread, until it is done and until() holds.
    ::testing::AssertionResult drive(const InputThread::Script& script, const std::function<bool()>& until,
                                     int idles = 3000)
    {
        InputThread input(script);
        const bool reached = idleUntil([&] { return input.done() && (!input.failure().empty() || until()); }, idles);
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
    const int selectorY = first.y + kSelectorTop + 300;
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
    // No map yet: the plane says how to build one, at the top of the view,
    // and the list already shows the library.
    const auto hintPixels = [&](const Capture& shot) {
        int dark = 0;
        for (int y = kMapViewTop + 24; y < kMapViewTop + 100 && y < shot.height; ++y)
            for (int x = kMapViewLeft + 24; x < kMapViewLeft + kMapViewSize - 24 && x < shot.width; ++x) {
                const std::uint32_t p = shot.at(x, y);
                dark += ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70 ? 1 : 0;
            }
        return dark;
    };
    Capture hinted;
    idleUntil([&] {
        hinted = browserShot(first);
        return hintPixels(hinted) > 200;
    });
    hinted.keep("sound-map-e2e-no-map");
    EXPECT_GT(hintPixels(hinted), 200) << "the empty map does not say how to build it";
    clickBrowser(first, kListButtonX, kListButtonY);
    Capture library;
    idleUntil([&] {
        library = browserShot(first);
        return rowsWithText(library) == kPresets;
    });
    library.keep("sound-map-e2e-library");
    EXPECT_EQ(rowsWithText(library), kPresets) << "the list does not show the library";
    clickBrowser(first, kMapButtonX, kMapButtonY);
    ASSERT_TRUE(idleUntil([&] {
        const Capture shot = browserShot(first);
        return !shot.empty() && channelsWithin(shot.at(kMapViewLeft + 256, kMapViewTop + 256), kMapPlane, 2) &&
               hintPixels(shot) > 200;
    })) << "the map view does not come back";

    // 2. The map's menu rebuilds the map; the window then goes.
    ASSERT_FALSE(fs::exists(cacheFile()));
    const auto rebuildFromTheMenu = [&](HostScreen& input) -> std::string {
        // JUCE closes a menu at once when none of the plug-in's windows holds
        // the keyboard (under load the focus had not reached the map's window
        // yet): the window is given it, as a window manager would, and the
        // click waits until it has it.
        if (!InputThread::focus(input, first.id, 20))
            return "the map's window never took the keyboard";
        input.moveTo(planeX, planeY);
        // A slow hand's right click: its release comes more than a quarter of
        // a second after the menu opened at the press, as any release does
        // when a loaded machine handles it late, and JUCE takes such a
        // release for the end of a press-drag. The menu stays open all the
        // same, with nothing chosen.
        input.press(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        input.release(3);
        const TopLevelWindow menu = InputThread::waitFor(input, "menu", 20);
        if (menu.id == 0)
            return "no menu after the right click";
        // Also past the quarter of a second before which the menu takes no release.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        if (input.findTopLevel("Rebuild Preset Map").id != 0)
            return "the right click's release chose the menu's item";
        if (!input.findTopLevel("menu").viewable)
            return "the right click's release closed the menu";
        // Its one item fills the menu's window.
        input.moveTo(menu.x + menu.width / 2, menu.y + menu.height / 2);
        input.press();
        input.release();
        if (!InputThread::answer(input, "Rebuild Preset Map", 20))
            return "\"Rebuild Preset Map\" was not answered";
        if (!InputThread::answer(input, "Rebuild complete", 120))
            return "\"Rebuild complete\" was not answered";
        return "";
    };
    EXPECT_TRUE(drive(rebuildFromTheMenu, [&] { return soundMap().id == 0; }));
    EXPECT_TRUE(idleUntil([&] { return buttonShows(0); })) << "the button stays on";
    screen.captureScreen().keep("sound-map-e2e-rebuilt");
    const std::vector<CacheLine> cache = readCache(cacheFile());
    EXPECT_EQ(cache.size(), static_cast<size_t>(kPresets));
    for (const CacheLine& line : cache)
        EXPECT_NE(presetNamed(line.name), nullptr) << line.name;
    const Capture picture = Capture::readPng(mapImageFile());
    EXPECT_EQ(std::make_pair(picture.width, picture.height), std::make_pair(1024, 1024));
    ASSERT_EQ(cache.size(), static_cast<size_t>(kPresets));
    ASSERT_EQ(picture.width, 1024);

    // 3. A new browser over the new map: its plane shows the picture where no
    // marker lies.
    pressButton();
    const TopLevelWindow browser = waitForSoundMap();
    ASSERT_NE(browser.id, 0u) << "the button opened no window after the rebuild";
    const auto clearOfMarkers = [&](int x, int y, float zoom, int size, int margin) {
        for (const CacheLine& line : cache) {
            const int left = static_cast<int>(zoom * line.x), top = static_cast<int>(zoom * line.y);
            if (x >= left - margin && x < left + size + margin && y >= top - margin && y < top + size + margin)
                return false;
        }
        return true;
    };
    std::vector<std::pair<int, int>> planePoints;  // map pixels in the view at zoom 1
    for (int y = 24; y < 480 && planePoints.size() < 12; y += 40)
        for (int x = 24; x < 480 && planePoints.size() < 12; x += 40)
            if (clearOfMarkers(x, y, 1.0f, kMarkerSize, 8))
                planePoints.emplace_back(x, y);
    ASSERT_FALSE(planePoints.empty());
    const auto planeDiffers = [&](const Capture& shot) {
        int differing = 0;
        for (const auto& [x, y] : planePoints)
            differing += channelsWithin(shot.at(kMapViewLeft + x, kMapViewTop + y), picture.at(x, y), 2) ? 0 : 1;
        return differing;
    };
    Capture mapShot;
    idleUntil([&] {
        mapShot = browserShot(browser);
        return !mapShot.empty() && planeDiffers(mapShot) == 0;
    });
    mapShot.keep("sound-map-e2e-map");
    ASSERT_FALSE(mapShot.empty());
    EXPECT_EQ(planeDiffers(mapShot), 0) << "of " << planePoints.size() << " points of the plane";

    // The list, every category off, then the Pads alone.
    std::vector<const CacheLine*> pads;
    for (const CacheLine& line : cache)
        if (line.category == kPadCategory)
            pads.push_back(&line);
    ASSERT_EQ(pads.size(), 3u);
    ASSERT_NE(cache[1].category, kPadCategory) << "the walk's second preset is no Pad, or the pick proves nothing";
    clickBrowser(browser, kListButtonX, kListButtonY);
    clickBrowser(browser, kUnselectAllX, kUnselectAllY);
    clickBrowser(browser, kPadToggleX, kPadToggleY);
    Capture listShot;
    idleUntil([&] {
        listShot = browserShot(browser);
        return !listShot.empty() && rowsWithText(listShot) == static_cast<int>(pads.size());
    });
    listShot.keep("sound-map-e2e-list");
    EXPECT_EQ(rowsWithText(listShot), static_cast<int>(pads.size()));

    // 4. The second row loads the second Pad once; its echo loads nothing more.
    host.clearCalls();
    const int secondRowY = kFirstRowTop + kRowHeight + kRowHeight / 2;
    clickBrowser(browser, 100, secondRowY);
    EXPECT_TRUE(idleUntil([&] { return loadsSeen() > 0; })) << "the click loaded nothing";
    idleUntil([] { return false; }, 50);
    EXPECT_EQ(loadsSeen(), 1);
    std::vector<int> reports(kLastParameter + 1);
    for (const auto& call : host.calls())
        if (call.opcode == audioMasterAutomate && call.index >= 0 && call.index <= kLastParameter)
            ++reports[static_cast<size_t>(call.index)];
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 1), kLastParameter + 1)
        << "a parameter reported other than once";
    const FixturePreset* picked = presetNamed(pads[1]->name);
    ASSERT_NE(picked, nullptr);
    EXPECT_NEAR(getParameter(kVolume), picked->volume, 1e-6f) << "not " << picked->name << "'s value";
    Capture pickedShot;
    const auto rowFilled = [&](const Capture& shot) {
        return !shot.empty() && channelsWithin(shot.at(480, secondRowY), kForeground, 2) &&
               channelsWithin(shot.at(300, kFirstRowTop + kRowHeight + 2), kForeground, 2);
    };
    idleUntil([&] {
        pickedShot = browserShot(browser);
        return rowFilled(pickedShot);
    });
    pickedShot.keep("sound-map-e2e-picked");
    EXPECT_TRUE(rowFilled(pickedShot)) << std::hex << pickedShot.at(480, secondRowY);

    // 5. The whole map in view; a press between two Pads' markers morphs, a
    // drag moves the blend, and the arrow stays.
    const auto navigatorFramesAll = [&](const Capture& shot) {
        // The navigator's red frame of the view reaches its right edge once the whole map is in view.
        const std::uint32_t p = shot.empty() ? 0 : shot.at(kNavigatorRightX, kNavigatorY);
        return ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
    };
    clickBrowser(browser, kMapButtonX, kMapButtonY);
    ASSERT_TRUE(idleUntil([&] {
        const Capture shot = browserShot(browser);
        return !shot.empty() && rowsWithText(shot) == 0;
    })) << "the map view does not come back";
    clickBrowser(browser, kZoomFillX, kZoomFillY);
    ASSERT_TRUE(idleUntil([&] { return navigatorFramesAll(browserShot(browser)); }))
        << "the map does not show the whole plane";
    constexpr float kFill = 0.5f;
    constexpr int kFillMarker = kMarkerSize / 2;
    constexpr int kFillEdge = static_cast<int>(kFill * 1024) - 1;
    const auto clearOfPads = [&](int x, int y) {
        for (const CacheLine* pad : pads) {
            const int left = static_cast<int>(kFill * pad->x), top = static_cast<int>(kFill * pad->y);
            if (x >= left - 1 && x < left + kFillMarker + 1 && y >= top - 1 && y < top + kFillMarker + 1)
                return false;
        }
        return true;
    };
    int fromX = -1, fromY = -1;
    for (std::size_t a = 0; a < pads.size() && fromX < 0; ++a)
        for (std::size_t b = a + 1; b < pads.size() && fromX < 0; ++b) {
            const int x = std::clamp(static_cast<int>(kFill * (pads[a]->x + pads[b]->x) / 2), 0, kFillEdge);
            const int y = std::clamp(static_cast<int>(kFill * (pads[a]->y + pads[b]->y) / 2), 0, kFillEdge);
            if (clearOfPads(x, y))
                fromX = x, fromY = y;
        }
    ASSERT_GE(fromX, 0) << "no two Pads' markers with a free midpoint";
    // Towards the middle, so that the drag stays on the map.
    const int toY = fromY > kFillEdge / 2 ? fromY - 20 : fromY + 20;
    host.clearCalls();
    screen.drag(browser.id, kMapViewLeft + fromX, kMapViewTop + fromY, kMapViewLeft + fromX, kMapViewTop + toY, 10);
    EXPECT_TRUE(idleUntil([&] { return loadsSeen() > 0; })) << "the press loaded no morph sources";
    idleUntil([] { return false; }, 25);
    const float blended = getParameter(kVolume);
    float lowest = 1.0f, highest = 0.0f;
    for (const FixturePreset& preset : kLibrary) {
        lowest = std::min(lowest, preset.volume);
        highest = std::max(highest, preset.volume);
        EXPECT_GT(std::fabs(blended - preset.volume), 1e-4f) << "the morph gave " << preset.name << "'s value";
    }
    EXPECT_GT(blended, lowest);
    EXPECT_LT(blended, highest);
    const auto cyanAlong = [&](const Capture& shot) {
        int cyan = 0;
        for (int y = std::min(fromY, toY); y <= std::max(fromY, toY) && !shot.empty(); ++y)
            for (int x = std::max(fromX - 3, 0); x <= fromX + 3; ++x)
                cyan += channelsWithin(shot.at(kMapViewLeft + x, kMapViewTop + y), 0x00ffff, 2) ? 1 : 0;
        return cyan;
    };
    Capture morphShot;
    idleUntil([&] {
        morphShot = browserShot(browser);
        return cyanAlong(morphShot) >= 10;
    });
    morphShot.keep("sound-map-e2e-morphed");
    EXPECT_GE(cyanAlong(morphShot), 10) << "no arrow from (" << fromX << ", " << fromY << ") to " << toY;

    // 6. Closing the editor takes the window away; the instance closes cleanly.
    Display* display = static_cast<Display*>(host.xDisplay());
    static int sErrors = 0;
    sErrors = 0;
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++sErrors;
        return 0;
    });
    host.dispatch(effEditClose);
    host.closeEditor();
    EXPECT_EQ(screen.findTopLevel("Sound MAP").id, 0u) << "the window outlived the editor";
    host.close();
    XSync(display, False);
    XSetErrorHandler(previous);
    EXPECT_EQ(sErrors, 0);
}

}  // namespace
