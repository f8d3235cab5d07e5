/*
 * Drives a preset browser the way a host and a user would, and checks what reaches the recording
 * sound map and what the views show. The fixture saves six entries to a cache file, then builds
 * the browser, which reads them back. Tests pick entries, send command strings or call click
 * handlers, then compare the ids recorded by the support object with the browser's current entry,
 * history and snapshot slots. Some effects are posted as messages, so those tests run pumpMessages
 * before they look. Process-wide state, such as the default look and feel, is put back afterwards.
 */
#include "browser/CInstSelectorComponent.h"
#include "browser/CMapLookAndFeel.h"
#include "browser/CMapNavigator.h"
#include "browser/CMorpherComponent.h"
#include "browser/CPresetBrowser.h"
#include "browser/CPresetBrowserBar.h"
#include "browser/CPresetCache.h"
#include "browser/CPresetListComponent.h"
#include "browser/CPresetMapComponent.h"
#include "browser/MapBuilderSettings.h"
#include "browser/OvViewport.h"
#include "browser/PresetMapButton.h"
#include "browser/SliderExt.h"
#include "core/BusyCounterScope.h"
#include "support/RecordingSoundMap.h"
#include "support/SyntheticMouse.h"
#include "support/ScriptedBrowserModals.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using orvana::test::mouseAt;
using orvana::test::pumpMessages;
using orvana::test::RecordingSoundMap;
using orvana::test::ScriptedBrowserModals;
using orvana::test::TempHome;

namespace {

// Takes the place of the busy counter's wait, so that loads in these tests cost no real time.
void noSleep(int)
{
}

// A browser over a cache file of six presets, A to F, in a temporary data folder.
class Browser : public ::testing::Test {
protected:
    // The order matters: the save folder must exist before the cache is written, and the cache
    // file before the browser is built, since the browser takes its entries from it.
    void SetUp() override
    {
        BusyCounterScope::setSleep(&noSleep);
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        fs::create_directories(home.dataFolder() + "/save");
        support.imageRoot = home.dataFolder();
        const char* names[] = {"A", "B", "C", "D", "E", "F"};
        const int categories[] = {1, 2, 3, 1, 9, 11};
        CPresetCache cache;
        for (int i = 0; i < 6; ++i) {
            support.addPreset(names[i], "Factory", categories[i], 0.01f * (i + 1));
            CPresetCacheEntry entry = CPresetCache::makeEntry(&support, support.presets[i].id, categories[i]);
            // A fresh entry sits at 0, 0, so each gets its own place here. The six lie on a
            // falling diagonal: A at 100, 900 and F, with i = 5, at 850, 200.
            entry.x = 100.0f + 150.0f * i;
            entry.y = 900.0f - 140.0f * i;
            cache.entries().push_back(entry);
        }
        // A fatal failure in SetUp makes the test framework skip the test body, so no test goes on
        // to use a null browser. TearDown still runs, and resetting a null pointer does nothing.
        ASSERT_TRUE(cache.saveCache("save/presetCache.dat", support.getPluginSpecific()));
        browser = std::make_unique<CPresetBrowser>(&support);
        // The first zoom is applied through the message loop. Without this pump the map would
        // still have its markers in their unzoomed size when a test begins.
        pumpMessages();
    }
    void TearDown() override
    {
        // The browser goes first, while the look and feel and the support object it uses are still
        // in place. The modifier keys are reset too, because a test that stops early could leave
        // shift held down for the next one.
        browser.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::ModifierKeys::currentModifiers = {};
        BusyCounterScope::setSleep(nullptr);
    }

    // Looks the name up in the support's presets and then the id in the browser's own cache. The
    // result is therefore the very pointer the browser keeps, and tests can compare it with the
    // current entry, the history and the snapshots by address. A misspelt name throws, so it
    // cannot pass as a null entry.
    const CPresetCacheEntry* entry(const char* name)
    {
        for (const RecordingSoundMap::Preset& preset : support.presets)
            if (preset.name == name)
                return browser->getMapView().getPresetCache().lookupEntry(preset.id);
        throw std::runtime_error(std::string("no preset ") + name);
    }
    int id(const char* name) { return entry(name)->id; }
    void pick(const char* name) { browser->selectPreset(entry(name)); }
    void command(const char* text) { browser->actionListenerCallback(text); }
    // Keeps the order of the names, because the results are compared with histories as whole
    // vectors. In those the oldest entry comes first.
    std::vector<const CPresetCacheEntry*> entries(std::initializer_list<const char*> names)
    {
        std::vector<const CPresetCacheEntry*> result;
        for (const char* name : names)
            result.push_back(entry(name));
        return result;
    }
    juce::Component& barChild(const char* id) { return *browser->getBar().findChildWithID(id); }
    bool previousEnabled() { return barChild("previous").isEnabled(); }
    bool nextEnabled() { return barChild("next").isEnabled(); }
    std::vector<int> loaded() const { return support.loadedIds; }

