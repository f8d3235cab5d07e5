// The editor's styles: every slider, knob, switch, button and choice look the
// panels use, built at the first request of their kind and shared by every
// editor of the process until the last one closes.

#include <cstdio>

#include "editor/OrvanGuiInterface.h"
#include "widgets/BitmapManager.h"

// Each pointer is one table of styles, filled in by its own create method. Null means that kind
// has not been built yet, and the getters, hasStyles and deleteStyles all rely on that meaning.
ASliderStyle** OrvanGuiInterface::sliderStyles = nullptr;
AKnobStyle** OrvanGuiInterface::knobStyles = nullptr;
ASwitchStyle** OrvanGuiInterface::switchStyles = nullptr;
AButtonStyle** OrvanGuiInterface::buttonStyles = nullptr;
AChoiceStyle** OrvanGuiInterface::choiceStyles = nullptr;

namespace {

// Stands for "no image" in the rows below. The two helpers turn it into a null pointer, so it
// never reaches BitmapManager as an id.
constexpr int kNone = -1;

CBitmap* bitmap(int id)
{
    return id == kNone ? nullptr : BitmapManager::getBitmap(id);
}

CBitmap* transparentBitmap(int id)
{
    return id == kNone ? nullptr : BitmapManager::getTransparentBitmap(id);
}

// The rows are filled by position, so a field moved here shifts the numbers of every row. The
// fields follow the order of the ASliderStyle constructor's arguments.
struct SliderRow {
    int background, handle, width, height, x1, y1, x2, y2, travel, steps, underlay;
};
// A row's position is the style number the panels ask for, so new rows go at the end and none may
// be moved. Rows 6 to 8 repeat the images of row 3 and row 9 those of row 0, changing only the
// steps: 3, 5, 6 and 4 instead of 0. Row 10 alone has a background, and alone lacks an underlay.
constexpr SliderRow kSliders[OrvanGuiInterface::kSliderStyleCount] = {
    {kNone, 200, 20, 51, 20, 15, 0, 0, 36, 0, 201},    {kNone, 210, 20, 51, 20, 15, 0, 0, 36, 0, 211},
    {kNone, 204, 20, 51, 20, 15, 0, 0, 36, 0, 205},    {kNone, 202, 20, 51, 20, 15, 0, 0, 36, 0, 203},
    {kNone, 206, 20, 51, 20, 15, 0, 0, 36, 0, 207},    {kNone, 208, 20, 51, 20, 15, 0, 0, 36, 0, 209},
    {kNone, 202, 20, 51, 20, 15, 0, 0, 36, 3, 203},    {kNone, 202, 20, 51, 20, 15, 0, 0, 36, 5, 203},
    {kNone, 202, 20, 51, 20, 15, 0, 0, 36, 6, 203},    {kNone, 200, 20, 51, 20, 15, 0, 0, 36, 4, 201},
    {99001, 99000, 22, 61, 16, 8, 5, 1, 52, 0, kNone},
};

// Styles 0..9 are drawn over the panel (keyed bitmaps), 10..17 are opaque.
struct KnobRow {
    int strip, secondStrip, width, height;
    bool transparent, circular, reversed;
};
// The position is the style number here too. Rows 8 and 9 share their strips with rows 7 and 4 and
// differ only in not being reversed.
constexpr KnobRow kKnobs[OrvanGuiInterface::kKnobStyleCount] = {
    {300, kNone, 26, 26, true, true, false}, {302, kNone, 26, 26, true, true, false},
    {301, kNone, 26, 26, true, true, false}, {220, 221, 21, 30, true, false, true},
    {230, 231, 21, 30, true, false, true},   {222, 223, 21, 30, true, false, true},
    {226, 227, 21, 30, true, false, true},   {228, 229, 21, 30, true, false, true},
    {228, 229, 21, 30, true, false, false},  {230, 231, 21, 30, true, false, false},
    {310, kNone, 24, 24, false, true, true}, {311, kNone, 24, 24, false, true, true},
    {312, kNone, 24, 24, false, true, true}, {313, kNone, 24, 24, false, true, true},
    {314, kNone, 24, 24, false, true, true}, {315, kNone, 24, 24, false, true, true},
    {316, kNone, 24, 24, false, true, true}, {317, kNone, 24, 24, false, true, true},
};
// Passed for every knob style alike; a strip with another number of frames would need a field of
// its own in KnobRow.
constexpr int kKnobFrames = 64;

struct SwitchRow {
    int strip, secondStrip, width, height, states;
    bool reversed;
};
// The states column is 2 except in row 3, which has three, and row 4, which has five and is the
// only reversed one. Rows 10 and 11 have different first strips but share the second, 356.
constexpr SwitchRow kSwitches[OrvanGuiInterface::kSwitchStyleCount] = {
    {357, 358, 17, 37, 2, false},   {350, 351, 18, 18, 2, false},  {362, 363, 19, 19, 2, false},
    {359, 360, 17, 37, 3, false},   {364, 365, 17, 18, 5, true},   {366, 367, 18, 18, 2, false},
    {503, kNone, 23, 9, 2, false},  {504, kNone, 23, 9, 2, false}, {505, kNone, 19, 9, 2, false},
    {506, kNone, 42, 17, 2, false}, {353, 356, 26, 58, 2, false},  {354, 356, 26, 58, 2, false},
    {355, 370, 22, 58, 2, false},   {507, kNone, 19, 9, 2, false}, {349, kNone, 69, 27, 2, false},
    {352, kNone, 69, 27, 2, false}, {368, 369, 17, 37, 2, false},
};

// Entry 29 has no style: its row is marked with width 0.
struct ButtonRow {
    int image, secondImage, width, height;
};
// Rows 25 and 26 name no image but keep a size, so they still get a style, built with null
// bitmaps. That sets them apart from row 29, which gets no style at all.
constexpr ButtonRow kButtons[OrvanGuiInterface::kButtonStyleCount] = {
    {366, 367, 18, 18},     {170, kNone, 18, 18},   {171, kNone, 18, 18},   {172, kNone, 18, 18}, {173, kNone, 18, 18},
    {174, kNone, 18, 18},   {175, kNone, 18, 18},   {176, kNone, 18, 18},   {177, kNone, 18, 18}, {178, kNone, 18, 18},
    {179, kNone, 18, 18},   {180, kNone, 18, 18},   {181, kNone, 21, 18},   {184, kNone, 18, 21}, {185, kNone, 18, 21},
    {186, kNone, 18, 21},   {187, kNone, 18, 21},   {188, kNone, 18, 21},   {189, kNone, 18, 21}, {190, kNone, 18, 21},
    {191, kNone, 18, 21},   {192, kNone, 18, 21},   {193, kNone, 18, 21},   {194, kNone, 18, 21}, {195, kNone, 21, 21},
    {kNone, kNone, 9, 9},   {kNone, kNone, 13, 13}, {380, kNone, 37, 22},   {381, kNone, 13, 11}, {kNone, kNone, 0, 0},
    {99002, kNone, 64, 20}, {99003, kNone, 13, 13}, {99004, kNone, 13, 13},
};
// createButtonStyles skips this index and does not look at the width, so the number must follow
// the empty row if rows are ever inserted before it.
constexpr int kEmptyButtonEntry = 29;

// Modulation sources and destinations of the matrix, and the voice-assign modes.
const char* const kSources[] = {"LFO 1",       "LFO 2",     "SubOsc",      "EG Filter 1", "EG ampl 1",
                                "EG filter 2", "EG ampl 2", "Velocity",    "After touch", "Ribbon",
                                "Wheel",       "Foot Exp",  "Keyb.Follow", "Off"};
// The position of a text is its item index in the menu: 39 entries, with "Off" last at 38, as it
// is last at 13 in the sources.
const char* const kDestinations[] = {
    "VCO 1 Freq", "VCO 1 PW",   "Noise 1 vol", "Noise 2 vol", "VCO 2 Freq",  "VCO 2 PW",   "HP 1 cut",    "HP 1 res",
    "LP 1 cut",   "LP 1 res",   "HP 2 cut",    "HP 2 res",    "LP 2 cut",    "LP 2 res",   "VCA 1 vol",   "VCA 2 vol",
    "Sin 1 vol",  "Sin 2 vol",  "LFO 1 speed", "LFO 1 vol",   "LFO 2 speed", "LFO 2 vol",  "EG VCF 1 IL", "EG VCF 1 AL",
    "EG VCF 1 A", "EG VCF 1 D", "EG VCF 1 R",  "EG VCF 2 IL", "EG VCF 2 AL", "EG VCF 2 A", "EG VCF 2 D",  "EG VCF 2 R",
    "EG VCA 1 A", "EG VCA 1 D", "EG VCA 1 R",  "EG VCA 2 A",  "EG VCA 2 D",  "EG VCA 2 R", "Off"};
const char* const kAssignModes[] = {"Random", "Rotate", "ReAssign", "Reset", "UniLow", "UniHigh", "UniLast"};

constexpr CColor kChoiceText{0, 230, 0, 255};
constexpr CColor kChoiceDisabledText{0, 128, 0, 255};

// Both list builders below come through here, so all the choice styles share one font and one pair
// of colours and differ in entry count and font size. The entries have no text until the caller
// sets it.
AChoiceStyle* choiceStyle(int count, long fontSize)
{
    return new AChoiceStyle(count, kNormalFont, fontSize, 0, kChoiceText, kChoiceDisabledText, nullptr);
}

// N is deduced from the array, so a text added to a list enlarges its menu with no count to
// adjust. It needs the array itself: a plain pointer would not compile.
template <std::size_t N>
AChoiceStyle* listStyle(const char* const (&texts)[N], long fontSize)
{
    AChoiceStyle* style = choiceStyle(static_cast<int>(N), fontSize);
    for (std::size_t i = 0; i < N; ++i)
        style->setText(static_cast<int>(i), texts[i]);
    return style;
}

// count numbered entries (format with one %d, numbered from first), then the
// last text when there is one.
AChoiceStyle* numberedStyle(const char* format, int first, int count, const char* last)
{
    // The closing text needs an entry of its own. "Z %d" from 1 with count 4 and "Off" makes five
    // entries: Z 1 to Z 4 at 0 to 3, then Off at 4.
    AChoiceStyle* style = choiceStyle(count + (last != nullptr ? 1 : 0), 10);
    char text[AChoiceStyle::kTextSize];
    for (int i = 0; i < count; ++i) {
        // The format must take exactly one int, since the compiler cannot check it here. Text
        // longer than the buffer is cut, not written past its end.
        std::snprintf(text, sizeof(text), format, first + i);
        style->setText(i, text);
    }
    if (last != nullptr)
        style->setText(count, last);
    return style;
}

// The range check shared by the getters. An index outside the table gives null, and so does the
// empty button entry, so a caller cannot tell the two apart.
template <typename Style>
Style* entry(Style** table, int count, int index)
{
    return table != nullptr && index >= 0 && index < count ? table[index] : nullptr;
}

// The table is taken by reference so that the null written at the end reaches the static member
// itself. The count must be the one the table was allocated with. Deleting the null button entry
// does nothing.
template <typename Style>
void freeTable(Style**& table, int count)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        delete table[i];
    delete[] table;
    table = nullptr;
}

}  // namespace

