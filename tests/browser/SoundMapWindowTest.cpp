// The "Sound MAP" window as the toolbar's mixin drives it: shown, hidden and
// shown again with the same browser, changes delivered only while visible,
// deletion by every route exactly once. Needs the test command's display.

#include "browser/CPresetBrowser.h"
#include "browser/CPresetBrowserWindow.h"
#include "browser/CPresetCache.h"
#include "browser/CPresetMapComponent.h"
#include "browser/CMapLookAndFeel.h"
#include "browser/CMapNavigator.h"
#include "browser/CPresetListComponent.h"
#include "browser/PresetMapButton.h"
#include "browser/OvViewport.h"
#include "browser/SliderExt.h"
#include "browser/MapBackground.h"
#include "browser/SMToolbarSupport.h"
#include "core/BusyCounterScope.h"
#include "platform/JuceGlue.h"
#include "platform/CControls.h"
#include "support/OddFiles.h"
#include "support/RecordingSoundMap.h"
#include "support/TempHome.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;
using orvana::test::RecordingSoundMap;
using orvana::test::TempHome;

namespace {

void noSleep(int)
{
}

void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// The contract's close reaches the owner's removePresetBrowser, as the
// editor forwards it in the plug-in.
struct ClosingSoundMap : RecordingSoundMap {
    std::function<void()> onClose;
    void closeSoundMap() override
    {
        RecordingSoundMap::closeSoundMap();
        if (onClose)
            onClose();
    }
};

// The toolbar's part: optionally deletes a hidden window, as in the maker's
// standalone host.
struct Owner : SMToolbarSupport {
    int hiddenCalls = 0;
    bool deleteHidden = false;
    void processWindowVisibilityChanged(juce::DocumentWindow*) override
    {
        ++hiddenCalls;
        if (deleteHidden)
            removePresetBrowser();
    }
};

int soundMapWindows()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent(i)->getName() == "Sound MAP")
            ++count;
    return count;
}

class SoundMapWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the plug-in's start does: the server may have no window manager.
        if (std::getenv("DISPLAY") != nullptr)
            juceInternWindowManagerAtoms();
        if (juce::Desktop::getInstance().isHeadless())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        BusyCounterScope::setSleep(&noSleep);
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        fs::create_directories(home.dataFolder() + "/save");
        support.imageRoot = home.dataFolder();
        CPresetCache cache;
        const char* names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            support.addPreset(names[i], "Factory", i + 1, 0.01f * (i + 1));
            CPresetCacheEntry entry = CPresetCache::makeEntry(&support, support.presets[i].id, i + 1);
            entry.x = 200.0f + 150.0f * i;
            entry.y = 800.0f - 140.0f * i;
            cache.entries().push_back(entry);
        }
        ASSERT_TRUE(cache.saveCache("save/presetCache.dat", support.getPluginSpecific()));
        owner = std::make_unique<Owner>();
        owner->setSoundMapButton(&button);
        support.onClose = [this] { owner->removePresetBrowser(); };
    }
    void TearDown() override
    {
        owner.reset();
        pump();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        BusyCounterScope::setSleep(nullptr);
    }

    CPresetBrowser* browser() const
    {
        auto* window = dynamic_cast<CPresetBrowserWindow*>(owner->getSoundMapWindow());
        return window != nullptr ? window->getBrowser() : nullptr;
    }
    int idOf(int index) const { return support.presets[static_cast<std::size_t>(index)].id; }

    juce::ScopedJuceInitialiser_GUI juce;
    CMapLookAndFeel lookAndFeel;
    TempHome home;
    ClosingSoundMap support;
    COnOffButton button{CRect(0, 0, 20, 20), nullptr, 2144, nullptr};
    std::unique_ptr<Owner> owner;
};

