/*
 * Draws buttons and table headers with CMapLookAndFeel into small in-memory images and compares
 * the resulting pixels with expected shapes, positions and colours. The fixture starts JUCE and
 * owns one look-and-feel, whose drawing methods the tests call directly, so no window has to be
 * opened. The images start out transparent, which lets the helpers treat a non-zero alpha as drawn
 * and turn a region into text for comparison. A separate test without the fixture starts and stops
 * JUCE itself, to check that one and the same look-and-feel object remains the default.
 */
#include "browser/CMapLookAndFeel.h"
#include "platform/JuceGlue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using juce::Colour;

class LookAndFeelPixels : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so JUCE is running for the whole
    // life of the look-and-feel.
    juce::ScopedJuceInitialiser_GUI juce;
    CMapLookAndFeel lookAndFeel;
};

// Opaque red differs from the look-and-feel's own text colour, so a pixel of this colour shows
// that the colour set on the component was used.
const Colour kInk(0xffff0000);

// A toggle button of the given height drawn alone on a transparent image.
juce::Image drawToggle(CMapLookAndFeel& lookAndFeel, int height, bool ticked, const juce::String& text)
{
    juce::ToggleButton button(text);
    button.setSize(120, height);
    button.setColour(juce::ToggleButton::textColourId, kInk);
    button.setToggleState(ticked, juce::dontSendNotification);
    // The last argument clears the image to transparent; inked() relies on that, since it counts
    // any pixel with a non-zero alpha as drawn.
    juce::Image image(juce::Image::ARGB, 120, height, true);
    juce::Graphics g(image);
    lookAndFeel.drawToggleButton(g, button, false, false);
    return image;
}

bool inked(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha() != 0;
}

// The inked pixels of a region, as rows of '#' and '.'.
std::string inkOf(const juce::Image& image, juce::Rectangle<int> area)
{
    // With one text line for each pixel row, a failed comparison prints both shapes in a form that
    // can be read as a picture.
    std::string rows;
    for (int y = area.getY(); y < area.getBottom(); ++y) {
        for (int x = area.getX(); x < area.getRight(); ++x)
            rows += inked(image, x, y) ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

int inkInRow(const juce::Image& image, int y, int fromX, int toX)
{
    int count = 0;
    // Each bool adds 0 or 1. The range is half open: fromX is counted and toX is not.
    for (int x = fromX; x < toX; ++x)
        count += inked(image, x, y);
    return count;
}

}  // namespace

TEST_F(LookAndFeelPixels, TheToggleBoxGrowsWithTheButtonUpTo15Pixels)
{
    struct Case {
        int height, box, top;
    };
    // The box starts at (height - box) / 2 in whole pixels: (20 - 8) / 2 = 6, (30 - 15) / 2 = 7
    // and (40 - 15) / 2 = 12. Heights 30 and 40 both give 15, which shows the upper limit.
    for (const Case c : {Case{20, 8, 6}, Case{30, 15, 7}, Case{40, 15, 12}}) {
        SCOPED_TRACE(c.height);
        const juce::Image image = drawToggle(lookAndFeel, c.height, false, "");
        const juce::Rectangle<int> box(4, c.top, c.box, c.box);
        // The expected text is two pixels wider and higher than the box, to match box.expanded(1).
        // Index 0 and index box + 1 are the margin that must stay clear, and the outline lies at 1
        // and at box. For the 8 pixel box that makes 10 rows of 10 characters.
        std::string expected;
        for (int y = 0; y < c.box + 2; ++y) {
            for (int x = 0; x < c.box + 2; ++x) {
                const bool edge = (x == 1 || x == c.box || y == 1 || y == c.box) && x >= 1 && x <= c.box && y >= 1 &&
                                  y <= c.box;
                expected += edge ? '#' : '.';
            }
            expected += '\n';
        }
        EXPECT_EQ(inkOf(image, box.expanded(1)), expected);
        // inkOf looks at alpha alone, so the colour of the outline needs a check of its own at the
        // box's top left corner.
        EXPECT_EQ(image.getPixelAt(4, c.top), kInk);
    }
}

TEST_F(LookAndFeelPixels, ATickedBoxIsFilledThreePixelsIn)
{
    const juce::Image image = drawToggle(lookAndFeel, 30, true, "");
    std::string expected;
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
            const bool edge = x == 0 || x == 14 || y == 0 || y == 14;
            // The fill covers 3 to 11 in both directions, 9 by 9 pixels. Columns and rows 1, 2, 12
            // and 13 stay clear, so the outline and the fill are separated by a two pixel gap on
            // each side.
            const bool fill = x >= 3 && x < 12 && y >= 3 && y < 12;
            expected += edge || fill ? '#' : '.';
        }
        expected += '\n';
    }
    EXPECT_EQ(inkOf(image, {4, 7, 15, 15}), expected);
}

