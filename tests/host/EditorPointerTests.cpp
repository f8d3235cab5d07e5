// The stereo deliverable's editor in the test host's X11 window with the real
// pointer (XTest): a pop-up that the pointer's rest brought up goes when the
// pointer leaves the editor, and a knob dragged while another thread idles the
// editor (as Ardour does) is drawn during the drag, read back from the
// window's pixels.

#include "host/HostedEditor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using orvana::test::Area;
using orvana::test::Capture;
using orvana::test::crop;
using orvana::test::IdleThread;

// Pixels of the capture in colour (0xRRGGBB).
long countOf(const Capture& shot, std::uint32_t colour)
{
    long found = 0;
    for (std::uint32_t pixel : shot.pixels)
        found += pixel == colour ? 1 : 0;
    return found;
}

constexpr std::uint32_t kValuePopUpFill = 0xE0D0A0;  // a knob's value
constexpr std::uint32_t kTooltipFill = 0xFFFFE1;     // a toolbar control's name

class EditorPointer : public orvana::test::HostedEditorTest {
protected:
    EditorPointer() : HostedEditorTest(placed()) {}
    static orvana::test::HostSettings placed()
    {
        orvana::test::HostSettings settings;
        settings.editorX = 200;
        settings.editorY = 360;
        return settings;
    }
    void SetUp() override
    {
        HostedEditorTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(host.openEditor());
        ASSERT_TRUE(idleUntil([&] { return shot().width == 1008; }));
    }
    // Rests the pointer at (x, y) of the editor until colour shows, then moves
    // it out of the window: true when the colour has gone again.
    void restThenLeave(int x, int y, std::uint32_t colour, const char* what)
    {
        screen.moveTo(host.editorWindow(), x, y);
        Capture seen;
        ASSERT_TRUE(idleUntil([&] {
            seen = shot();
            return countOf(seen, colour) > 0;
        })) << what
            << " never showed";
        seen.keep(std::string("pop-up-shown-") + what);
        screen.moveTo(10, 10);  // above and left of the window
        Capture after;
        const bool gone = idleUntil([&] {
            after = shot();
            return countOf(after, colour) == 0;
        });
        after.keep(std::string("pop-up-left-") + what);
        EXPECT_TRUE(gone) << what << " outlived the pointer's stay";
    }
};

TEST_F(EditorPointer, AValuePopUpAndAToolbarTooltipGoWhenThePointerLeavesTheEditor)
{
    restThenLeave(284, 73, kValuePopUpFill, "level-knob");  // part 1's level knob
    restThenLeave(937, 12, kTooltipFill, "page-button");    // "Display Entire Synth"
}

// Part 1's level knob (26 x 26 at (271, 39) of the multi band, under the
// 21-row toolbar) and its parameter.
const Area kLevelKnob{271, 60, 297, 86};
constexpr VstInt32 kLevelParameter = 530;

// Ardour idles the editor from a thread of its own. A knob dragged there
// changed its parameter at once but was drawn only after the release.
TEST_F(EditorPointer, AKnobDraggedWhileAnotherThreadIdlesTheEditorIsDrawnBeforeTheRelease)
{
    host.dispatch(effSetEditKnobMode, 0, 2);  // linear: up raises the value
    setParameter(kLevelParameter, 0.25f);
    Capture before;
    int idles = 0;
    ASSERT_TRUE(idleUntil([&] {
        before = crop(shot(), kLevelKnob);
        return ++idles > 10 && !before.empty();
    }));

    const IdleThread idler(host);
    const int x = (kLevelKnob.left + kLevelKnob.right) / 2, y = (kLevelKnob.top + kLevelKnob.bottom) / 2;
    screen.moveTo(host.editorWindow(), x, y);
    screen.press();
    for (int step = 1; step <= 8; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        screen.moveTo(host.editorWindow(), x, y - 4 * step);
    }
    // Still pressed: the knob must show its new value now.
    Capture during;
    bool drawn = false;
    for (int i = 0; i < 500 && !drawn; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        during = crop(shot(), kLevelKnob);
        drawn = getParameter(kLevelParameter) > 0.4f && !during.empty() && during.pixels != before.pixels;
    }
    EXPECT_GT(getParameter(kLevelParameter), 0.4f) << "the drag changed the level";
    EXPECT_TRUE(drawn) << "the knob was not drawn again during the drag";
    if (!drawn)
        screen.captureScreen().keep("knob-drag-pressed");
    screen.release();
    // The release was taken: the pointer's rest on part 1's pan knob brings
    // its value up (no pop-up comes while a button is held), and it goes.
    restThenLeave(314, 73, kValuePopUpFill, "pan-knob-after-drag");
}

}  // namespace
