#pragma once
// Where the about window's widgets sit, in the window's own space, and what
// they edit; the artwork generator draws bitmap 2000 around the same places.

#include "core/ParamIds.h"

namespace about_layout {

constexpr int kBackgroundBitmap = 2000;

// The three text lines.
constexpr int kTextX = 312;
constexpr int kTextY[3] = {120, 132, 144};
constexpr int kTextWidth = 300;
constexpr int kTextHeight = 15;
constexpr int kTextFontSize = 10;

struct Place {
    int id;  // parameter id; a button's user id
    int style;
    int x, y;
};

// Value pop-ups off, and hover pop-ups off, which means something only while
// the first lets pop-ups show at all.
constexpr Place kPopupClicSwitch = {kIdPopupClic, 14, 197, 135};
constexpr Place kPopupOverSwitch = {kIdPopupOver, 15, 197, 177};

// The eight voice tunes on knob styles 10..17, then the general tune.
constexpr int kVoiceTunes = 8;
constexpr Place kTuneKnobs[kVoiceTunes + 1] = {
    {kIdPartTune, 10, 104, 243},     {kIdPartTune + 1, 11, 158, 243}, {kIdPartTune + 2, 12, 214, 243},
    {kIdPartTune + 3, 13, 268, 243}, {kIdPartTune + 4, 14, 326, 243}, {kIdPartTune + 5, 15, 377, 243},
    {kIdPartTune + 6, 16, 433, 243}, {kIdPartTune + 7, 17, 489, 243}, {kIdMasterTune, 0, 552, 247},
};

// One lamp per voice card.
constexpr int kLamps = 8;
constexpr int kLampStyle = 5;
constexpr int kLampY = 365;
constexpr int lampX(int lamp)
{
    return 115 + 54 * lamp;
}

constexpr Place kResetButton = {0, 27, 40, 316};
constexpr Place kCloseButton = {1, 28, 604, 3};

}  // namespace about_layout
