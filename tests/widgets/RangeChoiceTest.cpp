// The key-range choice: note names, drags, the double click that opens the
// keyboard window, the window's keyboard and where the window goes.

#include "WidgetTreeKit.h"
#include "platform/PlatformClock.h"
#include "widgets/ARangeChoice.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using namespace widgets_test;
using Calls = std::vector<std::string>;

// Both parameters carry note numbers as floats, not fractions from 0 to 1.
constexpr int kLow = 2062;
constexpr int kHigh = 2063;

// Returning a string copies the text out of the local array before the array goes.
std::string name(int note)
{
    char text[ARangeChoice::kTextSize];
    ARangeChoice::note2string(note, text);
    return text;
}

TEST(NoteNames, TheSharpFollowsTheOctaveAndEveryNoteOfTheRangeComesBack)
{
    // Octaves are counted so that 24 is C0: the octave is note / 12 - 2, and the rest picks the
    // key. 61 / 12 is 5, so the octave is 3 with rest 1, which reads "C3#". Octaves below 0 keep
    // their sign in the text.
    const struct {
        int note;
        const char* text;
    } cases[] = {{24, "C0"}, {60, "C3"}, {61, "C3#"}, {70, "A3#"}, {71, "B3"}, {120, "C8"}, {23, "B-1"}, {0, "C-2"}};
    for (const auto& c : cases)
        EXPECT_EQ(name(c.note), c.text) << c.note;

    for (int note = ARangeChoice::kLowestNote; note <= ARangeChoice::kHighestNote; ++note) {
        int octave = 0, white = 0, sharp = 0;
        // A note splits into octave, white key from 0 for C to 6 for B, and 1 for a sharp: 61
        // becomes 3, 0, 1. Going back must give the same note, because the keyboard reports its
        // keys in this form.
        ARangeChoice::midi2note(note, octave, white, sharp);
        EXPECT_EQ(ARangeChoice::note2midi(octave, white, sharp), note);
    }
}

// A range choice of 60 x 16 in the root panel of a bridge view at (0, 21).
class RangeChoices : public ::testing::Test, public ControlsRig {
protected:
    // Sets the clock by hand, so time passes in these tests only through advance() and limits can
    // be hit to the millisecond.
    RangeChoices() { setTestMicroseconds(5000000000ULL); }
    // Gives the clock back, so the time set here does not leak into other tests of the same
    // program.
    ~RangeChoices() override { releaseTestClock(); }

    std::unique_ptr<ARangeChoice> place(float low, float high, int x = 100, int y = 100)
    {
        // The values have to be in place before the choice is built, since it takes its first
        // notes from the instrument and no notice is sent here.
        plugin.values[kLow] = low;
        plugin.values[kHigh] = high;
        auto choice = std::make_unique<ARangeChoice>(&instrument, kLow, kHigh);
        choice->setBounds(x, y, 60, 16);
        root->addComponent(choice.get());
        // Forgets the calls made while setting up, so a test sees just what its own actions cause.
        plugin.calls.clear();
        return choice;
    }
    // The test owns the choice and the panel gets a bare pointer, so the choice has to leave the
    // panel before it is deleted.
    void unplace(ARangeChoice& choice) { root->removeComponent(&choice); }
    void advance(long millis) { advanceTestMicroseconds(static_cast<std::uint64_t>(millis) * 1000); }
    // A press and release in the left half, then another press after millis.
    void doubleClick(ARangeChoice& choice, long millis)
    {
        choice.mousePressed(5, 8, kLButton);
        choice.mouseReleased(5, 8);
        advance(millis);
        // The second press is left without a release. When it comes too late to open the window,
        // the test can go on and drag from it.
        choice.mousePressed(5, 8, kLButton);
    }
};