TEST_F(LookAndFeelPixels, TheToggleTextStartsBesideTheBoxInAFontOfSixTenthsTheHeightAtMost15)
{
    struct Case {
        int height, box;
        float font;
    };
    // Six tenths of 20 is 12, which is used as it is; six tenths of 30 would be 18, so the limit
    // of 15 applies.
    for (const Case c : {Case{20, 8, 12.0f}, Case{30, 15, 15.0f}}) {
        SCOPED_TRACE(c.height);
        const juce::Image image = drawToggle(lookAndFeel, c.height, false, "Hello");
        // The same words drawn where and how they belong.
        juce::Image expected(juce::Image::ARGB, 120, c.height, true);
        {
            juce::Graphics g(expected);
            g.setColour(kInk);
            g.drawRect(4, (c.height - c.box) / 2, c.box, c.box);
            g.setFont(juce::Font(c.font));
            // The text area begins at box + 9 and ends at 118 for both sizes: 17 + 101 for the 8
            // pixel box and 24 + 94 for the 15 pixel box. That leaves 2 pixels at the right, and 4
            // above and below.
            g.drawFittedText("Hello", c.box + 9, 4, 120 - c.box - 11, c.height - 8, juce::Justification::centredLeft,
                             10, 0.7f);
        }
        // Stays -1 when no text is found, which then fails the lower bound below. The search
        // starts at 4 + box, the first column to the right of the box, so the outline cannot be
        // mistaken for text.
        int firstTextColumn = -1;
        for (int x = 4 + c.box; x < 120 && firstTextColumn < 0; ++x)
            for (int y = 0; y < c.height; ++y)
                if (inked(image, x, y)) {
                    firstTextColumn = x;
                    break;
                }
        EXPECT_GE(firstTextColumn, c.box + 9);
        // A glyph may begin slightly to the right of its text area, so the first inked column may
        // lie up to two pixels in: 17 to 19 for the 8 pixel box.
        EXPECT_LE(firstTextColumn, c.box + 11);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(image.getPixelAt(x, y), expected.getPixelAt(x, y)) << x << "," << y;
    }
}

TEST_F(LookAndFeelPixels, TheTickBoxTakesTheButtonsOwnColourNotItsParents)
{
    juce::Component parent;
    juce::ToggleButton button;
    // The button's own colour lookup has to reach the look-and-feel under test. Only the parent is
    // given red, so a red box would mean the lookup had gone through the parent.
    button.setLookAndFeel(&lookAndFeel);
    parent.addAndMakeVisible(button);
    parent.setColour(juce::ToggleButton::textColourId, kInk);
    button.setSize(60, 20);
    juce::Image image(juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g(image);
        lookAndFeel.drawTickBox(g, button, 4, 6, 8, 8, true, true, false, false);
    }
    EXPECT_EQ(image.getPixelAt(4, 6), lookAndFeel.findColour(juce::ToggleButton::textColourId));
    EXPECT_NE(image.getPixelAt(4, 6), kInk);
    // Detaches the button while the look-and-feel still exists, as JUCE expects before a
    // look-and-feel is destroyed.
    button.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelPixels, ASortedHeaderColumnPointsItsTriangleTheWayOfTheSort)
{
    juce::TableHeaderComponent header;
    header.addColumn("Name", 1, 100);
    header.setSize(200, 20);
    for (const bool forwards : {true, false}) {
        SCOPED_TRACE(forwards ? "forwards" : "backwards");
        juce::Image image(juce::Image::ARGB, 100, 20, true);
        {
            juce::Graphics g(image);
            // The empty title and the two false flags leave the triangle as the only thing drawn,
            // so all ink in the image belongs to it.
            lookAndFeel.drawTableHeaderColumn(g, header, "", 1, 100, 20, false, false,
                                              forwards ? juce::TableHeaderComponent::sortedForwards
                                                       : juce::TableHeaderComponent::sortedBackwards);
        }
        // The triangle spans x 83.5 .. 93.5 between the rows 7 and 13.
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(inkInRow(image, y, 0, 100) > 0, y >= 7 && y < 13) << "row " << y;
        // Sorted forwards, the triangle points up, with its tip in row 7 and its base in row 12;
        // sorted backwards, the two rows change places.
        const int tipRow = forwards ? 7 : 12;
        const int baseRow = forwards ? 12 : 7;
        EXPECT_LE(inkInRow(image, tipRow, 0, 100), 3);
        EXPECT_GE(inkInRow(image, baseRow, 0, 100), 9);
        EXPECT_EQ(inkInRow(image, baseRow, 0, 83), 0);
        EXPECT_EQ(inkInRow(image, baseRow, 94, 100), 0);
        // Column 88 lies well inside the base, so edge smoothing does not reach it and the alpha
        // is that of the triangle's colour.
        EXPECT_EQ(image.getPixelAt(88, baseRow).getAlpha(), 0x99);
    }
}

