// The toolbar's controls, idle, value receptors, control events and lifetime,
// over the recording plug-in.

#include "core/ParamIds.h"
#include "editor/ToolbarRig.h"

#include <cmath>
#include <limits>
#include <thread>

#include "support/FileIODoubles.h"

namespace {

using namespace toolbar_test;
using Calls = std::vector<std::string>;

// Asks for the size first and then reads that many bytes. A view without a tooltip gives "(none)",
// which differs from an empty text, and the early return also keeps back() off an empty vector.
std::string tooltipOf(const CView* view)
{
    long size = 0;
    if (!view->getAttributeSize(kCViewTooltipAttribute, size) || size <= 0)
        return "(none)";
    std::vector<char> text(static_cast<size_t>(size));
    long read = 0;
    view->getAttribute(kCViewTooltipAttribute, size, text.data(), read);
    EXPECT_EQ(text.back(), 0) << "stored with its terminator";
    return std::string(text.data());
}

TEST_F(ToolbarTest, EveryControlSitsWhereItsTableRowSaysWithItsArtworkAndTooltip)
{
    openBar();
    // The rows stand in the order in which the bar adds its views, so row i is compared with view
    // i.
    struct Row {
        long tag;
        CRect rect;
        int bitmap;
        const char* tooltip;
    } rows[] = {
        {5000, CRect(7, 1, 38, 23), 129, "Save"},
        {5001, CRect(107, 3, 206, 20), 134, "Current Bank"},
        {5002, CRect(237, 3, 336, 20), 134, "Current Sub-bank"},
        {5003, CRect(367, 3, 466, 20), 134, "Current Preset"},
        {5006, CRect(475, 3, 490, 12), 147, "Preceeding preset"},
        {5007, CRect(475, 12, 490, 19), 146, "Next preset"},
        {5011, CRect(612, 7, 622, 17), 148, "MIDI input activity"},
        {2089, CRect(632, 6, 656, 17), 149, "Polyphony Multiplier led"},
        {2096, CRect(666, 3, 686, 19), 134, "Polyphony Multiplier"},
        {5004, CRect(919, 1, 956, 23), 142, "Display Entire Synth"},
        {5005, CRect(963, 1, 1000, 23), 143, "Display Keyboard Only"},
        {2043, CRect(713, 1, 750, 23), 144, "Delay On/Off"},
        {2041, CRect(757, 1, 794, 23), 145, "Chorus On/Off"},
        {2144, CRect(813, 1, 850, 23), 150, "Open/Close Sound-Map window"},
        {5012, CRect(508, 1, 537, 23), 139, "Import Bank"},
        {5013, CRect(543, 1, 572, 23), 140, "Export Bank/Sub-bank/Preset"},
        // The menus of the current bank, sub-bank and preset, built last.
        {5008, CRect(45, 1, 76, 23), 130, "Save As ..."},
        {2093, CRect(99, 3, 106, 20), 132, "Current Bank"},
        {2094, CRect(229, 3, 236, 20), 135, "Current Sub-bank"},
        {2095, CRect(359, 3, 366, 20), 137, "Current Preset"},
    };
    // An assertion, since the loop relies on views and rows matching one to one; extra learn
    // controls would also shift those behind them.
    ASSERT_EQ(bar->getNbViews(), static_cast<long>(std::size(rows))) << "no learn controls without a client";
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.tag);
        auto* control = dynamic_cast<CControl*>(bar->getView(static_cast<long>(i)));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->getTag(), row.tag) << "added in this order";
        EXPECT_EQ(control->getViewSize(), row.rect);
        EXPECT_EQ(control->getBackground(), BitmapManager::getBitmap(row.bitmap));
        EXPECT_EQ(control->getListener(), bar);
        EXPECT_EQ(tooltipOf(control), row.tooltip);
    }

    for (long tag : {5000L, 5006L, 5007L, 5004L, 5005L, 5012L})
        EXPECT_NE(dynamic_cast<CKickButton*>(bar->getControl(tag)), nullptr) << tag;
    for (long tag : {2043L, 2041L, 2144L})
        EXPECT_NE(dynamic_cast<COnOffButton*>(bar->getControl(tag)), nullptr) << tag;
    for (long tag : {5011L, 2089L})
        EXPECT_NE(dynamic_cast<CMovieBitmap*>(bar->getControl(tag)), nullptr) << tag;
    EXPECT_EQ(bar->getSoundMapButton(), bar->getControl(2144));

    for (int level = 0; level < 3; ++level) {
        const ToolbarTextEdit* field = bar->getNameField(level);
        EXPECT_EQ(field->getFont().getSize(), kNormalFontSmall->getSize());
        EXPECT_EQ(field->getFontColor(), (CColor{0, 255, 0, 255}));
        EXPECT_EQ(field->getStyle(), 0);
    }
    const COptionMenu* poly = bar->getPolyMenu();
    EXPECT_EQ(shown(poly), (std::vector<std::string>{"x1", "x2", "x3", "x4"}));
    EXPECT_EQ(poly->getPressedBackground(), BitmapManager::getBitmap(134));
    EXPECT_EQ(poly->getStyle(), 0);
    EXPECT_EQ(poly->getFont().getSize(), kNormalFontSmall->getSize());
    const COptionMenu* exports = bar->getExportMenu();
    EXPECT_EQ(shown(exports), (std::vector<std::string>{"Bank", "Subbank", "Preset"}));
    EXPECT_EQ(exports->getPressedBackground(), BitmapManager::getBitmap(141));
    EXPECT_EQ(exports->getStyle(), 2048);

    // The nested menus that are not on the toolbar.
    struct MenuRow {
        const COptionMenu* menu;
        long tag;
        int pressed;
        long style;
        const char* tooltip;
    } menus[] = {
        {bar->getBankMenu(), 2093, 133, 3073, "Current Bank"},
        {bar->getSaveMenu(), 5008, 131, 2048, "Save As ..."},
        {bar->getShownSubBankMenu(), 2094, 136, 3073, "Current Sub-bank"},
        {bar->getShownPresetMenu(), 2095, 138, 3073, "Current Preset"},
        {nested(bar->getSaveMenu(), 0), 5009, 135, 2048, "Save sub-bank"},
        {nested(nested(bar->getSaveMenu(), 0), 0), 5010, 137, 2048, "Save preset"},
    };
    for (const MenuRow& row : menus) {
        SCOPED_TRACE(row.tag);
        ASSERT_NE(row.menu, nullptr);
        EXPECT_EQ(row.menu->getTag(), row.tag);
        EXPECT_EQ(row.menu->getPressedBackground(), BitmapManager::getBitmap(row.pressed));
        EXPECT_EQ(row.menu->getStyle(), row.style);
        EXPECT_EQ(row.menu->getListener(), bar);
        EXPECT_EQ(tooltipOf(row.menu), row.tooltip);
    }
    EXPECT_EQ(nested(bar->getSaveMenu(), 0)->getViewSize(), CRect(229, 3, 236, 20));
    EXPECT_EQ(nested(nested(bar->getSaveMenu(), 0), 0)->getViewSize(), CRect(359, 3, 366, 20));
}

