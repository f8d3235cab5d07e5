// Tooltip windows: their lines and boxes, texts cut to their buffers, and
// where a widget's tooltip goes.

#include "WidgetTreeKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using namespace widgets_test;

// Names and value texts by id, handed out in one buffer like the plug-in's.
class TextInstrument : public RecordingInstrument {
public:
    // The base class is constructed before the member plugin, so its constructor may keep this
    // address but must not call through it yet.
    TextInstrument() : RecordingInstrument(&plugin) {}
    // Looking up an unknown id inserts an empty string, so this answers with an empty text and not
    // with null. ParamToValue checks first and gives null for an id without a value; the popups
    // have to cope with both.
    const char* ParamName(long id) override { return hand(names[id]); }
    const char* ParamToValue(long id) override { return values.count(id) ? hand(values[id]) : nullptr; }

    // Every text goes through the same buffer, so the next call overwrites the last answer and may
    // even move the storage. A caller that needs a name and a value together has to copy the first
    // before asking for the second.
    const char* hand(const std::string& text)
    {
        buffer.assign(text.begin(), text.end());
        // Assigning from the string's range copies its characters without a terminator, and the
        // callers read a C string.
        buffer.push_back(0);
        return buffer.data();
    }
    RecordingPlugin plugin;
    std::map<long, std::string> names, values;
    std::vector<char> buffer;
};