TEST_F(RangeChoices, NotesComeFromTheInstrumentTruncatedAndFromTheFanOut)
{
    // 72.9 is cut to 72, which is C4; rounding would give 73, C4#.
    auto choice = place(72.9f, 120.0f);
    EXPECT_STREQ(choice->getLowText(), "C4");
    EXPECT_STREQ(choice->getHighText(), "C8");
    gui.setParameter(kLow, 61.0f);
    gui.setParameter(kHigh, 70.0f);
    // An id next to the two known ones must change neither note.
    gui.setParameter(kHigh + 1, 30.0f);
    EXPECT_STREQ(choice->getLowText(), "C3#");
    EXPECT_STREQ(choice->getHighText(), "A3#");
    // Values no note has end at the ends of the MIDI notes.
    gui.setParameter(kLow, std::numeric_limits<float>::quiet_NaN());
    // Turning NaN or 1e30 straight into an int is undefined in C++, so the value has to be limited
    // first. Incoming values are limited to 0..127, while a user's edits stop at 24 and 120.
    gui.setParameter(kHigh, 1e30f);
    EXPECT_EQ(choice->getValue(kLow), 0);
    EXPECT_EQ(choice->getValue(kHigh), 127);
    // Taking in a notice must send nothing back, or every value from the plug-in would return to
    // it as an edit.
    EXPECT_TRUE(plugin.edits().empty());
    unplace(*choice);
}

TEST_F(RangeChoices, DragsMoveTheirHalfsNoteFourPixelsASemitoneWithinTheRangeAndTheOtherNote)
{
    // Pixels are divided by 4 and cut towards zero: 9 gives 2 and -9 gives -2, so 60 becomes 62 or
    // 58, and 3 pixels send nothing. 40 pixels are 10 semitones: 30 - 10 stops at 24, 115 + 10 at
    // 120, 60 + 10 at the high note 64. In the last row the note is already at 24, so no edit goes
    // out.
    const struct {
        int x;  // 5: the low half; 50: the high half
        float low, high;
        int dy;  // upward
        Calls sent;
    } cases[] = {
        {5, 60, 100, 9, {"setParameterAutomated 2062 62"}},
        {5, 60, 100, 3, {}},
        {5, 60, 100, -9, {"setParameterAutomated 2062 58"}},
        {50, 60, 100, 9, {"setParameterAutomated 2063 102"}},
        {5, 30, 100, -40, {"setParameterAutomated 2062 24"}},
        {50, 60, 115, 40, {"setParameterAutomated 2063 120"}},
        {5, 60, 64, 40, {"setParameterAutomated 2062 64"}},
        {50, 60, 64, -40, {"setParameterAutomated 2063 60"}},
        {5, 24, 100, -40, {}},
    };
    for (const auto& c : cases) {
        auto choice = place(c.low, c.high);
        // Keeps this press well clear of the one in the round before, so it cannot pass for the
        // second press of a double click.
        advance(1000);
        choice->mousePressed(c.x, 8, kLButton);
        // y grows downwards, so a drag upwards is subtracted. The pointer may leave the widget,
        // here as far as y = -32, and the drag still counts.
        choice->mouseDragged(c.x, 8 - c.dy);
        choice->mouseReleased(c.x, 8 - c.dy);
        // edits() would also list beginEdit and endEdit, as it does for the slider, so these lists
        // show that the range choice sends its values without a host gesture.
        EXPECT_EQ(plugin.edits(), c.sent) << c.x << " " << c.low << ".." << c.high << " by " << c.dy;
        // Twice the distance would ask for a new note in the rows that are not at a limit: 6
        // pixels would send 61 where 3 sent nothing. A drag that outlived its release would show
        // up here.
        choice->mouseDragged(c.x, 8 - 2 * c.dy);
        EXPECT_EQ(plugin.edits(), c.sent) << "no drag after the release";
        unplace(*choice);
    }
}

