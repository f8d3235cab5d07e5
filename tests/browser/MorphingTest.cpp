// Morphing on the recording fake: the blend of each morphing method, the
// weights, the press that loads the whole blend, the drag that sets only
// automated ids live, and the arrow left by a gesture.

#include "browser/CMorphEngine.h"
#include "browser/CMorpherComponent.h"
#include "browser/CMorpherArrowsComponent.h"
#include "browser/CMorpherUtil.h"
#include "browser/PresetCacheEntry.h"
#include "core/BusyCounterScope.h"
#include "support/RecordingSoundMap.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using orvana::test::mouseAt;
using orvana::test::RecordingSoundMap;

namespace {

// Takes the place of the sleep in BusyCounterScope, so that presses and drags run without real
// waiting.
void noSleep(int)
{
}

// Fake walk: ids 0..9 automated, 20..22 not. Id 1 is rounded, id 2 nearest.
constexpr int kLinearId = 0;
// The method numbers that make these two ids special are set in SetUp; the linear id keeps the
// fake's default.
constexpr int kRoundedId = 1;
constexpr int kNearestId = 2;
// Part of the walk but not automated: a press blends it, while a drag leaves it alone.
constexpr int kInternalId = 21;
constexpr int kOutsideWalk = 15;  // a word the walk never visits

// A bare owner view: the morphing and nothing else.
class MorphOwner : public juce::Component, public CMorpherUtil {
public:
    explicit MorphOwner(ISoundMapSupport* support)
    {
        setSize(400, 400);
        morphingInit(this, support);
    }
    // Fills a slot directly, without a snapshot from the support object. Entry, point and
    // programme are set together, as the blend needs the place for its weight and the programme
    // for its values. The entry pointer leads into this object's own array, so it stays valid as
    // long as the owner does.
    void fill(int slot, juce::Point<float> point, const ParamProgramme& programme)
    {
        mSlotEntries[slot] = &entries[slot];
        mSlotPoints[slot] = point;
        mSlotProgrammes[slot] = programme;
    }
    // Draws the arrow that the last finished gesture left, so that a picture of the owner can be
    // checked for it.
    void paint(juce::Graphics& g) override { drawMorphBackground(g); }

    CPresetCacheEntry entries[kSlots];
};

// Builds a programme from pairs of word index and value. Words that are not named keep what
// value-initialisation gives them.
ParamProgramme programmeWith(std::initializer_list<std::pair<int, float>> words)
{
    ParamProgramme programme{};
    for (const auto& [word, value] : words)
        *programme.floatWord(word) = value;
    return programme;
}

class Morphing : public ::testing::Test {
protected:
    void SetUp() override
    {
        BusyCounterScope::setSleep(&noSleep);
        // Method 2 rounds the weighted mean to a whole number, and method 1 takes the value of the
        // slot with the largest weight without mixing.
        support.methods[kRoundedId] = 2;
        support.methods[kNearestId] = 1;
    }
    void TearDown() override { BusyCounterScope::setSleep(nullptr); }

    float live(int id) const { return *support.live.floatWord(id); }
    void press(float x, float y) { owner->morphingMouseDown(mouseAt(*owner, x, y)); }
    void drag(float x, float y) { owner->morphingMouseDrag(mouseAt(*owner, x, y)); }
    void release(float x, float y) { owner->morphingMouseUp(mouseAt(*owner, x, y)); }

    juce::ScopedJuceInitialiser_GUI juce;
    RecordingSoundMap support;
    // Declared after support, and so destroyed before it, because the owner works through a
    // pointer to it.
    std::unique_ptr<MorphOwner> owner = std::make_unique<MorphOwner>(&support);
};

}  // namespace

