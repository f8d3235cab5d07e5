// The GUI interface over a real instance (its id split is the plug-in's): the
// edited-slot filter, line and preset notices, hostile ids, the listener slots
// and the shared style tables.

#include "InterfacesOnInstance.h"

#include <climits>
#include <string>
#include <vector>

#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "widgets/BitmapManager.h"

namespace {

using Calls = std::vector<std::string>;

struct Receptor : AParameterReceptor {
    std::vector<std::string>* log;
    // Logs the id it is handed and drops the value. A notice for host id 67 shows up as "value 5",
    // which proves the receptor gets the template id and not the slot's own id.
    void setParameter(int id, float value) override { log->push_back("value " + std::to_string(id)); }
    void setHighlight(float value) override { log->push_back("highlight"); }
};

// One object takes all three listener roles and writes one log, so the order of line, preset and
// voice notices can be compared as a single list.
struct Listeners : OrvanVoiceEditListener, OrvanLineChangeListener, OrvanPresetModifListener {
    std::vector<std::string> log;
    void editingVoiceChanged(bool several) override { log.push_back(several ? "several" : "one"); }
    void lineChanged(int line) override { log.push_back("line " + std::to_string(line)); }
    void presetModified() override { log.push_back("modified"); }
    void presetClean() override { log.push_back("clean"); }
};

class GuiNotices : public panel_test::InterfacesOnInstance<> {
protected:
    void SetUp() override
    {
        InterfacesOnInstance::SetUp();
        attach(create());
        gui->setVoiceListener(&listeners);
        gui->setLineListener(&listeners);
        gui->setPresetModifListener(&listeners);
    }
    // A receptor under each id, all writing into one log.
    void listen(std::initializer_list<int> ids)
    {
        // All receptors are added before an address is taken, because growing the vector moves its
        // elements. The interface keeps these addresses, so a test reserves room before it calls
        // listen.
        for (std::size_t n = 0; n < ids.size(); ++n) {
            receptors.emplace_back();
            receptors.back().log = &received;
        }
        // Steps back to the first receptor just added, so a second call would not hand out the
        // earlier ones again.
        auto it = receptors.end() - static_cast<long>(ids.size());
        for (int id : ids)
            gui->addParameterListener(id, &*it++);
    }
    Calls notice(int id)
    {
        received.clear();
        listeners.log.clear();
        gui->setParameter(id, 0.5f);
        // Receptor calls are put before listener calls, whatever order they came in. The expected
        // lists therefore fix the order within each group, not between the two.
        Calls all = received;
        all.insert(all.end(), listeners.log.begin(), listeners.log.end());
        return all;
    }