    // Members are destroyed in reverse order, so the browser goes before the support it points to,
    // and JUCE itself is shut down last. Keep the initialiser first and the browser at the end
    // when adding members.
    juce::ScopedJuceInitialiser_GUI juce;
    CMapLookAndFeel lookAndFeel;
    TempHome home;
    RecordingSoundMap support;
    std::unique_ptr<CPresetBrowser> browser;
};

TEST_F(Browser, OpensOnTheMapWithEveryPresetListedAndTheFirstZoomApplied)
{
    EXPECT_EQ(browser->getName(), "Preset Browser");
    EXPECT_EQ(browser->getWidth(), 640);
    EXPECT_EQ(browser->getHeight(), 542);
    EXPECT_TRUE(browser->getMapViewport().isVisible());
    EXPECT_FALSE(browser->getListView().isVisible());
    EXPECT_FALSE(browser->getMorphView().isVisible());
    EXPECT_EQ(browser->getMapViewport().getName(), "map viewport");
    EXPECT_EQ(browser->getListView().getRows().size(), 6u);
    EXPECT_EQ(browser->getZoomSlider().getValue(), 1.0);
    EXPECT_EQ(browser->getMapView().getZoomFactor(), 1.0f);
    EXPECT_EQ(browser->getMapView().getWidth(), 1024);
    EXPECT_EQ(browser->getNavigator().getViewedViewport(), &browser->getMapViewport());
    // Nothing is current until a preset is picked. Opening the browser must leave the musician's
    // sound alone, so no load is recorded either.
    EXPECT_EQ(browser->getCurrentEntry(), nullptr);
    EXPECT_FALSE(previousEnabled());
    EXPECT_FALSE(nextEnabled());
    EXPECT_TRUE(loaded().empty());
}

TEST_F(Browser, TheFirstZoomReachesTheMapOnceTheMessageLoopRuns)
{
    // A second browser is needed because the fixture has already pumped the messages for its own.
    // The width is read before and after the pump, and a marker that had 16 pixels from the start
    // would prove nothing, hence the last check.
    CPresetBrowser fresh(&support);
    const PresetMapButton& marker = *fresh.getMapView().getMarkers()[0];
    const int before = marker.getWidth();
    pumpMessages();
    EXPECT_EQ(marker.getWidth(), 16) << before;
    EXPECT_NE(before, 16);
}

TEST_F(Browser, LaysOutTheViewsInOnePlaceAndTheZoomButtonsAtA32PixelPitch)
{
    using R = juce::Rectangle<int>;
    // The three views share one 512 by 512 square below the 30-pixel bar, which gives the window
    // height of 542. The zoom buttons start at 512, 544, 576 and 608 but are 34 wide, so each
    // covers the first two pixels of its right neighbour.
    const std::pair<juce::Component*, R> places[] = {
        {&browser->getBar(), R(0, 0, 640, 30)},
        {&browser->getListView(), R(0, 30, 512, 512)},
        {&browser->getMorphView(), R(0, 30, 512, 512)},
        {&browser->getMapViewport(), R(0, 30, 512, 512)},
        {&browser->getNavigator(), R(512, 30, 128, 128)},
        {&browser->getZoomSlider(), R(512, 158, 128, 24)},
        {browser->findChildWithID("zoom out"), R(512, 182, 34, 23)},
        {browser->findChildWithID("zoom in"), R(544, 182, 34, 23)},
        {browser->findChildWithID("zoom actual"), R(576, 182, 34, 23)},
        {browser->findChildWithID("zoom fill"), R(608, 182, 34, 23)},
        {&browser->getCategorySelector(), R(512, 205, 128, 336)},
    };
    for (const auto& [component, bounds] : places) {
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();
    }
    EXPECT_EQ(browser->getZoomSlider().getTooltip(), "Map Zoom Factor");
    EXPECT_EQ(browser->getZoomSlider().getTextFromValue(1.0), "1.00");
    EXPECT_TRUE(browser->getZoomSlider().isTextBoxEditable() == false);
}

TEST_F(Browser, HistoryGoesBackAndForwardAndAPickClearsTheWayForward)
{
    pick("A");
    pick("B");
    pick("C");
    // After three picks C is current and A and B lie behind it, oldest first. The current entry
    // itself is in neither history.
    EXPECT_EQ(loaded(), (std::vector<int>{id("A"), id("B"), id("C")}));
    EXPECT_TRUE(previousEnabled());
    EXPECT_FALSE(nextEnabled());

    command("<");
    EXPECT_EQ(loaded().back(), id("B"));
    EXPECT_EQ(browser->getCurrentEntry(), entry("B"));
    EXPECT_EQ(browser->getBackHistory(), entries({"A"}));
    EXPECT_EQ(browser->getForwardHistory(), entries({"C"}));
    EXPECT_TRUE(previousEnabled());
    EXPECT_TRUE(nextEnabled());

    command(">");
    EXPECT_EQ(loaded().back(), id("C"));
    EXPECT_EQ(browser->getBackHistory(), entries({"A", "B"}));
    EXPECT_TRUE(browser->getForwardHistory().empty());
    EXPECT_FALSE(nextEnabled());

    // Back to B leaves A behind and C ahead. Picking D then pushes B onto the back history and
    // drops C, so the way back reads A, B and the way forward is empty.
    command("<");
    pick("D");
    EXPECT_EQ(browser->getBackHistory(), entries({"A", "B"}));
    EXPECT_TRUE(browser->getForwardHistory().empty());
    EXPECT_FALSE(nextEnabled());

    // Going back as far as the history reaches, and once more.
    for (int i = 0; i < 4; ++i)
        command("<");
    // From D the steps lead to B and then A. The other two commands find the back history empty
    // and change nothing.
    EXPECT_EQ(browser->getCurrentEntry(), entry("A"));
    EXPECT_TRUE(browser->getBackHistory().empty());
    EXPECT_FALSE(previousEnabled());
    EXPECT_TRUE(nextEnabled());
    // Four picks, the first step back, the step forward, and three later steps back: one before D
    // was picked and two in the loop. The steps at the end of the history add no load.
    EXPECT_EQ(support.loads, 4 + 1 + 1 + 3);
}

TEST_F(Browser, PickingTheCurrentPresetAgainLoadsNothingAndRecordsNothing)
{
    pick("A");
    pick("B");
    // A is not current here, so this is a real load, and the history may hold a preset that is
    // also the current one. The pick after it names the current entry and is ignored.
    pick("A");
    EXPECT_EQ(browser->getBackHistory(), entries({"A", "B"}));
    pick("A");
    EXPECT_EQ(browser->getBackHistory(), entries({"A", "B"}));
    EXPECT_EQ(support.loads, 3);
    EXPECT_EQ(support.programChanges, 3);
}

TEST_F(Browser, ALoadShowsThePresetInEveryView)
{
    pick("C");
    const CPresetCacheEntry* c = entry("C");
    EXPECT_EQ(dynamic_cast<juce::TextEditor&>(barChild("preset name")).getText(), "C");
    // List rows follow the order of the cache while no filter is set, so C is row 2.
    EXPECT_TRUE(browser->getListView().isRowHilited(2));
    for (PresetMapButton* marker : browser->getMapView().getMarkers())
        EXPECT_EQ(marker->getToggleState(), marker->getEntry() == c);
    EXPECT_EQ(support.programChanges, 1);

    // Hidden by the category filter, the current preset's marker still shows.
    auto& lead = browser->getCategorySelector().getCategoryToggle(3);
    // Setting the toggle silently and then calling the handler by hand runs the filter exactly
    // once, with no dependence on JUCE's own click notification.
    lead.setToggleState(false, juce::dontSendNotification);
    browser->getCategorySelector().buttonClicked(&lead);
    // C is already current, and picking it again would do nothing. Going by way of D makes the
    // second pick of C a real load, this time with its category 3 switched off.
    pick("D");
    pick("C");
    for (PresetMapButton* marker : browser->getMapView().getMarkers()) {
        if (marker->getEntry() == c) {
            EXPECT_TRUE(marker->isVisible());
        }
    }
}

TEST_F(Browser, TheCategorySelectorFiltersMapAndList)
{
    CInstSelectorComponent& selector = browser->getCategorySelector();
    auto& pad = selector.getCategoryToggle(1);
    pad.setToggleState(false, juce::dontSendNotification);
    selector.buttonClicked(&pad);
    // A and D are the two presets of category 1, so the other four stay in the list in their old
    // order. On the map the markers remain but are hidden.
    EXPECT_EQ(browser->getListView().getRows(), entries({"B", "C", "E", "F"}));
    for (PresetMapButton* marker : browser->getMapView().getMarkers())
        EXPECT_EQ(marker->isVisible(), marker->getEntry()->category != 1) << marker->getEntry()->name;
}

TEST_F(Browser, APickInTheListOrOnTheMapLoadsOnceWhateverEchoesBack)
{
    CPresetListComponent& list = browser->getListView();
    list.getTable().selectRow(1);
    EXPECT_EQ(loaded(), std::vector<int>{id("B")});
    // The plug-in hands the load back at the editor's next idle.
    browser->externalLoadPreset(id("B"));
    // The echo names the entry that is already current, so it causes neither a second load nor a
    // history record. If it did, B would appear in its own back history.
    EXPECT_EQ(loaded(), std::vector<int>{id("B")});
    EXPECT_TRUE(browser->getBackHistory().empty());

    for (PresetMapButton* marker : browser->getMapView().getMarkers())
        if (marker->getEntry() == entry("E"))
            browser->getMapView().buttonClicked(marker);
    browser->externalLoadPreset(id("E"));
    EXPECT_EQ(loaded(), (std::vector<int>{id("B"), id("E")}));
    EXPECT_EQ(browser->getBackHistory(), entries({"B"}));
    EXPECT_TRUE(list.isRowHilited(4));
}

TEST_F(Browser, APresetLoadedOutsideIsRecordedButNotLoadedAgain)
{
    pick("A");
    browser->externalLoadPreset(id("D"));
    // The plug-in has already loaded D by the time it reports it. The browser moves its current
    // entry and pushes A onto the history, but must not ask for the load again.
    EXPECT_EQ(loaded(), std::vector<int>{id("A")});
    EXPECT_EQ(browser->getCurrentEntry(), entry("D"));
    EXPECT_EQ(browser->getBackHistory(), entries({"A"}));
    // A preset made after the map was built is not on it.
    browser->externalLoadPreset(8008008);
    EXPECT_EQ(browser->getCurrentEntry(), entry("D"));
    // One change for the pick of A and one for the outside load of D. The unknown id finds no
    // entry and leaves the count, the history and the current entry as they were.
    EXPECT_EQ(support.programChanges, 2);
}

TEST_F(Browser, ALoadArrivingWhileOneRunsIsDropped)
{
    // The hook runs inside the load of A, so the request for F arrives while the first is still
    // under way. It is dropped and not queued: F is never loaded, and A becomes current as usual.
    support.onLoad = [&](int) { browser->loadPreset(entry("F"), false); };
    pick("A");
    EXPECT_EQ(loaded(), std::vector<int>{id("A")});
    EXPECT_EQ(browser->getCurrentEntry(), entry("A"));
}

TEST_F(Browser, AThrowingLoadLeavesLaterLoadsWorking)
{
    support.onLoad = [](int) { throw std::bad_alloc(); };
    // A load in progress blocks others, so that mark has to be cleared when an exception leaves
    // the load. Otherwise the pick of B below would be dropped as if A were still loading.
    EXPECT_THROW(pick("A"), std::bad_alloc);
    support.onLoad = nullptr;
    pick("B");
    EXPECT_EQ(browser->getCurrentEntry(), entry("B"));
    EXPECT_EQ(loaded().back(), id("B"));
}

TEST_F(Browser, SnapshotsStoreTheCurrentPresetAndLoadItOutsideTheHistory)
{
    // With no current preset there is nothing to store, so both the plain and the storing form of
    // the command leave the slots null and the load buttons hidden.
    command("FN");
    command("fs");
    EXPECT_EQ(browser->getSnapshot(kSnapNorth), nullptr);
    EXPECT_EQ(browser->getSnapshot(kSnapSouth), nullptr);
    EXPECT_FALSE(barChild("load North").isVisible());

    pick("E");
    // On an empty slot the capital form stores the current preset. This is why the load count
    // stays at the one load that the pick made.
    command("FN");
    EXPECT_EQ(browser->getSnapshot(kSnapNorth), entry("E"));
    EXPECT_TRUE(barChild("load North").isVisible());
    EXPECT_FALSE(barChild("load West").isVisible());
    EXPECT_EQ(browser->getMorphView().getSnapshot(kSnapNorth), entry("E"));
    EXPECT_EQ(support.loads, 1);

    pick("A");
    pick("B");
    // The slot is filled now, so the same command loads E. The history still reads E, A: the
    // preset left behind, B, is not pushed, and so a step back from here leads to A.
    command("FN");
    EXPECT_EQ(loaded().back(), id("E"));
    EXPECT_EQ(browser->getCurrentEntry(), entry("E"));
    EXPECT_EQ(browser->getBackHistory(), entries({"E", "A"}));
    EXPECT_TRUE(browser->getForwardHistory().empty());

    pick("C");
    // The small form stores even when the slot is taken: C replaces E, in the browser and in the
    // morph view alike, without a load.
    command("fn");
    EXPECT_EQ(browser->getSnapshot(kSnapNorth), entry("C"));
    EXPECT_EQ(browser->getMorphView().getSnapshot(kSnapNorth), entry("C"));
    // The list marks the slot by its memory number.
    EXPECT_EQ(browser->getListView().getSnapPresetIndex(entry("C")), 2);
    command("fw");
    EXPECT_EQ(browser->getSnapshot(kSnapWest), entry("C"));
    EXPECT_TRUE(barChild("load West").isVisible());
}

TEST_F(Browser, TheMorphViewOpensOnlyWithTwoSnapshots)
{
    ScriptedBrowserModals modals;
    command("SL");
    pick("A");
    command("FE");
    // One snapshot is too few, so the request ends in a message box and the list opened at the
    // start stays in view. "SM" opens the map and is also the beginning of "SMo", so the two must
    // be told apart by their full text.
    command("SMo");
    ASSERT_EQ(modals.shown.size(), 1u);
    EXPECT_EQ(modals.shown[0].title, "Not Enough Snapshots");
    EXPECT_EQ(modals.shown[0].message, "You have to take at least two snapshots before entering the morphing view");
    EXPECT_EQ(modals.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(browser->getListView().isVisible());
    EXPECT_FALSE(browser->getMorphView().isVisible());

    pick("B");
    command("FS");
    command("SMo");
    EXPECT_EQ(modals.shown.size(), 1u);
    EXPECT_TRUE(browser->getMorphView().isVisible());
    EXPECT_FALSE(browser->getListView().isVisible());
    EXPECT_FALSE(browser->getMapViewport().isVisible());
    command("SM");
    EXPECT_TRUE(browser->getMapViewport().isVisible());
    EXPECT_FALSE(browser->getMorphView().isVisible());
}

TEST_F(Browser, CommandsFromTheBarAndTheMorphViewArriveAsMessages)
{
    pick("A");
    auto& save = dynamic_cast<juce::Button&>(barChild("save North"));
    browser->getBar().buttonClicked(&save);
    // The click only posts the command. The slot is still empty here and is filled once the
    // message loop runs.
    EXPECT_EQ(browser->getSnapshot(kSnapNorth), nullptr);
    pumpMessages();
    EXPECT_EQ(browser->getSnapshot(kSnapNorth), entry("A"));

    pick("B");
    // Shift turns the load button into a store, so B replaces A. The key is released before the
    // messages are pumped, which shows that the modifier is read at the click and not when the
    // command arrives.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    browser->getBar().buttonClicked(&dynamic_cast<juce::Button&>(barChild("load North")));
    juce::ModifierKeys::currentModifiers = {};
    pumpMessages();
    EXPECT_EQ(browser->getSnapshot(kSnapNorth), entry("B"));

    pick("C");
    // The north slot holds B, so this message loads it in place of C. The morph view's commands
    // thus go through the same handling as the bar's.
    browser->getMorphView().sendActionMessage("FN");
    pumpMessages();
    EXPECT_EQ(browser->getCurrentEntry(), entry("B"));
    EXPECT_EQ(loaded().back(), id("B"));
}

TEST_F(Browser, ZoomCommandsStayInTheSlidersRange)
{
    auto& slider = browser->getZoomSlider();
    // One step is 1.0, and 4.6 plus 1.0 would be 5.6, so the value stops at the upper end, 5.0. At
    // the lower end, zooming out from 0.5 stays at 0.5.
    slider.setValue(4.6, juce::sendNotificationSync);
    command("ZI");
    EXPECT_EQ(slider.getValue(), 5.0);
    EXPECT_EQ(browser->getMapView().getZoomFactor(), 5.0f);
    command("ZO");
    EXPECT_EQ(slider.getValue(), 4.0);
    command("ZF");
    EXPECT_EQ(slider.getValue(), 0.5);
    // At factor 0.5 the 1024-pixel map is 512 wide and fits the viewport, so the view position
    // goes back to the origin.
    EXPECT_EQ(browser->getMapView().getWidth(), 512);
    EXPECT_EQ(browser->getMapViewport().getViewPosition(), juce::Point<int>(0, 0));
    command("ZO");
    EXPECT_EQ(slider.getValue(), 0.5);
    command("ZA");
    EXPECT_EQ(browser->getMapView().getZoomFactor(), 1.0f);

    // The zoom buttons call the handler at once.
    browser->buttonClicked(dynamic_cast<juce::Button*>(browser->findChildWithID("zoom in")));
    EXPECT_EQ(slider.getValue(), 2.0);
    browser->buttonClicked(dynamic_cast<juce::Button*>(browser->findChildWithID("zoom fill")));
    EXPECT_EQ(slider.getValue(), 0.5);
}

TEST_F(Browser, AZoomKeepsTheMapPointAtTheCentreOfTheView)
{
    juce_ov::Viewport& viewport = browser->getMapViewport();
    ASSERT_EQ(viewport.getViewWidth(), 498);
    ASSERT_EQ(viewport.getViewHeight(), 498);
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(0, 0));
    command("ZI");
    // The view shows 498 pixels, so its centre is at 249. Doubling the map moves that point to
    // 498, and the view must start at 498 - 249 = 249 to keep it in the middle.
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(249, 249));