TEST_F(RangeChoices, TheWheelMovesTheNoteOfItsHalf)
{
    auto choice = place(60, 100);
    // The wheel distance counts in semitones, and x picks the half as it does for a press. No
    // press is needed beforehand. The huge last distance has to end at 120 without overflowing on
    // the way.
    choice->onWheel(5, 8, 2.0f);
    choice->onWheel(50, 8, -3.0f);
    choice->onWheel(50, 8, 1e30f);
    EXPECT_EQ(plugin.edits(), (Calls{"setParameterAutomated 2062 62", "setParameterAutomated 2063 97",
                                     "setParameterAutomated 2063 120"}));
    unplace(*choice);
}

TEST_F(RangeChoices, ASecondPressWithin500MsOfTheLastSinglePressOpensTheWindow)
{
    auto choice = place(60, 100);
    // 499 ms still makes a double click, while the 500 ms used further down no longer does.
    doubleClick(*choice, 499);
    AKeyboardWindow* window = choice->getKeyboardWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(root->getWindow(), window);
    // The keyboard is 513 wide and has 4 pixels on either side, which makes 521.
    EXPECT_EQ(window->getWidth(), 521);
    EXPECT_EQ(window->getHeight(), 58);

    // The double click kept the single press's time: 600 ms after it is a single press.
    window->buttonPressed(window->getCloseButton(), kLButton);
    EXPECT_EQ(root->getWindow(), nullptr);
    // 499 + 101 puts the next press 600 ms after the single press but only 101 ms after the double
    // click. Had the double click stored its own time, this press would open the window again.
    advance(101);
    choice->mousePressed(5, 8, kLButton);
    EXPECT_EQ(root->getWindow(), nullptr);
    // The press that opened nothing has started an ordinary drag: 4 pixels up are one semitone,
    // from 60 to 61.
    choice->mouseDragged(5, 4);
    EXPECT_EQ(plugin.edits(), Calls{"setParameterAutomated 2062 61"});
    choice->mouseReleased(5, 4);
    unplace(*choice);

    auto slow = place(60, 100);
    advance(1000);
    doubleClick(*slow, 500);
    EXPECT_EQ(slow->getKeyboardWindow(), nullptr);
    // From y 8 up to 0 are 8 pixels, two semitones. place() has cleared the calls, so the 61 of
    // the first choice is not in the list.
    slow->mouseDragged(5, 0);
    EXPECT_EQ(plugin.edits(), Calls{"setParameterAutomated 2062 62"}) << "a drag from the second press";
    unplace(*slow);
}

TEST_F(RangeChoices, EveryDoubleClickReusesTheOneWindowAndDeletingTheChoiceHidesIt)
{
    auto choice = place(60, 100);
    doubleClick(*choice, 100);
    // The address is kept and compared in every round: the window is made once and then shown
    // again, so pointers to it and to its keyboard stay good between double clicks.
    AKeyboardWindow* first = choice->getKeyboardWindow();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(root->getWindow(), first);
        // The window's own close box, through the root panel.
        const int boxX = first->getX() + first->getCloseButton()->getX() + 3;
        const int boxY = first->getY() + first->getCloseButton()->getY() + 3;
        // Goes in through the root, in its coordinates, so the way from the panel to the window
        // and on to its close box is tested too.
        root->mousePressed(boxX, boxY, kLButton);
        root->mouseReleased(boxX, boxY);
        ASSERT_EQ(root->getWindow(), nullptr);
        // Without this pause the first press of doubleClick would fall within 500 ms of the last
        // single press and would itself open the window.
        advance(1000);
        doubleClick(*choice, 10);
        ASSERT_EQ(choice->getKeyboardWindow(), first);
    }
    // Another double click while shown leaves it where it is.
    const CPoint shownAt(first->getX(), first->getY());
    advance(1000);
    doubleClick(*choice, 10);
    EXPECT_EQ(CPoint(first->getX(), first->getY()), shownAt);

    unplace(*choice);
    // The window is open at this point. It goes with the choice, so the root has to drop it, or it
    // would keep a pointer to a deleted window.
    choice.reset();
    EXPECT_EQ(root->getWindow(), nullptr);
}

