// Buttons: the auto status around the listener's calls, disabled presses, the
// name tooltip's timing and place, the looks of the image, and the radio group.

#include "WidgetTreeKit.h"
#include "platform/PlatformClock.h"
#include "widgets/AButton.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace widgets_test;

// Drives the button widgets through their mouse, idle and paint calls, then checks the status left
// behind, what listeners heard and what was drawn. The fixture's tests share a root panel and a
// clock moved by hand: mouseMoved starts a hover, the clock is advanced, and idle decides whether
// the tooltip becomes the root's window. Listeners write down what they hear as text, this one
// with the status at the moment of the call, so the order around a callback can be compared. The
// check box and radio group tests need neither panel nor clock.
class Listener : public AButtonListener {
public:
    void buttonPressed(AButton* button, int buttons) override
    {
        heard.push_back("pressed status " + std::to_string(button->getStatus()) + " buttons " +
                        std::to_string(buttons));
    }
    void buttonReleased(AButton* button) override
    {
        heard.push_back("released status " + std::to_string(button->getStatus()));
    }
    std::vector<std::string> heard;
};

class Buttons : public ::testing::Test, public ControlsRig {
protected:
    void SetUp() override
    {
        setTestMicroseconds(8000000000ULL);
        // This stamp is static and would carry over from the test before. At zero, with the clock
        // at 8000 seconds, it keeps a test's first hover far outside the 49 ms in which a tooltip
        // opens at once.
        AButton::last_exited = 0;
    }
    void TearDown() override
    {
        // The buttons must leave the panel before the vector destroys them, or the panel would be
        // left with dangling pointers.
        for (auto& button : placed)
            root->removeComponent(button.get());
        root->hideWindow(nullptr);
    }
    // The fixture keeps ownership. The returned pointer stays valid when more buttons are placed,
    // because a growing vector moves the unique_ptrs and not the buttons.
    AButton* place(int x, int y, const std::string& name)
    {
        placed.push_back(std::make_unique<AButton>(&style, &instrument));
        AButton* button = placed.back().get();
        button->setLocation(x, y);
        button->setName(name);
        root->addComponent(button);
        return button;
    }
    // The clock counts microseconds, the tooltip rules milliseconds. Pass no negative value: the
    // cast would turn it into a huge jump forward.
    void advance(long millis) { advanceTestMicroseconds(static_cast<std::uint64_t>(millis) * 1000); }

    // Four looks of 20 x 10, one below the other. It stands before style and placed because
    // members are destroyed in reverse order: buttons first, then the style built on this image,
    // then the image.
    Strip image{60, 20, 10, 4};
    AButtonStyle style{&image, 20, 10, nullptr, nullptr};
    std::vector<std::unique_ptr<AButton>> placed;
};

TEST_F(Buttons, AutoStatusIsSetBeforeThePressIsToldAndClearedAfterTheRelease)
{
    AButton* button = place(10, 10, "");
    Listener listener;
    button->setListener(&listener);
    button->setAuto(true);
    // The listener gets the whole button word, modifiers included: kLButton 2 plus kShift 16 makes
    // the 18 expected below.
    EXPECT_TRUE(button->mousePressed(2, 2, kLButton | kShift));
    EXPECT_EQ(button->getStatus(), 1);
    EXPECT_TRUE(button->mouseReleased(2, 2));
    EXPECT_EQ(button->getStatus(), 0);
    EXPECT_EQ(listener.heard, std::vector<std::string>({"pressed status 1 buttons 18", "released status 1"}));
}

TEST_F(Buttons, ADisabledButtonRefusesThePressButStillReportsTheRelease)
{
    AButton* button = place(10, 10, "");
    Listener listener;
    button->setListener(&listener);
    button->setAuto(true);
    button->setEnabled(false);
    EXPECT_FALSE(button->mousePressed(2, 2, kLButton));
    EXPECT_EQ(button->getStatus(), 0);
    // The refused press never raised the auto status, so the listener hears 0 here where an
    // enabled button would report 1.
    EXPECT_TRUE(button->mouseReleased(2, 2));
    EXPECT_EQ(listener.heard, std::vector<std::string>({"released status 0"}));
    EXPECT_FALSE(button->mouseMoved(2, 2)) << "no tooltip either";
}

