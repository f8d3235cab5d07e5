// The sound map on the recording fake, offscreen: zoom, category filter,
// highlight, the nearest-four search, the morph press, marker clicks, the
// rebuild flow through the modal seam, hostile cache entries, and the
// markers' own drawing.

#include "browser/CMorpherArrowsComponent.h"
#include "browser/CPresetMapComponent.h"
#include "browser/IPresetSelector.h"
#include "browser/PresetMapButton.h"
#include "browser/SliderExt.h"
#include "core/BusyCounterScope.h"
#include "support/CacheEntries.h"
#include "support/RecordingSoundMap.h"
#include "support/ScriptedBrowserModals.h"
#include "support/SyntheticMouse.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using orvana::test::mouseAt;
using orvana::test::pumpMessages;
using orvana::test::RecordingSoundMap;
using orvana::test::ScriptedBrowserModals;
using orvana::test::TempHome;

namespace {

// Takes the place of the sleep in BusyCounterScope and returns at once, so code that waits there
// costs the tests no time.
void noSleep(int)
{
}

CPresetCacheEntry entry(int id, int category, float x, float y, const char* name = "")
{
    return orvana::test::placedEntry(id, category, x, y, name);
}

class RecordingSelector : public IPresetSelector {
public:
    void selectPreset(const CPresetCacheEntry* entry) override { selected.push_back(entry); }
    // The count goes up before the hook runs, because the hook may destroy the map that is making
    // this call.
    void forceReloading() override
    {
        ++reloads;
        if (onReload)
            onReload();
    }
    std::vector<const CPresetCacheEntry*> selected;
    int reloads = 0;
    // Empty unless a test sets it. Calling an empty std::function throws, hence the check before
    // the call.
    std::function<void()> onReload;
};

class PresetMap : public ::testing::Test {
protected:
    // The sleep function is a static setting shared by the whole process, so TearDown has to take
    // the replacement out again after each test.
    void SetUp() override { BusyCounterScope::setSleep(&noSleep); }
    void TearDown() override { BusyCounterScope::setSleep(nullptr); }

    // A map at zoom 1 over the entries; presets of the fake get the same ids.
    CPresetMapComponent& makeMap(const std::vector<CPresetCacheEntry>& entries)
    {
        // This cache ends with the call. Tests must therefore compare with cached(), which asks
        // the map for its own entries, and not with addresses from here.
        CPresetCache cache;
        for (const CPresetCacheEntry& e : entries) {
            cache.entries().push_back(e);
            // The values rise with the number of presets the fake already holds: 0.01 for the
            // first, 0.02 for the second. A test that builds several maps has to clear
            // support.presets in between, or the old presets stay beside the new ones.
            support.addPreset(e.name, "Factory", e.category, 0.01f * static_cast<float>(support.presets.size() + 1));
            support.presets.back().id = e.id;
        }
        map = std::make_unique<CPresetMapComponent>(&support, cache);
        map->setPresetSelector(&selector);
        // At zoom 1 a point on the map has the same numbers as a point on the plane, so tests can
        // use entry coordinates directly for mouse positions.
        map->setZoomFactor(1.0f);
        return *map;
    }
    // Markers stand in the order of the cache entries, so one index serves for marker(), cached()
    // and support.presets alike.
    PresetMapButton& marker(int index) { return *map->getMarkers()[index]; }
    const CPresetCacheEntry* cached(int index) { return &map->getPresetCache().entries()[static_cast<size_t>(index)]; }

    struct Found {
        const CPresetCacheEntry* entries[4];
        juce::Point<float> points[4];
    };
    Found search(int x, int y)
    {
        // Zeroed beforehand, so slots that the search leaves alone read as null.
        Found found{};
        map->findNearestPresets(x, y, found.entries, found.points);
        return found;
    }

    // The order of these members matters. JUCE has to start first, and the map comes last so that
    // it is destroyed before the selector and the sound map it was given pointers to.
    juce::ScopedJuceInitialiser_GUI juce;
    RecordingSoundMap support;
    RecordingSelector selector;
    std::unique_ptr<CPresetMapComponent> map;
};

}  // namespace

