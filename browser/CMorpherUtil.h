#pragma once
#include "browser/CMorphEngine.h"
#include "core/ParamProgramme.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct CPresetCacheEntry;
class CMorpherArrowsComponent;
class ISoundMapSupport;

// The morphing half of a view: up to four programmes at four points of the
// owner, blended by the pointer's distance to each. A press loads the whole
// blend into the plug-in, a drag then sets the host-automatable values live,
// and the release leaves an arrow from the press to the last point.
class CMorpherUtil {
public:
    static constexpr int kSlots = 4;

    CMorpherUtil();
    virtual ~CMorpherUtil();

    // Makes the arrows view, empties the four slots to the default sound and
    // gives the owner the morphing cursor.
    void morphingInit(juce::Component* owner, ISoundMapSupport* support);

    // Positions in the owner's coordinates.
    void morphingMouseDown(const juce::MouseEvent& e);
    void morphingMouseDrag(const juce::MouseEvent& e);
    void morphingMouseUp(const juce::MouseEvent& e);
    // The last gesture's arrow, in cyan, scaled to the owner's current size.
    void drawMorphBackground(juce::Graphics& g);

    // Weights and blend for a point into the working programme, not loaded.
    void doMorphing(juce::Point<int> position);
    // The working programme becomes the live one, under the busy counter.
    // The blend goes in under the live programme's preset names: a morph
    // changes the sound, not which preset the instrument and its editor name.
    void loadFullPreset();
    // Every automated id of the live programme from the working programme.
    void updatePreset();
    // Bit k set when slot k holds an entry.
    int getPointMask() const;
    // The point as fractions of the owner's width and height.
    juce::Point<float> normalizePoint(juce::Point<float> point) const;

    bool isArrowShown() const { return mArrowShown; }
    void setArrowShown(bool shown) { mArrowShown = shown; }
    // The arrow's ends as fractions of the owner's size.
    juce::Point<float> arrowStart() const { return mArrowStart; }
    juce::Point<float> arrowEnd() const { return mArrowEnd; }
    const ParamProgramme& workingProgramme() const { return mWorking; }
    CMorpherArrowsComponent* arrowsView() const { return mArrows; }

    // The morphing cursor's picture (hot spot at (8, 8)).
    static const char arrowMorph_png[];
    static const int arrowMorph_pngSize;

protected:
    // Slot entries (null: empty), points in owner pixels, programmes.
    const CPresetCacheEntry* mSlotEntries[kSlots];
    CMorpherArrowsComponent* mArrows = nullptr;
    ISoundMapSupport* mSupport = nullptr;
    juce::Point<float> mSlotPoints[kSlots];
    ParamProgramme mSlotProgrammes[kSlots];
    ParamProgramme mWorking;
    CMorphEngine mEngine;
    bool mDragging = false;
    bool mArrowShown = false;
    juce::Point<float> mArrowStart;
    juce::Point<float> mArrowEnd;
    juce::Component* mOwner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE(CMorpherUtil)
};