    // Away from the edges the centre stays within a pixel of the same map point.
    viewport.setViewPosition(1000, 700);
    // The centre as a fraction of the map, which is 2048 pixels wide at factor 2: 1249 / 2048 is
    // about 0.61. At 3.3 the map has 3379 pixels, and the tolerance of 1 / size allows one pixel
    // of rounding.
    const double cx = (1000 + 249) / 2048.0, cy = (700 + 249) / 2048.0;
    browser->getZoomSlider().setValue(3.3, juce::sendNotificationSync);
    const juce::Point<int> position = viewport.getViewPosition();
    const int size = static_cast<int>(1024 * 3.3f);
    EXPECT_NEAR((position.x + 249) / static_cast<double>(size), cx, 1.0 / size);
    EXPECT_NEAR((position.y + 249) / static_cast<double>(size), cy, 1.0 / size);

    // Near an edge the view stops at the map's end.
    viewport.setViewPosition(100000, 100000);
    // From 3.3 down to 2.3 the map shrinks to 2355 pixels. Keeping the centre would pass the end,
    // so the position is held at 2355 - 512 = 1843, counted with the viewport's full 512 pixels
    // and not the 498 visible ones.
    command("ZO");
    EXPECT_EQ(viewport.getViewPosition(),
              juce::Point<int>(static_cast<int>(1024 * 2.3f) - 512, static_cast<int>(1024 * 2.3f) - 512));
}