TEST_F(ToolbarTest, PressedButtonsAndLitLampsShowTheSecondFrameOfTheirStrips)
{
    openBar();
    // The frame height is that of the control, such as 23 - 1 = 22 for the save button and 12 - 3
    // = 9 for previous, and the second frame begins one height down in the strip.
    struct Case {
        long tag;
        int frameHeight;
    } cases[] = {{5000, 22}, {5006, 9}, {5007, 7}, {5004, 22}, {5005, 22}, {5012, 22}, {5011, 10}, {2089, 11}};
    juce::Image image(juce::Image::ARGB, 1008, OrvanBar::kHeight, true);
    for (const Case& c : cases) {
        CControl* control = bar->getControl(c.tag);
        control->setValue(1.0f);
        CDrawLog log;
        {
            // The context has its own block so that it is gone before the log is read.
            CDrawContext context(image, &log);
            control->draw(&context);
        }
        ASSERT_EQ(log.size(), 1u) << c.tag;
        EXPECT_NE(log[0].find(" src(0," + std::to_string(c.frameHeight) + ")"), std::string::npos)
            << c.tag << ": " << log[0];
    }
}

TEST_F(ToolbarTest, TooltipsShowAfterHalfASecondOfRest)
{
    openBar();
    ASSERT_NE(frame.getTooltipSupport(), nullptr);
    // The point lies on the save button, 7 to 38 across. The rest is measured on a clock that
    // advanceMs moves, so the half second is tried at 499 and at 501 ms.
    frame.injectMouseMoved(20, 10, 0);
    advanceMs(499);
    frame.idle();
    EXPECT_EQ(frame.getTooltipSupport()->getShownText(), "");
    advanceMs(2);
    frame.idle();
    EXPECT_EQ(frame.getTooltipSupport()->getShownText(), "Save");

    closeBar();
    EXPECT_EQ(frame.getTooltipSupport(), nullptr) << "deleted with the toolbar";
}

