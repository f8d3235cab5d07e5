// The modulation panel over a real instance: the ten rows on their ids and
// places, rows usable only with the matrix on and one slot edited, and the
// matrix button on 2088 with the flap's say over it.

#include "core/ParamIds.h"
#include "PanelTestKit.h"

#include <memory>

#include "editor/OrvanModulationPanel.h"
#include "widgets/AButton.h"
#include "widgets/AChoice.h"
#include "widgets/AKnob.h"

namespace {

using namespace panel_test;

// Every test works on a started instance, but the panel is not built in SetUp: tests call build()
// once the parameters and edited slots are as they want them.
class ModulationPanel : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        start();
    }
    void TearDown() override
    {
        // The panel holds raw pointers to the adapter and the GUI interface owned by the base, so
        // it must be destroyed before the base tears them down.
        panel.reset();
        PanelFixture::TearDown();
    }
    OrvanModulationPanel& build()
    {
        panel = std::make_unique<OrvanModulationPanel>(adapter.get(), gui.get());
        return *panel;
    }
    // Whether all thirty row widgets are enabled (true), all disabled (false); fails on a mix.
    bool rowsEnabled()
    {
        // Ten rows of three widgets give 30. Any count between 0 and 30 fails the test through the
        // expectation and then returns false, so a half-updated panel cannot pass as either state.
        int enabled = 0;
        for (int row = 0; row < 10; ++row)
            enabled += int(panel->getSource(row)->isEnabled()) + int(panel->getDestination(row)->isEnabled()) +
                       int(panel->getAmount(row)->isEnabled());
        EXPECT_TRUE(enabled == 0 || enabled == 30) << enabled;
        return enabled == 30;
    }

    std::unique_ptr<OrvanModulationPanel> panel;
};

TEST_F(ModulationPanel, EveryRowSitsOnItsIdsPlacesAndStyles)
{
    const struct {
        int row;
        int sourceX, destinationX, amountX, y;
    } rows[] = {
        {0, 35, 106, 80, 38},    {1, 35, 106, 80, 64},    {2, 35, 106, 80, 90},   {3, 35, 106, 80, 116},
        {4, 35, 106, 80, 142},   {5, 162, 233, 208, 38},  {6, 162, 233, 208, 64}, {7, 162, 233, 208, 90},
        {8, 162, 233, 208, 116}, {9, 162, 233, 208, 142},
    };
    build();
    // Widgets are looked up by place and then asked for their id, so two swapped widgets are
    // caught. Rows run down five to a column, 26 pixels apart, with the knob 4 pixels above its
    // menus. Source ids are odd and destination ids even: row 7 is at y = 38 + 2 * 26 = 90 and has
    // 1039 and 1038.
    for (const auto& r : rows) {
        AChoice* source = childAt<AChoice>(*panel, r.sourceX, r.y);
        AChoice* destination = childAt<AChoice>(*panel, r.destinationX, r.y);
        AKnob* amount = childAt<AKnob>(*panel, r.amountX, r.y - 4);
        ASSERT_NE(source, nullptr) << r.row;
        ASSERT_NE(destination, nullptr) << r.row;
        ASSERT_NE(amount, nullptr) << r.row;
        EXPECT_EQ(source->getParameterId(), 1025 + 2 * r.row);
        EXPECT_EQ(destination->getParameterId(), 1024 + 2 * r.row);
        EXPECT_EQ(amount->getCurrentId(), 52 + r.row);
        EXPECT_EQ(source->getStyle(), OrvanGuiInterface::getChoiceStyle(0));
        EXPECT_EQ(destination->getStyle(), OrvanGuiInterface::getChoiceStyle(1));
        EXPECT_EQ(amount->getStyle(), OrvanGuiInterface::getKnobStyle(2));
        EXPECT_EQ(source->getWidth(), 42);
        EXPECT_EQ(source->getHeight(), 14);
        EXPECT_EQ(amount->getWidth(), 26);
        EXPECT_TRUE(amount->isAssignable());
    }
    // Row 7 spelt out.
    EXPECT_EQ(childAt<AChoice>(*panel, 233, 90)->getParameterId(), 1038);
    EXPECT_EQ(childAt<AChoice>(*panel, 162, 90)->getParameterId(), 1039);
    EXPECT_EQ(childAt<AKnob>(*panel, 208, 86)->getCurrentId(), 59);

    AButton* button = panel->getMatrixButton();
    EXPECT_EQ(toString(button->getBounds()), toString(CRect(31, 157, 46, 176)));
    EXPECT_EQ(button->getStyle(), OrvanGuiInterface::getButtonStyle(25));
    // Ten rows of three widgets and the matrix button make 31.
    EXPECT_EQ(panel->getComponents().size(), 31u);
    EXPECT_EQ(panel->getComponents().back(), button) << "the button lies over the rows";
}