TEST_F(Browser, TheGenerationSettingsDialogChangesTheWeightsOnlyWhenAccepted)
{
    ScriptedBrowserModals modals;
    // The weights are static and shared with the other tests, so they are kept here and copied
    // back at the end.
    const float saved[4] = {CPresetCache::sWeights[0], CPresetCache::sWeights[1], CPresetCache::sWeights[2],
                            CPresetCache::sWeights[3]};
    CPresetCache unused;
    // The rejected answer comes first, because an accepted one changes the weight that the
    // rejected run expects to find untouched. The content is edited both times, so it is the
    // answer alone that decides.
    for (const int answer : {0, MapBuilderSettings::kAccepted}) {
        modals.dialogAnswer = [answer](juce::Component& content) {
            dynamic_cast<MapBuilderSettings&>(content).setWeight(MapBuilderSettings::kWeightMatrix, 6.0f);
            return answer;
        };
        EXPECT_EQ(browser->editMapSettings(unused), answer == MapBuilderSettings::kAccepted);
        EXPECT_EQ(CPresetCache::sWeights[3], answer == MapBuilderSettings::kAccepted ? 6.0f : saved[3]);
    }
    EXPECT_EQ(modals.shown.back().title, "Generation settings");
    std::copy(saved, saved + 4, CPresetCache::sWeights);
}

