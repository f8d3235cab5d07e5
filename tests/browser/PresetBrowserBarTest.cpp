/*
 * Checks the preset browser bar from the outside: its buttons are found by component id, clicked
 * or switched by command, and judged by the command strings that reach a listener. Commands travel
 * through the message queue, so a test has to pump the loop between a click and its check. The
 * modifier keys are state shared by the whole process, which the fixture resets after each test.
 * The artwork tests need no listener; they decode the embedded pictures and compare a drawn pixel
 * with its source.
 */
#include "browser/CPresetBrowserBar.h"
#include "browser/SnapshotPoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RecordedCommands : juce::ActionListener {
    std::vector<std::string> commands;
    void actionListenerCallback(const juce::String& message) override { commands.push_back(message.toStdString()); }
};

// Runs the message loop for 20 ms on the test's own thread, which is when posted clicks and
// commands are delivered.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

class BrowserBar : public ::testing::Test {
protected:
    void SetUp() override { bar.addActionListener(&listener); }
    void TearDown() override
    {
        // The listener is declared after the bar and so is destroyed first; it has to be taken off
        // while both are alive.
        bar.removeActionListener(&listener);
        // A Shift left over from a test would turn the next test's snapshot commands into lower
        // case.
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::Button& button(const char* id)
    {
        auto* found = dynamic_cast<juce::Button*>(bar.findChildWithID(id));
        // A missing id and a child that is no button both end up as null here. Throwing fails the
        // test with the id in its message, where a null would crash it.
        if (found == nullptr)
            throw std::runtime_error(std::string("no button ") + id);
        return *found;
    }
    std::string presetName()
    {
        // The reference cast throws if the child with this id is not a text editor.
        return dynamic_cast<juce::TextEditor&>(*bar.findChildWithID("preset name")).getText().toStdString();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    CPresetBrowserBar bar;
    RecordedCommands listener;
};

TEST_F(BrowserBar, StartsWithNoHistoryNoSnapshotsAndNoPresetName)
{
    EXPECT_EQ(bar.getWidth(), 640);
    EXPECT_EQ(bar.getHeight(), 30);
    EXPECT_FALSE(button("previous").isEnabled());
    EXPECT_FALSE(button("next").isEnabled());
    // The tools button exists and can be found by its id, but it starts out hidden.
    EXPECT_FALSE(button("tools").isVisible());
    for (const char* point : {"West", "North", "South", "East"}) {
        const std::string name(point);
        EXPECT_TRUE(button(("save " + name).c_str()).isVisible()) << point;
        EXPECT_TRUE(button(("save " + name).c_str()).isEnabled()) << point;
        EXPECT_FALSE(button(("load " + name).c_str()).isVisible()) << point;
        // The load button, once shown, covers the save button of its place.
        EXPECT_EQ(button(("load " + name).c_str()).getBounds(), button(("save " + name).c_str()).getBounds());
    }
    EXPECT_EQ(presetName(), "<preset>");
    bar.setPresetName("Warm Pad");
    EXPECT_EQ(presetName(), "Warm Pad");
}

TEST_F(BrowserBar, SnapshotPlacesAreWestNorthSouthEastAsMemoriesOneToFour)
{
    // Starts below zero so that a first button at the very left edge still counts as further
    // right.
    int x = -1;
    for (int number = 1; number <= 4; ++number) {
        const SnapshotPoint* point = nullptr;
        // The table is searched by memory number, so the test depends on the numbers in it and not
        // on the order of its rows.
        for (const SnapshotPoint& candidate : kSnapshotPoints)
            if (candidate.memoryNumber == number)
                point = &candidate;
        ASSERT_NE(point, nullptr);
        juce::Button& save = button((std::string("save ") + point->name).c_str());
        // Each memory number must lie to the right of the one before, which fixes the order on
        // screen as West, North, South, East.
        EXPECT_GT(save.getX(), x) << point->name;
        x = save.getX();
        EXPECT_EQ(save.getTooltip(), "Save current preset to snapshot memory #" + juce::String(number));
    }
}

TEST_F(BrowserBar, EachButtonSendsItsCommandOnlyWhenTheMessageLoopRuns)
{
    struct Case {
        const char* button;
        bool shift;
        const char* command;
    };
    // Save and load buttons of one place send the same command, and Shift alone turns it to lower
    // case: FN becomes fn. On a button without a snapshot, such as next, Shift changes nothing.
    const Case cases[] = {
        {"save North", false, "FN"}, {"load North", false, "FN"}, {"save North", true, "fn"},
        {"load North", true, "fn"},  {"save West", false, "FW"},  {"load East", true, "fe"},
        {"save South", true, "fs"},  {"previous", false, "<"},    {"next", true, ">"},
        {"map", false, "SM"},        {"list", false, "SL"},       {"morph", false, "SMo"},
        {"tools", false, "T"},
    };
    for (const Case& c : cases) {
        listener.commands.clear();
        juce::ModifierKeys::currentModifiers = c.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier)
                                                       : juce::ModifierKeys();
        // Calling the handler directly also reaches buttons that are hidden or disabled at the
        // start, such as the load buttons and previous.
        bar.buttonClicked(&button(c.button));
        // Shift counts as it was at the click, whatever it is on delivery.
        juce::ModifierKeys::currentModifiers = c.shift ? juce::ModifierKeys()
                                                       : juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
        // The command must not be sent from within the click; it may arrive only through the
        // message loop.
        EXPECT_TRUE(listener.commands.empty()) << c.button;
        pump();
        EXPECT_EQ(listener.commands, std::vector<std::string>{c.command}) << c.button << (c.shift ? " with Shift" : "");
    }
}

TEST_F(BrowserBar, AClickOnTheButtonItselfSendsItsCommand)
{
    // Goes through the button itself, so it also proves that the bar listens to its buttons, which
    // the direct handler call above skips.
    button("save North").triggerClick();
    // Two deliveries are needed, first the posted click and then the command that it posts, so the
    // loop is run twice.
    pump();
    pump();
    EXPECT_EQ(listener.commands, std::vector<std::string>{"FN"});
}

TEST_F(BrowserBar, EnableActionReachesTheSaveButtonOfASnapshotAndNeverItsLoadButton)
{
    // Shows the load button first, so that both buttons of the place are present when the command
    // is disabled.
    bar.toggleAction("FW", true);
    bar.enableAction("FW", false);
    EXPECT_FALSE(button("save West").isEnabled());
    // The load button lies over the save button and stays usable, so a stored snapshot can still
    // be reached.
    EXPECT_TRUE(button("load West").isEnabled());

    bar.enableAction("<", true);
    bar.enableAction(">", true);
    bar.enableAction("SMo", false);
    EXPECT_TRUE(button("previous").isEnabled());
    EXPECT_TRUE(button("next").isEnabled());
    EXPECT_FALSE(button("morph").isEnabled());

    // Store commands and unknown commands name no button.
    bar.enableAction("fn", false);
    // An unknown or empty command must simply be ignored.
    bar.enableAction("ZI", false);
    bar.enableAction("", false);
    EXPECT_TRUE(button("save North").isEnabled());
}

TEST_F(BrowserBar, ToggleActionShowsOnlyTheLoadButtonOfASnapshotLoadCommand)
{
    // None of these is an upper-case snapshot command: the lower-case fw and fn must not bring up
    // a load button, and T must not reveal the tools.
    for (const char* other : {"fw", "SM", "fn", "<", "T", ""})
        bar.toggleAction(other, true);
    // Goes through the children by id prefix, so load buttons of all places are covered.
    for (auto* child : bar.getChildren()) {
        if (child->getComponentID().startsWith("load")) {
            EXPECT_FALSE(child->isVisible()) << child->getComponentID();
        }
    }
    EXPECT_FALSE(button("tools").isVisible());
    // The map button was visible before and has to remain so, as toggling applies to load buttons
    // alone.
    EXPECT_TRUE(button("map").isVisible());

    bar.toggleAction("FN", true);
    EXPECT_TRUE(button("load North").isVisible());
    // Each place is switched by itself; showing North leaves West hidden.
    EXPECT_FALSE(button("load West").isVisible());
    bar.toggleAction("FN", false);
    EXPECT_FALSE(button("load North").isVisible());
}

}  // namespace