    Listeners listeners;
    std::vector<Receptor> receptors = std::vector<Receptor>();
    Calls received;
};

TEST_F(GuiNotices, OnlyEditedSlotsReachTheVoicePageButEveryNoticeNamesItsLine)
{
    receptors.reserve(16);
    listen({5, 2089, 2003, 2144, 1010});
    // Slot 0 is the one edited at the start. Host ids step by 62 per slot, so 67 is slot 1's
    // parameter 5: its receptor stays silent, yet the line is named. Ids 2000 and up are not
    // folded: 2003 is filtered by slot 3, while 2089 and 2144 pass whatever is edited.
    struct Case {
        int id;
        Calls calls;
    } slotZero[] = {
        {67, {"line 0", "modified"}},
        {5, {"value 5", "line 0", "modified"}},
        {24, {"line 1", "modified"}},
        {48, {"modified"}},
        {1010, {"value 1010", "line 1", "modified"}},
        {1020, {"modified"}},
        {2089, {"value 2089", "modified"}},
        {2003, {"modified"}},
        {2144, {"value 2144", "modified"}},
    };
    for (const Case& c : slotZero)
        EXPECT_EQ(notice(c.id), c.calls) << c.id;

    // With slots 1 and 3 edited the answers swap: 67 folds to 67 - 62 = 5 and is delivered, plain
    // 5 belongs to slot 0 and is held back, and 2003 now passes since slot 3 is in the set.
    gui->setVoiceEdit(0, false);
    gui->setVoiceEdit(1, true);
    gui->setVoiceEdit(3, true);
    EXPECT_EQ(notice(67), (Calls{"value 5", "line 0", "modified"}));
    EXPECT_EQ(notice(5), (Calls{"line 0", "modified"}));
    EXPECT_EQ(notice(2003), (Calls{"value 2003", "modified"}));
    EXPECT_EQ(notice(2089), (Calls{"value 2089", "modified"}));
}

TEST_F(GuiNotices, HostileIdsReachNoWidgetAndNameNoLine)
{
    receptors.reserve(16);
    listen({0, 5, 1000, 2003});
    // Every slot is edited, so the edited-slot filter cannot be what stops the ids below; the
    // range checks have to do it.
    for (int slot = 0; slot < 8; ++slot)
        gui->setVoiceEdit(slot, true);
    // The ids lie below zero, in the gaps between ranges, past the end and at the limits of int. A
    // plain remainder would turn -63 into -1, and 1400 lies beyond the last internal id, 1000 + 8
    // * 44 - 1 = 1351.
    for (int id : {-1, -63, 1400, 1999, 2109, 99999, INT_MAX, INT_MIN}) {
        EXPECT_EQ(notice(id), Calls{"modified"}) << id;
    }
    received.clear();
    for (int id : {-5, 5000, INT_MIN})
        gui->setHighlight(id, 1.0f);
    // The one valid id, slot 1's parameter 5, shows that highlights are folded like values. A
    // single entry in the log means the three bad ids added nothing.
    gui->setHighlight(67, 1.0f);
    EXPECT_EQ(received, Calls{"highlight"});
}

TEST_F(GuiNotices, EditedSetChangesTellWhetherSeveralSlotsAreEdited)
{
    // Slot 0 is already edited, so adding slot 3 makes two and removing it leaves one. Slots 8 and
    // -1 lie outside 0 to 7 and must change neither the set nor the log.
    gui->setVoiceEdit(3, true);
    gui->setVoiceEdit(3, false);
    gui->setVoiceEdit(8, true);
    gui->setVoiceEdit(-1, true);
    EXPECT_EQ(listeners.log, (Calls{"several", "one"}));
    EXPECT_FALSE(gui->isVoiceEditing(8));
    EXPECT_FALSE(gui->isVoiceEditing(-1));
    EXPECT_EQ(gui->numVoiceEditing(), 1);
}

TEST_F(GuiNotices, AGoneListenerIsClearedOnlyFromItsOwnSlot)
{
    Listeners other;
    gui->clearLineListener(&other);  // not the current one: stays
    EXPECT_EQ(notice(24), (Calls{"line 1", "modified"}));
    gui->clearLineListener(&listeners);
    gui->clearPresetModifListener(&listeners);
    gui->clearVoiceListener(&listeners);
    // With the slots emptied the same id gives no call at all, so a notice has to cope with
    // missing listeners.
    EXPECT_EQ(notice(24), Calls{});
    gui->setVoiceEdit(4, true);
    EXPECT_TRUE(listeners.log.empty());
}

// ---- Style tables -------------------------------------------------------------

// The bitmap cache lives around the styles, as the editor keeps it.
class StyleTables : public ::testing::Test {
protected:
    StyleTables() { BitmapManager::regist(); }
    // Runs after the test body, when the interfaces made there are gone, so the styles let go of
    // their bitmaps while the cache still exists.
    ~StyleTables() override { BitmapManager::unregist(); }
};

TEST_F(StyleTables, SharedByEveryInterfaceFreedByTheLastRebuiltByTheNext)
{
    // The tables are shared by the whole process. An interface left over from another test would
    // keep them alive and spoil the checks on freeing below.
    ASSERT_EQ(OrvanGuiInterface::registerCount(), 0);
    auto first = std::make_unique<OrvanGuiInterface>();
    auto second = std::make_unique<OrvanGuiInterface>();
    AKnobStyle* knob = first->GetKnobStyle(3);
    EXPECT_EQ(second->GetKnobStyle(3), knob);
    EXPECT_NE(first->GetChoiceStyle(0), nullptr);
    // One user is left, so the tables must stay and the pointer fetched earlier must still be the
    // one returned.
    first.reset();
    EXPECT_TRUE(OrvanGuiInterface::hasStyles());
    EXPECT_EQ(second->GetKnobStyle(3), knob);
    second.reset();
    EXPECT_FALSE(OrvanGuiInterface::hasStyles());
    OrvanGuiInterface third;
    EXPECT_NE(third.GetSliderStyle(10), nullptr);
    EXPECT_NE(third.GetButtonStyle(0), nullptr);
    EXPECT_NE(third.GetSwitchStyle(16), nullptr);
}

TEST_F(StyleTables, SpotRows)
{
    OrvanGuiInterface gui;
    // Styles 10 to 17 share every trait but the strip, whose resource id follows the index: 310
    // for style 10, 317 for style 17.
    for (int i = 10; i <= 17; ++i) {
        const AKnobStyle* knob = gui.GetKnobStyle(i);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->strip->getResourceId(), 300 + i);
        EXPECT_FALSE(knob->transparent);
        EXPECT_TRUE(knob->reversed);
        EXPECT_TRUE(knob->circular);
        EXPECT_EQ(knob->width, 24);
        EXPECT_EQ(knob->frames, 64);
    }
    EXPECT_FALSE(gui.GetKnobStyle(3)->circular);
    EXPECT_EQ(gui.GetKnobStyle(3)->secondStrip->getResourceId(), 221);

