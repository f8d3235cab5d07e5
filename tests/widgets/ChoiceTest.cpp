// The choice widget: which entry a parameter value shows, what a menu answer
// sends, the menu on and off the frame, and what it draws.

#include "WidgetTreeKit.h"
#include "platform/COptionMenu.h"
#include "widgets/AChoice.h"

#include <gtest/gtest.h>

namespace {

using namespace widgets_test;

// Checks a choice in both directions: values coming from the plugin pick the entry shown, and a
// press sends the picked entry to the parameter or, for a choice without one, to its listener. No
// menu waits for a user: answer() installs a chooser that returns a prepared path, so the whole
// exchange is over when mousePressed returns. The bridge view sits in a frame, which lets the
// tests follow the menu onto it and off again. A choice put on the root with place() must be
// removed by the test before it goes out of scope.
const CColor kEnabledText{10, 20, 30, 255};
const CColor kDisabledText{90, 90, 90, 255};

struct Chosen : AChoiceListener {
    void choiceChanged(AChoice* choice, int index) override { indices.push_back(index); }
    std::vector<int> indices;
};

struct Released : AReleaseObserver {
    void componentReleased(int userId, int parameterId) override
    {
        calls.push_back(std::to_string(userId) + "/" + std::to_string(parameterId));
    }
    std::vector<std::string> calls;
};

// A bridge view in a headless frame with a root panel, and a menu chooser
// that records whether it was asked.
class Choices : public ::testing::Test, public BridgeRig {
protected:
    Choices()
    {
        root = new APanel(&instrument, &gui);
        root->setBounds(0, 0, 1008, 587);
        install(root);
        for (int i = 0; i < 5; ++i)
            style.setText(i, ("entry " + std::to_string(i)).c_str());
    }
    // The chooser is static and captures this fixture, so it has to be cleared before the fixture
    // is gone.
    ~Choices() override { COptionMenu::setChooser({}); }

    // The next menu answers path (empty: dismissed).
    void answer(std::vector<long> path)
    {
        // The path is captured by value and outlives the call to answer(); the fixture is captured
        // by pointer, to count openings.
        COptionMenu::setChooser([this, path](COptionMenu& menu) {
            ++menusOpened;
            // Noted here because the menu is on the frame just while it is being answered; by the
            // time a test can look, it has been taken off.
            inFrameWhileOpen = frame.isChild(&menu);
            return path;
        });
    }
    void place(AChoice& choice)
    {
        choice.setBounds(100, 50, 80, 16);
        root->addComponent(&choice);
    }

    APanel* root = nullptr;
    AChoiceStyle style{5, kNormalFontSmall, 10, kNormalFace, kEnabledText, kDisabledText, nullptr};
    int menusOpened = 0;
    bool inFrameWhileOpen = false;
};

TEST_F(Choices, AParameterValueShowsTheEntryItNamesTruncatedAndClamped)
{
    const struct {
        float parameter;
        int index;
    } cases[] = {{3.7f, 3}, {9.0f, 4}, {-2.0f, 0}, {0.99f, 0}, {4.0f, 4}};
    // The fraction is cut and not rounded, 3.7 to 3 and 0.99 to 0. Values outside the five entries
    // stop at the ends: 9 gives 4 and -2 gives 0.
    for (const auto& c : cases) {
        plugin.value = c.parameter;
        AChoice bound(&style, &instrument, 7);
        EXPECT_EQ(bound.getValue(), c.index) << "read at construction from " << c.parameter;
        // Parks the choice at entry 0, so the value read at construction can't pass for the one
        // told by the next call.
        gui.setParameter(7, 0.0f);
        gui.setParameter(7, c.parameter);
        EXPECT_EQ(bound.getValue(), c.index) << "told by the fan-out " << c.parameter;
    }
    // Those choices were registered for parameter 7 and destroyed at the end of their pass. One
    // that was still registered would now be called after its end.
    gui.setParameter(7, 1.0f);  // every choice above has gone
}

TEST_F(Choices, AChosenEntrySendsItsValueOrTellsTheListenerAndTheMenuLeavesTheFrame)
{
    AChoice bound(&style, &instrument, 7);
    place(bound);
    Released released;
    bound.setReleaseObserver(&released);
    bound.setUserId(12);
    // Drops what the setup may have recorded, so the list holds the calls of this press alone.
    plugin.calls.clear();
    answer({2});
    EXPECT_TRUE(bound.mousePressed(3, 3, kLButton));
    EXPECT_TRUE(inFrameWhileOpen);
    EXPECT_FALSE(frame.isChild(bound.getMenu()));
    EXPECT_EQ(bridge->getMenu(), nullptr);
    EXPECT_EQ(bound.getValue(), 2);
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"setParameterAutomated 7 2"})) << "no begin or end";
    EXPECT_EQ(released.calls, (std::vector<std::string>{"12/7"}));
    // At the choice as the frame has it: the bridge view lies 21 rows down, below the toolbar.
    EXPECT_EQ(bound.getMenu()->getViewSize(), CRect(100, 71, 100, 71));
    root->removeComponent(&bound);

    Chosen chosen;
    // Built with a listener in place of an instrument and parameter: the picked index goes to the
    // listener, and the plugin hears nothing.
    AChoice unbound(&style, &chosen);
    place(unbound);
    plugin.calls.clear();
    answer({2});
    unbound.mousePressed(3, 3, kLButton);
    EXPECT_EQ(chosen.indices, (std::vector<int>{2}));
    EXPECT_TRUE(plugin.calls.empty());
    root->removeComponent(&unbound);
}