TEST_F(SoundMapWindow, PressesShowHideAndShowTheSameBrowserWithItsStateAndTheButtonFollows)
{
    owner->showPresetBrowser(&support);
    juce::DocumentWindow* window = owner->getSoundMapWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_EQ(window->getName(), "Sound MAP");
    EXPECT_EQ(window->getPosition(), juce::Point<int>(20, 50));
    EXPECT_EQ(browser()->getWidth(), 640);
    EXPECT_EQ(browser()->getHeight(), 542);
    EXPECT_EQ(button.getValue(), 1.0f);

    CPresetBrowser* first = browser();
    owner->presetChangedSoundMap(idOf(2));
    owner->idleSoundMap();
    ASSERT_NE(first->getCurrentEntry(), nullptr);

    owner->showPresetBrowser(&support);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(button.getValue(), 0.0f);
    EXPECT_EQ(owner->hiddenCalls, 1);
    EXPECT_EQ(owner->getSoundMapWindow(), window) << "a hidden window is kept";

    owner->showPresetBrowser(&support);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(button.getValue(), 1.0f);
    EXPECT_EQ(browser(), first);
    EXPECT_EQ(first->getCurrentEntry()->id, idOf(2)) << "the browser keeps what it showed";
    EXPECT_EQ(soundMapWindows(), 1);
}

TEST_F(SoundMapWindow, TheCloseButtonOnlyHidesAndChangesWaitUntilTheWindowIsVisibleTheLastWinning)
{
    owner->showPresetBrowser(&support);
    auto* window = dynamic_cast<CPresetBrowserWindow*>(owner->getSoundMapWindow());
    ASSERT_NE(window, nullptr);
    window->closeButtonPressed();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(button.getValue(), 0.0f);
    EXPECT_EQ(owner->getSoundMapWindow(), window);

    owner->presetChangedSoundMap(idOf(1));
    owner->presetChangedSoundMap(idOf(3));
    owner->idleSoundMap();
    EXPECT_TRUE(owner->isSoundMapChangePending()) << "hidden: the change waits";
    EXPECT_EQ(window->getBrowser()->getCurrentEntry(), nullptr);

    owner->showPresetBrowser(&support);
    owner->idleSoundMap();
    EXPECT_FALSE(owner->isSoundMapChangePending());
    ASSERT_NE(window->getBrowser()->getCurrentEntry(), nullptr);
    EXPECT_EQ(window->getBrowser()->getCurrentEntry()->id, idOf(3));
    EXPECT_TRUE(window->getBrowser()->getBackHistory().empty()) << "only the last change is shown";
    EXPECT_EQ(support.loads, 0) << "a change made elsewhere is not loaded again";
}

TEST_F(SoundMapWindow, TeardownWhileOpenLeavesNoWindowAndEveryFurtherDeletionDoesNothing)
{
    owner->showPresetBrowser(&support);
    juce::Component::SafePointer<juce::Component> window(owner->getSoundMapWindow());
    owner->presetChangedSoundMap(idOf(0));

    owner->deleteSoundMapComponents();
    EXPECT_EQ(window.getComponent(), nullptr);
    EXPECT_EQ(owner->getSoundMapWindow(), nullptr);
    EXPECT_EQ(button.getValue(), 0.0f);
    EXPECT_EQ(soundMapWindows(), 0);
    EXPECT_EQ(owner->hiddenCalls, 0) << "a deletion is not a hide";

    owner->deleteSoundMapComponents();
    owner->removePresetBrowser();
    EXPECT_EQ(owner->hiddenCalls, 0);
    EXPECT_TRUE(owner->isSoundMapChangePending()) << "the change outlives the window";

    // The next press builds a fresh browser, which then gets the change.
    owner->showPresetBrowser(&support);
    ASSERT_NE(browser(), nullptr);
    owner->idleSoundMap();
    ASSERT_NE(browser()->getCurrentEntry(), nullptr);
    EXPECT_EQ(browser()->getCurrentEntry()->id, idOf(0));
}

