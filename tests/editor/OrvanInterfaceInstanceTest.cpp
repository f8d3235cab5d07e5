// The instrument adapter over a real instance started through the entry path:
// the learn window's Min and Max pseudo-ids on the real control map, the knob
// mode by host, and the value pop-up preferences.

#include "core/ParamIds.h"
#include "InterfacesOnInstance.h"

#include <cstring>
#include <string>

#include "platform/AEffGUIEditor.h"
#include "widgets/AMidiLearnWindow.h"
#include "widgets/BitmapManager.h"

namespace {

using orvana::test::FakeHost;

// A host with a vendor and a product string of its own.
struct NamedHost {
    // The names are static because the host callback is a plain function that carries no object of
    // the test.
    static inline std::string vendor;
    static inline std::string product;

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        // The copy takes one byte more than the length, for the terminator. An empty name is still
        // written but answered with 0, as from a host that does not tell it.
        if (opcode == audioMasterGetVendorString || opcode == audioMasterGetProductString) {
            const std::string& text = opcode == audioMasterGetVendorString ? vendor : product;
            std::memcpy(ptr, text.c_str(), text.size() + 1);
            return text.empty() ? 0 : 1;
        }
        return FakeHost::callback(effect, opcode, index, value, ptr, opt);
    }
};

class AdapterOnInstance : public panel_test::InterfacesOnInstance<> {
protected:
    void SetUp() override
    {
        InterfacesOnInstance::SetUp();
        // The names outlive a test, so they are set again each time. Tests that need others change
        // them before starting the instance, so that questions asked during start-up already get
        // the new ones.
        NamedHost::vendor = "Some Host Maker";
        NamedHost::product = "Some Host";
    }
    Orvana* start() { return startUnder(&NamedHost::callback); }
};

TEST_F(AdapterOnInstance, MinAndMaxOfTheLearnWindowChangeTheLearntMappingNotTheProgramme)
{
    Orvana* o = start();
    // Learning writes into the current control map, so one is created before anything is assigned.
    o->getControlMapClient().create("Learn");
    const int parameter = 134;
    // The instrument's own values under the two pseudo-ids are kept, to show later that the writes
    // did not fall through to it.
    const float before[2] = {o->getParameter(kIdLearnMin), o->getParameter(kIdLearnMax)};
    // This parameter becomes the one the Min and Max ids act on. 134 is a host id, slot 2's
    // parameter 10 (2 * 62 + 10).
    adapter->startLearningControl(parameter);
    EXPECT_TRUE(adapter->isLearningControl());
    adapter->assignControl(Type::cc, 7, parameter);
    EXPECT_EQ(adapter->getControlType(parameter), Type::cc);
    EXPECT_EQ(adapter->getControlId(parameter), 7);

    // Neither call names a controller or a parameter: the adapter finds the mapping through the
    // parameter being learnt. The 0.2 must then be readable both from the mapping and through the
    // pseudo-id.
    adapter->setParameter(kIdLearnMin, 0.2f);
    adapter->setParameter(kIdLearnMax, 0.6f);
    EXPECT_FLOAT_EQ(adapter->getControlMin(Type::cc, 7, parameter), 0.2f);
    EXPECT_FLOAT_EQ(adapter->getControlMax(Type::cc, 7, parameter), 0.6f);
    EXPECT_FLOAT_EQ(adapter->getParameter(kIdLearnMin), 0.2f);
    EXPECT_FLOAT_EQ(adapter->getParameter(kIdLearnMax), 0.6f);
    EXPECT_EQ(o->getParameter(kIdLearnMin), before[0]);
    EXPECT_EQ(o->getParameter(kIdLearnMax), before[1]);

    adapter->stopLearningControl(parameter);
    EXPECT_FALSE(adapter->isLearningControl());
}

// Draws nothing; the test needs just a component with a place in the panel for the window to open
// from.
struct Assignable : AAssignableComponent {
    Assignable() : AAssignableComponent(true) {}
    void paint(CDrawContext*, int, int) override {}
};

