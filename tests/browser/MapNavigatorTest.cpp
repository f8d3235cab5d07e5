/*
 * Checks a small overview map: its marker must land on the scaled-down place of a preset and let
 * presses through to the navigator, and its picture of a zoomed map must stay within the
 * navigator's own size. The tests share a fixture with one 128 by 128 navigator. A test that
 * attaches a viewport has to detach it before it returns, because the navigator outlives the
 * test's locals.
 */
#include "browser/CMapNavigator.h"
#include "browser/CPresetMapComponent.h"
#include "browser/PresetMapButton.h"
#include "support/RecordingSoundMap.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

using orvana::test::RecordingSoundMap;
using orvana::test::TempHome;

namespace {

CPresetCacheEntry entryAt(float x, float y, int category)
{
    CPresetCacheEntry e;
    e.x = x;
    e.y = y;
    e.category = category;
    return e;
}

class MapNavigator : public ::testing::Test {
protected:
    MapNavigator() { navigator.setSize(128, 128); }

    // Declared before the navigator so that JUCE is running when the component is built and until
    // it has been destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    CMapNavigator navigator{nullptr};
};

TEST_F(MapNavigator, TheMarkerStandsOnTheCurrentPresetsPlaceOnTheWholeMap)
{
    const PresetMapButton& marker = navigator.getMarker();
    EXPECT_FALSE(marker.isVisible());
    EXPECT_EQ(marker.getBounds().getWidth(), 9);
    EXPECT_TRUE(marker.getToggleState());

    struct Case {
        CPresetCacheEntry entry;
        juce::Point<int> topLeft;
    };
    // The map's 1024 units fall on 128 pixels, so a place is divided by 8: 512 and 256 give 64 and
    // 32, and 950.9 gives 118.86, which is cut to 118.
    const Case cases[] = {
        {entryAt(512, 256, 3), {64, 32}},
        {entryAt(0, 0, 11), {0, 0}},
        {entryAt(950.9f, 7.9f, 5), {118, 0}},  // truncated toward zero
        // At the far edges the marker is moved in just enough to stand whole
        // inside the navigator (128 - 9 = 119).
        {entryAt(952, 1023, 2), {119, 119}},
        {entryAt(1023, 500, 5), {119, 62}},
        {entryAt(0, 1024, 4), {0, 119}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topLeft.toString());
        navigator.highlightPreset(&c.entry);
        EXPECT_TRUE(marker.isVisible());
        EXPECT_EQ(marker.getPosition(), c.topLeft);
        EXPECT_TRUE(navigator.getLocalBounds().contains(marker.getBounds())) << marker.getBounds().toString();
        EXPECT_EQ(marker.getBounds().getWidth(), 9);
        EXPECT_EQ(marker.getCategory(), c.entry.category);
    }
    navigator.highlightPreset(nullptr);
    EXPECT_FALSE(marker.isVisible());
}

TEST_F(MapNavigator, APressOnTheMarkerReachesTheNavigator)
{
    const auto e = entryAt(512, 512, 1);
    navigator.highlightPreset(&e);
    // getComponentAt finds nothing in a component that is not visible.
    navigator.setVisible(true);
    // The marker covers 64 to 72 on both axes, so this is its centre, yet the hit goes to the
    // navigator.
    EXPECT_EQ(navigator.getComponentAt(68, 68), &navigator);
}

TEST_F(MapNavigator, ZoomingTheMapNeverTakesAPictureLargerThanTheNavigator)
{
    TempHome home;
    RecordingSoundMap support;
    CPresetCache cache;
    for (int i = 0; i < 50; ++i)
        cache.entries().push_back(entryAt(static_cast<float>(i * 20), static_cast<float>(1000 - i * 20), i % 12));
    juce_ov::Viewport viewport("map viewport");
    viewport.setSize(512, 512);
    auto* map = new CPresetMapComponent(&support, cache);
    viewport.setViewedComponent(map);
    navigator.setViewedViewport(&viewport);

    // Each zoom step resizes the map, and the navigator pictures it at once.
    for (const float zoom : {1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 0.5f}) {
        map->setZoomFactor(zoom);
        const juce::Image& picture = navigator.getSnapshot();
        ASSERT_TRUE(picture.isValid()) << zoom;
        EXPECT_LE(picture.getWidth(), 128) << zoom;
        EXPECT_LE(picture.getHeight(), 128) << zoom;
    }
    // The viewport dies with this function, before the fixture's navigator, which must not be left
    // watching it.
    navigator.setViewedViewport(nullptr);
}

}  // namespace
