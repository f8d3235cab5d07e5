// The editor object's plug-in-facing part.

#include <gtest/gtest.h>

#include "core/OrvanaEdit.h"

namespace {

TEST(OrvanaEditor, HasAWindowOf1008By608AndAnswersZeroToBothMouseRoutes)
{
    // There is no effect behind the editor, so these calls must work without one.
    OrvanaEdit edit(nullptr);
    ERect* rect = nullptr;
    ASSERT_TRUE(edit.getRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1008);
    EXPECT_EQ(rect->bottom - rect->top, 608);
    EXPECT_EQ(edit.mouse(10, 10), 0);
    EXPECT_EQ(edit.mouseWithButtons(10, 10, 1), 0);
    // A null result pointer is refused instead of written through.
    EXPECT_FALSE(edit.getRect(nullptr));
}

// The keyboard spans notes 36 to 96, both included. Notes just outside, and -1, are ignored and do
// not mark a neighbouring key.
TEST(OrvanaEditor, ShowsHeldKeysOnlyWithinItsKeyboard)
{
    OrvanaEdit edit(nullptr);
    edit.sendNoteOn(36);
    edit.sendNoteOn(96);
    edit.sendNoteOn(35);
    edit.sendNoteOn(97);
    edit.sendNoteOn(-1);
    EXPECT_TRUE(edit.isKeyHeld(36));
    EXPECT_TRUE(edit.isKeyHeld(96));
    EXPECT_FALSE(edit.isKeyHeld(35));
    EXPECT_FALSE(edit.isKeyHeld(97));
    edit.sendNoteOff(36);
    EXPECT_FALSE(edit.isKeyHeld(36));
}

TEST(OrvanaEditor, APresetChangeIsTakenOnceByTheToolbar)
{
    OrvanaEdit edit(nullptr);
    EXPECT_FALSE(edit.takeProgramChanged());
    edit.programChanged();
    // Two changes before one take still count once: this is a flag, not a counter.
    edit.programChanged();
    EXPECT_TRUE(edit.takeProgramChanged());
    EXPECT_FALSE(edit.takeProgramChanged());
}

TEST(OrvanaEditor, ParameterNoticesWhileClosedAreDropped)
{
    OrvanaEdit edit(nullptr);
    // With no window open there is nothing to draw on; both the plain and the highlight index must
    // be accepted without opening one.
    edit.setParameter(12, 0.5f);
    edit.setParameter(OrvanaEdit::kHighlightBase + 12, 1.0f);
    EXPECT_FALSE(edit.isOpen());
}

}  // namespace