TEST_F(RangeChoices, TheWindowsKeyboardSetsTheNotesAndMovesItsMarkers)
{
    auto choice = place(61, 72);
    doubleClick(*choice, 100);
    AKeyboardWindow* window = choice->getKeyboardWindow();
    AMiniKeyboard* keyboard = window->getKeyboard();
    // White keys are 9 pixels wide, so an octave takes 63. C3 starts at 3 * 63 = 189 and its sharp
    // 6 further on, at 195. The high marker is the right edge of its key: C4 starts at 252 and
    // ends at 261.
    EXPECT_EQ(keyboard->getLowMarker(), 195);
    EXPECT_EQ(keyboard->getHighMarker(), 261);
    plugin.calls.clear();

    // x 13 of the keyboard: C0# in the upper 20 pixels, D0 below; through the root panel.
    const int keysX = window->getX() + 4;
    // The keyboard sits at (4, 16) inside its window; adding that to the window's place gives root
    // coordinates.
    const int keysY = window->getY() + 16;
    root->mousePressed(keysX + 13, keysY + 5, kLButton);
    EXPECT_EQ(choice->getValue(kLow), 25);
    EXPECT_EQ(keyboard->getLowMarker(), 6);
    root->mousePressed(keysX + 13, keysY + 25, kLButton);
    EXPECT_EQ(choice->getValue(kLow), 26);
    EXPECT_EQ(keyboard->getLowMarker(), 9);
    // Shift or the right button: the highest note, which stops at the lowest.
    root->mousePressed(keysX + 13, keysY + 5, kShift | kLButton);
    // The press asked for C0#, 25, but the low note is 26, so the high note stops at 26.
    EXPECT_EQ(choice->getValue(kHigh), 26);
    EXPECT_EQ(keyboard->getHighMarker(), 18) << "the right edge of D0";
    // 508 / 9 is 56, the 57th and last white key, C8.
    root->mousePressed(keysX + 508, keysY + 25, kRButton);
    EXPECT_EQ(choice->getValue(kHigh), 120);
    // A low note above the high one stops there.
    root->mousePressed(keysX + 508, keysY + 25, kLButton);
    // Low and high are now both 120: a range of a single note is allowed.
    EXPECT_EQ(choice->getValue(kLow), 120);
    EXPECT_EQ(keyboard->getLowMarker(), 504);
    EXPECT_EQ(plugin.edits(),
              (Calls{"setParameterAutomated 2062 25", "setParameterAutomated 2062 26", "setParameterAutomated 2063 26",
                     "setParameterAutomated 2063 120", "setParameterAutomated 2062 120"}));
    EXPECT_STREQ(choice->getLowText(), "C8");
    unplace(*choice);
}

// Writes down each click as octave, white key and sharp, so "min 0 0 1" is C0# clicked for the low
// end.
struct Clicks : AMiniKeyboardListener {
    void noteMinClicked(int o, int w, int s) override { heard.push_back(line("min", o, w, s)); }
    void noteMaxClicked(int o, int w, int s) override { heard.push_back(line("max", o, w, s)); }
    static std::string line(const char* which, int o, int w, int s)
    {
        return std::string(which) + " " + std::to_string(o) + " " + std::to_string(w) + " " + std::to_string(s);
    }
    Calls heard;
};

