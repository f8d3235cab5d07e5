/*
 * Builds the single list of places that the painted backgrounds and the review snapshots both
 * read. Each panel has a function that wraps the shared vector in a Builder and appends its places
 * in the panel's own coordinates; layout() runs these functions once and keeps the result.
 * panelOrigin() tells where a panel lies in a given background, and the reader adds that origin to
 * the bounds. Places are drawn in list order, so one that must lie over another has to be added
 * after it.
 */
#include "Layout.h"

#include "editor/OrvanAboutWindowLayout.h"
#include "editor/OrvanModulationPanelLayout.h"
#include "editor/OrvanVoicePanelLayout.h"

#include <array>

namespace artwork {

namespace {

// The first row below the toolbar. paintMainBackground and paintKeyboardPageBackground use the
// same 21 as a plain number, so the two must change together.
constexpr int toolbarHeight = 21;

// Strips by the style numbers the panels use.
int knobStrip(int style)
{
    // Indexed directly by style, so style must be 0 to 9. Styles may share a strip: 7 and 8 both
    // give 228.
    static const int strips[] = {300, 302, 301, 220, 230, 222, 226, 228, 228, 230};
    return strips[style];
}
int sliderHandle(int style)
{
    // Style must be 0 to 9 here too, but the numbers are separate from the knob styles: slider
    // style 0 is handle 200, knob style 0 is strip 300.
    static const int handles[] = {200, 210, 204, 202, 206, 208, 202, 202, 202, 200};
    return handles[style];
}
int switchStrip(int style)
{
    // Seventeen entries, so style must be 0 to 16. A new style goes at the end, since inserting
    // one would shift the strip of each style after it.
    static const int strips[] = {357, 350, 362, 359, 364, 366, 503, 504, 505, 506, 353, 354, 355, 507, 349, 352, 368};
    return strips[style];
}

// Stamps its panel on each place it appends. It holds the vector by reference, so it must not
// outlive the list being built.
struct Builder {
    std::vector<Place>& out;
    Panel panel;

