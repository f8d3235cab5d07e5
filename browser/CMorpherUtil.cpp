/*
 * Blends up to four programmes according to how near the pointer is to each one's point. A press
 * or drag first runs doMorphing, which turns distances into weights and leaves the result in
 * mWorking; the press then hands that whole programme to the plug-in, while each drag step sends
 * only the automated parameters. Both sending steps return early until morphingInit has supplied a
 * support pointer. The gesture's two ends are kept as fractions of the owner's size, so the arrow
 * painted after the release follows a resize.
 */
#include "browser/CMorpherUtil.h"

#include "browser/CMorpherArrowsComponent.h"
#include "core/BusyCounterScope.h"
#include "core/ISoundMapSupport.h"

#include <cmath>
#include <cstring>

namespace {

// A distance below this counts as standing on the point itself, which keeps 1 / d away from a
// division by zero.
constexpr float kCloseDistance = 0.000001f;
// The reciprocal of kCloseDistance (1 / 0.000001 = 1000000), so the weight does not jump where the
// special case takes over.
constexpr float kCloseWeight = 1000000.0f;
constexpr float kArrowThickness = 3.0f;

// The default sound with no control map, no path and no name.
ParamProgramme defaultProgramme()
{
    ParamProgramme programme{};
    programme.setToDefaultV1();
    programme.controlMapId = 0;
    return programme;
}

}  // namespace

CMorpherUtil::CMorpherUtil()
{
    for (int k = 0; k < kSlots; ++k)
        mSlotEntries[k] = nullptr;
    // So that a press with no filled slot never loads uninitialised values.
    const ParamProgramme start = defaultProgramme();
    for (ParamProgramme& programme : mSlotProgrammes)
        programme = start;
    mWorking = start;
}

CMorpherUtil::~CMorpherUtil()
{
    delete mArrows;
}

void CMorpherUtil::morphingInit(juce::Component* owner, ISoundMapSupport* support)
{
    mOwner = owner;
    mSupport = support;
    mEngine.setSupport(support);
    // On a repeated init this drops the earlier view; on the first call the pointer is null and
    // the delete does nothing.
    delete mArrows;
    mArrows = new CMorpherArrowsComponent();
    mArrows->init(owner, mSlotPoints);

    const ParamProgramme empty = defaultProgramme();
    for (int k = 0; k < kSlots; ++k) {
        mSlotEntries[k] = nullptr;
        mSlotProgrammes[k] = empty;
    }
    // Only the two names are cleared here; the other values of mWorking stay as they were until
    // the next blend.
    std::memset(mWorking.pathName, 0, sizeof(mWorking.pathName));
    std::memset(mWorking.programmeName, 0, sizeof(mWorking.programmeName));

    if (owner != nullptr) {
        const juce::Image cursor = juce::ImageCache::getFromMemory(arrowMorph_png, arrowMorph_pngSize);
        if (cursor.isValid())
            owner->setMouseCursor(juce::MouseCursor(cursor, 8, 8));
    }
}

void CMorpherUtil::doMorphing(juce::Point<int> position)
{
    float weights[kSlots];
    const ParamProgramme* sources[kSlots];
    int first = -1;
    for (int k = 0; k < kSlots; ++k) {
        // Set for empty slots too, so the engine gets four valid pointers and an empty slot drops
        // out by its zero weight alone.
        sources[k] = &mSlotProgrammes[k];
        if (mSlotEntries[k] == nullptr) {
            weights[k] = 0.0f;
            continue;
        }
        const float dx = static_cast<float>(position.x) - mSlotPoints[k].x;
        const float dy = static_cast<float>(position.y) - mSlotPoints[k].y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Inverse distance: points 10 and 40 pixels away weigh 0.1 and 0.025, a ratio of four to
        // one.
        weights[k] = d < kCloseDistance ? kCloseWeight : 1.0f / d;
        if (first < 0)
            first = k;
    }
    // The first filled slot supplies what the walk does not cover (names, tune, ...).
    if (first >= 0)
        mWorking = mSlotProgrammes[first];
    mEngine.morph(&mWorking, sources, weights, kSlots);
}

