// The on-screen keyboards' irregular hit test, the notes they send and their
// key-group drawing; the ribbon's relative values, spring-back and cursor.

#include "WidgetTreeKit.h"
#include "platform/PlatformClock.h"
#include "widgets/AOVKeyboard.h"
#include "widgets/ARuban.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace widgets_test;

// Drives two on-screen keyboards and a ribbon with direct mouse calls, setNote and parameter
// notices, then compares the logged plug-in calls and the painted bitmaps with exact strings. Each
// fixture puts one control under the rig's root panel and clears the call log, so a test starts
// from an empty one. What a control sends passes through the recording instrument into
// plugin.calls, the shared state that most checks read and that tests clear between steps. The
// ribbon also depends on a test clock moved forward by hand, and its timed work is done in idle().
class Keyboard : public ::testing::Test, public CachedBitmaps, public ControlsRig {
protected:
    Keyboard()
    {
        keyboard = std::make_unique<AOVKeyboard>(&instrument);
        keyboard->setBounds(0, 0, 757, 127);
        root->addComponent(keyboard.get());
        plugin.calls.clear();
    }
    // The panel was given a raw pointer, so the keyboard leaves it before the unique_ptr member
    // deletes the keyboard.
    ~Keyboard() override { root->removeComponent(keyboard.get()); }
    // The notes a press and release at (x, y) send.
    std::vector<std::string> click(int x, int y)
    {
        // Cleared first, so the returned list holds this click alone. Where no key lies under the
        // point it stays empty, though both mouse calls still answer true.
        plugin.calls.clear();
        EXPECT_TRUE(keyboard->mousePressed(x, y, kLButton));
        EXPECT_TRUE(keyboard->mouseReleased(x, y));
        return plugin.calls;
    }
    // A member of the derived fixture is destroyed before the bases that supply instrument and
    // plugin. The keyboard needs them to the end, since its destructor sends the note-off of a key
    // still held.
    std::unique_ptr<AOVKeyboard> keyboard;
};