TEST_F(ToolbarTest, DrawsOnlyWhileInAFrame)
{
    openBar();
    juce::Image image(juce::Image::ARGB, 1008, OrvanBar::kHeight, true);
    CDrawLog inFrame;
    {
        CDrawContext context(image, &inFrame);
        bar->draw(&context);
    }
    EXPECT_FALSE(inFrame.empty());

    // The extra reference keeps the bar alive when the frame drops it, so it can be drawn without
    // a frame. forget() below gives that reference back, and the pointer is cleared since it must
    // not be used again.
    bar->remember();
    frame.removeView(bar, true);
    CDrawLog outside;
    {
        CDrawContext context(image, &outside);
        bar->draw(&context);
        bar->drawRect(&context, CRect(0, 0, 1008, 21));
    }
    EXPECT_TRUE(outside.empty());
    bar->forget();
    bar = nullptr;
}

TEST_F(ToolbarTest, SwitchesAndPolyphonyStartFromTheCurrentValuesAndFollowTheirNotices)
{
    // Set before opening, since the bar reads its starting values when it is built. 0.5 counts as
    // off for the switches, and 2089 works the other way round: 0.0 lights the lamp.
    plugin.values = {{2043, 0.7f}, {2041, 0.5f}, {2096, 2.0f}, {2089, 0.0f}};
    openBar();
    EXPECT_EQ(bar->getControl(2043)->getValue(), 1.0f);
    EXPECT_EQ(bar->getControl(2041)->getValue(), 0.0f) << "on only above 0.5";
    EXPECT_EQ(bar->getPolyMenu()->getCurrent(), 2);
    EXPECT_EQ(bar->getControl(2089)->getValue(), 1.0f);

    gui.setParameter(kIdChorusOn, 0.9f);
    gui.setParameter(kIdDelayOn, 0.1f);
    EXPECT_EQ(bar->getControl(2041)->getValue(), 1.0f);
    EXPECT_EQ(bar->getControl(2043)->getValue(), 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value is cut to a whole number and held to entries 0 to 3: 1.9 gives 1, 7.3 gives 3 and
    // -2 gives 0. 1e30 and NaN have no valid conversion to an integer in C++, so their results are
    // pinned too.
    struct Case {
        float value;
        long entry;
    } entries[] = {{0.0f, 0}, {1.9f, 1}, {3.0f, 3}, {7.3f, 3}, {-2.0f, 0}, {1e30f, 3}, {nan, 0}};
    for (const Case& c : entries) {
        gui.setParameter(kIdPolyphony, c.value);
        EXPECT_EQ(bar->getPolyMenu()->getCurrent(), c.entry) << c.value;
    }
}

TEST_F(ToolbarTest, InSingleModeThePolyphonyMenuIsDarkGreenAndWillNotOpen)
{
    openBar();
    int opened = 0;
    // The counter tells whether the menu opened; the empty path dismisses it at once, so no value
    // changes.
    COptionMenu::setChooser([&opened](COptionMenu&) {
        ++opened;
        return std::vector<long>{};
    });
    // 0.5 itself still counts as multi, and 0.51 is already single.
    struct Case {
        float mode;
        bool multi;
    } cases[] = {{1.0f, false}, {0.5f, true}, {0.51f, false}, {0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gui.setParameter(kIdMultiMode, c.mode);
        EXPECT_EQ(bar->getControl(2089)->getValue(), c.multi ? 1.0f : 0.0f);
        EXPECT_EQ(bar->getPolyMenu()->getMouseEnabled(), c.multi);
        EXPECT_EQ(bar->getPolyMenu()->getFontColor(), c.multi ? kGreenCColor : (CColor{0, 125, 0, 255}));
        opened = 0;
        // The click lands in the middle of the polyphony menu, 666 to 686 across, and goes through
        // the frame, so that the menu's mouse setting takes part.
        frame.injectMouseDown(676, 10, kLButton);
        frame.injectMouseUp(676, 10, kLButton);
        EXPECT_EQ(opened, c.multi ? 1 : 0);
    }
    // Closed to the mouse, the menu still follows the value: 7.3 is held to entry 3.
    gui.setParameter(kIdMultiMode, 1.0f);
    gui.setParameter(kIdPolyphony, 7.3f);
    EXPECT_EQ(bar->getPolyMenu()->getEntryTitle(bar->getPolyMenu()->getCurrent()), "x4") << "still follows 2096";
}

TEST_F(ToolbarTest, TheMidiLampHoldsHalfASecondThatFurtherActivityDoesNotExtend)
{
    openBar();
    // Busy for two seconds, an idle every 20 ms.
    for (int t = 0; t < 2000; t += 20) {
        // Set anew in each round, because an idle uses the activity up.
        plugin.midiActive = 1;
        bar->idle();
        ASSERT_TRUE(bar->isMidiLampOn()) << t;
        EXPECT_EQ(bar->getControl(5011)->getValue(), 1.0f);
        advanceMs(20);
    }
    bar->idle();
    EXPECT_FALSE(bar->isMidiLampOn()) << "off at the first idle without activity";
    EXPECT_EQ(bar->getControl(5011)->getValue(), 0.0f);

    // Traced from here: on at 0 ms, activity at 400, still on at 499, off at 500. Had the activity
    // extended the hold, the lamp would last until 900.
    plugin.midiActive = 1;
    bar->idle();
    advanceMs(400);
    plugin.midiActive = 1;
    bar->idle();
    advanceMs(99);
    bar->idle();
    EXPECT_TRUE(bar->isMidiLampOn()) << "499 ms after switching on";
    advanceMs(1);
    bar->idle();
    EXPECT_FALSE(bar->isMidiLampOn()) << "the activity at 400 ms moved nothing";
}

TEST_F(ToolbarTest, NoticesBetweenTwoIdlesGiveOneRebuild)
{
    openBar();
    // This idle takes any rebuild left over from opening, so the count below starts from rest.
    bar->idle();
    const int before = plugin.treeReads;
    bar->idle();
    EXPECT_EQ(plugin.treeReads, before) << "no notice, no rebuild";

    // The bar registers itself, once; asserted because the notices below go through listeners[0].
    ASSERT_EQ(plugin.listeners, std::vector<PresetTreeListener*>{bar});
    // Notices leave a mark for the idle, so three of different kinds still cost one read of the
    // tree.
    plugin.listeners[0]->PresetListChanged();
    plugin.listeners[0]->BankListChanged();
    bar->programChanged();
    bar->idle();
    EXPECT_EQ(plugin.treeReads, before + 1);
    bar->idle();
    EXPECT_EQ(plugin.treeReads, before + 1);

    // The join puts the notice before the idle, so the idle is sure to see it; the tree is still
    // read on this thread.
    std::thread other([this] { plugin.listeners[0]->SubBankListChanged(); });
    other.join();
    bar->idle();
    EXPECT_EQ(plugin.treeReads, before + 2) << "a notice from another thread is picked up";
}

TEST_F(ToolbarTest, ThePresetFieldMarksAModifiedPresetUntilItIsCleanAgain)
{
    plugin.select(3, 0, 1);
    openBar();
    EXPECT_EQ(fieldText(0), "User 2");
    EXPECT_EQ(fieldText(1), "S30");
    EXPECT_EQ(fieldText(2), "P301");

    gui.setParameter(kIdChorusOn, 1.0f);
    EXPECT_EQ(fieldText(2), "* P301");
    gui.setParameter(kIdDelayOn, 1.0f);
    EXPECT_EQ(fieldText(2), "* P301");
    bar->presetClean();
    EXPECT_EQ(fieldText(2), "P301");

    // Marks the preset again, so that programChanged has a mark to clear. The flag drops at once,
    // while the field's text waits for the idle.
    gui.setParameter(kIdChorusOn, 0.0f);
    plugin.select(3, 0, 0);
    bar->programChanged();
    EXPECT_FALSE(bar->isPresetModified());
    bar->idle();
    EXPECT_EQ(fieldText(2), "P300") << "names rebuilt at the idle, without the mark";
}

TEST_F(ToolbarTest, TheSoundMapIsToldTheCurrentPresetsId)
{
    plugin.select(1, 2, 1);
    openBar();
    EXPECT_TRUE(bar->isSoundMapChangePending());
    // Each index counts from 1 in the id: bank 1, sub-bank 2, preset 1 give 2, 003 and 002, so 2 *
    // 1000000 + 3 * 1000 + 2 = 2003002.
    EXPECT_EQ(bar->getPendingPresetId(), 2003002);
    bar->idle();
    EXPECT_TRUE(bar->isSoundMapChangePending()) << "no window to take it: it waits";

    // The recording plug-in has no side of the browser contract: a press opens
    // nothing and leaves the button at 0.
    press(2144);
    EXPECT_EQ(plugin.calls, (Calls{"setParameter 2144 1"}));
    gui.setParameter(kIdSoundMapOpen, 1.0f);
    EXPECT_EQ(bar->getControl(2144)->getValue(), 0.0f);
    bar->processWindowVisibilityChanged(nullptr);
    EXPECT_EQ(bar->getSoundMapWindow(), nullptr);
}

TEST_F(ToolbarTest, ButtonsActAsTheirTagsSay)
{
    // Save, previous and next act when pressed (1.0), the page buttons when released (0.0). Save
    // needs a user bank, so banks 0 and 5 write nothing. From preset 1, previous asks for 0 and
    // next for 2. The two switches pass their value on as it is.
    struct Case {
        const char* what;
        long tag;
        float value;
        long bank, preset;
        Calls calls;
        std::vector<std::string> pages;
    } cases[] = {
        {"save on a user bank", 5000, 1.0f, 2, 1, {"WriteModularParameter"}, {}},
        {"save released", 5000, 0.0f, 2, 1, {}, {}},
        {"save on a factory bank", 5000, 1.0f, 0, 1, {}, {}},
        {"save on All", 5000, 1.0f, 5, 1, {}, {}},
        {"previous", 5006, 1.0f, 2, 1, {"SetIndiceInstrument 0"}, {}},
        {"previous released", 5006, 0.0f, 2, 1, {}, {}},
        {"next", 5007, 1.0f, 2, 1, {"SetIndiceInstrument 2"}, {}},
        {"whole page pressed", 5004, 1.0f, 2, 1, {}, {}},
        {"whole page released", 5004, 0.0f, 2, 1, {}, {"0 deferred"}},
        {"keyboard page released", 5005, 0.0f, 2, 1, {}, {"1 deferred"}},
        {"chorus", 2041, 1.0f, 2, 1, {"setParameter 2041 1"}, {}},
        {"delay", 2043, 0.0f, 2, 1, {"setParameter 2043 0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugin.select(c.bank, 0, c.preset);
        openBar();
        // Cleared after opening, so that just the pages asked for by the click are compared.
        panel.pages.clear();
        click(c.tag, c.value);
        EXPECT_EQ(plugin.calls, c.calls);
        EXPECT_EQ(panel.pages, c.pages);
        closeBar();
    }
}

TEST_F(ToolbarTest, PreviousOnTheFirstAndNextOnTheLastChangeNothingAndKeepTheMark)
{
    for (long tag : {5006L, 5007L}) {
        SCOPED_TRACE(tag);
        // S20 of User 1 holds three presets, so 0 and 2 are its ends; there is no wrap-around.
        plugin.select(2, 0, tag == 5006 ? 0 : 2);
        openBar();
        // The mark is set first, so a press that reloaded the preset would be caught by its loss.
        bar->presetModified();
        press(tag);
        bar->idle();
        EXPECT_EQ(plugin.calls, Calls{});
        EXPECT_EQ(fieldText(2), tag == 5006 ? "* P200" : "* P202");
        closeBar();
    }
}

TEST_F(ToolbarTest, TheMenusOfThePolyphonyAndTheExportsReportTheirEntries)
{
    // The factory's lambda refers to this local script, so the factory has to be reset at the end
    // before the script goes away.
    orvana::test::FileIOScript script;
    CCPFileIO::SetFactory([&script](PluginSpecific* s) { return new orvana::test::ScriptedFileIO(s, script); });
    openBar();
    struct Case {
        COptionMenu* menu;
        std::vector<long> path;
        Calls calls;
    } cases[] = {
        {bar->getPolyMenu(), {3}, {"setParameter 2096 3"}}, {bar->getPolyMenu(), {}, {}},
        {bar->getExportMenu(), {0}, {"ExportBank"}},        {bar->getExportMenu(), {1}, {"ExportSubbank"}},
        {bar->getExportMenu(), {2}, {"ExportPreset"}},      {bar->getExportMenu(), {}, {}},
    };
    for (const Case& c : cases) {
        // A fresh script per case, so that the scripted answer meets this case's own dialog. An
        // empty path starts no export and leaves the calls empty.
        script = {};
        script.failNth("NewWithFileDialog", 1, 0);  // the user chose a file
        plugin.clear();
        choose(c.menu, c.path);
        EXPECT_EQ(plugin.calls, c.calls) << (c.path.empty() ? -1 : c.path[0]);
    }

    // An import rebuilds at the next idle whatever became of it.
    script = {};
    script.failNth("OpenWithFileDialog", 1, CCPFileIO::kFailed);
    // Clears any pending rebuild first, so that the one counted below is owed to the import.
    bar->idle();
    const int before = plugin.treeReads;
    press(5012);
    EXPECT_EQ(script.log, Calls{"OpenWithFileDialog"});
    bar->idle();
    EXPECT_EQ(plugin.treeReads, before + 1);
    CCPFileIO::SetFactory({});
}

TEST_F(ToolbarTest, ClosingLeavesNoListenerNoReceptorAndNoView)
{
    openBar();
    closeBar();
    EXPECT_TRUE(plugin.listeners.empty());
    // A receptor or view left behind would be reached by these calls after the bar is gone.
    gui.setParameter(kIdChorusOn, 1.0f);
    gui.setParameter(kIdPolyphony, 2.0f);
    gui.presetModified();
    EXPECT_EQ(frame.getNbViews(), 0);
}

TEST_F(ToolbarTest, ManyRebuildsAndToolbarsLeaveNothingBehind)
{
    for (int round = 0; round < 20; ++round) {
        openBar();
        for (int i = 0; i < 10; ++i) {
            plugin.listeners[0]->PresetListChanged();
            bar->idle();
        }
        closeBar();
    }
    openBar();
    for (int i = 0; i < 200; ++i) {
        // Cycles through user banks 2, 3 and 4 so that each rebuild shows another bank. The last
        // round, i = 199, gives 2 + 199 % 3 = 3, the bank named "User 2".
        plugin.select(2 + i % 3, 0, 0);
        bar->programChanged();
        bar->idle();
    }
    EXPECT_EQ(shown(bar->getBankMenu())[bar->getBankMenu()->getNbEntries() - 1], "Delete bank \"User 2\"");
}

}  // namespace
