#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Every bitmap the widgets and the editor read, with the frame geometry their
// code expects. The generator draws from this table and the tests check the
// written files against it, so a strip can never drift from what its widget reads.
namespace artwork {

// Colour whose pixels a keyed bitmap leaves undrawn.
enum class Key { none, magenta, green };

// Which drawing routine makes the bitmap; the routine may vary by id.
enum class Art {
    mainBackgroundMulti,
    mainBackgroundSingle,
    keyboardPageBackground,
    aboutWindow,
    learnWindow,
    fan,
    flap,
    flapShadow,
    toolbarButton,
    toolbarMenu,
    toolbarArrow,
    nameField,
    presetStep,
    lamp,
    learnMenu,
    sliderHandle,
    sliderUnderlay,
    learnSliderHandle,
    learnSliderTrack,
    roundKnob,
    skirtKnob,
    skirtKnobScale,
    tuneKnob,
    toggle,
    toggleGlow,
    rocker,
    rockerGlow,
    threeWay,
    threeWayGlow,
    partLamp,
    partLampGlow,
    flatSwitch,
    popupSwitch,
    presetButton,
    aboutButton,
    closeButton,
    learnButton,
    choiceBox,
    keySlice,
    ribbonCursor,
};

struct BitmapSpec {
    int id;
    int frameWidth;
    int frameHeight;
    int frames;
    Key key;
    Art art;
    const char* shows;

    int height() const { return frameHeight * frames; }
};

const std::vector<BitmapSpec>& bitmapTable();

// Null for an id the table does not hold.
const BitmapSpec* findBitmap(int id);

juce::Colour keyColour(Key key);

// The resource name the bitmap lookup reads: "bmp%05d.png".
juce::String bitmapFileName(int id);

}  // namespace artwork