TEST_F(SoundMapWindow, AReloadFromInsideTheBrowserReturnsBeforeTheWindowIsDeletedAtTheNextPump)
{
    owner->showPresetBrowser(&support);
    juce::Component::SafePointer<juce::Component> window(owner->getSoundMapWindow());
    juce::Component::SafePointer<juce::Component> content(browser());

    // As from the map view's handler after a rebuild: the browser asks the
    // plug-in to close it and is still there when the call returns.
    browser()->forceReloading();
    EXPECT_EQ(support.soundMapCloses, 1);
    EXPECT_EQ(owner->getSoundMapWindow(), nullptr);
    EXPECT_EQ(button.getValue(), 0.0f);
    ASSERT_NE(window.getComponent(), nullptr);
    ASSERT_NE(content.getComponent(), nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(owner->hiddenCalls, 0) << "a forgotten window does not report its hiding";

    pump();
    EXPECT_EQ(window.getComponent(), nullptr);
    EXPECT_EQ(content.getComponent(), nullptr);
    EXPECT_EQ(soundMapWindows(), 0);
}

TEST_F(SoundMapWindow, UnderTheStandaloneRuleTheCloseButtonLeavesNoWindowAndTheNextPressBuildsAFreshOne)
{
    owner->deleteHidden = true;
    owner->showPresetBrowser(&support);
    owner->presetChangedSoundMap(idOf(1));
    owner->idleSoundMap();
    auto* window = dynamic_cast<CPresetBrowserWindow*>(owner->getSoundMapWindow());
    ASSERT_NE(window, nullptr);
    window->closeButtonPressed();
    EXPECT_EQ(owner->getSoundMapWindow(), nullptr);
    EXPECT_EQ(button.getValue(), 0.0f);
    pump();
    EXPECT_EQ(soundMapWindows(), 0);

    owner->showPresetBrowser(&support);
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(browser()->getCurrentEntry(), nullptr) << "a fresh browser shows no preset yet";
    EXPECT_EQ(button.getValue(), 1.0f);
}

// The picture behind the map as the window opens. The map builder's own
// picture shows. A damaged one (cut in half, it crashed the host inside
// libpng), one declaring another size or kind (a 30000 x 30000 PNG took
// 6.6 GB), or something that is no regular file (a FIFO held the window for
// good) gives the map without picture, and nothing else in the data folder
// changes.
TEST_F(SoundMapWindow, ADamagedOrOddPictureOpensTheMapWithoutItAndTouchesNothingElse)
{
    const std::string picture = home.dataFolder() + "/save/mapBackground.png";
    {
        CPresetCache cache;
        cache.loadCache("save/presetCache.dat", support.getPluginSpecific());
        ASSERT_EQ(cache.entries().size(), 4u);
        ASSERT_TRUE(writeMapBackground(cache.entries(), support.getPluginSpecific(), "save/mapBackground.png"));
    }
    std::ifstream in(picture, std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(good.size(), 33u);
    std::string huge = good;
    for (int at : {16, 20}) {
        huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = char(0x75), huge[at + 3] = char(0x30);  // 30000
    }
    const auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));

    struct Case {
        std::string name;
        std::string bytes;
        bool shown;
    };
    const Case written[] = {
        {"the map builder's picture", good, true},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"declaring 30000 x 30000", huge, false},
        {"a GIF declaring 65535 x 65535",
         std::string("GIF89a\xff\xff\xff\xff\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\xff\xff", 26), false},
    };
    const auto openAndClose = [&](const std::string& name, bool shown) {
        const auto before = orvana::test::recordFolder(home.dataFolder());
        {
            // A hang check for the whole window; the reader alone has a second.
            const orvana::test::Watchdog watchdog("the window over a picture " + name, std::chrono::seconds(30));
            owner->showPresetBrowser(&support);
            ASSERT_NE(browser(), nullptr);
            EXPECT_EQ(browser()->getMapView().getBackgroundImage().isValid(), shown);
            pump();
            owner->deleteSoundMapComponents();
            pump();
        }
        EXPECT_EQ(orvana::test::differences(before, orvana::test::recordFolder(home.dataFolder())), "");
    };
    for (const Case& c : written) {
        SCOPED_TRACE(c.name);
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << c.bytes;
        openAndClose(c.name, c.shown);
    }
    for (const auto& odd : orvana::test::kOddFiles) {
        SCOPED_TRACE(odd.name);
        ASSERT_TRUE(orvana::test::makeOdd(picture, odd.kind));
        openAndClose(odd.name, false);
    }
}