TEST_F(Choices, ADismissedMenuChangesNothingButLeavesTheFrame)
{
    Chosen chosen;
    AChoice choice(&style, &chosen);
    place(choice);
    // Starts away from entry 0, so a dismissal mistaken for the first entry would show. Setting
    // the value in code does not tell the listener, as the empty list below confirms.
    choice.setValue(3);
    answer({});
    choice.mousePressed(3, 3, kLButton);
    EXPECT_EQ(choice.getValue(), 3);
    EXPECT_TRUE(chosen.indices.empty());
    EXPECT_FALSE(frame.isChild(choice.getMenu()));
    EXPECT_EQ(choice.getMenu()->getNbReference(), 1) << "still the choice's own";
    root->removeComponent(&choice);
}

TEST_F(Choices, ADisabledChoiceSwallowsThePressWithoutOpeningAndDrawsInItsDisabledColour)
{
    Chosen chosen;
    AChoice choice(&style, &chosen);
    place(choice);
    choice.setEnabled(false);
    // An answer is ready, so a menu that opened in spite of the disabled state would be counted.
    answer({1});
    EXPECT_TRUE(choice.mousePressed(3, 3, kLButton));
    EXPECT_EQ(menusOpened, 0);

    RecordingContext context;
    choice.paint(context.get(), 100, 71);
    EXPECT_EQ(context.log.back(), "text \"entry 0\" (100,71,179,86) center font(DejaVu Sans,10) colour(90,90,90,255)");
    root->removeComponent(&choice);
}

TEST_F(Choices, RewrittenStyleTextsReachTheMenuAndTheBox)
{
    Chosen chosen;
    AChoice choice(&style, &chosen);
    EXPECT_EQ(choice.getMenu()->getNbEntries(), 5);
    EXPECT_EQ(choice.getMenu()->getNbItemsPerColumn(), 24);
    style.setText(0, "Part 1");
    // The choice copies the texts into its menu, so a changed style needs this call. It replaces
    // the entries instead of appending, hence still five.
    choice.styleChanged();
    EXPECT_EQ(choice.getMenu()->getNbEntries(), 5);
    EXPECT_EQ(choice.getMenu()->getEntryTitle(0), "Part 1");
    EXPECT_STREQ(choice.getStringValue(), "Part 1");

    // Outside a panel and without a background the box is stroked.
    RecordingContext context;
    choice.setBounds(0, 0, 40, 12);
    choice.paint(context.get(), 5, 5);
    EXPECT_EQ(context.log[context.log.size() - 2], "rect (5,5,44,16) stroked fill(255,255,255,255) frame(0,0,0,255)");
    EXPECT_EQ(context.log.back(), "text \"Part 1\" (5,5,44,16) center font(DejaVu Sans,10) colour(10,20,30,255)");

    AChoiceStyle two(2, kNormalFontSmall, 10, kNormalFace, kEnabledText, kDisabledText, nullptr);
    // Entry 4 exists in the old style but not in the new one, whose last index is 1.
    choice.setValue(4);
    choice.setStyle(&two);
    EXPECT_EQ(choice.getValue(), 1) << "clamped to the new entries";
    EXPECT_EQ(choice.getMenu()->getNbEntries(), 2);
}

TEST_F(Choices, MovingToAnotherParameterMovesTheRegistration)
{
    AChoice bound(&style, &instrument, 7);
    plugin.value = 2.0f;
    // The new parameter is read at once: the 2 arrives without any call from the fan-out.
    bound.setParameterIndex(8);
    EXPECT_EQ(bound.getValue(), 2);
    gui.setParameter(7, 4.0f);
    EXPECT_EQ(bound.getValue(), 2) << "no longer registered for 7";
    gui.setParameter(8, 1.0f);
    EXPECT_EQ(bound.getValue(), 1);
    plugin.value = 3.0f;
    // Reads the plugin again, which picks up a value that changed without a notice.
    bound.refresh();
    EXPECT_EQ(bound.getValue(), 3);
}

TEST_F(Choices, ATooltipWithTwoChoicesShowsBothTextsInPlaceOfTheName)
{
    Chosen chosen;
    AChoice from(&style, &chosen), to(&style, &chosen);
    from.setValue(1);
    to.setValue(4);
    AControlPopup popup(&instrument, 7, -1, &from, &to);
    RecordingContext context;
    popup.paint(context.get(), 0, 0);
    bool found = false;
    // Compares the start of the line, so the text's place, font and colour are left open.
    for (const std::string& line : context.log)
        found = found || line.rfind("text \"entry 1 -> entry 4\"", 0) == 0;
    EXPECT_TRUE(found);
}

TEST_F(Choices, ASecondMenuTakesTheFirstOffTheFrameWithoutReleasingIt)
{
    answer({});
    // A new menu starts with one reference, which belongs to this test and is given back with
    // forget() at the end.
    auto* first = new COptionMenu(CRect(0, 0, 0, 0), nullptr, 0);
    auto* second = new COptionMenu(CRect(0, 0, 0, 0), nullptr, 0);
    bridge->showMenu(first);  // nobody listens: it stays on the frame
    EXPECT_TRUE(frame.isChild(first));
    bridge->showMenu(second);
    EXPECT_FALSE(frame.isChild(first));
    // Still one: the frame has let go of its own reference and left the test's alone.
    EXPECT_EQ(first->getNbReference(), 1);
    EXPECT_EQ(bridge->getMenu(), second);
    // Closing takes the current menu off the frame as well, so the references dropped below are
    // the last ones.
    bridge->close();
    EXPECT_FALSE(frame.isChild(second));
    first->forget();
    second->forget();
}

}  // namespace