TEST_F(ModulationPanel, RowsAreUsableOnlyWithTheMatrixOnAndOneSlotEdited)
{
    // The matrix is on here, so the two edited slots alone must keep the rows disabled.
    plugin->setParameter(kIdCordsEnabled, 1.0f);
    editSlots({0, 2});
    build();
    EXPECT_FALSE(rowsEnabled()) << "two slots edited";

    // A disabled knob ignores the mouse.
    const float amount = plugin->getParameter(kHostCordAmount + 7);
    // The offset 13 is half of the knob's 26 pixels, so the gesture starts at the centre of row
    // 7's knob. The unchanged value shows that disabling blocks input and is not just a matter of
    // looks.
    click(*panel, 208 + 13, 86 + 13, -40);
    EXPECT_EQ(plugin->getParameter(kHostCordAmount + 7), amount);

    editSlots({2});
    panel->voiceChanged(false);
    EXPECT_TRUE(rowsEnabled()) << "slot 2 alone";

    // Slot 2 stays the only edited slot, so the matrix state alone decides now. The change comes
    // in through the GUI interface, and the rows must follow it both ways without another
    // voiceChanged.
    gui->setParameter(kIdCordsEnabled, 0.0f);
    EXPECT_FALSE(panel->isMatrixOn());
    EXPECT_EQ(panel->getMatrixButton()->getStatus(), 0);
    EXPECT_FALSE(rowsEnabled()) << "matrix off";
    gui->setParameter(kIdCordsEnabled, 1.0f);
    EXPECT_TRUE(rowsEnabled());
}

TEST_F(ModulationPanel, TheMatrixButtonTogglesTwoThousandEightyEightWithoutTheHost)
{
    plugin->setParameter(kIdCordsEnabled, 0.0f);
    build();
    EXPECT_FALSE(rowsEnabled());
    // The list is static and may hold calls from before this point, so it is emptied before the
    // clicks are judged.
    GestureHost::calls.clear();

    click(*panel, 31 + 7, 157 + 9);
    EXPECT_EQ(plugin->getParameter(kIdCordsEnabled), 1.0f);
    EXPECT_EQ(panel->getMatrixButton()->getStatus(), 1);
    EXPECT_TRUE(rowsEnabled());

    click(*panel, 31 + 7, 157 + 9);
    EXPECT_EQ(plugin->getParameter(kIdCordsEnabled), 0.0f);
    EXPECT_EQ(panel->getMatrixButton()->getStatus(), 0);
    EXPECT_FALSE(rowsEnabled());
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(GestureHost::calls.empty()) << GestureHost::calls.front();
}

TEST_F(ModulationPanel, APressWhileTheFlapMovesOnlyEndsItsMotion)
{
    plugin->setParameter(kIdCordsEnabled, 0.0f);
    // The main panel is local and the panel belongs to the fixture, so the panel is taken out
    // again at the end, before the main panel goes. Placed at y = 128, its button is clicked at
    // 128 + 157 + 9 = 294 in the main panel's coordinates.
    MainPanelStandIn main(adapter.get(), gui.get());
    build().setBounds(0, 128, 290, 184);
    main.addComponent(panel.get());
    main.flapMoving = true;

    click(main, 31 + 7, 128 + 157 + 9);
    EXPECT_EQ(main.calls, Calls{"skipAnim"});
    EXPECT_EQ(plugin->getParameter(kIdCordsEnabled), 0.0f);
    EXPECT_EQ(panel->getMatrixButton()->getStatus(), 0);

    // The same click again, with flapMoving not touched by the test: the first press ended the
    // motion, so this one reaches the button.
    click(main, 31 + 7, 128 + 157 + 9);
    EXPECT_EQ(plugin->getParameter(kIdCordsEnabled), 1.0f) << "the flap at rest: the press toggles";
    main.removeComponent(panel.get());
}

}  // namespace
