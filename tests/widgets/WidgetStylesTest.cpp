// Style records: sizes taken from images, film-strip offsets, disabled
// frames, key colours set on the shared bitmaps, and the choice entries.

#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetStyles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const CColor kMagenta{255, 0, 255, 0};

// A bitmap of the given size, unkeyed.
struct Bitmap {
    Bitmap(int width, int height) : bitmap(juce::Image(juce::Image::ARGB, width, height, true)) {}
    // Lets a test write &image where a style takes a CBitmap*. The price is that & no longer gives
    // the address of the wrapper itself.
    CBitmap* operator&() { return &bitmap; }
    // Asks for the presence of a key first, so an unkeyed bitmap fails whatever colour it reports.
    bool keyedWith(const CColor& c) const { return bitmap.hasTransparentColor() && bitmap.getTransparentColor() == c; }
    bool keyed() const { return bitmap.hasTransparentColor(); }
    CBitmap bitmap;
};

TEST(ButtonStyle, NegativeSizesComeFromTheImageOnlyWhenThereIsOne)
{
    // The main image holds two frames, one above the other, so its height of 60 gives a button
    // height of 30; the width is taken whole.
    Bitmap image(40, 60), second(40, 60), disabled(40, 30);
    const AButtonStyle sized(&image, -1, -1, &second, &disabled);
    EXPECT_EQ(sized.width, 40);
    EXPECT_EQ(sized.height, 30);
    EXPECT_TRUE(image.keyedWith(kMagenta));
    EXPECT_TRUE(second.keyedWith(kMagenta));
    EXPECT_FALSE(disabled.keyed()) << "the disabled picture keeps its own key";

    // With no image to measure, the -1 values stay as passed, so code that reads the size must
    // expect them.
    const AButtonStyle imageless(nullptr, -1, -1, nullptr, nullptr);
    EXPECT_EQ(imageless.width, -1);
    EXPECT_EQ(imageless.height, -1);
}