TEST_F(Browser, TheToolsMenuComparesRebuildsThePictureAndRunsTheScaling)
{
    ScriptedBrowserModals modals;
    const juce::File cacheFile(home.dataFolder() + "/save/presetCache.dat");
    const fs::path imageFile = home.dataFolder() + "/save/mapBackground.png";

    // Menu answers count from 1 in the order of the button texts below: 1 compares, 4 builds the
    // picture, 5 runs the scaling.
    modals.menuAnswer = 1;
    pick("A");
    command("FN");
    command("T");
    // The menu itself counts as one shown modal and the warning as the second. Later comparisons
    // add just the menu, so the count then grows by one each time.
    ASSERT_EQ(modals.shown.size(), 2u);
    EXPECT_EQ(modals.shown[0].buttons,
              (std::vector<std::string>{"Compare presets", "Build preset data for MDS", "Insert coordinates and save",
                                        "Build background image", "MDS", "Show infos"}));
    EXPECT_EQ(modals.shown[1].title, "Not Enough Snapshots");
    EXPECT_EQ(modals.shown[1].message, "You have to take at least two snapshots before comparing presets");

    // With two snapshots the comparison goes to the clipboard, which needs a display.
    pick("B");
    command("FS");
    command("T");
    EXPECT_EQ(modals.shown.size(), 3u);
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr) {
        EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), browser->getMorphView().snapshotComparisonText());
    }

    modals.menuAnswer = 4;
    command("T");
    EXPECT_EQ(modals.shown.size(), 4u);
    ASSERT_TRUE(fs::exists(imageFile));
    const juce::Image picture = juce::ImageFileFormat::loadFrom(juce::File(imageFile.string()));
    EXPECT_EQ(picture.getWidth(), 1024);

    // A rejected settings dialog stops the scaling.
    const juce::String cacheBefore = cacheFile.loadFileAsString();
    modals.menuAnswer = 5;
    command("T");
    EXPECT_EQ(cacheFile.loadFileAsString(), cacheBefore);
    EXPECT_EQ(support.soundMapCloses, 0);

    modals.dialogAnswer = [](juce::Component&) { return MapBuilderSettings::kAccepted; };
    command("T");
    // An accepted run writes new positions to the cache file and asks the plug-in once to close
    // the map. Loading the file afresh shows that the six entries survived the rewrite.
    EXPECT_NE(cacheFile.loadFileAsString(), cacheBefore);
    EXPECT_EQ(support.soundMapCloses, 1);
    CPresetCache rebuilt;
    rebuilt.loadCache("save/presetCache.dat", support.getPluginSpecific());
    EXPECT_EQ(rebuilt.entries().size(), 6u);
}