TEST(MiniKeyboard, APressNamesTheKeyUnderItBlackKeysOnlyInTheUpper20Pixels)
{
    // x / 9 gives the white key, but in rows 0 to 19 a black key covers the parts of its two
    // neighbours that meet. x 13 lies over D and still names C0#, x 58 lies over B and names A0#.
    // At x 27 E and F meet without a black key, so F itself is named. 69 is 6 pixels into the
    // second octave, hence C1#.
    const struct {
        int x, y, buttons;
        const char* heard;
    } cases[] = {
        {13, 5, kLButton, "min 0 0 1"}, {13, 19, kLButton, "min 0 0 1"}, {13, 20, kLButton, "min 0 1 0"},
        {13, 5, kShift, "max 0 0 1"},   {13, 5, kRButton, "max 0 0 1"},  {13, 25, kRButton, "max 0 1 0"},
        {58, 5, kLButton, "min 0 5 1"}, {62, 5, kLButton, "min 0 6 0"},  {27, 5, kLButton, "min 0 3 0"},
        {36, 5, kLButton, "min 0 3 1"}, {69, 5, kLButton, "min 1 0 1"},  {505, 25, kLButton, "min 8 0 0"},
    };
    for (const auto& c : cases) {
        Clicks clicks;
        AMiniKeyboard keyboard(&clicks);
        // 8 octaves of 7 white keys and the closing C8 are 57 keys of 9 pixels.
        EXPECT_EQ(keyboard.getWidth(), 513);
        EXPECT_TRUE(keyboard.mousePressed(c.x, c.y, c.buttons));
        EXPECT_EQ(clicks.heard, Calls{c.heard}) << c.x << "," << c.y << " buttons " << c.buttons;
    }
}

TEST(KeyboardWindowPlacement, BesideTheChoiceByItsAbsolutePlace)
{
    // The window opens at the lower right corner of the choice: 100 + 60 and 100 + 16. Beyond x
    // 500 it goes to the left by its width of 521, beyond y 160 above by its height of 58. 501 -
    // 521 is negative, which stays as it is because nothing is clamped here.
    const struct {
        int x, y;
        CPoint expected;
    } cases[] = {
        {100, 100, {160, 116}},
        {500, 160, {560, 176}},
        {501, 160, {501 - 521, 176}},
        {100, 161, {160, 161 - 58}},
        {600, 300, {600 - 521, 300 - 58}},
    };
    for (const auto& c : cases) {
        Events events;
        ProbePanel root("root", events, 1400, 800);  // no bridge view: nothing is clamped
        RecordingPlugin plugin;
        RecordingInstrument instrument(&plugin);
        // The clock stands still between the two presses below, so they are 0 ms apart and count
        // as a double click.
        setTestMicroseconds(5000000000ULL);
        ARangeChoice choice(&instrument, kLow, kHigh);
        choice.setBounds(c.x, c.y, 60, 16);
        root.addComponent(&choice);
        choice.mousePressed(5, 5, kLButton);
        choice.mousePressed(5, 5, kLButton);
        ASSERT_EQ(root.getWindow(), choice.getKeyboardWindow());
        EXPECT_EQ(CPoint(root.getWindow()->getX(), root.getWindow()->getY()), c.expected) << c.x << "," << c.y;
        // The choice is declared after the root and is destroyed before it, so it has to be taken
        // out first.
        root.removeComponent(&choice);
        releaseTestClock();
    }
}

// Returns whole entries in drawing order, so a test can check the kind, the count and the order of
// what was drawn.
std::vector<std::string> linesStarting(const CDrawLog& log, const std::string& start)
{
    std::vector<std::string> found;
    for (const std::string& line : log)
        if (line.rfind(start, 0) == 0)
            found.push_back(line);
    return found;
}