TEST_F(Morphing, APressBlendsEachIdByItsMethodWithInverseDistanceWeights)
{
    owner->fill(0, {0, 0}, programmeWith({{kLinearId, 0.0f}, {kRoundedId, 0.0f}, {kNearestId, 0.3f}}));
    owner->fill(1, {100, 0}, programmeWith({{kLinearId, 1.0f}, {kRoundedId, 3.0f}, {kNearestId, 0.9f}}));
    // Divided by their sum, the weights are 0.75 for slot 0 and 0.25 for slot 1. The linear id
    // gets 0.25 * 1 = 0.25, the rounded one 0.25 * 3 = 0.75 before rounding, and the nearest one
    // the value of slot 0.
    press(25, 0);  // weights 1/25 and 1/75
    EXPECT_FLOAT_EQ(live(kLinearId), 0.25f);
    EXPECT_EQ(live(kRoundedId), 1.0f);  // 0.75 rounds to 1
    EXPECT_EQ(live(kNearestId), 0.3f);
    // The owner's working copy has to agree with what was loaded, since later drags go on from the
    // same gesture.
    EXPECT_EQ(owner->workingProgramme().sem[0].word(kLinearId)[0], live(kLinearId));
}

TEST_F(Morphing, APressOnASlotPointGivesThatSlotsProgramme)
{
    owner->fill(0, {10, 10}, programmeWith({{kLinearId, 0.2f}, {3, 0.7f}, {kInternalId, 0.4f}}));
    owner->fill(1, {200, 50}, programmeWith({{kLinearId, 0.9f}, {3, 0.1f}, {kInternalId, 1.0f}}));
    owner->fill(3, {300, 300}, programmeWith({{kLinearId, 0.5f}, {3, 0.5f}, {kInternalId, 0.0f}}));
    // The distance to slot 1 is zero here, where a plain inverse would be infinite. The result has
    // to stay finite, and the tolerance leaves room for a trace of the other two slots.
    press(200, 50);
    EXPECT_NEAR(live(kLinearId), 0.9f, 1e-4);
    EXPECT_NEAR(live(3), 0.1f, 1e-4);
    // This id is not automated, so its value shows that a press carries the whole programme.
    EXPECT_NEAR(live(kInternalId), 1.0f, 1e-4);
}

TEST_F(Morphing, TheBlendStartsFromTheFirstFilledSlotAndTheArrowsKnowTheFilledSlots)
{
    owner->fill(0, {0, 0}, programmeWith({{kOutsideWalk, 0.6f}}));
    owner->fill(2, {100, 100}, programmeWith({{kOutsideWalk, 0.8f}}));
    press(90, 90);
    EXPECT_EQ(owner->arrowsView()->slotMask(), 5);
    // The press is far nearer to slot 2, but a word the walk skips is not blended: it keeps the
    // value of slot 0, the lowest filled slot.
    EXPECT_EQ(live(kOutsideWalk), 0.6f);
}

TEST_F(Morphing, EqualWeightsGiveANearestIdTheLowerSlotsValue)
{
    owner->fill(1, {0, 0}, programmeWith({{kNearestId, 0.25f}}));
    owner->fill(3, {100, 0}, programmeWith({{kNearestId, 0.75f}}));
    // Both points are 50 away. The tie goes to the lower slot, so a later slot has to weigh
    // strictly more to take over.
    press(50, 0);
    EXPECT_EQ(live(kNearestId), 0.25f);
}

TEST_F(Morphing, NoWeightLeavesTheResultAsItWas)
{
    CMorphEngine engine(&support);
    ParamProgramme result = programmeWith({{kLinearId, 0.5f}});
    const ParamProgramme a = programmeWith({{kLinearId, 1.0f}});
    const ParamProgramme* sources[] = {&a, &a};
    // With a weight sum of zero there is nothing to divide by, so the engine must leave the result
    // at 0.5 and pass no value on.
    const float weights[] = {0.0f, 0.0f};
    engine.morph(&result, sources, weights, 2);
    EXPECT_EQ(result.sem[0].channel[0][0], 0.5f);
    EXPECT_EQ(support.setParameterValues, 0);

    // A method the plug-in does not know blends to 0.
    support.methods[kLinearId] = 7;
    // Both sources hold 1, so a linear or nearest blend would give 1; a 0 can come only from the
    // unknown method.
    const float some[] = {1.0f, 0.0f};
    engine.morph(&result, sources, some, 2);
    EXPECT_EQ(result.sem[0].channel[0][0], 0.0f);
}