TEST_F(Browser, ForceReloadingAsksThePlugInToCloseTheBrowser)
{
    browser->forceReloading();
    EXPECT_EQ(support.soundMapCloses, 1);
    // Without an editor nothing closes it: it stays usable.
    pick("A");
    EXPECT_EQ(browser->getCurrentEntry(), entry("A"));
}

TEST_F(Browser, UncalledViewAndSnapshotOperationsWorkAsTheCommandsDo)
{
    browser->setView(CPresetBrowser::kListView);
    EXPECT_TRUE(browser->getListView().isVisible());
    EXPECT_FALSE(browser->getMapViewport().isVisible());
    browser->setView(CPresetBrowser::kMorphView);
    EXPECT_TRUE(browser->getMorphView().isVisible());
    EXPECT_FALSE(browser->getListView().isVisible());

    // With nothing current, storing leaves the slot null. Loading from an empty slot stores the
    // current preset instead, just as the capital commands do.
    browser->saveSnap(kSnapEast);
    EXPECT_EQ(browser->getSnapshot(kSnapEast), nullptr);
    pick("B");
    browser->loadSnap(kSnapEast);
    EXPECT_EQ(browser->getSnapshot(kSnapEast), entry("B"));
    pick("C");
    browser->saveSnap(kSnapWest);
    browser->loadSnap(kSnapEast);
    EXPECT_EQ(browser->getCurrentEntry(), entry("B"));
    EXPECT_EQ(browser->getSnapshot(kSnapWest), entry("C"));
    // Neither index names a slot. The calls must simply return, and the test passes by getting to
    // its end.
    browser->saveSnap(7);
    browser->loadSnap(-1);
}