void OrvanGuiInterface::createSliderStyles()
{
    sliderStyles = new ASliderStyle*[kSliderStyleCount];
    for (int i = 0; i < kSliderStyleCount; ++i) {
        const SliderRow& r = kSliders[i];
        sliderStyles[i] = new ASliderStyle(bitmap(r.background), bitmap(r.handle), r.width, r.height, r.x1, r.y1, r.x2,
                                           r.y2, r.travel, r.steps, bitmap(r.underlay));
    }
}

void OrvanGuiInterface::createKnobStyles()
{
    knobStyles = new AKnobStyle*[kKnobStyleCount];
    for (int i = 0; i < kKnobStyleCount; ++i) {
        const KnobRow& r = kKnobs[i];
        // One lookup is chosen for the whole row, so both strips of a knob are fetched the same
        // way. Either function gives null for a missing second strip.
        CBitmap* (*take)(int) = r.transparent ? &transparentBitmap : &bitmap;
        auto* style = new AKnobStyle(take(r.strip), r.width, r.height, kKnobFrames, r.transparent, take(r.secondStrip));
        style->circular = r.circular;
        style->reversed = r.reversed;
        knobStyles[i] = style;
    }
}

void OrvanGuiInterface::createSwitchStyles()
{
    switchStyles = new ASwitchStyle*[kSwitchStyleCount];
    for (int i = 0; i < kSwitchStyleCount; ++i) {
        const SwitchRow& r = kSwitches[i];
        auto* style = new ASwitchStyle(bitmap(r.strip), r.width, r.height, r.states, true, bitmap(r.secondStrip));
        style->reversed = r.reversed;
        switchStyles[i] = style;
    }
}