    const ASwitchStyle* five = gui.GetSwitchStyle(4);
    EXPECT_EQ(five->states, 5);
    EXPECT_TRUE(five->reversed);
    EXPECT_FALSE(gui.GetSwitchStyle(3)->reversed);
    EXPECT_EQ(gui.GetSwitchStyle(6)->secondStrip, nullptr);

    // A style without an image still exists and has a size, whereas 29, 33 and -1 give no style at
    // all. Callers must test the style first and its image second.
    EXPECT_EQ(gui.GetButtonStyle(25)->image, nullptr);
    EXPECT_EQ(gui.GetButtonStyle(26)->image, nullptr);
    EXPECT_EQ(gui.GetButtonStyle(26)->width, 13);
    EXPECT_EQ(gui.GetButtonStyle(29), nullptr);
    EXPECT_EQ(gui.GetButtonStyle(0)->secondImage->getResourceId(), 367);
    EXPECT_EQ(gui.GetButtonStyle(13)->image->getResourceId(), 184);
    EXPECT_EQ(gui.GetButtonStyle(33), nullptr);
    EXPECT_EQ(gui.GetButtonStyle(-1), nullptr);

    const ASliderStyle* slider = gui.GetSliderStyle(10);
    EXPECT_EQ(slider->background->getResourceId(), 99001);
    EXPECT_EQ(slider->handleUnderlay, nullptr);
    EXPECT_EQ(gui.GetSliderStyle(0)->background, nullptr);
    EXPECT_EQ(gui.GetSliderStyle(8)->steps, 6);
}

TEST_F(StyleTables, ChoiceTexts)
{
    OrvanGuiInterface gui;
    // Entries count from zero, so the last of 14 is 13. Checking the last entry along with the
    // count catches a text dropped or added in the middle of a table.
    struct Case {
        int style, count, entry;
        const char* text;
    } cases[] = {
        {0, 14, 3, "EG Filter 1"}, {0, 14, 13, "Off"}, {1, 39, 38, "Off"},    {1, 39, 22, "EG VCF 1 IL"},
        {2, 5, 3, "Z 4"},          {2, 5, 4, "Off"},   {3, 17, 15, "Ch 16"},  {3, 17, 16, "Omni"},
        {4, 128, 127, "127"},      {4, 128, 0, "0"},   {5, 7, 2, "ReAssign"}, {5, 7, 6, "UniLast"},
    };
    for (const Case& c : cases) {
        const AChoiceStyle* style = gui.GetChoiceStyle(c.style);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->getNbChoice(), c.count) << c.style;
        EXPECT_STREQ(style->getChoice(c.entry), c.text) << c.style << " " << c.entry;
        // The first two tables use the smaller font; the colours are the same for all six.
        EXPECT_EQ(style->fontSize, c.style < 2 ? 8 : 10);
        EXPECT_EQ(style->textColor, (CColor{0, 230, 0, 255}));
        EXPECT_EQ(style->disabledTextColor, (CColor{0, 128, 0, 255}));
        EXPECT_EQ(style->background, nullptr);
    }
}

}  // namespace