void CMorpherUtil::loadFullPreset()
{
    if (mSupport == nullptr)
        return;
    // Held until the return, so reading the live names and replacing the programme fall within one
    // busy period.
    const BusyCounterScope busy(mSupport->getProcessLock());
    const ParamProgramme live = mSupport->getCurrentChunk();
    std::memcpy(mWorking.pathName, live.pathName, sizeof mWorking.pathName);
    std::memcpy(mWorking.programmeName, live.programmeName, sizeof mWorking.programmeName);
    mSupport->setChunk(&mWorking);
}

// Hundreds of values per mouse move: the plug-in marks each id and its audio
// thread sends every marked id once, so a step (or a hundred between two
// blocks) is one piece of engine work and never a reason to cut the notes.
void CMorpherUtil::updatePreset()
{
    if (mSupport == nullptr)
        return;
    // -1 both starts the walk and ends it.
    for (int id = mSupport->getNextParameterID(-1); id != -1; id = mSupport->getNextParameterID(id))
        if (mSupport->isParameterAutomated(id))
            mSupport->setParameterValue(id, nullptr, mSupport->getParameterValue(id, &mWorking));
}

int CMorpherUtil::getPointMask() const
{
    // With slots 0 and 2 filled the result is 1 | 4 = 5.
    int mask = 0;
    for (int k = 0; k < kSlots; ++k)
        if (mSlotEntries[k] != nullptr)
            mask |= 1 << k;
    return mask;
}

juce::Point<float> CMorpherUtil::normalizePoint(juce::Point<float> point) const
{
    // An owner without a size gives (0, 0) instead of a division by zero.
    if (mOwner == nullptr || mOwner->getWidth() <= 0 || mOwner->getHeight() <= 0)
        return {};
    return {point.x / static_cast<float>(mOwner->getWidth()), point.y / static_cast<float>(mOwner->getHeight())};
}

void CMorpherUtil::morphingMouseDown(const juce::MouseEvent& e)
{
    mArrowShown = false;
    mDragging = true;
    const juce::Point<int> position = e.getPosition();
    // The blend must come before the load, which sends whatever mWorking holds.
    doMorphing(position);
    loadFullPreset();
    if (mArrows != nullptr)
        mArrows->start(position.toFloat(), getPointMask());
    // Both ends start at the press, so a click without a drag leaves an arrow of no length.
    mArrowStart = mArrowEnd = normalizePoint(position.toFloat());
}

void CMorpherUtil::morphingMouseDrag(const juce::MouseEvent& e)
{
    // A drag that no press began here is ignored, since no full programme was loaded for it to
    // refine.
    if (!mDragging)
        return;
    const juce::Point<int> position = e.getPosition();
    doMorphing(position);
    updatePreset();
    if (mArrows != nullptr)
        mArrows->update(position.toFloat());
    mArrowEnd = normalizePoint(position.toFloat());
}

void CMorpherUtil::morphingMouseUp(const juce::MouseEvent&)
{
    if (mArrows != nullptr)
        mArrows->stop();
    // The release position is not read: the arrow ends at the last drag point.
    mDragging = false;
    mArrowShown = true;
}

void CMorpherUtil::drawMorphBackground(juce::Graphics& g)
{
    if (!mArrowShown || mOwner == nullptr)
        return;
    const float w = static_cast<float>(mOwner->getWidth());
    const float h = static_cast<float>(mOwner->getHeight());
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(juce::Colours::cyan);
    CMorpherArrowsComponent::drawArrow(g, mArrowStart.x * w, mArrowStart.y * h, mArrowEnd.x * w, mArrowEnd.y * h,
                                       kArrowThickness);
}
