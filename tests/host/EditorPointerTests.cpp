// The stereo deliverable's editor in the test host's X11 window with the real
// pointer (XTest): a pop-up that the pointer's rest brought up goes when the
// pointer leaves the editor, read back from the window's pixels.

#include "host/HostedEditor.h"

namespace {

using orvana::test::Capture;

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
        })) << what << " never showed";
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

}  // namespace