// Sizes and positions are cut to whole pixels, not rounded: at 1.9 a marker is 30.4 and becomes
// 30, and the map is 1945.6 and becomes 1945. Markers stop growing at 32 pixels, although 3.0 * 16
// would give 48.
TEST_F(PresetMap, ZoomSizesTheMarkersAndTheMapAndPlacesTopLeftCorners)
{
    makeMap({entry(1001001, 1, 100.7f, 51.3f), entry(1001002, 2, 1000.0f, 3.9f)});
    struct Case {
        float zoom;
        int marker, map;
    };
    for (const Case c : {Case{0.5f, 8, 512}, Case{1.0f, 16, 1024}, Case{1.9f, 30, 1945}, Case{3.0f, 32, 3072}}) {
        SCOPED_TRACE(c.zoom);
        map->setZoomFactor(c.zoom);
        EXPECT_EQ(map->getZoomFactor(), c.zoom);
        EXPECT_EQ(map->getWidth(), c.map);
        EXPECT_EQ(map->getHeight(), c.map);
        EXPECT_EQ(marker(0).getBounds(), juce::Rectangle<int>(static_cast<int>(c.zoom * 100.7f),
                                                              static_cast<int>(c.zoom * 51.3f), c.marker, c.marker));
        EXPECT_EQ(marker(1).getPosition(),
                  juce::Point<int>(static_cast<int>(c.zoom * 1000.0f), static_cast<int>(c.zoom * 3.9f)));
    }
}

// A rebuilt map puts presets up to 1023 on both axes: a marker there stands
// whole inside the map, is drawn there and takes the clicks on it.
TEST_F(PresetMap, MarkersAtTheFarEdgesStandWholeInsideTheMapAndTakeClicks)
{
    // At zoom 1 a 16-pixel marker fits only up to 1024 - 16 = 1008, so 1023 and 1015.5 are both
    // moved back to 1008. The last entry needs this on the x axis only, which shows that each axis
    // is limited by itself.
    makeMap({entry(1001001, 3, 1023.0f, 1023.0f), entry(1001002, 1, 1023.0f, 0.0f), entry(1001003, 2, 0.0f, 1023.0f),
             entry(1001004, 4, 1015.5f, 500.0f)});
    // JUCE's getComponentAt finds nothing in an invisible component, and a new component starts
    // invisible.
    map->setVisible(true);
    const juce::Colour plane(0xffdadae1);
    for (const float zoom : {1.0f, 0.5f, 3.0f}) {
        SCOPED_TRACE(zoom);
        map->setZoomFactor(zoom);
        const juce::Image shot = map->createComponentSnapshot(map->getLocalBounds(), false);
        for (int m = 0; m < 4; ++m) {
            const juce::Rectangle<int> bounds = marker(m).getBounds();
            EXPECT_TRUE(map->getLocalBounds().contains(bounds)) << m << ": " << bounds.toString();
            // The hit must reach the marker itself, so whatever lies above the markers has to let
            // the mouse through.
            EXPECT_EQ(map->getComponentAt(bounds.getCentre()), &marker(m)) << m;
            EXPECT_NE(shot.getPixelAt(bounds.getCentreX(), bounds.getCentreY()), plane) << m << " is not drawn";
        }
        // Where the position puts it whole, it stays there.
        EXPECT_EQ(marker(3).getY(), static_cast<int>(zoom * 500.0f));
    }

    // A click on a corner marker picks its preset, and a press beside it finds it nearest.
    marker(0).triggerClick();
    // triggerClick only posts a message; the click arrives when the queue runs.
    pumpMessages();
    ASSERT_EQ(selector.selected.size(), 1u);
    EXPECT_EQ(selector.selected[0], cached(0));
    map->setZoomFactor(1.0f);
    // The press is measured to the place where the marker really stands. Its corner was moved to
    // 1008, so its centre is at 1016 and not at 1023 + 8.
    const Found found = search(1023, 1023);
    EXPECT_EQ(found.entries[0], cached(0));
    EXPECT_EQ(found.points[0], juce::Point<float>(1024.0f - 8.0f, 1024.0f - 8.0f));
}