// A fresh install has no map yet. The list still shows the library's presets
// (named by the library, nothing loaded), a pick loads one, the map has no
// marker and says at the top of what it shows how to build it, and the
// navigator marks nothing.
TEST_F(SoundMapWindow, WithoutAMapTheListShowsTheLibraryAndTheMapSaysHowToBuildIt)
{
    fs::remove(home.dataFolder() + "/save/presetCache.dat");
    // The walk enters an empty sub-bank at a preset that is not there: no name.
    support.addPreset("", "Factory", 2);

    owner->showPresetBrowser(&support);
    ASSERT_NE(browser(), nullptr);
    CPresetMapComponent& map = browser()->getMapView();
    EXPECT_FALSE(map.isBuilt());
    EXPECT_TRUE(map.getMarkers().isEmpty());
    EXPECT_EQ(support.loads, 0) << "listing the library loads nothing";
    const std::vector<const CPresetCacheEntry*>& rows = browser()->getListView().getRows();
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)]->id, idOf(i));
        EXPECT_STREQ(rows[static_cast<std::size_t>(i)]->name,
                     support.presets[static_cast<std::size_t>(i)].name.c_str());
        EXPECT_EQ(rows[static_cast<std::size_t>(i)]->category, i + 1);
    }

    // The hint: dark text in the top band of the viewport's view, the plane's
    // own colour below it, whatever the zoom.
    for (const double zoom : {1.0, 0.5, 3.0}) {
        SCOPED_TRACE(zoom);
        browser()->getZoomSlider().setValue(zoom, juce::sendNotificationSync);
        pump();
        juce_ov::Viewport& viewport = browser()->getMapViewport();
        const juce::Image shot = viewport.createComponentSnapshot(viewport.getLocalBounds());
        int dark = 0;
        for (int y = 24; y < 100; ++y)
            for (int x = 24; x < 488; ++x)
                dark += shot.getPixelAt(x, y).getBrightness() < 0.4f ? 1 : 0;
        EXPECT_GT(dark, 200) << "no hint at the top of the view";
        for (const auto& [x, y] : {std::pair{256, 256}, std::pair{100, 400}, std::pair{480, 480}})
            EXPECT_EQ(shot.getPixelAt(x, y).getARGB(), 0xffdadae1u) << x << ", " << y;
    }

    // A pick from the list loads the preset and leaves the navigator unmarked.
    browser()->getListView().selectedRowsChanged(2);
    EXPECT_EQ(support.loadedIds, std::vector<int>{idOf(2)});
    ASSERT_NE(browser()->getCurrentEntry(), nullptr);
    EXPECT_EQ(browser()->getCurrentEntry()->id, idOf(2));
    EXPECT_FALSE(browser()->getNavigator().getMarker().isVisible());
    // A change made elsewhere is shown in the list.
    owner->presetChangedSoundMap(idOf(3));
    owner->idleSoundMap();
    EXPECT_EQ(browser()->getCurrentEntry()->id, idOf(3));
    EXPECT_EQ(support.loads, 1);
}

// A map built from a cache says nothing of the kind.
TEST_F(SoundMapWindow, ABuiltMapShowsNoHint)
{
    owner->showPresetBrowser(&support);
    ASSERT_NE(browser(), nullptr);
    EXPECT_TRUE(browser()->getMapView().isBuilt());
    EXPECT_EQ(browser()->getMapView().getMarkers().size(), 4);
    pump();
    juce_ov::Viewport& viewport = browser()->getMapViewport();
    const juce::Image shot = viewport.createComponentSnapshot(viewport.getLocalBounds());
    int dark = 0;
    for (int y = 24; y < 100; ++y)
        for (int x = 24; x < 488; ++x)
            dark += shot.getPixelAt(x, y).getBrightness() < 0.4f ? 1 : 0;
    EXPECT_EQ(dark, 0);
}

TEST_F(SoundMapWindow, WithoutAContractNothingOpens)
{
    button.setValue(1.0f);
    owner->showPresetBrowser(nullptr);
    EXPECT_EQ(owner->getSoundMapWindow(), nullptr);
    EXPECT_EQ(button.getValue(), 0.0f);
}

}  // namespace