void OrvanGuiInterface::createButtonStyles()
{
    buttonStyles = new AButtonStyle*[kButtonStyleCount];
    for (int i = 0; i < kButtonStyleCount; ++i) {
        const ButtonRow& r = kButtons[i];
        // Entry 29 is set to null explicitly, because new[] leaves the pointers uninitialised and
        // both the getter and freeTable read every entry.
        buttonStyles[i] = i == kEmptyButtonEntry
                              ? nullptr
                              : new AButtonStyle(bitmap(r.image), r.width, r.height, bitmap(r.secondImage), nullptr);
    }
}

void OrvanGuiInterface::createChoiceStyles()
{
    // These entries are filled by hand, not from a table of rows. Each index below
    // kChoiceStyleCount needs its own line here, or freeTable would delete an uninitialised
    // pointer.
    choiceStyles = new AChoiceStyle*[kChoiceStyleCount];
    choiceStyles[0] = listStyle(kSources, 8);
    choiceStyles[1] = listStyle(kDestinations, 8);
    choiceStyles[2] = numberedStyle("Z %d", 1, 4, "Off");
    choiceStyles[3] = numberedStyle("Ch %d", 1, 16, "Omni");
    // Numbered from 0, so the item index equals the number shown, 0 to 127. In the channel list
    // above, index 0 shows Ch 1 and Omni is at 16.
    choiceStyles[4] = numberedStyle("%d", 0, 128, nullptr);
    choiceStyles[5] = listStyle(kAssignModes, 10);
}