    // Bitmap 0 marks a place without a strip: the background may still draw something for it, but
    // snapshot() lays no widget there.
    void add(Item item, int x, int y, int w, int h, int bitmap = 0, std::string text = {})
    {
        out.push_back({panel, item, {x, y, w, h}, bitmap, std::move(text)});
    }
    // The height also sets the text size, because drawPlace uses the height less half a pixel: 9
    // gives 8.5-point text, 8 gives 7.5.
    void legend(int x, int y, int w, const std::string& text, int h = 9) { add(Item::legend, x, y, w, h, 0, text); }
    void title(int x, int y, int w, const std::string& text) { add(Item::title, x, y, w, 9, 0, text); }
    void box(int x, int y, int w, int h) { add(Item::box, x, y, w, h); }
    void widget(int x, int y, int w, int h, int bitmap) { add(Item::widget, x, y, w, h, bitmap); }
    // Strips 300 to 302 are round knobs in a 26 x 26 place; other strips get 21 x 30. drawPlace
    // recognises a round knob by the width of 26 alone and picks the centre of the dial scale from
    // it, so these sizes can't change on one side only.
    void knob(int x, int y, int style)
    {
        const int strip = knobStrip(style);
        add(Item::knob, x, y, strip == 300 || strip == 301 || strip == 302 ? 26 : 21,
            strip == 300 || strip == 301 || strip == 302 ? 26 : 30, strip);
    }
    // The bitmap is only the moving handle; the background draws the track from the item kind. The
    // 51 rows are the whole travel area, not the handle's size.
    void slider(int x, int y, int style) { add(Item::slider, x, y, 20, 51, sliderHandle(style)); }
    // The caller gives the size because the strip number does not tell it. snapshot() cuts the
    // frame to this size.
    void switchAt(int x, int y, int style, int w, int h) { widget(x, y, w, h, switchStrip(style)); }
};

void toolbar(std::vector<Place>& out)
{
    Builder b{out, Panel::toolbar};
    // (left, top, right, bottom) of each control and the strip it shows.
    struct Control {
        // Right and bottom are edges just past the control, so the size is a plain difference: {7,
        // 1, 38, 23} becomes 31 wide and 22 high.
        int l, t, r, bottom, bitmap;
    };
    static const Control controls[] = {
        {7, 1, 38, 23, 129},    {45, 1, 76, 23, 130},    {99, 3, 106, 20, 132},    {107, 3, 206, 20, 134},
        {229, 3, 236, 20, 135}, {237, 3, 336, 20, 134},  {359, 3, 366, 20, 137},   {367, 3, 466, 20, 134},
        {475, 3, 490, 12, 147}, {475, 12, 490, 19, 146}, {508, 1, 537, 23, 139},   {543, 1, 572, 23, 140},
        {612, 7, 622, 17, 148}, {632, 6, 656, 17, 149},  {666, 3, 686, 20, 134},   {713, 1, 750, 23, 144},
        {757, 1, 794, 23, 145}, {813, 1, 850, 23, 150},  {868, 0, 902, 24, 99102}, {902, 0, 914, 24, 99100},
        {919, 1, 956, 23, 142}, {963, 1, 1000, 23, 143},
    };
    for (const Control& c : controls)
        b.widget(c.l, c.t, c.r - c.l, c.bottom - c.t, c.bitmap);
    b.legend(584, 6, 26, "MIDI");
    b.legend(688, 6, 22, "POLY");
}

void multi(std::vector<Place>& out)
{
    Builder b{out, Panel::multi};
    // The lowest row of widgets reaches the band's edge: the groups run on
    // under it, their lower edges cut off with the band's art.
    b.add(Item::group, 74, 22, 336, 112);
    b.add(Item::group, 405, 22, 336, 112);
    b.add(Item::group, 742, 22, 182, 112);
    b.title(96, 8, 200, "PARTS 1-4");
    b.title(427, 8, 200, "PARTS 5-8");
    b.title(760, 8, 150, "KEY ZONES");

    // Column offsets of a part row from its zone choice; the right column sits 331 further.
    struct Column {
        // dx counts from x 95, the left edge of the zone box in the left half.
        int dx, w;
        const char* header;
    };
    static const Column headers[] = {{0, 27, "ZONE"},     {34, 27, "PATCH"},  {91, 22, "EDIT"}, {115, 26, "TRANS"},
                                     {146, 26, "DETUNE"}, {176, 26, "LEVEL"}, {206, 26, "PAN"}, {236, 22, "PORTA"},
                                     {264, 18, "RING"},   {291, 18, "FX"}};
    // Headers over columns narrower than 24 pixels get two more pixels on each side so the word
    // fits and stays centred. EDIT, with dx 91 and width 22, lands at x 184 with width 26 on the
    // left and at x 515 on the right.
    for (int side = 0; side < 2; ++side)
        for (const Column& c : headers)
            b.legend(95 + 331 * side + c.dx - (c.w < 24 ? 2 : 0), 27, c.w + (c.w < 24 ? 4 : 0), c.header, 8);

    // Parts 1 to 4 fill the left half from top to bottom, 5 to 8 the right. For c = 5 the row is
    // 1, so y is 69 and the number shown is 6.
    for (int c = 0; c < 8; ++c) {
        const bool right = c >= 4;
        const int y = 47 + 22 * (c % 4);
        // Both positions are spelled out because the step between the halves is not constant: it
        // is 331 for most controls but 332 for the first knob and the three switches.
        auto x = [&](int left, int rightX) { return right ? rightX : left; };
        b.legend(x(79, 410), y + 2, 14, std::to_string(c + 1), 10);
        b.box(x(95, 426), y, 27, 14);
        b.box(x(129, 460), y, 27, 14);
        b.widget(x(164, 495), y - 2, 17, 18, 364);
        b.widget(x(188, 519), y - 1, 18, 18, 366);
        for (int k : {0, 1, 2, 3}) {
            static const int left[] = {210, 241, 271, 301}, rightX[] = {542, 572, 602, 632};
            // Style 0 is a 26-pixel knob on rows only 22 apart, so the places of neighbouring rows
            // overlap by four pixels. The knob's small body and its tighter dial scale are what
            // keep the rows apart.
            b.knob(x(left[k], rightX[k]), y - 8, 0);
        }
        for (int k : {0, 1, 2}) {
            static const int left[] = {332, 359, 386}, rightX[] = {664, 691, 718};
            b.switchAt(x(left[k], rightX[k]), y - 1, 5, 18, 18);
        }
    }
    b.legend(765, 36, 24, "INPUT", 8);
    b.legend(799, 36, 42, "RANGE", 8);
    b.legend(851, 36, 42, "MODE", 8);
    b.legend(902, 36, 22, "ARP", 8);
    for (int z = 0; z < 4; ++z) {
        const int y = 46 + 22 * z;
        b.legend(745, y + 2, 18, "Z" + std::to_string(z + 1), 10);
        b.box(765, y, 24, 14);
        b.box(799, y, 42, 14);
        b.box(851, y, 42, 14);
        b.switchAt(904, y, 5, 18, 18);
    }
    // Unlike most background items, a fan well also has a bitmap: the background draws the
    // housing, and snapshot() lays the fan's first frame in it.
    b.add(Item::fanWell, 20, 46, 63, 63, 1005);
    b.add(Item::fanWell, 925, 46, 63, 63, 1005);
    b.add(Item::multiButton, 29, 115, 15, 13);
    // paintMainBackground finds this legend by its text to redraw it over the dimmed panel in
    // single mode. Change the word here and it stays dimmed there.
    b.legend(46, 117, 40, "MULTI");
}

void modulation(std::vector<Place>& out)
{
    using namespace modulation_layout;
    Builder b{out, Panel::modulation};
    b.add(Item::group, 26, 12, 258, 166);
    // The two halves are 127 pixels apart, except for AMT, which moves by 128.
    for (int side = 0; side < 2; ++side) {
        b.legend(35 + 127 * side, 24, 42, "SOURCE", 8);
        b.legend(79 + 128 * side, 24, 28, "AMT", 8);
        b.legend(106 + 127 * side, 24, 42, "DEST", 8);
    }
    // Positions and sizes come from the editor's own layout header, so the recesses and dial
    // scales follow when the panel moves a control.
    for (int n = 0; n < kRows; ++n) {
        b.box(sourceAt(n).x, sourceAt(n).y, kChoiceWidth, kChoiceHeight);
        b.box(destinationAt(n).x, destinationAt(n).y, kChoiceWidth, kChoiceHeight);
        b.knob(amountAt(n).x, amountAt(n).y, kAmountKnobStyle);
    }
    // The background always draws this button's lamp dark; the lit one belongs to the flap, which
    // paints its own button in frame 6.
    b.add(Item::matrixButton, kMatrixButton.x, kMatrixButton.y, kMatrixButton.width, kMatrixButton.height);
    b.legend(50, 162, 60, "MATRIX ON");
}

void voice(std::vector<Place>& out)
{
    using namespace voice_layout;
    Builder b{out, Panel::voice};
    // The legend of each column of the panel's table.
    static const char* const legends[kColumnCount] = {
        "MODE", "WAVE", "SPEED", "PWM",  "WIDTH", "NOISE", "HP CUT", "RES", "LP CUT", "RES", "IL",  "AL",  "A",
        "D",    "R",    "LEVEL", "SINE", "A",     "D",     "S",      "R",   "LEVEL",  "BRI", "LEV", "BRI", "LEV",
    };
    // Legends pair with kColumns by position, so a column added or moved there needs the same
    // change above. A missing legend would be a null pointer, which cannot become a std::string.
    for (int i = 0; i < kColumnCount; ++i) {
        const SliderColumn& c = kColumns[i];
        const int lineTwoLeft = lineTwoX(c.x);
        b.slider(c.x, kLineOneY, c.style);
        b.slider(lineTwoLeft, kLineTwoY, c.style);
        // Two pixels wider than the 20-pixel slider on each side, which keeps the legend centred
        // over it.
        b.legend(c.x - 2, 5, 24, legends[i], 8);
        b.legend(lineTwoLeft - 2, 171, 24, legends[i], 8);
    }
    b.legend(2, 5, 38, "LINE I", 8);
    b.legend(2, 171, 38, "LINE II", 8);
    b.title(97, 88, 62, "LFO");
    b.title(141, 88, 36, "OSC");
    b.title(243, 88, 86, "FILTERS");
    b.title(331, 88, 106, "VCF ENVELOPE");
    b.title(445, 88, 40, "SINE");
    b.title(489, 88, 86, "VCA ENVELOPE");
    b.title(603, 88, 86, "AFTER / INIT");

    // Width and height by switch style. It covers styles 0 to 8 only, fewer than switchStrip()
    // knows, so a higher style in kSwitches needs a row here first.
    static const int sizes[][2] = {{17, 37}, {18, 18}, {19, 19}, {17, 37}, {17, 18},
                                   {18, 18}, {23, 9},  {23, 9},  {19, 9}};
    for (const SwitchPlace& s : kSwitches)
        b.switchAt(s.x, s.y, s.style, sizes[s.style][0], sizes[s.style][1]);
}

void keyboard(std::vector<Place>& out)
{
    Builder b{out, Panel::keyboard};
    b.title(99, 0, 105, "RING MOD");
    b.title(233, 0, 116, "VIBRATO");
    b.title(359, 0, 58, "RANGE");
    b.title(439, 0, 220, "LINE PRESETS");
    b.title(678, 0, 64, "TONE");
    b.title(754, 0, 84, "TOUCH");
    b.title(851, 0, 84, "KEY SCALING");
    b.title(38, 57, 210, "ARPEGGIATOR");
    b.title(66, 126, 50, "SUST/PORTA");
    b.title(118, 126, 50, "CHORUS");
    b.title(171, 126, 75, "DELAY");
    b.title(26, 242, 90, "PEDALS");
    b.legend(940, 10, 40, "VOLUME");
    b.legend(30, 8, 60, "WHEEL");
    b.legend(766, 74, 60, "BEND");
    b.legend(420, 14, 16, "I", 10);
    b.legend(420, 33, 16, "II", 10);

    // Each entry is x, y and slider style.
    for (auto [x, y, style] : {std::array<int, 3>{233, 9, 8},
                               {169, 67, 7},
                               {197, 67, 9},
                               {224, 67, 9},
                               {71, 137, 2},
                               {93, 137, 0},
                               {359, 9, 0},
                               {396, 9, 0}})
        b.slider(x, y, style);
    for (auto [x, y, style] : {std::array<int, 3>{99, 19, 5},
                               {120, 19, 5},
                               {141, 19, 4},
                               {162, 19, 3},
                               {183, 19, 4},
                               {265, 19, 3},
                               {286, 19, 3},
                               {307, 19, 7},
                               {328, 19, 4},
                               {699, 19, 7},
                               {720, 19, 6},
                               {754, 19, 3},
                               {775, 19, 3},
                               {796, 19, 3},
                               {817, 19, 7},
                               {851, 19, 8},
                               {872, 19, 8},
                               {893, 19, 9},
                               {914, 19, 9},
                               {70, 19, 3},
                               {678, 19, 5},
                               {947, 24, 0},
                               {40, 20, 0},
                               {62, 85, 0},
                               {120, 135, 0},
                               {144, 135, 0},
                               {173, 135, 0},
                               {197, 135, 0},
                               {221, 135, 0},
                               {797, 85, 0}})
        b.knob(x, y, style);
    // Each entry is x, y, style, width and height. The size is given per switch because one style
    // can need two: the switch at y 142 is cut to 15 rows, so it ends at 157, where the next one
    // begins.
    static const std::array<int, 5> switches[] = {
        {30, 43, 9, 42, 17},    {38, 89, 1, 18, 18},   {121, 89, 1, 18, 18},   {94, 89, 1, 18, 18},
        {29, 142, 1, 18, 15},   {29, 157, 1, 18, 18},  {30, 201, 0, 17, 37},   {51, 201, 0, 17, 37},
        {73, 201, 0, 17, 37},   {95, 201, 0, 17, 37},  {145, 190, 10, 26, 58}, {122, 190, 12, 22, 58},
        {197, 190, 11, 26, 58}, {227, 212, 1, 18, 18}, {774, 89, 1, 18, 18},   {183, 9, 13, 19, 9},
    };
    for (const auto& s : switches)
        b.switchAt(s[0], s[1], s[2], s[3], s[4]);
    // Two lines of twelve buttons, strips 170 to 181 above and 184 to 195 below. The last column
    // is 21 wide instead of 18. For i = 23, k is 11 and line is 1, which gives strip 195 at (637,
    // 28).
    for (int i = 0; i < 24; ++i) {
        const int k = i % 12;
        const int line = i / 12;
        const int bitmap = line == 0 ? (k == 11 ? 181 : 170 + k) : (k == 11 ? 195 : 184 + k);
        b.widget(439 + 18 * k, 10 + 18 * line, k == 11 ? 21 : 18, line == 0 ? 18 : 21, bitmap);
    }
    // Reaches x 1008, the right edge of the background.
    b.add(Item::keyBed, 251, 129, 757, 127);
    // The keyboard's slices with every key up, as its paint lays them.
    for (int o = 0; o < 5; ++o) {
        // An octave is seven white keys of 20 pixels, so 140.
        const int ox = 251 + 140 * o;
        // The lowest C has no B to its left and uses 5000; the later ones use 5001, which also
        // reacts to the B below. The offsets that follow must equal the left values in slices(),
        // or the keys would be drawn shifted.
        b.widget(ox, 129, 20, 127, o == 0 ? 5000 : 5001);
        for (auto [left, w, id] : {std::array<int, 3>{12, 28, 5003},
                                   {36, 24, 5004},
                                   {60, 20, 5005},
                                   {72, 28, 5006},
                                   {94, 26, 5007},
                                   {116, 24, 5008}})
            b.widget(ox + left, 129, w, 127, id);
    }
    // The closing C, right after the five octaves of 140.
    b.widget(251 + 700, 129, 20, 127, 5002);
    b.add(Item::ribbon, 260, 99, 500, 14);
    b.add(Item::logo, 850, 76, 120, 40);
}

void pageStrip(std::vector<Place>& out)
{
    // Everything must fit in 33 rows, since the keyboard panel starts right below on the keyboard
    // page.
    Builder b{out, Panel::pageStrip};
    b.add(Item::logo, 20, 4, 120, 26);
    b.legend(160, 12, 200, "KEYBOARD", 10);
}

// The about window's own coordinates; the window draws its texts from x 312.
void about(std::vector<Place>& out)
{
    Builder b{out, Panel::about};
    b.add(Item::logo, 30, 40, 250, 56);
    b.legend(30, 98, 250, "POLYPHONIC SYNTHESIZER", 10);
    b.box(306, 116, 306, 46);
    b.legend(60, 143, 130, "VALUE POP-UPS", 10);
    b.legend(60, 185, 130, "HOVER POP-UPS", 10);
    for (const about_layout::Place& s : {about_layout::kPopupClicSwitch, about_layout::kPopupOverSwitch})
        b.switchAt(s.x, s.y, s.style, 69, 27);
    b.title(104, 222, 409, "VOICE TUNING");
    // Each voice knob has a strip of its own, counted up from 310.
    for (int i = 0; i < about_layout::kVoiceTunes; ++i) {
        const about_layout::Place& tune = about_layout::kTuneKnobs[i];
        b.widget(tune.x, tune.y, 24, 24, 310 + i);
        b.legend(tune.x, 272, 24, std::to_string(i + 1), 10);
    }
    // The entry after the last voice is the general knob, so kTuneKnobs must hold one more than
    // kVoiceTunes.
    const about_layout::Place& general = about_layout::kTuneKnobs[about_layout::kVoiceTunes];
    b.knob(general.x, general.y, general.style);
    b.legend(535, 279, 60, "GENERAL", 10);
    b.widget(about_layout::kResetButton.x, about_layout::kResetButton.y, 37, 22, 380);
    b.title(115, 348, 395, "VOICE CARDS");
    for (int i = 0; i < about_layout::kLamps; ++i) {
        b.switchAt(about_layout::lampX(i), about_layout::kLampY, about_layout::kLampStyle, 18, 18);
        b.legend(about_layout::lampX(i), 385, 17, std::to_string(i + 1), 9);
    }
    b.widget(about_layout::kCloseButton.x, about_layout::kCloseButton.y, 13, 11, 381);
}

// The MIDI assignment window: its panel sits at (4, 16) and draws its own texts.
void learnWindow(std::vector<Place>& out)
{
    Builder b{out, Panel::learnWindow};
    b.box(12, 44, 100, 20);
    b.widget(137, 44, 64, 20, 99002);
    for (int x : {212, 242}) {
        b.widget(x, 44, 22, 61, 99001);
        // Added after the piece it sits on so that it is laid on top; 27 rows down centres its 7
        // rows in the 61.
        b.widget(x + 5, 44 + 27, 11, 7, 99000);
    }
    b.widget(12, 66, 13, 13, 99003);
    b.widget(12, 84, 91, 21, 99006);
    b.widget(112, 84, 91, 21, 99006);
    b.widget(264, 2, 13, 13, 99004);
}

}  // namespace

const std::vector<Place>& layout()
{
    // The lambda runs on the first call only, so references to the list and its places stay valid
    // until the program ends.
    static const std::vector<Place> places = [] {
        std::vector<Place> p;
        toolbar(p);
        multi(p);
        modulation(p);
        voice(p);
        keyboard(p);
        pageStrip(p);
        about(p);
        learnWindow(p);
        return p;
    }();
    return places;
}

std::optional<juce::Point<int>> panelOrigin(int backgroundId, Panel panel)
{
    // Windows are handled before the toolbar test; otherwise the toolbar's places would land on
    // them too.
    if (backgroundId == 2000 || backgroundId == 99005) {
        const Panel window = backgroundId == 2000 ? Panel::about : Panel::learnWindow;
        return panel == window ? std::optional<juce::Point<int>>(juce::Point<int>(0, 0)) : std::nullopt;
    }
    if (panel == Panel::toolbar)
        return juce::Point<int>(0, 0);
    // The strip takes 33 rows, which puts the keyboard at y 54.
    if (backgroundId == 1004) {
        if (panel == Panel::pageStrip)
            return juce::Point<int>(0, toolbarHeight);
        if (panel == Panel::keyboard)
            return juce::Point<int>(0, toolbarHeight + 33);
        return std::nullopt;
    }
    // Any other id counts as the whole instrument. The offsets add up the panel heights, 128 and
    // then 184 more, giving y 149 and 333. They must match the panelFace rectangles in
    // paintMainBackground.
    switch (panel) {
    case Panel::multi:
        return juce::Point<int>(0, toolbarHeight);
    case Panel::modulation:
        return juce::Point<int>(0, toolbarHeight + 128);
    case Panel::voice:
        return juce::Point<int>(290, toolbarHeight + 128);
    case Panel::keyboard:
        return juce::Point<int>(0, toolbarHeight + 312);
    default:
        return std::nullopt;
    }
}

}  // namespace artwork
