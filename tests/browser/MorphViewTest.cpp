// The morph view on the recording fake, offscreen: snapshots taken into the
// compass points, the morph between them, the snapshot commands of its
// buttons, and the comparison text of the snapshots.

#include "browser/CMorpherArrowsComponent.h"
#include "browser/CMorpherComponent.h"
#include "browser/PresetCacheEntry.h"
#include "browser/PresetMapButton.h"
#include "core/BusyCounterScope.h"
#include "support/CacheEntries.h"
#include "support/RecordingSoundMap.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cstring>

using orvana::test::mouseAt;
using orvana::test::pumpMessages;
using orvana::test::RecordingSoundMap;

namespace {

// Handed to BusyCounterScope as its sleep, so that a wait there costs the tests no real time.
void noSleep(int)
{
}

CPresetCacheEntry entry(int id, int category, float x, float y, const char* name = "")
{
    return orvana::test::placedEntry(id, category, x, y, name);
}

class Commands : public juce::ActionListener {
public:
    void actionListenerCallback(const juce::String& message) override { received.add(message); }
    juce::StringArray received;
};

class MorphView : public ::testing::Test {
protected:
    void SetUp() override { BusyCounterScope::setSleep(&noSleep); }
    // The sleep is set for the whole process, so it is cleared here and does not carry over into
    // tests of other fixtures.
    void TearDown() override { BusyCounterScope::setSleep(nullptr); }

    // Takes the entry with the live programme's id 0 at value.
    void snapshot(const CPresetCacheEntry& e, int slot, float value)
    {
        *support.live.floatWord(0) = value;
        // The view fetches the live programme during this call, so the value has to be written
        // first.
        view.updatePreset(&e, slot);
    }

    // The order of the members matters: JUCE must be up before the view is built and until it is
    // gone, and the view uses support through a pointer, so support has to outlive it.
    juce::ScopedJuceInitialiser_GUI juce;
    RecordingSoundMap support;
    CMorpherComponent view{&support};
    CPresetCacheEntry north = entry(1001001, 3, 100, 100, "Brass Lead");
    CPresetCacheEntry south = entry(1001002, 9, 228, 228, "Warm Strings");
};

}  // namespace

TEST_F(MorphView, TwoSnapshotsShowTwoMarkersAndMorphWithEqualWeightsFromTheCentre)
{
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
    snapshot(north, CMorpherComponent::kNorth, 0.2f);
    snapshot(south, CMorpherComponent::kSouth, 0.6f);
    // One fetch of the live programme for each snapshot; showing the markers costs no more.
    EXPECT_EQ(support.currentChunks, 2);

    struct Point {
        int slot;
        const char* label;
        bool button;
        int category;
    };
    for (const Point p : {Point{0, "Brass Lead", true, 3}, Point{1, "<no preset loaded>", false, 0},
                          Point{2, "Warm Strings", true, 9}, Point{3, "<no preset loaded>", false, 0}}) {
        SCOPED_TRACE(p.slot);
        EXPECT_EQ(view.getLabel(p.slot)->getText(), p.label);
        EXPECT_EQ(view.getButton(p.slot)->isVisible(), p.button);
        EXPECT_EQ(view.getButton(p.slot)->getCategory(), p.category);
    }
    // The view hands back the very entry it was given, by address, so an entry must stay alive for
    // as long as its slot is in use.
    EXPECT_EQ(view.getSnapshot(0), &north);
    EXPECT_EQ(view.getSnapshot(1), nullptr);

    // The last snapshot left 0.6 in the live programme. Clearing it makes sure that the value read
    // below was written by the morph.
    support.live = ParamProgramme{};
    view.mouseDown(mouseAt(view, 256, 256));
    EXPECT_EQ(support.setChunks, 1);
    // North and South are equally far from the centre, so both weigh one half: (0.2 + 0.6) / 2 =
    // 0.4.
    EXPECT_FLOAT_EQ(*support.live.floatWord(0), 0.4f);
    // One bit for each filled slot: slots 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(view.arrowsView()->slotMask(), 5);
    view.mouseUp(mouseAt(view, 256, 256));
    // Taking the picture runs the paint code with two slots filled and two empty, without a
    // window.
    EXPECT_TRUE(view.createComponentSnapshot(view.getLocalBounds()).isValid());
}

