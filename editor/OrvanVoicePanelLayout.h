#pragma once
// Where the voice panel's widgets sit and what they edit. The panel builds
// from these tables and the artwork generator draws the tracks under them, so
// the two cannot drift apart. Ids are template ids: the instrument adapter
// maps them onto the edited voice slots.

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
    {42, 1008, 6}, {74, 1007, 8}, {97, 0, 0},   {119, 1, 5},  {141, 2, 5},  {198, 3, 1},  {243, 4, 5},
    {265, 5, 4},   {287, 6, 5},   {309, 7, 4},  {331, 10, 3}, {353, 11, 3}, {375, 12, 3}, {397, 13, 3},
    {419, 14, 2},  {445, 8, 1},   {467, 9, 1},  {489, 15, 3}, {511, 16, 3}, {533, 17, 3}, {555, 18, 2},
    {577, 19, 1},  {603, 20, 5},  {625, 21, 1}, {647, 22, 5}, {669, 23, 1},
};

// Line II edits the second synthesis channel: the next block of each id range.
constexpr int lineTwoId(int lineOneId)
{
    return lineOneId >= 1000 ? lineOneId + 10 : lineOneId + 24;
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