TEST_F(Buttons, TheTooltipGoesLeftOfButtonsPastX700AndAboveThosePastY400)
{
    struct Case {
        int x, y;
        int tooltipX, tooltipY;
    };
    // The name tooltip is 100 x 20; the button 20 x 10; the root panel lies 21 pixels down the frame.
    const Case cases[] = {{701, 100, 601, 110}, {700, 100, 720, 110}, {100, 380, 120, 360}, {100, 379, 120, 389}};
    // At x 701 the tooltip goes left by its own width, 701 - 100 = 601; at 700 it goes right of
    // the button, 700 + 20 = 720. The vertical limit is taken in the frame: 380 + 21 = 401 is past
    // 400, so the tooltip sits above at 380 - 20 = 360, while 379 + 21 = 400 is not and it sits
    // below at 379 + 10 = 389.
    for (const Case& c : cases) {
        AButton* button = place(c.x, c.y, "Save");
        button->showControlPopup();
        ASSERT_NE(button->getTooltip(), nullptr);
        EXPECT_EQ(root->getWindow(), button->getTooltip());
        EXPECT_EQ(button->getTooltip()->getX(), c.tooltipX) << c.x << "," << c.y;
        EXPECT_EQ(button->getTooltip()->getY(), c.tooltipY) << c.x << "," << c.y;
        button->hideControlPopup();
        EXPECT_EQ(button->getTooltip(), nullptr);
        EXPECT_EQ(root->getWindow(), nullptr);
    }
}

TEST_F(Buttons, TheTooltipWaitsASecondOfRestUnlessTheLastButtonTooltipWentAwayWithin49Ms)
{
    AButton* first = place(10, 10, "First");
    AButton* second = place(40, 10, "Second");
    AButton* unnamed = place(70, 10, "");

    // With no recent tooltip the move just starts the rest. Opening is left to idle, so a step of
    // the clock shows no effect until idle is called.
    first->mouseMoved(2, 2);
    advance(1000);
    first->idle();
    EXPECT_EQ(first->getTooltip(), nullptr) << "exactly a second is not yet more";
    advance(1);
    first->idle();
    ASSERT_NE(first->getTooltip(), nullptr);

    // The exit closes the tooltip and starts the 49 ms span. The span is shared by all buttons,
    // which is why the second one can open from its move alone, without an idle call.
    first->mouseExited();
    advance(40);
    second->mouseMoved(2, 2);
    EXPECT_NE(second->getTooltip(), nullptr) << "at once, 40 ms after the first went away";
    second->mouseExited();

    // Counted from the second button's exit just above, not from the first one's 100 ms ago.
    advance(60);
    first->mouseMoved(2, 2);
    EXPECT_EQ(first->getTooltip(), nullptr) << "60 ms later the pointer must rest again";
    advance(1001);
    first->idle();
    EXPECT_NE(first->getTooltip(), nullptr);
    first->mouseExited();

    // No time has passed since the last tooltip went, so the short wait would apply too; the empty
    // name still keeps a tooltip from opening.
    unnamed->mouseMoved(2, 2);
    advance(1001);
    unnamed->idle();
    EXPECT_EQ(unnamed->getTooltip(), nullptr);
    EXPECT_EQ(root->getWindow(), nullptr);

    instrument.popupOnHover = false;
    second->mouseMoved(2, 2);
    advance(1001);
    second->idle();
    EXPECT_EQ(second->getTooltip(), nullptr) << "hover tooltips switched off";
}