TEST_F(Browser, IsDestroyedCleanlyAfterZoomAndAMorphGesture)
{
    pick("A");
    command("FN");
    pick("B");
    command("FE");
    command("ZI");
    CPresetMapComponent& map = browser->getMapView();
    map.mouseDown(mouseAt(map, 400.0f, 400.0f));
    map.mouseDrag(mouseAt(map, 420.0f, 390.0f));
    map.mouseUp(mouseAt(map, 420.0f, 390.0f));
    EXPECT_TRUE(map.isArrowShown());
    pick("C");
    EXPECT_FALSE(map.isArrowShown());
    command("SMo");
    CMorpherComponent& morph = browser->getMorphView();
    morph.mouseDown(mouseAt(morph, 256.0f, 256.0f));
    // No release follows, so the browser is destroyed in the middle of a morph gesture, with the
    // map zoomed and both snapshots set. The reset in TearDown then finds a null pointer.
    morph.mouseDrag(mouseAt(morph, 300.0f, 200.0f));
    pumpMessages();
    browser.reset();
}

// The plug-in announces the presets a morph press loaded at its next idles,
// which after a quick gesture come after the release: those notices keep the
// arrow, a later load of another preset takes it away.
TEST_F(Browser, TheNoticeOfAMorphsLastSourceKeepsTheArrowAndALaterLoadClearsIt)
{
    pick("A");
    CPresetMapComponent& map = browser->getMapView();
    map.mouseDown(mouseAt(map, 400.0f, 400.0f));
    map.mouseUp(mouseAt(map, 400.0f, 400.0f));
    // The sources follow A in the list, so index 1 is the first one loaded by the press and the
    // back is the last. At least two are needed for the second notice to name one of them.
    ASSERT_GE(loaded().size(), 3u);  // A, then the sources
    const int lastSource = loaded().back();
    ASSERT_NE(lastSource, id("A"));
    ASSERT_TRUE(map.isArrowShown());

    // The notices may name the sources in any order, and more than one.
    browser->externalLoadPreset(lastSource);
    EXPECT_TRUE(map.isArrowShown()) << "the morph's own notice took the arrow away";
    EXPECT_EQ(browser->getCurrentEntry()->id, lastSource);
    browser->externalLoadPreset(loaded()[1]);
    EXPECT_TRUE(map.isArrowShown()) << "a second notice took the arrow away";

    // Another press; a load from outside is no echo.
    map.mouseDown(mouseAt(map, 400.0f, 400.0f));
    map.mouseUp(mouseAt(map, 400.0f, 400.0f));
    ASSERT_TRUE(map.isArrowShown());
    // If the press had loaded F last, the notice below would be an echo of the morph, and the
    // arrow would rightly stay.
    ASSERT_NE(loaded().back(), id("F"));
    browser->externalLoadPreset(id("F"));
    EXPECT_FALSE(map.isArrowShown()) << "an outside load left the morph's arrow";
}

// A window of its own, which its close button deletes; needs the test command's display.
TEST_F(Browser, AddInstanceOpensASoundMapWindowThatItsCloseButtonDeletes)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    const int windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    CPresetBrowser::addInstance(&support);
    ASSERT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore + 1);
    // The new window is expected at the end of JUCE's list, so its index equals the number of
    // windows there were before.
    auto* window = dynamic_cast<juce::DocumentWindow*>(juce::TopLevelWindow::getTopLevelWindow(windowsBefore));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Sound MAP");
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getBackgroundColour(), juce::Colours::white);
    EXPECT_NE(dynamic_cast<CPresetBrowser*>(window->getContentComponent()), nullptr);
    EXPECT_NE(window->getCloseButton(), nullptr);
    EXPECT_EQ(window->getMinimiseButton(), nullptr);
    EXPECT_EQ(window->getMaximiseButton(), nullptr);
    pumpMessages();
    // This deletes the window and the browser inside it. The pointer must not be used afterwards,
    // so the check goes by the window count.
    window->closeButtonPressed();
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);
}

}  // namespace