TEST_F(LookAndFeelPixels, AHeaderColumnLightsUpUnderThePointerAndDarkensWhenPressed)
{
    juce::TableHeaderComponent header;
    struct Case {
        bool over, down;
        Colour fill;
    };
    // Being pressed takes precedence over being under the pointer: with both flags set, the fill
    // is the dark background colour. With neither set, the pixel stays transparent, which is what
    // Colour() stands for.
    for (const Case c : {Case{true, false, Colour(102, 103, 102)}, Case{true, true, CMapLookAndFeel::kBackColor},
                         Case{false, false, Colour()}}) {
        juce::Image image(juce::Image::ARGB, 50, 20, true);
        {
            juce::Graphics g(image);
            lookAndFeel.drawTableHeaderColumn(g, header, "", 1, 50, 20, c.over, c.down, 0);
        }
        EXPECT_EQ(image.getPixelAt(25, 10), c.fill) << c.over << c.down;
    }
}

TEST_F(LookAndFeelPixels, TheHeaderBackgroundIsDarkWithFaintLinesUnderItAndBetweenColumns)
{
    juce::TableHeaderComponent header;
    // The columns cover x 0 to 99 and 100 to 159. The rest, 160 to 199, belongs to no column but
    // still gets the background and the bottom line.
    header.addColumn("Name", 1, 100);
    header.addColumn("Bank", 2, 60);
    header.setSize(200, 20);
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g(image);
        lookAndFeel.drawTableHeaderBackground(g, header);
    }
    // White at alpha 0x33 over the background, give or take the renderer's rounding.
    const Colour line = CMapLookAndFeel::kBackColor.overlaidWith(Colour(0x33ffffff));
    auto isLine = [&](int x, int y) {
        const Colour c = image.getPixelAt(x, y);
        return std::abs(c.getRed() - line.getRed()) <= 1 && std::abs(c.getGreen() - line.getGreen()) <= 1 &&
               std::abs(c.getBlue() - line.getBlue()) <= 1;
    };
    EXPECT_EQ(image.getPixelAt(50, 10), CMapLookAndFeel::kBackColor);
    EXPECT_TRUE(isLine(50, 19));
    EXPECT_TRUE(isLine(199, 19));
    // A separator lies on the last pixel of its column: 0 + 100 - 1 = 99 and 100 + 60 - 1 = 159.
    // The next pixel, 100, is plain background again.
    EXPECT_TRUE(isLine(99, 0));
    EXPECT_TRUE(isLine(99, 18));
    EXPECT_TRUE(isLine(159, 5));
    EXPECT_EQ(image.getPixelAt(100, 5), CMapLookAndFeel::kBackColor);
    EXPECT_EQ(image.getPixelAt(180, 5), CMapLookAndFeel::kBackColor);
}

TEST_F(LookAndFeelPixels, TheColourTableMakesEverythingDark)
{
    const Colour back(0xff292b2a), fore(0xffdce0df), brightBack(102, 103, 102), brightFore(230, 232, 232);
    EXPECT_EQ(CMapLookAndFeel::kBackColor, back);
    EXPECT_EQ(CMapLookAndFeel::kForeColor, fore);
    // brighter(0.4f) divides each channel's distance from 255 by 1.4 and cuts off the fraction.
    // For the red of back, 41, that is 255 - 214 / 1.4 = 102.1, so 102.
    EXPECT_EQ(back.brighter(0.4f), brightBack);
    EXPECT_EQ(fore.brighter(0.4f), brightFore);
    const std::pair<int, Colour> table[] = {
        {0x1000100, Colour(0x00000000)},
        {0x1000101, brightBack},
        {0x1000103, brightFore},
        {0x1000102, fore},
        {0x1000202, brightBack},
        {0x1001b00, Colour(119, 119, 121)},
        {0x1001c00, fore},
        {0x1000400, fore},
        {0x1000300, back},
        {0x1000b00, back},
        {0x1000c00, fore},
        {0x1000d00, fore},
        {0x1000a00, fore},
        {0x1002800, back},
        {0x1002810, fore},
        {0x1002820, fore},
        {0x1000600, fore},
        {0x1000700, back},
        {0x1000800, fore},
        {0x1000900, brightBack},
        {0x1001800, back},
        {0x1001810, fore},
        {0x1001820, fore},
        {0x1001310, Colour(128, 128, 128)},
    };
    // The id is printed in hexadecimal, as the table writes it, so a failing entry can be found by
    // searching for it.
    for (const auto& [id, colour] : table)
        EXPECT_EQ(lookAndFeel.findColour(id), colour) << std::hex << id;
    EXPECT_EQ(lookAndFeel.getDefaultScrollbarWidth(), 14);
}

// The fixture is not used here, because its initialiser would already have started JUCE before
// juceInit is called.
TEST(BrowserLookAndFeel, IsTheFrameworksDefaultFromTheFirstStartAndStaysAcrossRestarts)
{
    juceInit(&createOrvanaLookAndFeel);
    auto* first = dynamic_cast<CMapLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, getCMapLookAndFeel());
    // A component with no parent and no look-and-feel of its own uses the default one, so the
    // width of 14 shows that new components pick it up.
    juce::ScrollBar bar(true);
    EXPECT_EQ(bar.getLookAndFeel().getDefaultScrollbarWidth(), 14);
    juceTerminate();
    juceInit(&createOrvanaLookAndFeel);
    // The same address after a stop and a second start means that the object was kept and became
    // the default again.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), first);
    juceTerminate();
}