TEST_F(Buttons, ARefusedTooltipLeavesNoTooltipAndIsTriedAgainAtTheNextRest)
{
    Events events;
    ProbeWindow modal("modal", events, 50, 50, false);
    // While this window is up the root refuses the button's tooltip, and the button must not keep
    // a pointer to one that was not shown.
    ASSERT_TRUE(root->showWindow(&modal));
    AButton* button = place(10, 10, "Save");
    button->mouseMoved(2, 2);
    advance(1001);
    button->idle();
    EXPECT_EQ(button->getTooltip(), nullptr);
    EXPECT_EQ(root->getWindow(), &modal);

    // This frees the root for the tooltip, and the local window has to be off the panel before it
    // goes out of scope.
    root->hideWindow(&modal);
    button->mouseMoved(2, 2);
    advance(1001);
    button->idle();
    EXPECT_NE(button->getTooltip(), nullptr);
}

TEST_F(Buttons, PaintPicksTheLookTheSecondImageAndTheDisabledImage)
{
    Strip second(61, 20, 10, 2);
    Strip disabled(62, 20, 10);
    AButtonStyle full(&image, 20, 10, &second, &disabled);
    AButton button(&full, &instrument);
    button.setLocation(30, 40);
    root->addComponent(&button);
    // Status 1 with look option 1 gives the image's fourth look, which starts at row 3 * 10 = 30.
    // The second image has two looks and shows its lower one, at row 10.
    button.setStatus(1);
    button.setLookOption(1);
    {
        RecordingContext context;
        button.paint(context.get(), 30, 61);
        EXPECT_EQ(bitmapDraws(context.log, 60),
                  std::vector<std::string>({"bitmap 60 transparent dst(30,61,50,71) src(0,30)"}));
        EXPECT_EQ(bitmapDraws(context.log, 61),
                  std::vector<std::string>({"bitmap 61 transparent dst(30,61,50,71) src(0,10)"}));
    }
    // The disabled image takes the place of the first one. It has a single look, so the source
    // stays at (0,0) although status and look option are still 1.
    button.setEnabled(false);
    {
        RecordingContext context;
        button.paint(context.get(), 30, 61);
        EXPECT_TRUE(bitmapDraws(context.log, 60).empty());
        EXPECT_EQ(bitmapDraws(context.log, 62),
                  std::vector<std::string>({"bitmap 62 transparent dst(30,61,50,71) src(0,0)"}));
    }
    root->removeComponent(&button);
}

TEST_F(Buttons, LineButtonsDrawTheirBoxCrossAndText)
{
    ACloseButton close;
    EXPECT_EQ(close.getWidth(), 12);
    RecordingContext context;
    // The logged corners are inclusive: 12 pixels from x 5 end at 16.
    close.paint(context.get(), 5, 6);
    EXPECT_EQ(context.log, CDrawLog({"rect (5,6,16,17) filled+stroked fill(255,255,255,255) frame(0,0,0,255)",
                                     "line (5,6)-(16,17) frame(0,0,0,255)", "line (16,6)-(5,17) frame(0,0,0,255)"}));

    ALearnButton learn;
    EXPECT_EQ(learn.getWidth(), 128);
    EXPECT_EQ(learn.getHeight(), 16);
    for (int status : {0, 1, 2}) {
        learn.setStatus(status);
        RecordingContext text;
        learn.paint(text.get(), 0, 0);
        const std::string expected[] = {"\"Learn\"", "\"Learning...\"", ""};
        ASSERT_EQ(text.log.size(), status == 2 ? 1u : 2u);
        // Status 2 draws no text and leaves one entry in the log, so log[1] may be read for the
        // other two alone.
        if (status < 2) {
            EXPECT_NE(text.log[1].find(expected[status]), std::string::npos) << text.log[1];
        }
    }
}