TEST(RangeChoicePaint, TwoGreenNamesOverThePanelsBackground)
{
    Events events;
    ProbePanel panel("panel", events, 300, 200);
    RecordingPlugin plugin;
    plugin.values = {{kLow, 36.0f}, {kHigh, 94.0f}};
    RecordingInstrument instrument(&plugin);
    ARangeChoice choice(&instrument, kLow, kHigh);
    // An odd width shows how the middle is found: the halves share the edge 150, and the last
    // pixel is 180.
    choice.setBounds(20, 30, 61, 16);
    panel.addComponent(&choice);

    RecordingContext context;
    choice.paint(context.get(), 120, 130);
    // Without a background of its own the choice has the panel draw the piece beneath it. The
    // rectangle is where to paint, and (20,30) is the place of the choice within the panel.
    EXPECT_EQ(events, Events{"panel back (120,130,180,145) (20,30)"});
    EXPECT_EQ(linesStarting(context.log, "text"),
              (Calls{"text \"C1\" (120,130,150,145) center font(DejaVu Sans,10) colour(0,230,0,255)",
                     "text \"A5#\" (150,130,180,145) center font(DejaVu Sans,10) colour(0,230,0,255)"}));

    choice.setEnabled(false);
    // The first number turns up in the log as "bitmap 77", which tells this background from any
    // other picture.
    Strip background(77, 61, 16);
    choice.setBackground(&background);
    RecordingContext disabled;
    choice.paint(disabled.get(), 0, 0);
    EXPECT_EQ(linesStarting(disabled.log, "bitmap 77").size(), 1u);
    EXPECT_EQ(linesStarting(disabled.log, "rect"),
              Calls{"rect (0,0,60,15) stroked fill(255,255,255,255) frame(0,0,0,255)"});
    // The names come last, over the background, in a darker green than the 230 of the enabled
    // choice.
    EXPECT_NE(disabled.log.back().find("colour(0,128,0,255)"), std::string::npos);
    panel.removeComponent(&choice);
}

TEST(KeyboardWindowPaint, FrameTitleOctaveLabelsGreyOutsideTheRangeAndFortyBlackKeys)
{
    // Painting needs no choice behind the window, since the range is set directly below.
    AKeyboardWindow window(nullptr);
    window.setMinRange(3, 0, 1);  // C3#
    window.setMaxRange(4, 0, 0);  // C4
    RecordingContext context;
    window.paint(context.get(), 10, 20);
    const auto rects = linesStarting(context.log, "rect");
    ASSERT_GE(rects.size(), 4u);
    EXPECT_EQ(rects[0], "rect (10,20,530,77) filled+stroked fill(192,192,192,0) frame(0,0,0,255)");
    EXPECT_EQ(rects[1], "rect (14,36,526,65) filled+stroked fill(255,255,255,255) frame(0,0,0,255)");
    // Grey covers the keys outside the range, from the keyboard's left edge at 10 + 4 = 14. The
    // low marker 195 ends the first part at 209, and the high marker 261 starts the second at 275.
    EXPECT_EQ(rects[2], "rect (14,36,209,65) filled fill(127,127,127,255) frame(0,0,0,255)");
    EXPECT_EQ(rects[3], "rect (275,36,526,65) filled fill(127,127,127,255) frame(0,0,0,255)");
    int outlines = 0, blackKeys = 0;
    for (const std::string& line : rects) {
        // The white ground and the grey parts also end at 65 but are logged as "filled+stroked" or
        // "filled", so this pattern counts just the outlines of the white keys.
        outlines += line.find(",65) stroked") != std::string::npos ? 1 : 0;
        blackKeys += line.find(",56) filled fill(0,0,0,255)") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(outlines, 57);
    // 8 octaves with 5 black keys each; the closing C8 has none.
    EXPECT_EQ(blackKeys, 40);
    EXPECT_EQ(linesStarting(context.log, "rect (20,36,26,56)").size(), 1u) << "the first black key, C0#";

    const auto texts = linesStarting(context.log, "text");
    // The title and one label for each of the octaves C0 to C7, 63 pixels apart. C8 gets no label.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0],
              "text \"Keyboard range Setup\" (14,20,142,36) center font(DejaVu Sans,12,bold) colour(0,0,0,255)");
    EXPECT_EQ(texts[1], "text \"C0\" (14,66,77,77) left font(DejaVu Sans,10) colour(0,0,0,255)");
    EXPECT_EQ(texts[8], "text \"C7\" (455,66,518,77) left font(DejaVu Sans,10) colour(0,0,0,255)");
    // The close box last, at (505, 2).
    EXPECT_EQ(linesStarting(context.log, "rect (515,22,526,33) filled+stroked").size(), 1u);
}

}  // namespace