TEST(ButtonStyle, FrameOffsetsInterleaveLooksAndStates)
{
    // With look -1 the offset is status times the height of 10. Otherwise each status has two
    // frames in a row, one per look: status 1 with look 1 is frame 2 * 1 + 1 = 3, at 30. No bitmap
    // is needed, as the size is given.
    const AButtonStyle style(nullptr, 20, 10, nullptr, nullptr);
    const struct {
        int status, look, offset;
    } cases[] = {{0, -1, 0}, {1, -1, 10}, {0, 0, 0}, {1, 0, 20}, {0, 1, 10}, {1, 1, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(style.getOffset(c.status, c.look), c.offset) << c.status << " " << c.look;
}

TEST(SwitchStyle, AStripTallerThanItsStatesHasADisabledFrameAndIsAlwaysKeyed)
{
    // Three states of 20 pixels need 60: the strip of 80 has one frame to spare, the one of 60 has
    // none.
    Bitmap tall(20, 80), exact(20, 60), second(20, 60);
    const ASwitchStyle withDisabled(&tall, 20, 20, 3, false, nullptr);
    const ASwitchStyle without(&exact, 20, 20, 3, true, &second);
    EXPECT_TRUE(withDisabled.hasDisabledFrame);
    EXPECT_FALSE(without.hasDisabledFrame);
    EXPECT_TRUE(tall.keyedWith(kMagenta)) << "keyed even when drawn opaque";
    EXPECT_TRUE(second.keyedWith(kMagenta));
    EXPECT_EQ(without.mode, 0);
    EXPECT_FALSE(without.reversed);
}

TEST(KnobStyle, CentreByIntegerDivisionAnglesWithPiAs314AndKeysAsAsked)
{
    // The odd frame size 25 x 31 shows the cut in the centre: 12 and 15, not 12.5 and 15.5.
    Bitmap strip(25, 31 * 64), second(25, 31 * 64), opaque(26, 26 * 64);
    const AKnobStyle knob(&strip, 25, 31, 64, true, &second);
    EXPECT_EQ(knob.centerX, 12);
    EXPECT_EQ(knob.centerY, 15);
    EXPECT_NEAR(knob.startAngle, 3.14 / 6.0, 1e-6);
    EXPECT_NEAR(knob.endAngle, 3.14 * 11.0 / 6.0, 1e-6);
    // 3.14 / 6 is 0.523333 and pi / 6 is 0.523599. The gap of about 0.000265 is far wider than the
    // 1e-6 allowed above, so a more exact pi would fail here.
    EXPECT_GT(3.14159265 / 6.0 - knob.startAngle, 0.0002) << "not pi / 6";
    EXPECT_TRUE(knob.circular);
    EXPECT_EQ(knob.defaultValue, 0.5f);
    EXPECT_EQ(knob.doubleClickTime, 0);
    EXPECT_TRUE(strip.keyedWith(kMagenta));

    // Uses a strip of its own, since the first style has already set a key on the other one and
    // keys stay on the bitmap.
    const AKnobStyle unkeyed(&opaque, 26, 26, 64, false, &second);
    EXPECT_FALSE(opaque.keyed()) << "an opaque knob leaves the shared strip alone";
    EXPECT_TRUE(second.keyedWith(kMagenta));
}

TEST(SliderStyle, HandleAndUnderlayAreKeyedTheBackgroundIsNot)
{
    // The handle's 10 pixels leave 90 of the 100 free, which is the travel passed in.
    Bitmap background(20, 100), handle(20, 10), underlay(20, 10);
    const ASliderStyle slider(&background, &handle, 20, 100, 0, 0, 20, 10, 90, 0, &underlay);
    EXPECT_FALSE(background.keyed());
    EXPECT_TRUE(handle.keyedWith(kMagenta));
    EXPECT_TRUE(underlay.keyedWith(kMagenta));
    EXPECT_FALSE(slider.horizontal);
    EXPECT_FALSE(slider.clickStep);
    EXPECT_EQ(slider.travel, 90);
}

TEST(ConnectorStyle, KeysItsBitmapOnOpaqueGreen)
{
    Bitmap bitmap(10, 10);
    const ACableConnectorStyle style(&bitmap, 10, 10, true, 4);
    EXPECT_TRUE(bitmap.keyedWith(CColor{0, 255, 0, 255}));
    EXPECT_EQ(style.value, 4);
    // A null bitmap must be accepted: there is nothing to key, and the pointer stays null.
    const ACableConnectorStyle none(nullptr, 10, 10, false);
    EXPECT_EQ(none.bitmap, nullptr);
}

// ---- Choice styles ------------------------------------------------------------------

AChoiceStyle fillable(int count)
{
    // Gives a style in text-array mode, with a fixed number of entries to be filled through
    // setText.
    return AChoiceStyle(count, kNormalFontSmall, 10, 0, kBlackCColor, kGreyCColor, nullptr);
}

TEST(ChoiceStyle, TextArrayEntriesAreTheirOwnValuesItemsCarryTheirs)
{
    // The constructor picks the mode for good: a count gives a text array, where index and value
    // are the same, while the one without a count below gives a list that grows through addChoice.
    AChoiceStyle texts = fillable(4);
    texts.setText(2, "Saw");
    EXPECT_EQ(texts.getNbChoice(), 4);
    EXPECT_STREQ(texts.getChoice(2), "Saw");
    EXPECT_EQ(texts.getChoiceValue(3), 3);
    // 7 lies beyond the four entries and still comes back unchanged, so the result is no valid
    // index until it has been checked.
    EXPECT_EQ(texts.lookupChoiceValue(7), 7) << "the caller clamps";

    AChoiceStyle items(kNormalFontSmall, 10, 0, kBlackCColor, kGreyCColor, nullptr);
    items.addChoice("off", 10);
    items.addChoice("on", -1);  // takes its index
    items.addChoice("again", 10);
    // Called on the text-array style, where addChoice has no effect: its count is still 4 below.
    texts.addChoice("ignored", 3);
    EXPECT_EQ(items.getNbChoice(), 3);
    EXPECT_EQ(texts.getNbChoice(), 4);
    EXPECT_EQ(items.getChoiceValue(1), 1);
    EXPECT_STREQ(items.getChoice(0), "off");
    EXPECT_EQ(items.lookupChoiceValue(10), 0) << "the first item with the value";
    // In a list of items a value that none of them carries gives -1, unlike the text array above.
    EXPECT_EQ(items.lookupChoiceValue(7), -1);
}

TEST(ChoiceStyle, TextsAreCutTo63CharactersAndHandedOverArraysAreOwned)
{
    AChoiceStyle texts = fillable(1);
    const std::string longText(100, 'x');
    texts.setText(0, longText.c_str());
    // 63 characters and the closing zero make 64 bytes.
    EXPECT_EQ(std::strlen(texts.getChoice(0)), 63u);
    texts.setText(5, "outside");  // ignored

    // Built by the caller with new[] and handed over; short texts may be refilled.
    char** handed = new char*[2];
    // Both buffers fit their text and closing zero exactly, so there is no spare room for a longer
    // one.
    handed[0] = new char[3]{'o', 'n', 0};
    handed[1] = new char[4]{'o', 'f', 'f', 0};
    // From here the style owns the outer array and both texts; the test must not delete them, and
    // they have to come from new[].
    AChoiceStyle owned(handed, 2, kNormalFont, 12, 0, kBlackCColor, kGreyCColor, nullptr);
    // The new text is longer than the three bytes handed over, so setText must not copy into the
    // old buffer.
    owned.setText(0, "a longer text than the buffer it had");
    EXPECT_STREQ(owned.getChoice(0), "a longer text than the buffer it had");
    EXPECT_STREQ(owned.getChoice(1), "off");
}

TEST(ChoiceStyle, CopiesInTextArrayModeOwnTheirTexts)
{
    // Kept on the heap so that it can be destroyed while its copies live on.
    auto original = std::make_unique<AChoiceStyle>(fillable(2));
    original->setText(0, "Sine");
    original->setText(1, "Square");

    AChoiceStyle copy(*original);
    // Starts with five entries, so the assignment has to replace a larger array and take over the
    // count of 2.
    AChoiceStyle assigned = fillable(5);
    assigned = *original;
    original.reset();  // frees its own texts only

    // The original is gone by now; a copy that shared its pointers would read freed memory here.
    for (const AChoiceStyle* style : {&copy, &assigned}) {
        EXPECT_EQ(style->getNbChoice(), 2);
        EXPECT_STREQ(style->getChoice(0), "Sine");
        EXPECT_STREQ(style->getChoice(1), "Square");
    }
    // Changing one copy must not show in the other, which was made from the same original.
    copy.setText(0, "Noise");
    EXPECT_STREQ(assigned.getChoice(0), "Sine");
    // An assignment that freed its old texts before copying would destroy its own source here.
    assigned = assigned;  // self-assignment keeps the texts
    EXPECT_STREQ(assigned.getChoice(1), "Square");
}

}  // namespace