TEST_F(AdapterOnInstance, ALearnPressOpensTheMidiAssignmentWindowWhichClosingEndsAndDeletes)
{
    Orvana* o = start();
    o->getControlMapClient().create("Learn");
    // Declared outside the inner block, so the cache is released after the panel and its window,
    // which draw from it.
    struct CachedBitmaps {
        CachedBitmaps() { BitmapManager::regist(); }
        ~CachedBitmaps() { BitmapManager::unregist(); }
    } bitmaps;
    {
        APanel root(adapter.get(), gui.get());
        root.setBounds(0, 0, 1008, 587);
        Assignable widget;
        widget.setBounds(100, 100, 20, 20);
        root.addComponent(&widget);
        const int parameter = 134;

        // As a press in learn mode does: the window, then the learning.
        adapter->openLearnWindow(&widget, parameter);
        adapter->startLearningControl(parameter);
        // The cast gives null both when no window is open and when it is of another kind, so the
        // assertion covers the two before the panel is used.
        auto* window = dynamic_cast<AMidiLearnWindow*>(root.getWindow());
        ASSERT_NE(window, nullptr);
        AMidiLearnPanel* panel = window->getPanel();
        EXPECT_STREQ(panel->getStateDisplay()->getText(), "UNASSIGNED");
        adapter->assignControl(Type::cc, 7, parameter);
        // The window picks up the new assignment on the idle pass, not during assignControl, so
        // the text is read after it.
        root.idle();
        EXPECT_STREQ(panel->getStateDisplay()->getText(), "ASSIGNED");
        EXPECT_EQ(panel->getCCChoice()->getValue(), 7);

        // Closing must clear three things together: the panel's window, the adapter's pointer and
        // the learnt parameter, where -1 means none. The mapping itself stays.
        adapter->closeLearnWindow();
        EXPECT_EQ(root.getWindow(), nullptr);
        EXPECT_EQ(adapter->getLearnWindow(), nullptr);
        EXPECT_EQ(o->getControlMapClient().getLearntParameter(), -1);
        EXPECT_EQ(adapter->getControlId(parameter), 7) << "closing keeps the assignment";
        // The widget is a local that is destroyed before the panel, so it is taken out first and
        // the panel keeps no pointer to it.
        root.removeComponent(&widget);
    }
}

TEST_F(AdapterOnInstance, KnobModeIsLinearUnderTheHostsThatDragTheirOwnWay)
{
    // Mode 2 is linear, 1 relative circular and 0 circular. Some rows are decided by the vendor,
    // one by the product and one by an empty product name; the last two follow the mode the host
    // sets.
    struct Case {
        const char* vendor;
        const char* product;
        int mode;
    } cases[] = {
        {"FXpansion Audio", "Some Host", 2}, {"ProTools", "Some Host", 2},         {"DigitalPerformer", "Some Host", 2},
        {"Some Host Maker", "Logic Pro", 2}, {"MorvaneAudioUnit", "Some Host", 2}, {"Some Host Maker", "", 2},
        {"Some Host Maker", "Some Host", 1}, {"Image-Line", "FL Studio", 1},
    };
    for (const Case& c : cases) {
        NamedHost::vendor = c.vendor;
        NamedHost::product = c.product;
        Orvana* o = start();
        // The host sets its mode on an editor of the kit's editor base.
        auto* editor = new AEffGUIEditor(o);
        o->setEditor(editor);
        o->dispatcher(effSetEditKnobMode, 0, kRelativCircularMode, nullptr, 0.0f);
        EXPECT_EQ(adapter->getKnobMode(), c.mode) << c.vendor << " / " << c.product;
        o->dispatcher(effSetEditKnobMode, 0, kCircularMode, nullptr, 0.0f);
        // A second request tells a fixed answer from a followed one: forced hosts stay at 2, the
        // others move from 1 to 0.
        EXPECT_EQ(adapter->getKnobMode(), c.mode == 2 ? 2 : 0) << c.vendor;
        // The interfaces go before the instance they point to. Each round needs a new instance,
        // since the host's names belong to its start.
        gui.reset();
        adapter.reset();
        destroy(o);
    }
}

TEST_F(AdapterOnInstance, PopUpAnswersFollowTheStoredPreferences)
{
    Orvana* o = start();
    // The stored values work as off switches: clic at 1 silences both pop-ups, over at 1 silences
    // just the one on mouse over.
    struct Case {
        float clic, over;
        bool onOver, onClic;
    } cases[] = {{0, 0, true, true}, {0, 1, false, true}, {1, 0, false, false}};
    for (const Case& c : cases) {
        o->setParameter(kIdPopupClic, c.clic);
        o->setParameter(kIdPopupOver, c.over);
        EXPECT_EQ(adapter->controlPopupOnMouseOver(), c.onOver);
        EXPECT_EQ(adapter->controlPopupOnMouseClic(), c.onClic);
    }
}

}  // namespace