namespace {

// Decodes each embedded picture and checks its size in pixels, because a picture of another size
// would not fit the place laid out for it.
TEST(BrowserBarArtwork, EveryPictureIsCompiledInAtItsSize)
{
    juce::ScopedJuceInitialiser_GUI juce;
    using Bar = CPresetBrowserBar;
    struct Picture {
        const char* data;
        int size;
        int width, height;
    };
    const Picture pictures[] = {
        {Bar::snap1_png, Bar::snap1_pngSize, 38, 23},
        {Bar::snap2_png, Bar::snap2_pngSize, 38, 23},
        {Bar::snap3_png, Bar::snap3_pngSize, 38, 23},
        {Bar::snap4_png, Bar::snap4_pngSize, 38, 23},
        {Bar::snap1on_png, Bar::snap1on_pngSize, 38, 23},
        {Bar::snap2on_png, Bar::snap2on_pngSize, 38, 23},
        {Bar::snap3on_png, Bar::snap3on_pngSize, 38, 23},
        {Bar::snap4on_png, Bar::snap4on_pngSize, 38, 23},
        {Bar::snap1down_png, Bar::snap1down_pngSize, 38, 23},
        {Bar::snap2down_png, Bar::snap2down_pngSize, 38, 23},
        {Bar::snap3down_png, Bar::snap3down_pngSize, 38, 23},
        {Bar::snap4down_png, Bar::snap4down_pngSize, 38, 23},
        {Bar::arrowprevious_png, Bar::arrowprevious_pngSize, 38, 23},
        {Bar::arrowpreviousdown_png, Bar::arrowpreviousdown_pngSize, 38, 23},
        {Bar::arrownext_png, Bar::arrownext_pngSize, 38, 23},
        {Bar::arrownextdown_png, Bar::arrownextdown_pngSize, 38, 23},
        {Bar::map_png, Bar::map_pngSize, 38, 23},
        {Bar::mapdown_png, Bar::mapdown_pngSize, 38, 23},
        {Bar::columns_png, Bar::columns_pngSize, 38, 23},
        {Bar::columnsdown_png, Bar::columnsdown_pngSize, 38, 23},
        {Bar::compassIcon_png, Bar::compassIcon_pngSize, 38, 23},
        {Bar::compassIcondown_png, Bar::compassIcondown_pngSize, 38, 23},
        {Bar::toola_png, Bar::toola_pngSize, 24, 24},
        {Bar::tbbackground_png, Bar::tbbackground_pngSize, 640, 30},
    };
    for (const Picture& picture : pictures) {
        const juce::Image image = juce::ImageFileFormat::loadFrom(picture.data, static_cast<size_t>(picture.size));
        // The pictures have no names in this table, so a failure reports the row, counted from 0.
        ASSERT_TRUE(image.isValid()) << (&picture - pictures);
        EXPECT_EQ(image.getWidth(), picture.width) << (&picture - pictures);
        EXPECT_EQ(image.getHeight(), picture.height) << (&picture - pictures);
    }
}

TEST(BrowserBarArtwork, TheBarDrawsItsBackgroundOverTheGreyFill)
{
    juce::ScopedJuceInitialiser_GUI juce;
    CPresetBrowserBar bar;
    const juce::Image drawn = bar.createComponentSnapshot(bar.getLocalBounds(), false);
    const juce::Image background = juce::ImageFileFormat::loadFrom(CPresetBrowserBar::tbbackground_png,
                                                                   CPresetBrowserBar::tbbackground_pngSize);
    // A spot no child covers: between the name field and the snapshot places.
    EXPECT_EQ(drawn.getPixelAt(240, 15), background.getPixelAt(240, 15));
    // Shows that the comparison above means something: if the picture had the fill's grey at this
    // spot, a bar without its background would pass as well.
    EXPECT_NE(drawn.getPixelAt(240, 15), juce::Colour(0xff8c8c8cu));
}

}  // namespace