TEST_F(Morphing, APressLoadsTheBlendAsOneChunkUnderTheBusyCounter)
{
    owner->fill(0, {0, 0}, programmeWith({{kLinearId, 0.0f}}));
    owner->fill(1, {100, 0}, programmeWith({{kLinearId, 1.0f}}));
    press(25, 0);
    EXPECT_EQ(support.setChunks, 1);
    // The fake notes the counter at the moment of the load: it is 1 inside the call and back at 0
    // once the press is done.
    EXPECT_EQ(support.busyAtSetChunk, std::vector<int>{1});
    EXPECT_EQ(support.getProcessLock()->load(), 0);
    // The press hands everything over in the chunk and sets no id one by one.
    EXPECT_TRUE(support.liveSets.empty());
    EXPECT_TRUE(owner->arrowsView()->isVisible());
}

TEST_F(Morphing, ADragSetsOnlyAutomatedIdsLiveAndLoadsNoChunk)
{
    owner->fill(0, {0, 0}, programmeWith({{kLinearId, 0.0f}, {kInternalId, 0.0f}}));
    owner->fill(1, {100, 0}, programmeWith({{kLinearId, 1.0f}, {kInternalId, 1.0f}}));
    press(25, 0);
    drag(50, 0);
    EXPECT_EQ(support.setChunks, 1);
    // Each automated id is set exactly once, in ascending order, and 20 to 22 are missing.
    EXPECT_EQ(support.liveSets, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // At 50 both slots are equally far away, so the blend of 0 and 1 is 0.5.
    EXPECT_FLOAT_EQ(live(kLinearId), 0.5f);
    EXPECT_FLOAT_EQ(live(kInternalId), 0.25f);  // as the press left it
    EXPECT_EQ(support.getProcessLock()->load(), 0);

    release(50, 0);
    EXPECT_FALSE(owner->arrowsView()->isVisible());
    support.liveSets.clear();
    // The release ended the gesture, so this move must not change the sound although both slots
    // are still filled.
    drag(75, 0);  // released: no gesture
    EXPECT_TRUE(support.liveSets.empty());
}

TEST_F(Morphing, ADragWithoutAPressDoesNothing)
{
    owner->fill(0, {0, 0}, programmeWith({{kLinearId, 0.0f}}));
    owner->fill(1, {100, 0}, programmeWith({{kLinearId, 1.0f}}));
    // A drag counts only after a press has opened the gesture; filled slots alone are not enough.
    drag(50, 0);
    EXPECT_EQ(support.setParameterValues, 0);
    EXPECT_EQ(support.setChunks, 0);
    EXPECT_FALSE(owner->arrowsView()->isVisible());
}

TEST_F(Morphing, APressWithNoFilledSlotLoadsTheDefaultSoundNotGarbage)
{
    press(10, 10);
    // The checks below read the live programme, which says something about the press only if it
    // was loaded.
    ASSERT_EQ(support.setChunks, 1);
    ParamProgramme expected{};
    expected.setToDefaultV1();
    // Compares the whole block byte by byte, so even one word left unset would show.
    EXPECT_EQ(std::memcmp(support.live.sem, expected.sem, sizeof expected.sem), 0);
    EXPECT_EQ(support.live.controlMapId, 0);
    EXPECT_EQ(support.live.programmeName[0], '\0');
}

TEST_F(Morphing, TheArrowRunsFromThePressToTheLastDragPointScaledToTheOwnersSize)
{
    owner->fill(0, {0, 0}, programmeWith({}));
    owner->fill(1, {400, 400}, programmeWith({}));
    press(100, 100);
    drag(200, 100);
    drag(300, 100);
    EXPECT_EQ(owner->arrowsView()->startPoint(), juce::Point<float>(100, 100));
    // Only the last drag point is kept; the one at 200 has been replaced.
    EXPECT_EQ(owner->arrowsView()->currentPoint(), juce::Point<float>(300, 100));
    // The owner draws its arrow only after the release; during the gesture the arrows view does
    // the drawing.
    EXPECT_FALSE(owner->isArrowShown());
    release(300, 100);
    EXPECT_TRUE(owner->isArrowShown());
    // The ends are kept as fractions of the owner's size: 100 / 400 = 0.25 and 300 / 400 = 0.75.
    // That is what lets the arrow follow a resize.
    EXPECT_EQ(owner->arrowStart(), juce::Point<float>(0.25f, 0.25f));
    EXPECT_EQ(owner->arrowEnd(), juce::Point<float>(0.75f, 0.25f));

    owner->setSize(800, 800);  // drawn from (200, 200) to (600, 200)
    const juce::Image picture = owner->createComponentSnapshot(owner->getLocalBounds(), false);
    const juce::Colour cyan = juce::Colours::cyan;
    EXPECT_EQ(picture.getPixelAt(590, 200), cyan);
    EXPECT_EQ(picture.getPixelAt(210, 200), cyan);
    EXPECT_EQ(picture.getPixelAt(400, 200), cyan);
    // Past the tip at 600 nothing may be drawn. The next point lies on the arrow as it was at the
    // old size, so it would be coloured if the ends had been kept in pixels.
    EXPECT_EQ(picture.getPixelAt(620, 200).getAlpha(), 0);
    EXPECT_EQ(picture.getPixelAt(150, 100).getAlpha(), 0);
    EXPECT_EQ(picture.getPixelAt(500, 100).getAlpha(), 0);
}

TEST_F(Morphing, TheArrowsViewDrawsRedFromFilledSlotsAndGreenFromThePress)
{
    owner->fill(0, {0, 200}, programmeWith({}));
    owner->fill(2, {200, 0}, programmeWith({}));
    press(200, 380);
    drag(200, 200);
    CMorpherArrowsComponent& arrows = *owner->arrowsView();
    // The points below are in the owner's coordinates, which match those of the picture only if
    // the view covers the owner exactly.
    ASSERT_EQ(arrows.getBounds(), owner->getLocalBounds());
    const juce::Image picture = arrows.createComponentSnapshot(arrows.getLocalBounds(), false);
    EXPECT_GT(picture.getPixelAt(20, 200).getRed(), 200);     // slot 0 toward the pointer
    EXPECT_GT(picture.getPixelAt(200, 20).getRed(), 200);     // slot 2
    EXPECT_GT(picture.getPixelAt(200, 360).getGreen(), 100);  // press to pointer
    // At this spot only the press arrow passes, as both slot arrows end at the pointer, (200,
    // 200).
    EXPECT_EQ(picture.getPixelAt(200, 360).getRed(), 0);
    EXPECT_EQ(picture.getPixelAt(380, 200).getAlpha(), 0);  // no arrow from an empty slot
}

TEST(MorphingArtwork, TheEmbeddedPicturesDecodeToTheirSizes)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    struct Picture {
        const char* name;
        const char* bytes;
        int size;
        int width, height;
    };
    const Picture pictures[] = {
        {"morph cursor", CMorpherUtil::arrowMorph_png, CMorpherUtil::arrowMorph_pngSize, 24, 24},
        {"compass", CMorpherComponent::compass3inverted_png, CMorpherComponent::compass3inverted_pngSize, 512, 512},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        // The format is found from the bytes themselves, and bytes that no format can decode give
        // an invalid image.
        const juce::Image image = juce::ImageFileFormat::loadFrom(p.bytes, static_cast<size_t>(p.size));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), p.width);
        EXPECT_EQ(image.getHeight(), p.height);
    }
}