// As in the other getters, the first call builds the whole table, even when the index is out of
// range. The style still belongs to the table: callers must not delete it.
ASliderStyle* OrvanGuiInterface::getSliderStyle(int index)
{
    if (sliderStyles == nullptr)
        createSliderStyles();
    return entry(sliderStyles, kSliderStyleCount, index);
}

AKnobStyle* OrvanGuiInterface::getKnobStyle(int index)
{
    if (knobStyles == nullptr)
        createKnobStyles();
    return entry(knobStyles, kKnobStyleCount, index);
}

ASwitchStyle* OrvanGuiInterface::getSwitchStyle(int index)
{
    if (switchStyles == nullptr)
        createSwitchStyles();
    return entry(switchStyles, kSwitchStyleCount, index);
}

AButtonStyle* OrvanGuiInterface::getButtonStyle(int index)
{
    if (buttonStyles == nullptr)
        createButtonStyles();
    return entry(buttonStyles, kButtonStyleCount, index);
}

AChoiceStyle* OrvanGuiInterface::getChoiceStyle(int index)
{
    if (choiceStyles == nullptr)
        createChoiceStyles();
    return entry(choiceStyles, kChoiceStyleCount, index);
}

// One table is enough, as each kind is built separately.
bool OrvanGuiInterface::hasStyles()
{
    return sliderStyles != nullptr || knobStyles != nullptr || switchStyles != nullptr || buttonStyles != nullptr ||
           choiceStyles != nullptr;
}

// Every style pointer handed out before this call dangles afterwards, so the widgets using them
// must be gone first. The tables return to null: a second call does nothing, and the next getter
// builds its kind anew.
void OrvanGuiInterface::deleteStyles()
{
    freeTable(sliderStyles, kSliderStyleCount);
    freeTable(knobStyles, kKnobStyleCount);
    freeTable(switchStyles, kSwitchStyleCount);
    freeTable(buttonStyles, kButtonStyleCount);
    freeTable(choiceStyles, kChoiceStyleCount);
}