TEST_F(Keyboard, ClicksPlayTheKeyUnderThePointerAtVelocity64AndReleaseIt)
{
    struct Case {
        int x, y;
        int note;  // -1: nothing
    };
    // White keys are 20 pixels wide and an octave 140, so x = 141 is the first key of the second
    // octave, note 36 + 12 = 48. The last C covers 700 to 719; 720 finds nothing although the
    // widget is 757 wide. Row 82 still belongs to the black-key zone, row 83 to the white one, and
    // the last C answers in both.
    const Case cases[] = {
        // White-key zone.
        {0, 100, 36},
        {21, 100, 38},
        {119, 100, 45},
        {139, 100, 47},
        {141, 100, 48},
        {700, 100, 96},
        {719, 83, 96},
        {720, 100, -1},
        {730, 100, -1},
        {-1, 100, -1},
        // Black-key zone: the upper left of C plays C#, the upper parts of E and B nothing.
        {20, 50, 37},
        {40, 50, 39},
        {60, 50, -1},
        {80, 50, 42},
        {5, 50, 37},
        {135, 50, -1},
        {100, 82, 44},
        {120, 50, 46},
        {700, 0, 96},
        {699, 50, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        // For -1 the expected list stays empty, so a call of whatever kind on a dead spot fails
        // the case.
        if (c.note >= 0)
            expected = {"TraitEvenement " + std::to_string(c.note) + " 64 0",
                        "TraitEvenement " + std::to_string(c.note) + " 0 0"};
        EXPECT_EQ(click(c.x, c.y), expected) << "at " << c.x << "," << c.y;
    }
}

TEST_F(Keyboard, MovesAndDragsPlayNothingAndASilentPressReleasesNothing)
{
    keyboard->mousePressed(10, 100, kLButton);
    plugin.calls.clear();
    EXPECT_TRUE(keyboard->mouseDragged(50, 100));
    EXPECT_TRUE(keyboard->mouseMoved(50, 100));
    EXPECT_TRUE(keyboard->mouseExited());
    EXPECT_TRUE(plugin.calls.empty()) << "no sliding from key to key";
    // The pointer is now over note 40, but the release ends the 36 that the press began: the held
    // key is remembered, not looked up again where the button comes up.
    keyboard->mouseReleased(50, 100);
    EXPECT_EQ(plugin.calls, std::vector<std::string>({"TraitEvenement 36 0 0"}));
    plugin.calls.clear();
    keyboard->mouseReleased(50, 100);
    EXPECT_TRUE(plugin.calls.empty()) << "released once";
}

TEST_F(Keyboard, SetNoteLightsKeysOfTheRangeAndRepaintsForAnyNote)
{
    // 35 and 97 lie just outside the range 36 to 96. The flag is set by hand first, so a false
    // afterwards can only come from setNote.
    for (int note : {35, 97}) {
        keyboard->setUpToDate(true);
        keyboard->setNote(note, true);
        EXPECT_FALSE(keyboard->isUpToDate());
    }
    for (int key = 0; key < AOVKeyboard::kKeys; ++key)
        EXPECT_FALSE(keyboard->isKeyDown(key));
    // Key indexes count from 0 at note 36, so note 60 is key 24, the C that starts octave 2 at x =
    // 2 * 140 = 280.
    keyboard->setNote(60, true);
    EXPECT_TRUE(keyboard->isKeyDown(24));
    EXPECT_TRUE(plugin.calls.empty()) << "a notice plays nothing";

    RecordingContext context;
    keyboard->paint(context.get(), 0, 0);
    // The C at 280 is drawn by the B-and-C slice of octave 2 in frame 1.
    const auto junctions = bitmapDraws(context.log, 5001);
    // The lowest C has its own bitmap, 5000, so 5001 is drawn for octaves 1 to 4 and entry 1 is
    // octave 2. The ASSERT ends the test on a wrong count, before junctions[1] could read past the
    // end of a shorter list.
    ASSERT_EQ(junctions.size(), 4u);
    EXPECT_EQ(junctions[1].rfind("bitmap 5001 transparent dst(280,0,300,127) src(0,127)", 0), 0u) << junctions[1];
    keyboard->setNote(60, false);
    EXPECT_FALSE(keyboard->isKeyDown(24));
}

TEST_F(Keyboard, PaintCodesEachSliceFromThePressedKeysItShows)
{
    keyboard->setNote(36, true);
    keyboard->setNote(37, true);
    keyboard->setNote(95, true);
    keyboard->setNote(96, true);
    RecordingContext context;
    // The location must not show in the destinations: paint takes its origin from its arguments,
    // so the first slice starts at (10,20).
    keyboard->setLocation(7, 3);
    keyboard->paint(context.get(), 10, 20);
    const auto first = [&](int id) {
        // With no draw of that id the result is empty and the comparison fails, where front() on
        // an empty list would be undefined. If the line has no " missing" part, find gives npos
        // and substr keeps the whole line.
        const auto draws = bitmapDraws(context.log, id);
        return draws.empty() ? std::string() : draws.front().substr(0, draws.front().find(" missing"));
    };
    // A frame is 127 rows high, so the source row tells which one was picked: 762 is frame 6, 635
    // is frame 5. Slices overlap: 5003 reaches x = 50 while 5004 starts at 46.
    EXPECT_EQ(first(5000), "bitmap 5000 transparent dst(10,20,30,147) src(0,127)");
    EXPECT_EQ(first(5003), "bitmap 5003 transparent dst(22,20,50,147) src(0,762)");
    EXPECT_EQ(first(5004), "bitmap 5004 transparent dst(46,20,70,147) src(0,0)");
    EXPECT_EQ(first(5002), "bitmap 5002 transparent dst(710,20,730,147) src(0,635)");
    // Five octaves of seven slices and the top C, after the panel's background.
    std::size_t slices = 0;
    for (int id = 5000; id <= 5008; ++id)
        slices += bitmapDraws(context.log, id).size();
    EXPECT_EQ(slices, 36u);
    EXPECT_EQ(bitmapDraws(context.log, 5000).size(), 1u);
    EXPECT_EQ(bitmapDraws(context.log, 5001).size(), 4u);
}

TEST_F(Keyboard, DeletingItWhileAKeyIsHeldEndsThatNoteOnce)
{
    // Note 48 is pressed and not released, so the one call logged after the clear comes from
    // taking the keyboard down.
    keyboard->mousePressed(141, 100, kLButton);
    plugin.calls.clear();
    root->removeComponent(keyboard.get());
    keyboard.reset();
    EXPECT_EQ(plugin.calls, std::vector<std::string>({"TraitEvenement 48 0 0"}));
    // The fixture's destructor passes keyboard.get() to removeComponent without a check, so the
    // pointer is filled again.
    keyboard = std::make_unique<AOVKeyboard>(&instrument);
}

TEST(GenericKeyboard, HitTestUsesItsOwnGeometry)
{
    struct Case {
        int x, y, key;
    };
    // Here an octave is 151 pixels: the last C starts at 5 * 151 = 755 and ends at 776. Black keys
    // stop above row 75, so at x = 40 row 74 gives key 3 and row 75 key 2. The results are key
    // indexes, not notes.
    const Case cases[] = {{0, 100, 0},    {22, 100, 2}, {150, 100, 11}, {151, 100, 12}, {755, 0, 60}, {776, 100, 60},
                          {777, 100, -1}, {5, 74, 1},   {40, 74, 3},    {60, 74, -1},   {40, 75, 2},  {-3, 100, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(AKeyboard::keyAt(c.x, c.y), c.key) << c.x << "," << c.y;
}

TEST(GenericKeyboard, PlaysReleasesAndDrawsItsBackgroundThenTheKeys)
{
    CachedBitmaps cache;
    RecordingPlugin plugin;
    RecordingInstrument instrument(&plugin);
    {
        // The inner scope destroys the keyboard before the final check, so what its destructor
        // sends is already in the log.
        AKeyboard keyboard(&instrument);
        keyboard.setBounds(0, 0, 780, 120);
        keyboard.mousePressed(151, 100, kLButton);
        keyboard.mouseReleased(151, 100);
        // This press gets no mouse release; the closing "TraitEvenement 96 0 0" is sent when the
        // keyboard is destroyed.
        keyboard.mousePressed(755, 0, kLButton);
        keyboard.setNote(37, true);
        EXPECT_TRUE(keyboard.isKeyDown(1));
        RecordingContext context;
        keyboard.paint(context.get(), 0, 0);
        ASSERT_FALSE(context.log.empty());
        EXPECT_EQ(context.log.front().rfind("bitmap 7010 opaque dst(0,0,780,120) src(0,0)", 0), 0u);
        EXPECT_EQ(bitmapDraws(context.log, 7005).size(), 1u) << "the one pressed black key";
        EXPECT_EQ(bitmapDraws(context.log, 7000).size(), 24u);
        EXPECT_EQ(bitmapDraws(context.log, 7004).size(), 1u) << "the top C";
    }
    EXPECT_EQ(plugin.calls, std::vector<std::string>({"TraitEvenement 48 64 0", "TraitEvenement 48 0 0",
                                                      "TraitEvenement 96 64 0", "TraitEvenement 96 0 0"}));
}

// ---- Ribbon -------------------------------------------------------------------------

constexpr int kRibbonId = 546;

class Ribbon : public ::testing::Test, public CachedBitmaps, public ControlsRig {
protected:
    Ribbon()
    {
        // The clock is fixed before the ribbon exists, so times it takes are on the same scale as
        // the later advances.
        setTestMicroseconds(9000000000ULL);
        plugin.values[kRibbonId] = 0.5f;
        ribbon = std::make_unique<ARuban>(&instrument, &gui, kRibbonId);
        ribbon->setBounds(260, 99, 500, 14);
        root->addComponent(ribbon.get());
        plugin.calls.clear();
    }
    ~Ribbon() override
    {
        // One test deletes the ribbon itself and leaves nothing to remove.
        if (ribbon)
            root->removeComponent(ribbon.get());
    }
    // Hands over the edits logged so far and empties the log, so consecutive checks each see only
    // their own step.
    std::vector<std::string> sent()
    {
        auto edits = plugin.edits();
        plugin.calls.clear();
        return edits;
    }
    // One plain automated value: a beginEdit or endEdit around it would make the lists differ, so
    // the ribbon must send values without a gesture.
    static std::vector<std::string> sends(float value)
    {
        return {"setParameterAutomated " + std::to_string(kRibbonId) + " " + num(value)};
    }
    // Whether a paint shows the cursor, and where.
    std::string drawnCursor()
    {
        RecordingContext context;
        // The paint origin is x = 260, so a cursor at position p is drawn from 260 + p.
        ribbon->paint(context.get(), 260, 120);
        const auto draws = bitmapDraws(context.log, 198);
        return draws.empty() ? "none" : draws.front().substr(0, draws.front().find(" src"));
    }
    std::unique_ptr<ARuban> ribbon;
};

TEST_F(Ribbon, ThePressStandsForTheCentreValueAndDragsMoveAwayFromIt)
{
    // The travel is 26 less than the width, 500 - 26 = 474, and the centre is half of it.
    EXPECT_EQ(ribbon->getTravel(), 474);
    EXPECT_EQ(ribbon->getCentre(), 237);
    EXPECT_TRUE(ribbon->mousePressed(100, 5, kLButton));
    EXPECT_EQ(sent(), sends(0.5f));
    EXPECT_EQ(ribbon->getAnchor(), 100);
    // The value is 0.5 + (position - anchor) / (2 * travel). With the anchor at 100, position 337
    // gives 0.5 + 237 / 948 = 0.75, and position 0 gives 0.5 - 100 / 948 = 187 / 474.
    EXPECT_TRUE(ribbon->mouseDragged(337, 5));
    EXPECT_EQ(sent(), sends(0.75f));
    ribbon->mouseDragged(0, 5);
    EXPECT_EQ(sent(), sends(187.0f / 474.0f));
    // 600 is held to the end of the travel, 474, which gives 0.5 + 374 / 948 = 424 / 474. The next
    // drag, to 500, is held to the same place, so no second value goes out.
    ribbon->mouseDragged(600, 5);
    EXPECT_EQ(sent(), sends(424.0f / 474.0f));
    ribbon->mouseDragged(500, 5);
    EXPECT_TRUE(sent().empty()) << "still at the end";
    EXPECT_EQ(drawnCursor(), "bitmap 198 transparent dst(734,120,747,134)");

    EXPECT_TRUE(ribbon->mouseReleased(500, 5));
    EXPECT_TRUE(sent().empty()) << "the spring-back waits for the idle pass";
    ribbon->idle();
    EXPECT_EQ(sent(), sends(0.5f));
    // The cursor rests at 100, where this press had put 0.5, while the anchor is already back at
    // the centre.
    EXPECT_EQ(ribbon->getCursor(), 100);
    EXPECT_EQ(ribbon->getState(), ARuban::kIdle);
    EXPECT_EQ(ribbon->getAnchor(), 237);
    ribbon->idle();
    EXPECT_TRUE(sent().empty());
}

TEST_F(Ribbon, APressPastTheTravelAnchorsAtItsEnd)
{
    // 480 is inside the widget but past the travel of 474.
    ribbon->mousePressed(480, 5, kLButton);
    EXPECT_EQ(ribbon->getAnchor(), 474);
    EXPECT_EQ(sent(), sends(0.5f));
    ribbon->mouseReleased(480, 5);
}

TEST_F(Ribbon, TheCursorShowsWhileHeldAndFor750MsAfterAValueNotice)
{
    EXPECT_EQ(drawnCursor(), "none") << "at rest only the panel shows";
    gui.setParameter(kRibbonId, 0.75f);
    // 0.75 lies 0.25 above the middle, and 0.25 * 2 * 474 = 237 pixels to the right of the centre.
    EXPECT_EQ(ribbon->getCursor(), 237 + 237);
    // 749 ms stays just below the limit and 2 ms more pass it. idle() runs before each paint so
    // that the ribbon can act on the new time.
    advanceTestMicroseconds(749 * 1000);
    ribbon->idle();
    EXPECT_EQ(drawnCursor(), "bitmap 198 transparent dst(734,120,747,134)");
    advanceTestMicroseconds(2 * 1000);
    ribbon->idle();
    EXPECT_EQ(drawnCursor(), "none");
    EXPECT_TRUE(sent().empty()) << "a notice sends nothing back";

    ribbon->mousePressed(10, 5, kLButton);
    // Far beyond 750 ms: while the button is down the limit does not apply.
    advanceTestMicroseconds(5000 * 1000);
    ribbon->idle();
    EXPECT_NE(drawnCursor(), "none");
    ribbon->mouseReleased(10, 5);
}

TEST_F(Ribbon, ANarrowRibbonKeepsATravelOfOne)
{
    // 20 - 26 would be negative, so the travel is held at 1. Positions are divided by it, and 0 /
    // 0 would show up as the "nan" searched for below.
    ribbon->setBounds(0, 0, 20, 14);
    EXPECT_EQ(ribbon->getTravel(), 1);
    ribbon->mousePressed(0, 5, kLButton);
    ribbon->mouseDragged(1, 5);
    for (const std::string& edit : sent())
        EXPECT_EQ(edit.find("nan"), std::string::npos) << edit;
    EXPECT_EQ(ribbon->pos2value(0), 0.0f);
    ribbon->mouseReleased(1, 5);
}

TEST_F(Ribbon, DeletedItHearsNoMoreNotices)
{
    // gui outlives the ribbon here, so the ribbon has to withdraw from its notices when it is
    // deleted.
    root->removeComponent(ribbon.get());
    ribbon.reset();
    gui.setParameter(kRibbonId, 0.25f);  // reaches nothing freed (the sanitizer build checks)
    SUCCEED();
}

}  // namespace