// Keeps the boxes and texts of a drawing in their order and drops every other entry, so the
// expected lists depend on nothing else the context records. Searching backwards from position 0
// makes rfind a plain test for the prefix.
std::vector<std::string> texts(const CDrawLog& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log)
        if (line.rfind("text ", 0) == 0 || line.rfind("rect ", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(ControlPopup, TwoLinesForOneParameterThreeWithASecond)
{
    TextInstrument instrument;
    instrument.names = {{4, "Cutoff"}, {9, "Env Amount"}};
    instrument.values = {{4, "350.00 Hz"}, {9, "12 %"}};

    // The second id -1 stands for no second parameter and leaves the popup at two lines.
    AControlPopup single(&instrument, 4, -1);
    EXPECT_EQ(single.getWidth(), 192);
    // Lines are 13 pixels high and start 2 below the top, at 202 and 215 in the drawing below. A
    // third line adds 13, which makes 43. Box corners are inclusive: 192 pixels from 100 end at
    // 291.
    EXPECT_EQ(single.getHeight(), 30);
    RecordingContext one;
    single.paint(one.get(), 100, 200);
    EXPECT_EQ(texts(one.log), (std::vector<std::string>{
                                  "rect (100,200,291,229) filled+stroked fill(224,208,160,255) frame(0,0,0,255)",
                                  "text \"Cutoff\" (104,202,284,215) left font(DejaVu Sans,12,bold) colour(0,0,0,255)",
                                  "text \"350.00 Hz\" (104,215,284,228) left font(DejaVu Sans,12) colour(0,0,0,255)",
                              }));

    AControlPopup dual(&instrument, 4, 9);
    EXPECT_EQ(dual.getHeight(), 43);
    RecordingContext two;
    dual.paint(two.get(), 0, 0);
    const auto lines = texts(two.log);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "rect (0,0,191,42) filled+stroked fill(224,208,160,255) frame(0,0,0,255)");
    EXPECT_EQ(lines[3], "text \"Env Amount : 12 % (shift + click)\" (4,28,184,41) left font(DejaVu Sans,12) "
                        "colour(0,0,0,255)");
}

TEST(ControlPopup, LongTextsAreCutToTheirBuffersAndASharedBufferLosesNothing)
{
    TextInstrument instrument;
    instrument.names = {{1, std::string(600, 'n')}, {2, std::string(300, 'm')}};
    // The second line joins name, " : " and value: 255 + 3 + 253 = 511 characters. The value loses
    // two more letters in the joined line, and the "(shift + click)" ending drops out entirely.
    instrument.values = {{1, "v1"}, {2, std::string(300, 'w')}};

    AControlPopup popup(&instrument, 1, 2);
    RecordingContext context;
    popup.paint(context.get(), 0, 0);
    const auto lines = texts(context.log);
    ASSERT_EQ(lines.size(), 4u);
    // The quotation marks on both sides are part of the search, so a text one character longer or
    // shorter does not match.
    EXPECT_NE(lines[1].find("\"" + std::string(511, 'n') + "\""), std::string::npos) << "511 characters";
    EXPECT_NE(lines[2].find("\"v1\""), std::string::npos);
    // Name and value cut to 255 each, then the line to 511.
    EXPECT_NE(lines[3].find("\"" + std::string(255, 'm') + " : " + std::string(253, 'w') + "\""), std::string::npos);
}

TEST(ControlPopup, WithoutAValueTextOnlyTheNameIsDrawn)
{
    TextInstrument instrument;
    // No value is entered for id 3, so ParamToValue answers null. Two entries remain, the box and
    // the name, and no empty line is drawn for the missing text.
    instrument.names = {{3, "Mute"}};
    AControlPopup popup(&instrument, 3, -1);
    RecordingContext context;
    popup.paint(context.get(), 0, 0);
    EXPECT_EQ(texts(context.log).size(), 2u);
}

TEST(NamePopup, ABoxOf100By20WithTheNameOnOneLine)
{
    // This popup is given its text directly and needs neither an instrument nor a parameter id.
    ANamePopup popup("Learn");
    RecordingContext context;
    popup.paint(context.get(), 10, 10);
    EXPECT_EQ(texts(context.log), (std::vector<std::string>{
                                      "rect (10,10,109,29) filled+stroked fill(224,208,160,255) frame(0,0,0,255)",
                                      "text \"Learn\" (14,13,102,27) left font(DejaVu Sans,12) colour(0,0,0,255)",
                                  }));
}

TEST(WindowEvents, AnEventThatReachesAWindowNeverFallsThrough)
{
    // The window has no children here, so each true comes from the window itself and not from a
    // child that took the event.
    AWindow window;
    window.setBounds(0, 0, 50, 50);
    EXPECT_TRUE(window.mousePressed(5, 5, kLButton));
    EXPECT_TRUE(window.mouseDragged(6, 6));
    EXPECT_TRUE(window.mouseReleased(6, 6));
    EXPECT_TRUE(window.mouseMoved(7, 7));
}

// The side a tooltip takes by the widget's absolute place (frame offset included).
TEST(TooltipPlacement, LeftPastTheSideLimitAbovePastTheBelowLimit)
{
    // The usual place is the widget's lower right corner: (100 + 20, 400 + 30) gives (120, 430).
    // Past a limit the tooltip's own size is subtracted from the widget's corner: 501 - 192 = 309
    // across, 401 - 30 = 371 down. The pairs 500/501, 700/701 and 400/401 show that the limit
    // itself still counts as the usual side.
    const struct {
        int x, y, sideLimit;
        CPoint expected;
    } cases[] = {
        {501, 100, kControlTooltipSideLimit, {501 - 192, 130}}, {500, 100, kControlTooltipSideLimit, {520, 130}},
        {701, 100, kButtonTooltipSideLimit, {701 - 192, 130}},  {700, 100, kButtonTooltipSideLimit, {720, 130}},
        {100, 401, kControlTooltipSideLimit, {120, 401 - 30}},  {100, 400, kControlTooltipSideLimit, {120, 430}},
    };
    for (const auto& c : cases) {
        Events events;
        ProbePanel root("root", events, 1008, 800);  // no bridge view: nothing is clamped
        // The widget and the tooltip are both 30 high. In 130 it is the widget's height that is
        // added, in 401 - 30 the tooltip's that is taken away.
        Probe widget("w", events, c.x, c.y, 20, 30);
        root.addComponent(&widget);
        TextInstrument instrument;
        AControlPopup tooltip(&instrument, 1, -1);
        // The instrument has no name for id 1, yet the tooltip is placed. Holding one back for an
        // empty name is up to the widget, as the slider tests show.
        ASSERT_TRUE(showTooltip(widget, tooltip, c.sideLimit));
        EXPECT_EQ(CPoint(tooltip.getX(), tooltip.getY()), c.expected) << c.x << "," << c.y;
        // The tooltip is declared after the root and so is destroyed first; the root has to let go
        // of it before that.
        root.hideWindow(nullptr);
    }
}

TEST(TooltipPlacement, AWidgetOutsideAPanelShowsNone)
{
    Events events;
    // The widget is never added to a panel, so there is nothing that could show a window for it.
    // The answer has to be false and not a call through a missing parent.
    Probe loose("w", events, 0, 0, 10, 10);
    ANamePopup tooltip("x");
    EXPECT_FALSE(showTooltip(loose, tooltip, kButtonTooltipSideLimit));
}

}  // namespace