TEST_F(MorphView, AMarkerSendsItsPointsSnapshotCommandOnceTheMessagesArrive)
{
    Commands commands;
    view.addActionListener(&commands);
    struct Case {
        int slot;
        const char* command;
    };
    for (const Case c : {Case{CMorpherComponent::kNorth, "FN"}, Case{CMorpherComponent::kEast, "FE"},
                         Case{CMorpherComponent::kSouth, "FS"}, Case{CMorpherComponent::kWest, "FW"}}) {
        SCOPED_TRACE(c.command);
        commands.received.clear();
        view.getButton(c.slot)->triggerClick();
        // triggerClick only posts the click, so nothing can have reached the listener before the
        // messages are pumped.
        EXPECT_TRUE(commands.received.isEmpty());
        pumpMessages();
        EXPECT_EQ(commands.received, juce::StringArray(c.command));
    }
    // The listener is a local and the view belongs to the fixture, so it must be taken off before
    // it goes out of scope.
    view.removeActionListener(&commands);
}

TEST_F(MorphView, TheComparisonTextListsTheMapDistanceOfEachPairOfSnapshots)
{
    EXPECT_EQ(view.snapshotComparisonText(), "\n\n\nCouple, Dist. carte\n");
    // The sound plays no part in this text, so the value is 0 throughout; only the places of the
    // entries count.
    snapshot(north, CMorpherComponent::kNorth, 0);
    // A single snapshot makes no pair, so the text is still the bare header.
    EXPECT_EQ(view.snapshotComparisonText(), "\n\n\nCouple, Dist. carte\n");
    snapshot(south, CMorpherComponent::kSouth, 0);
    // Both axes differ by 128, and the root of 2 * 128 * 128 is 181.019.
    EXPECT_EQ(view.snapshotComparisonText(), "\n\n\nCouple, Dist. carte\nNorth-South, 181.019\n");

    // East is 3 and 4 away from North, which makes a distance of 5; West is 300 straight below
    // North.
    const CPresetCacheEntry west = entry(1001003, 0, 100, 400, "W"), east = entry(1001004, 0, 103, 104, "E");
    snapshot(west, CMorpherComponent::kWest, 0);
    snapshot(east, CMorpherComponent::kEast, 0);
    // Four snapshots make six pairs. They are listed by compass point and not by when they were
    // taken: West was filled before East, yet East comes first.
    EXPECT_EQ(view.snapshotComparisonText(), "\n\n\nCouple, Dist. carte\n"
                                             "North-East, 5\n"
                                             "North-South, 181.019\n"
                                             "North-West, 300\n"
                                             "East-South, 176.071\n"
                                             "East-West, 296.015\n"
                                             "South-West, 214.401\n");
}

// A zero width, precision or fill leaves the stream's default alone. Precision 0 therefore still
// writes six significant digits, 181.019, and fill 0 pads with spaces; precision 3 gives 181.
// Empty flags write the same as dec, and fixed makes the precision count decimals, so 2 gives
// 181.02.
TEST(Stringify, WritesAsAStreamWithOnlyTheGivenSettings)
{
    struct Case {
        double value;
        int width, precision;
        std::ios_base::fmtflags flags;
        char fill;
        const char* text;
    };
    const Case cases[] = {
        {181.0193359837562, 0, 0, std::ios_base::dec, 0, "181.019"},
        {181.0193359837562, 0, 0, {}, 0, "181.019"},
        {181.0193359837562, 0, 3, {}, 0, "181"},
        {181.0193359837562, 0, 2, std::ios_base::fixed, 0, "181.02"},
        {2.5, 6, 0, {}, '*', "***2.5"},
        {2.5, 6, 0, {}, 0, "   2.5"},
        {1234567.0, 0, 0, std::ios_base::dec, 0, "1.23457e+06"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringify(c.value, c.width, c.precision, c.flags, c.fill), c.text) << c.text;
}

TEST_F(MorphView, TheDumpGoesToTheClipboard)
{
    // Without a display there is no clipboard to read back, so the test is skipped and not failed.
    if (std::getenv("DISPLAY") == nullptr || juce::Desktop::getInstance().isHeadless())
        GTEST_SKIP() << "the clipboard needs a display (scripts/test.sh starts one)";
    snapshot(north, CMorpherComponent::kNorth, 0);
    snapshot(south, CMorpherComponent::kSouth, 0);
    view.debugDumpSnapshots();
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), view.snapshotComparisonText());
}