// The slots fill in the order of the markers and are not sorted by distance. With 10, 40, 20, 30
// in the slots, a marker at 35 takes slot 1 from the one at 40, and the others keep their slots.
// Only a strictly nearer marker replaces one, so another 40 changes nothing.
TEST_F(PresetMap, TheSearchKeepsTheFourNearestVisibleMarkersInTheOrderFound)
{
    struct Case {
        const char* what;
        std::vector<float> distances;
        std::vector<int> hidden;
        std::vector<int> expected;  // marker index per slot, -1 for none
    };
    const Case cases[] = {
        {"fewer than four", {30, 10}, {}, {0, 1, -1, -1}},
        {"a nearer fifth replaces the farthest", {10, 40, 20, 30, 35}, {}, {0, 4, 2, 3}},
        {"one as far as the farthest does not", {10, 40, 20, 30, 40}, {}, {0, 1, 2, 3}},
        {"of equal farthest the lower slot goes", {10, 40, 20, 40, 30}, {}, {0, 4, 2, 3}},
        {"hidden markers are skipped", {10, 40, 20, 30, 5}, {0, 4}, {1, 2, 3, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Centres on a line at the given distances from the press (a 16-pixel
        // marker's top-left corner stands 8 before its centre).
        std::vector<CPresetCacheEntry> entries;
        int k = 0;
        // The vertical centre is 100, the same as the press, so the distance is the horizontal
        // offset alone. For d = 30 the corner is at 122 and the centre at 130.
        for (const float d : c.distances)
            entries.push_back(entry(1001001 + k++, 1, 100.0f + d - 8.0f, 100.0f - 8.0f));
        makeMap(entries);
        // Hidden directly and not through the category mask: the search goes by the marker's
        // visibility, whatever caused it.
        for (const int h : c.hidden)
            marker(h).setVisible(false);
        const Found found = search(100, 100);
        for (int slot = 0; slot < 4; ++slot) {
            const int m = c.expected[static_cast<size_t>(slot)];
            EXPECT_EQ(found.entries[slot], m < 0 ? nullptr : cached(m)) << "slot " << slot;
            if (m >= 0) {
                EXPECT_EQ(found.points[slot], marker(m).getBounds().getCentre().toFloat()) << "slot " << slot;
            }
        }
        // The next case builds its map from the same ids, and the fake must not keep the presets
        // of this one.
        support.presets.clear();
    }
}

TEST_F(PresetMap, TheSearchMeasuresInPlaneUnitsToMarkerCentres)
{
    // At zoom 2 a press at (400, 400) is plane (200, 200), and a 32-pixel
    // marker's centre lies 8 plane units right of and below its corner. Three
    // near markers fill slots 0..2; then A, whose centre is 45 away, takes
    // slot 3; B, whose centre is 47 away on the other side, must not replace
    // it. Measured from corners, or from centres placed twice too far, one of
    // the two layouts swaps them.
    for (const float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        // For side 1 this gives a = 237 and b = 145, with centres at 245 and 153: 45 and 47 away
        // from 200. For side -1 the corners are 147 and 239, which measured from corners would be
        // 53 and 39 away and let B win wrongly.
        const float a = 192 + side * 45, b = 192 - side * 47;
        makeMap({entry(1001001, 1, 192, 202), entry(1001002, 1, 192, 203), entry(1001003, 1, 192, 204),
                 entry(1001004, 1, a, 192), entry(1001005, 1, b, 192)});
        map->setZoomFactor(2.0f);
        const Found found = search(400, 400);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(found.entries[slot], cached(slot)) << slot;
        // The points come back in map pixels, not plane units: for a = 237 the centre is 2 * 237 +
        // 16 = 490.
        EXPECT_EQ(found.points[3], juce::Point<float>(2 * a + 16, 400));
        support.presets.clear();
    }
}

TEST_F(PresetMap, APressWithTwoVisibleMarkersLoadsBothHighlightsThemAndMorphs)
{
    // The visible centres are (100, 100) and (300, 100), so the press at x = 150 is 50 and 150
    // away. Weights of 1/50 and 1/150 stand 3 to 1, which makes 0.75 and 0.25 once they add up to
    // 1, and the first value becomes 0.0125.
    makeMap({entry(1001001, 1, 92, 92), entry(1001002, 3, 292, 92), entry(1001003, 5, 600, 600)});
    marker(2).setVisible(false);
    // Switched on beforehand to show that the press also clears the highlight of a marker that
    // takes no part, even a hidden one.
    marker(2).setToggleState(true, juce::dontSendNotification);
    const char* const paths[] = {"Factory/A/One", "Factory/A/Two", "Factory/A/Three"};
    for (size_t k = 0; k < 3; ++k) {
        // The + 10 skips "Factory/A/", so the programme names are "One", "Two" and "Three".
        std::strcpy(support.presets[k].programme.pathName, paths[k]);
        std::strcpy(support.presets[k].programme.programmeName, paths[k] + 10);
    }
    std::vector<int> changesAtLoad;
    // Notes at each load how many program changes were reported so far. Two zeros prove that the
    // report comes after the last load and not between them.
    support.onLoad = [&](int) { changesAtLoad.push_back(support.programChanges); };
    map->mouseDown(mouseAt(*map, 150, 100));
    EXPECT_EQ(support.loadedIds, (std::vector<int>{1001001, 1001002}));
    // One read per corner's sound, one for the names the blend goes in under.
    EXPECT_EQ(support.currentChunks, 3);
    EXPECT_EQ(support.setChunks, 1);
    // The editor hears of the change once, after the loads.
    EXPECT_EQ(changesAtLoad, (std::vector<int>{0, 0}));
    EXPECT_EQ(support.programChanges, 1);
    // The blend carries the live programme's names (the preset the loads left
    // selected), not the first corner's.
    EXPECT_STREQ(support.live.pathName, "Factory/A/Two");
    EXPECT_STREQ(support.live.programmeName, "Two");
    EXPECT_TRUE(marker(0).getToggleState());
    EXPECT_TRUE(marker(1).getToggleState());
    EXPECT_FALSE(marker(2).getToggleState());
    // The process lock must read 0 when the press returns, so a press that takes it also has to
    // give it back.
    EXPECT_EQ(support.getProcessLock()->load(), 0);
    // Weights 1/50 and 1/150 over values 0.01 (id + 1) and 0.02 (id + 1).
    EXPECT_NEAR(*support.live.floatWord(0), 0.75f * 0.01f + 0.25f * 0.02f, 1e-6);

    // The drag relies on the press before it: after a press that found too few markers, the same
    // call sets nothing, as the next test shows. The arrows remain shown after the release.
    map->mouseDrag(mouseAt(*map, 200, 100));
    EXPECT_EQ(support.liveSets.size(), 10u);
    map->mouseUp(mouseAt(*map, 200, 100));
    EXPECT_TRUE(map->isArrowShown());
}

// With the second marker hidden only one is left, and a blend needs two. The press must give up
// before it loads or highlights the one it found, and the drag that follows must not blend either.
TEST_F(PresetMap, APressFindingFewerThanTwoVisibleMarkersDoesNothing)
{
    makeMap({entry(1001001, 1, 92, 92), entry(1001002, 3, 292, 92)});
    marker(1).setVisible(false);
    map->mouseDown(mouseAt(*map, 150, 100));
    map->mouseDrag(mouseAt(*map, 160, 100));
    EXPECT_EQ(support.loads, 0);
    EXPECT_EQ(support.setChunks, 0);
    EXPECT_EQ(support.setParameterValues, 0);
    EXPECT_FALSE(marker(0).getToggleState());
}

// The third argument of highlightPresets decides about visibility. With false, a marker hidden by
// the filter is switched on but stays hidden; with true it is shown as well. Other hidden markers
// stay hidden in both cases.
TEST_F(PresetMap, TheCategoryMaskShowsMarkersAndAHighlightCanOverruleIt)
{
    makeMap({entry(1001001, 0, 0, 0), entry(1001002, 3, 10, 10), entry(1001003, 11, 20, 20)});
    map->updateInstVisibility(0);
    for (PresetMapButton* m : map->getMarkers())
        EXPECT_FALSE(m->isVisible());
    map->updateInstVisibility(4095);
    for (PresetMapButton* m : map->getMarkers())
        EXPECT_TRUE(m->isVisible());
    map->updateInstVisibility(1 << 3);
    EXPECT_FALSE(marker(0).isVisible());
    EXPECT_TRUE(marker(1).isVisible());
    EXPECT_FALSE(marker(2).isVisible());

    const CPresetCacheEntry* current[] = {cached(2)};
    map->highlightPresets(current, 1, false);
    EXPECT_TRUE(marker(2).getToggleState());
    EXPECT_FALSE(marker(2).isVisible());
    map->highlightPresets(current, 1, true);
    EXPECT_TRUE(marker(2).isVisible());
    EXPECT_FALSE(marker(0).isVisible());
    const CPresetCacheEntry* other[] = {cached(1)};
    // A new highlight replaces the former one, so marker 2 is switched off without a separate
    // call.
    map->highlightPresets(other, 1, true);
    EXPECT_FALSE(marker(2).getToggleState());
    EXPECT_TRUE(marker(1).getToggleState());
}

// The map only reports the click. Loading is left to the selector, which is why the fake sound map
// counts no load here.
TEST_F(PresetMap, AMarkerClickSelectsItsPresetOnce)
{
    makeMap({entry(1001001, 1, 10, 10), entry(1001002, 2, 50, 50)});
    marker(1).triggerClick();
    pumpMessages();
    EXPECT_EQ(selector.selected, std::vector<const CPresetCacheEntry*>{cached(1)});
    EXPECT_EQ(support.loads, 0);

    // The map must accept a null selector; clicks on markers then go nowhere.
    map->setPresetSelector(nullptr);
    marker(0).triggerClick();
    pumpMessages();
    EXPECT_EQ(selector.selected.size(), 1u);
}

TEST_F(PresetMap, HostileEntriesBuildPaintAndZoomAndLookLikeCategoryZero)
{
    makeMap({entry(1001001, 12, -500, 5000), entry(1001002, -3, 5000, -500), entry(1001003, 0, 300, 300)});
    // Ends at zoom 1, which the positions below assume. With 16-pixel markers, -500 is moved to 0
    // and 5000 to 1024 - 16 = 1008.
    for (const float zoom : {0.5f, 5.0f, 1.0f})
        map->setZoomFactor(zoom);
    // Moved in to stand whole inside the map.
    EXPECT_EQ(marker(0).getPosition(), juce::Point<int>(0, 1024 - 16));
    EXPECT_EQ(marker(1).getPosition(), juce::Point<int>(1024 - 16, 0));
    EXPECT_TRUE(map->createComponentSnapshot({0, 0, 1024, 1024}, true).isValid());
    // The masks 0x1fff and -1 both have bit 12 set, so testing the bit alone would show the entry
    // of category 12. Its range must be checked first, and that also spares a shift by -3, which
    // C++ leaves undefined.
    for (const int mask : {4095, 0x1fff, -1}) {
        map->updateInstVisibility(mask);
        EXPECT_FALSE(marker(0).isVisible());
        EXPECT_FALSE(marker(1).isVisible());
        EXPECT_TRUE(marker(2).isVisible());
    }
    for (int m = 0; m < 2; ++m) {
        // Calls paintButton directly, so the result does not depend on whether the filter has
        // hidden the marker.
        const auto paint = [](PresetMapButton& b) {
            juce::Image picture(juce::Image::ARGB, 16, 16, true);
            juce::Graphics g(picture);
            b.paintButton(g, false, false);
            return picture;
        };
        const juce::Image hostile = paint(marker(m)), plain = paint(marker(2));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(hostile.getPixelAt(x, y), plain.getPixelAt(x, y)) << m << " at " << x << "," << y;
    }
}

// Each window opens only if the one before it was answered positively. The reload follows the
// builder whether the build was completed or cancelled, but the closing message appears only after
// a completed one.
TEST_F(PresetMap, RebuildFlowThroughTheModalWindows)
{
    struct Case {
        const char* what;
        int menu;
        bool ok;
        bool completed;
        std::vector<std::string> shown;
        int reloads;
    };
    const Case cases[] = {
        {"menu dismissed", 0, true, true, {"menu"}, 0},
        {"cancel", 1, false, true, {"menu", "okCancel"}, 0},
        {"built", 1, true, true, {"menu", "okCancel", "builder", "message"}, 1},
        {"build cancelled", 1, true, false, {"menu", "okCancel", "builder"}, 1},
    };
    makeMap({entry(1001001, 1, 10, 10), entry(1001002, 2, 50, 50)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the list of shown windows starts empty. The selector is
        // shared by all the cases, and its counter has to be reset by hand.
        ScriptedBrowserModals modals;
        modals.menuAnswer = c.menu;
        modals.okCancelAnswer = c.ok;
        // Stays null when the builder is not reached. Otherwise it must be the very sound map the
        // component was built with.
        ISoundMapSupport* built = nullptr;
        modals.builderAnswer = [&](ISoundMapSupport* s) {
            built = s;
            return c.completed;
        };
        selector.reloads = 0;
        map->mouseDown(mouseAt(*map, 500, 500, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
        std::vector<std::string> kinds;
        for (const auto& s : modals.shown)
            kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.shown);
        EXPECT_EQ(selector.reloads, c.reloads);
        EXPECT_EQ(built, c.shown.size() > 2 ? &support : nullptr);
        EXPECT_EQ(modals.shown[0].buttons, std::vector<std::string>{"Rebuild map..."});
        // The size checks here and below guard the indexing, because the shorter flows have no
        // second or fourth window.
        if (c.shown.size() > 1) {
            EXPECT_EQ(modals.shown[1].title, "Rebuild Preset Map");
            EXPECT_EQ(modals.shown[1].message,
                      "This will recalculate the preset locations on the map, and is the only way to see recently "
                      "added preset.This operation may take a long time (10-30 min.), are you sure you want to "
                      "proceed now ?");
            EXPECT_EQ(modals.shown[1].buttons, (std::vector<std::string>{"OK", "Cancel"}));
        }
        if (c.shown.size() > 3) {
            EXPECT_EQ(modals.shown[3].title, "Rebuild complete");
            EXPECT_EQ(modals.shown[3].message, "The Preset Map window will close now, and the updated map will be "
                                               "available next time you open the Preset Map.");
        }
    }
    // The right presses must not start a blend on the way to the menu, although both markers are
    // visible and a left press would find them.
    EXPECT_EQ(support.loads, 0);
    EXPECT_EQ(support.setChunks, 0);
}

TEST_F(PresetMap, ARightPressOrACtrlPressOpensTheMenuAndALeftPressDoesNot)
{
    makeMap({entry(1001001, 1, 10, 10), entry(1001002, 2, 50, 50)});
    using juce::ModifierKeys;
    struct Case {
        const char* what;
        int modifiers;
        bool menu;
    };
    // Ctrl with the left button has to open the menu on every platform; JUCE's own popup test
    // counts Ctrl only on Apple systems.
    for (const Case c : {Case{"right", ModifierKeys::rightButtonModifier, true},
                         Case{"ctrl", ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier, true},
                         Case{"left", ModifierKeys::leftButtonModifier, false}}) {
        SCOPED_TRACE(c.what);
        ScriptedBrowserModals modals;
        map->mouseDown(mouseAt(*map, 30, 30, ModifierKeys(c.modifiers)));
        map->mouseUp(mouseAt(*map, 30, 30, ModifierKeys(c.modifiers)));
        EXPECT_EQ(!modals.shown.empty(), c.menu);
    }
    // The count covers all three cases together, so it also shows that the two menu presses sent
    // no blend.
    EXPECT_EQ(support.setChunks, 1);  // the left press morphed
}

TEST_F(PresetMap, AMapDeletedByTheReloadIsNotTouchedAfterwards)
{
    makeMap({entry(1001001, 1, 10, 10)});
    ScriptedBrowserModals modals;
    modals.menuAnswer = 1;
    // Destroys the map in the middle of its own mouseDown. After the reload the component must not
    // use its members any more, and has to keep the result of any check in a local.
    selector.onReload = [&] { map.reset(); };
    // The call goes through a plain pointer because the hook empties map while the call is
    // running. It must not be used after that.
    CPresetMapComponent* raw = map.get();
    raw->mouseDown(mouseAt(*raw, 500, 500, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(selector.reloads, 1);
}

TEST_F(PresetMap, TheMapLoadsItsCacheAndPictureFromTheDataFolder)
{
    TempHome home;
    support.imageRoot = home.dataFolder();
    {
        // The folder has to exist before the cache is saved into it. The save uses the plugin
        // value of the same support object that the maps below are built with.
        const juce::File save(juce::String(home.dataFolder()) + "/save");
        save.createDirectory();
        CPresetCache written;
        written.entries() = {entry(1001001, 3, 512, 100, "Brass 1"), entry(1001002, 1, 40.9f, 7, "Pad")};
        ASSERT_TRUE(written.saveCache("save/presetCache.dat", support.getPluginSpecific()));
    }
    {
        // Without a picture only the plane's colour.
        CPresetMapComponent plain(&support);
        // Built without a cache argument, the map reads the saved one and keeps its order: "Brass
        // 1" is marker 0 and "Pad" marker 1. The x position of 40.9 is cut to 40.
        ASSERT_EQ(plain.getMarkers().size(), 2);
        EXPECT_EQ(plain.getMarkers()[1]->getPosition(), juce::Point<int>(40, 7));
        EXPECT_EQ(plain.getMarkers()[0]->getTooltip(), "Brass 1");
        EXPECT_EQ(plain.getBounds(), juce::Rectangle<int>(0, 0, 1024, 1024));
        // The two markers are children 0 and 1, so index 2 puts the arrows above them in the
        // drawing order.
        EXPECT_EQ(plain.getChildComponent(2), static_cast<juce::Component*>(plain.arrowsView()));
        const juce::Image picture = plain.createComponentSnapshot({0, 0, 1024, 1024}, false);
        EXPECT_EQ(picture.getPixelAt(700, 700), juce::Colour(0xffdadae1));
    }
    // The map reads only a picture of the size its builder writes.
    juce::Image blue(juce::Image::RGB, 1024, 1024, true);
    blue.clear(blue.getBounds(), juce::Colours::blue);
    juce::FileOutputStream out(juce::File(juce::String(home.dataFolder()) + "/save/mapBackground.png"));
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(blue, out));
    // The stream is still open when the next map reads the file. Without the flush, part of the
    // picture could still be in the stream's buffer.
    out.flush();
    CPresetMapComponent pictured(&support);
    pictured.setZoomFactor(0.5f);
    const juce::Image picture = pictured.createComponentSnapshot({0, 0, 512, 512}, false);
    // At zoom 0.5 this pixel is plane (1000, 1000), well away from both markers, so only the
    // picture can colour it.
    EXPECT_EQ(picture.getPixelAt(500, 500), juce::Colours::blue);
}

TEST(PresetMapButtonLook, OutlineThicknessInsetAndColours)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // A square marker (category 1) drawn on black.
    const auto draw = [](int size, bool toggled, bool over, bool down) {
        // There is no entry, so the category comes from the second argument.
        PresetMapButton button(nullptr, 1);
        button.setSize(size, size);
        button.setToggleState(toggled, juce::dontSendNotification);
        juce::Image picture(juce::Image::RGB, size, size, true);
        juce::Graphics g(picture);
        g.fillAll(juce::Colours::black);
        button.paintButton(g, over, down);
        return picture;
    };
    const juce::Image toggled = draw(16, true, false, false);
    // At 16 pixels the stroke is 2 pixels wide and starts at the left edge, so pixel 0 in the
    // middle row shows the pure outline colour: red when toggled, grey otherwise.
    EXPECT_EQ(toggled.getPixelAt(0, 8), juce::Colours::red);
    EXPECT_EQ(draw(16, false, false, false).getPixelAt(0, 8), juce::Colour(0xff4c4c4c));
    EXPECT_EQ(draw(16, false, true, false).getPixelAt(8, 8), juce::Colours::white);

    // 9 pixels: the stroke is 1.125 wide, so a row crosses 2.25 pixels of it.
    const juce::Image red = draw(9, true, false, false), grey = draw(9, false, false, false);
    // Both pictures have the same fill, so subtracting them leaves the outline only. A fully
    // covered pixel differs by 255 - 0x4c = 179 in red, and dividing by that gives the covered
    // share. Left and right edge together make 2 * 1.125 = 2.25.
    float covered = 0.0f;
    for (int x = 0; x < 9; ++x)
        covered += static_cast<float>(red.getPixelAt(x, 4).getRed() - grey.getPixelAt(x, 4).getRed()) / (255 - 0x4c);
    EXPECT_NEAR(covered, 2.25f, 0.05f);

    // Pressed at 16 pixels: the square starts at 2.5, its 2-pixel stroke at 1.5.
    const juce::Image pressed = draw(16, false, false, true);
    // The pressed stroke runs from 1.5 to 3.5. Pixel 0 is therefore untouched, pixel 1 half
    // covered at about 38 of 76, and pixel 2 fully grey.
    EXPECT_EQ(pressed.getPixelAt(0, 8), juce::Colours::black);
    EXPECT_NEAR(pressed.getPixelAt(1, 8).getRed(), 0x4c / 2, 3);
    EXPECT_EQ(pressed.getPixelAt(2, 8), juce::Colour(0xff4c4c4c));
}

TEST(PresetMapButtonLook, ShapesAndColoursFollowTheCategory)
{
    EXPECT_EQ(PresetMapButton::getShape(5).getBounds(), juce::Rectangle<float>(0, 5, 16, 11));
    EXPECT_EQ(PresetMapButton::getShape(11).getBounds(), PresetMapButton::getShape(5).getBounds());
    EXPECT_EQ(PresetMapButton::getBaseColour(8), juce::Colour(0xb29c5f22));
    EXPECT_EQ(PresetMapButton::getBrightColour(10), juce::Colour(0xb21900ff));
    // Categories outside 0 to 11 fall back to the look of category 0, above the range (12) as well
    // as below it (-3).
    EXPECT_EQ(PresetMapButton::getBaseColour(12), PresetMapButton::getBaseColour(0));
    EXPECT_EQ(PresetMapButton::getShape(-3).getBounds(), PresetMapButton::getShape(0).getBounds());

    // A marker made from a name has no entry, so its category can be set freely afterwards.
    PresetMapButton named("North");
    EXPECT_EQ(named.getEntry(), nullptr);
    named.setMarkerCategory(7);
    EXPECT_EQ(named.getCategory(), 7);
    const CPresetCacheEntry e = entry(1, 4, 0, 0, "Lead");
    // When an entry is given, its own category 4 wins over the 9 passed beside it.
    PresetMapButton withEntry(&e, 9);
    EXPECT_EQ(withEntry.getCategory(), 4);
}

// Zeros at the end are kept, so 0.5 shows as "0.50", and the value is rounded instead of cut:
// 4.999 becomes "5.00".
TEST(SliderExtText, ShowsTwoDecimals)
{
    SliderExt slider;
    for (const auto& [value, text] :
         {std::pair<double, const char*>{1.0, "1.00"}, {0.5, "0.50"}, {2.5, "2.50"}, {4.999, "5.00"}})
        EXPECT_EQ(slider.getTextFromValue(value), text) << value;
}
