#pragma once
// Where the voice panel's widgets sit and what they edit. The panel builds
// from these tables and the artwork generator draws the tracks under them, so
// the two cannot drift apart. Ids are template ids: the instrument adapter
// maps them onto the edited voice slots.

#include "core/ParamIds.h"

namespace voice_layout {

constexpr int kLineOneY = 17;
constexpr int kLineTwoY = 119;

// A slider column: line I above, line II below, one style for both.
struct SliderColumn {
    int x;  // of line I
    int lineOneId;
    int style;
};

constexpr int kColumnCount = 26;
constexpr SliderColumn kColumns[kColumnCount] = {
    {42, internalSlotId(0, kIntLfoTrigger), 6},
    {74, internalSlotId(0, kIntLfoWave), 8},
    {97, kHostLfoSpeed, 0},
    {119, kHostLfoPwmDepth, 5},
    {141, kHostWidth, 5},
    {198, kHostNoise, 1},
    {243, kHostHpCutoff, 5},
    {265, kHostHpResonance, 4},
    {287, kHostLpCutoff, 5},
    {309, kHostLpResonance, 4},
    {331, kHostVcfInitialLevel, 3},
    {353, kHostVcfAttackLevel, 3},
    {375, kHostVcfAttack, 3},
    {397, kHostVcfDecay, 3},
    {419, kHostVcfRelease, 2},
    {445, kHostVcfLevel, 1},
    {467, kHostSineLevel, 1},
    {489, kHostVcaAttack, 3},
    {511, kHostVcaDecay, 3},
    {533, kHostVcaSustain, 3},
    {555, kHostVcaRelease, 2},
    {577, kHostVcaLevel, 1},
    {603, kHostInitialBrilliance, 5},
    {625, kHostInitialLevel, 1},
    {647, kHostAfterBrilliance, 5},
    {669, kHostAfterLevel, 1},
};

// Line II edits the second synthesis channel: the next block of each id range.
constexpr int lineTwoId(int lineOneId)
{
    return lineOneId >= kFirstSlotInternalId ? lineOneId + kIntChannel2 : lineOneId + kHostChannel2;
}

// Line II's brilliance and level columns sit one pixel further left.
constexpr int lineTwoX(int lineOneX)
{
    return lineOneX >= 603 ? lineOneX - 1 : lineOneX;
}

// The order the panel adds its sliders (so draws them), refreshes and deletes them.
constexpr int kSliderCount = 52;
constexpr int kSliderOrder[kSliderCount] = {
    1008, 1018, 0,  1,  2,  3,  24, 25, 26, 27, 4,  5,  6,  7,  28, 29, 30, 31, 10, 11, 12, 13, 14, 8,  9,    15,
    16,   17,   18, 19, 34, 35, 36, 37, 38, 32, 33, 39, 40, 41, 42, 43, 20, 21, 22, 23, 44, 45, 46, 47, 1007, 1017,
};

// The small on/off switches of the filters and the sine oscillators take no
// MIDI controller.
struct SwitchPlace {
    int id;
    int style;
    int x, y;
    bool assignable;
};

// In adding (drawing) order.
constexpr int kSwitchCount = 16;
constexpr SwitchPlace kSwitches[kSwitchCount] = {
    {1001, 0, 161, 20, true},  {1000, 3, 179, 20, true},   {1011, 0, 161, 121, true}, {1010, 3, 179, 121, true},
    {1009, 1, 5, 45, true},    {1019, 1, 6, 137, true},    {1022, 1, 75, 84, true},   {1023, 1, 180, 84, true},
    {1006, 1, 224, 45, true},  {1016, 1, 225, 137, true},  {1004, 6, 241, 70, false}, {1014, 6, 241, 103, false},
    {1005, 7, 285, 70, false}, {1015, 7, 285, 103, false}, {1003, 8, 467, 69, false}, {1013, 8, 467, 104, false},
};

// The order the panel keeps its switches in: refreshes and deletion follow it.
constexpr int kSwitchOrder[kSwitchCount] = {1000, 1001, 1010, 1011, 1009, 1019, 1022, 1023,
                                            1006, 1016, 1004, 1014, 1005, 1015, 1003, 1013};

}  // namespace voice_layout
