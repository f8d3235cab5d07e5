/*
 * Holds the one list of bitmaps that drawBitmap and writeArtwork work from, each row giving an id,
 * the size of one frame, the frame count, the key and the drawing routine. makeTable builds the
 * rows when bitmapTable is first called, and findBitmap searches that same list, so the pointers
 * it hands out stay good until the program ends. keyColour and bitmapFileName turn a row's key and
 * id into the colour that finish compares with and the file name that writeArtwork uses.
 */
#include "ArtworkTable.h"

#include <cstdio>

namespace artwork {

namespace {

// One-letter names keep the rows below on one line each. A row with this key comes out of finish
// laid over black, so whatever its painter leaves transparent ends up black.
constexpr Key O = Key::none;
// Here finish turns pixels with alpha below 128 into pure magenta and sets the green of
// near-magenta paint to 24: (250, 5, 250) becomes (250, 24, 250) and is still drawn.
constexpr Key M = Key::magenta;
// Here near-green paint gets its red set to 24 instead, so (6, 250, 3) becomes (24, 250, 3), while
// painted magenta passes unchanged.
constexpr Key G = Key::green;

// Builds the rows in BitmapSpec's field order: id, frame width, frame height, frames, key, art,
// description. The height is that of one frame, not of the strip: knob 300 is 26 by 26 with 64
// frames, so its bitmap is 26 * 64 = 1664 rows high. Ids have to be unique, because findBitmap
// stops at the first match and a second row with the same id would overwrite the first one's file.
std::vector<BitmapSpec> makeTable()
{
    // Row order is the order in which writeArtwork draws and writes the files. The descriptions
    // are string literals, so copying a row copies only a pointer that stays valid.
    std::vector<BitmapSpec> t = {
        // Backgrounds: rows 0-20 are the toolbar band above the main panel.
        {1003, 1008, 608, 1, O, Art::mainBackgroundMulti, "whole instrument, multi mode"},
        {1001, 1008, 608, 1, O, Art::mainBackgroundSingle, "whole instrument, single mode (multi area inactive)"},
        {1004, 1008, 329, 1, O, Art::keyboardPageBackground, "keyboard page"},
        {2000, 620, 400, 1, M, Art::aboutWindow, "about window"},
        {99005, 280, 114, 1, O, Art::learnWindow, "MIDI assignment window"},
        {1005, 63, 63, 12, M, Art::fan, "fan, turning"},
        {1006, 272, 178, 7, M, Art::flap, "matrix flap, 0 closed ... 6 open"},
        {1007, 254, 30, 1, M, Art::flapShadow, "shadow under the moving flap"},

        // Toolbar.
        {129, 31, 22, 2, O, Art::toolbarButton, "save"},
        {130, 31, 22, 1, O, Art::toolbarMenu, "save-as menu"},
        {131, 31, 22, 1, O, Art::toolbarMenu, "save-as menu, pressed"},
        {132, 7, 17, 1, M, Art::toolbarArrow, "bank menu arrow"},
        {133, 7, 17, 1, M, Art::toolbarArrow, "bank menu arrow, pressed"},
        {134, 99, 17, 1, O, Art::nameField, "name field"},
        {135, 7, 17, 1, O, Art::toolbarArrow, "sub-bank menu arrow"},
        {136, 7, 17, 1, O, Art::toolbarArrow, "sub-bank menu arrow, pressed"},
        {137, 7, 17, 1, O, Art::toolbarArrow, "preset menu arrow"},
        {138, 7, 17, 1, O, Art::toolbarArrow, "preset menu arrow, pressed"},
        {139, 29, 22, 2, O, Art::toolbarButton, "import bank"},
        {140, 29, 22, 1, O, Art::toolbarMenu, "export menu"},
        {141, 29, 22, 1, O, Art::toolbarMenu, "export menu, pressed"},
        {142, 37, 22, 2, O, Art::toolbarButton, "page: entire synth"},
        {143, 37, 22, 2, O, Art::toolbarButton, "page: keyboard only"},
        {144, 37, 22, 2, O, Art::toolbarButton, "delay on/off"},
        {145, 37, 22, 2, O, Art::toolbarButton, "chorus on/off"},
        {146, 15, 7, 2, O, Art::presetStep, "next preset"},
        {147, 15, 9, 2, O, Art::presetStep, "previous preset"},
        {148, 10, 10, 2, O, Art::lamp, "MIDI activity lamp"},
        {149, 24, 11, 2, O, Art::lamp, "polyphony multiplier lamp"},
        {150, 37, 22, 2, O, Art::toolbarButton, "sound-map window"},
        {99100, 12, 24, 1, O, Art::learnMenu, "MIDI assignment menu"},
        {99101, 12, 24, 1, O, Art::learnMenu, "MIDI assignment menu, pressed"},
        {99102, 34, 24, 2, O, Art::toolbarButton, "MIDI learn off/on"},

        // Sliders: handle and its underlay, drawn at half strength beneath.
        {200, 20, 15, 1, M, Art::sliderHandle, "slider handle, grey"},
        {201, 20, 15, 1, M, Art::sliderUnderlay, "slider underlay, grey"},
        {202, 20, 15, 1, M, Art::sliderHandle, "slider handle, red"},
        {203, 20, 15, 1, M, Art::sliderUnderlay, "slider underlay, red"},
        {204, 20, 15, 1, M, Art::sliderHandle, "slider handle, white"},
        {205, 20, 15, 1, M, Art::sliderUnderlay, "slider underlay, white"},
        {206, 20, 15, 1, M, Art::sliderHandle, "slider handle, yellow"},
        {207, 20, 15, 1, M, Art::sliderUnderlay, "slider underlay, yellow"},
        {208, 20, 15, 1, M, Art::sliderHandle, "slider handle, blue"},
        {209, 20, 15, 1, M, Art::sliderUnderlay, "slider underlay, blue"},
        {210, 20, 15, 1, M, Art::sliderHandle, "slider handle, black"},
        {211, 20, 15, 1, M, Art::sliderUnderlay, "slider underlay, black"},
        {99000, 11, 7, 1, M, Art::learnSliderHandle, "range slider handle"},
        {99001, 22, 61, 1, O, Art::learnSliderTrack, "range slider track"},

        // Knobs, 64 positions each.
        {300, 26, 26, 64, M, Art::roundKnob, "knob, black cap"},
        {301, 26, 26, 64, M, Art::roundKnob, "knob, grey cap"},
        {302, 26, 26, 64, M, Art::roundKnob, "knob, red cap"},
        {220, 21, 30, 64, M, Art::skirtKnob, "small knob, white pointer"},
        {221, 21, 30, 64, M, Art::skirtKnobScale, "small knob scale, white"},
        {222, 21, 30, 64, M, Art::skirtKnob, "small knob, yellow pointer"},
        {223, 21, 30, 64, M, Art::skirtKnobScale, "small knob scale, yellow"},
        {226, 21, 30, 64, M, Art::skirtKnob, "small knob, orange pointer"},
        {227, 21, 30, 64, M, Art::skirtKnobScale, "small knob scale, orange"},
        {228, 21, 30, 64, M, Art::skirtKnob, "small knob, blue pointer"},
        {229, 21, 30, 64, M, Art::skirtKnobScale, "small knob scale, blue"},
        {230, 21, 30, 64, M, Art::skirtKnob, "small knob, red pointer"},
        {231, 21, 30, 64, M, Art::skirtKnobScale, "small knob scale, red"},

        // Switches: one frame per state.
        {349, 69, 27, 2, M, Art::popupSwitch, "value pop-ups off"},
        {352, 69, 27, 3, M, Art::popupSwitch, "hover pop-ups off, third frame disabled"},
        {350, 18, 18, 2, M, Art::toggle, "round switch"},
        {351, 18, 18, 2, M, Art::toggleGlow, "round switch glow"},
        {366, 18, 18, 2, M, Art::toggle, "square switch"},
        {367, 18, 18, 2, M, Art::toggleGlow, "square switch glow"},
        {353, 26, 58, 2, M, Art::rocker, "chorus on rocker"},
        {354, 26, 58, 2, M, Art::rocker, "delay on rocker"},
        {356, 26, 58, 2, M, Art::rockerGlow, "wide rocker glow"},
        {355, 22, 58, 2, M, Art::rocker, "chorus type rocker"},
        {370, 22, 58, 2, M, Art::rockerGlow, "narrow rocker glow"},
        {357, 17, 37, 2, M, Art::rocker, "lever, two positions"},
        {358, 17, 37, 2, M, Art::rockerGlow, "lever glow"},
        {368, 17, 37, 2, M, Art::rocker, "lever, two positions, blue"},
        {369, 17, 37, 2, M, Art::rockerGlow, "blue lever glow"},
        {359, 17, 37, 3, M, Art::threeWay, "lever, three positions"},
        {360, 17, 37, 3, M, Art::threeWayGlow, "three-position lever glow"},
        {362, 19, 19, 2, M, Art::toggle, "large round switch"},
        {363, 19, 19, 2, M, Art::toggleGlow, "large round switch glow"},
        {364, 17, 18, 5, M, Art::partLamp, "part lamp, frame 4 silent ... frame 0 four voices"},
        {365, 17, 18, 5, M, Art::partLampGlow, "part lamp glow"},
        {503, 23, 9, 2, M, Art::flatSwitch, "high-pass filter on"},
        {504, 23, 9, 2, M, Art::flatSwitch, "low-pass filter on"},
        {505, 19, 9, 2, M, Art::flatSwitch, "sine oscillator on"},
        {507, 19, 9, 2, M, Art::flatSwitch, "ring modulator on"},
        {506, 42, 17, 2, M, Art::flatSwitch, "modulation wheel to vibrato"},

        // Buttons: off and on.
        {181, 21, 18, 2, M, Art::presetButton, "line I panel button"},
        {195, 21, 21, 2, M, Art::presetButton, "line II panel button"},
        {380, 37, 22, 2, M, Art::aboutButton, "tune reset"},
        {381, 13, 11, 2, M, Art::closeButton, "about window close"},
        {99002, 64, 20, 2, M, Art::learnButton, "clear assignment"},
        {99003, 13, 13, 2, M, Art::learnButton, "NRPN toggle"},
        {99004, 13, 13, 1, M, Art::closeButton, "MIDI assignment window close"},
        {99006, 91, 21, 1, O, Art::choiceBox, "controller choice box"},

        // Keyboard slices: 127 rows a frame, frame = 4 left white + 2 black + 1 right white.
        {5000, 20, 127, 2, M, Art::keySlice, "keys: C of the lowest octave"},
        {5001, 20, 127, 6, M, Art::keySlice, "keys: B and C"},
        {5002, 20, 127, 6, M, Art::keySlice, "keys: B and the top C"},
        {5003, 28, 127, 8, M, Art::keySlice, "keys: C, C# and D"},
        {5004, 24, 127, 8, M, Art::keySlice, "keys: D, D# and E"},
        {5005, 20, 127, 6, M, Art::keySlice, "keys: E and F"},
        {5006, 28, 127, 8, M, Art::keySlice, "keys: F, F# and G"},
        {5007, 26, 127, 8, M, Art::keySlice, "keys: G, G# and A"},
        {5008, 24, 127, 8, M, Art::keySlice, "keys: A, A# and B"},
        {198, 13, 14, 1, G, Art::ribbonCursor, "ribbon cursor"},
    };
    // Both ends are included, giving eight rows that differ only in id. Unlike the other knob
    // strips these are unkeyed, so their corners are part of the picture.
    for (int id = 310; id <= 317; ++id)
        t.push_back({id, 24, 24, 64, O, Art::tuneKnob, "voice tune knob"});
    // Eleven rows, 170 to 180. Id 181 is already listed above with a wider 21 by 18 frame, so a
    // higher upper bound would add it twice.
    for (int id = 170; id <= 180; ++id)
        t.push_back({id, 18, 18, 2, M, Art::presetButton, "line I preset button"});
    for (int id = 184; id <= 194; ++id)
        t.push_back({id, 18, 21, 2, M, Art::presetButton, "line II preset button"});
    return t;
}

}  // namespace

const std::vector<BitmapSpec>& bitmapTable()
{
    // A local static is built on the first call, under the language's own lock if threads race for
    // it, so the table is ready even for callers that run during static initialisation. Being
    // const, it cannot grow later and move its rows.
    static const std::vector<BitmapSpec> table = makeTable();
    return table;
}

// Looks the id up by a plain scan from the front. The result points into the static table, so the
// caller must not delete it.
const BitmapSpec* findBitmap(int id)
{
    // The loop variable has to be a reference: the address of a copied row would dangle as soon as
    // the function returned.
    for (const BitmapSpec& spec : bitmapTable())
        if (spec.id == id)
            return &spec;
    // Ids need not be contiguous. 182 and 183, for example, lie between the two preset button
    // ranges and end up here.
    return nullptr;
}

// The keyed colours are fully opaque, and finish writes them as they are into its RGB image.
juce::Colour keyColour(Key key)
{
    // There is no default case, so a compiler that checks enum switches can point here when a new
    // Key is added.
    switch (key) {
    case Key::magenta:
        return juce::Colour(255, 0, 255);
    case Key::green:
        return juce::Colour(0, 255, 0);
    case Key::none:
        break;
    }
    // Reached for Key::none. finish tests for that key before it compares any channel, so this
    // colour never takes part in its near-key test.
    return juce::Colours::transparentBlack;
}

// Pads the id with zeros to five digits: 129 gives bmp00129.png, 1003 gives bmp01003.png and 99005
// fills the field exactly.
juce::String bitmapFileName(int id)
{
    // Large enough for any int: at most 11 characters for the number, 7 for the fixed text and one
    // for the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "bmp%05d.png", id);
    // The returned juce::String makes its own copy of the characters, so the local buffer may go.
    return name;
}

}  // namespace artwork