TEST(CheckBox, APressFlipsAndTellsAndATickedBoxDrawsSixLines)
{
    struct Heard : ACheckBoxListener {
        void checkBoxChanged(ACheckBox*, bool value) override { values.push_back(value); }
        std::vector<bool> values;
    } listener;
    ACheckBox box(&listener);
    box.setBounds(0, 0, 10, 10);
    box.setEnabled(false);  // not consulted
    EXPECT_TRUE(box.mousePressed(1, 1, kLButton));
    EXPECT_TRUE(box.mousePressed(1, 1, kLButton));
    EXPECT_EQ(listener.values, std::vector<bool>({true, false}));

    box.setValue(true);
    RecordingContext context;
    box.paint(context.get(), 0, 0);
    // One entry for the box and six for the lines of the tick, at indices 1 to 6.
    ASSERT_EQ(context.log.size(), 7u);
    EXPECT_EQ(context.log[1], "line (2,2)-(8,8) frame(0,0,0,255)");
    EXPECT_EQ(context.log[6], "line (7,3)-(2,8) frame(0,0,0,255)");
}

class GroupListener : public AButtonGroupListener {
public:
    void buttonSelected(AButtonGroup*, AButton* button) override
    {
        heard.push_back("selected " + std::to_string(button->getUserId()));
    }
    void buttonToggled(AButtonGroup*, AButton* button) override
    {
        heard.push_back("toggled " + std::to_string(button->getUserId()));
    }
    std::vector<std::string> heard;
};

TEST(ButtonGroup, ShiftAddsAndRemovesButNeverTheLastSelectedButton)
{
    // Null style and instrument will do here, since these buttons are pressed but not painted or
    // hovered.
    AButton a(nullptr, nullptr), b(nullptr, nullptr), c(nullptr, nullptr);
    AButtonGroup group;
    GroupListener listener;
    group.setListener(&listener);
    group.addButton(&a, 1);
    group.addButton(&b, 2);
    // Added with -1 and given its id afterwards: selectButtonId(3) below still finds it, so the
    // group goes by the id the button has at the time of the call.
    group.addButton(&c, -1);
    c.setUserId(3);
    // One digit per button in the order a, b, c, so "010" means that b alone is selected.
    const auto statuses = [&] {
        return std::to_string(a.getStatus()) + std::to_string(b.getStatus()) + std::to_string(c.getStatus());
    };

    a.mousePressed(0, 0, kLButton);
    EXPECT_EQ(statuses(), "100");
    a.mousePressed(0, 0, kLButton | kShift);
    EXPECT_EQ(statuses(), "100") << "the only selected button stays";
    b.mousePressed(0, 0, kLButton | kShift);
    EXPECT_EQ(statuses(), "110");
    a.mousePressed(0, 0, kLButton | kShift);
    EXPECT_EQ(statuses(), "010");
    c.mousePressed(0, 0, kLButton);
    EXPECT_EQ(statuses(), "001");
    // Five presses, four entries: the refused shift press on the last selected button is not
    // reported either.
    EXPECT_EQ(listener.heard, std::vector<std::string>({"selected 1", "toggled 2", "toggled 1", "selected 3"}));

    listener.heard.clear();
    group.setMultipleSelection(false);
    // Without multiple selection shift loses its meaning, and the press moves the selection from c
    // to b like a plain one.
    b.mousePressed(0, 0, kLButton | kShift);
    EXPECT_EQ(statuses(), "010");
    // The first argument is a position in the group and not a user id. With false the listener is
    // not told, so "selected 1" is missing from the list below.
    group.selectButton(0, false);
    EXPECT_EQ(statuses(), "100");
    // Positions run from 0 to 2, so 3 matches no button: the selection is emptied, and nothing is
    // told despite the true.
    group.selectButton(3, true);
    EXPECT_EQ(statuses(), "000");
    group.selectButtonId(3);
    EXPECT_EQ(statuses(), "001");
    // Position 2 is the button with id 3, selected just before. The two calls together are heard
    // once.
    group.selectButton(2, true);
    EXPECT_EQ(listener.heard, std::vector<std::string>({"selected 2", "selected 3"}));
}

}  // namespace
