// The main panel inside a headless editor over a real instance: the flap's
// motion and its drawing, the pages and their window sizes, the backgrounds.

#include "core/OrvanaTestRig.h"

#include <algorithm>
#include <string>

#include "core/PreferencesManager.h"
#include "editor/OrvanAboutWindow.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanKeyboardPanel.h"
#include "editor/OrvanModulationPanel.h"
#include "editor/OrvanPanelMulti.h"
#include "editor/OrvanVoicePanel.h"
#include "editor/OrvanPanel.h"
#include "editor/OrvanaEdit.h"
#include "platform/CBitmap.h"
#include "platform/PlatformClock.h"
#include "widgets/AFrame.h"

namespace {

using orvana::test::FakeHost;

// Stands between the plugin and FakeHost: window-size requests are kept as (width, height) pairs
// and answered with 1, and other opcodes are passed on unchanged. The callback is a plain function
// pointer bound to no object, so the list has to be static and outlives each test; SetUp empties
// it.
struct SizeRecordingHost {
    static inline std::vector<std::pair<int, int>> sizes;
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        if (opcode == audioMasterSizeWindow) {
            sizes.emplace_back(index, static_cast<int>(value));
            return 1;
        }
        return FakeHost::callback(effect, opcode, index, value, ptr, opt);
    }
};

void* const kWindow = reinterpret_cast<void*>(static_cast<intptr_t>(0x5a5a));

class MainPanel : public orvana::test::OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        SizeRecordingHost::sizes.clear();
        // From here time moves only when pass() advances the clock, so the number of GUI passes
        // does not depend on how fast the machine runs.
        setTestMicroseconds(1'000'000'000);
        CBitmap::setResourceFolder(juce::File(ORVANA_ARTWORK_DIR));
    }
    void TearDown() override
    {
        OrvanaFixture::TearDown();
        CBitmap::setResourceFolder(juce::File());
        releaseTestClock();
    }

    // An open editor after its first idle; the instance's 2088 and 2089 set first.
    OrvanaEdit* open(float matrixOn, float singleMode)
    {
        o = createUnder(&SizeRecordingHost::callback);
        o->setParameter(2088, matrixOn);
        o->setParameter(2089, singleMode);
        edit = orvanaEditOf(o);
        AEffect* e = o->getAeffect();
        // EXPECT and not ASSERT: gtest's fatal assertions return without a value, so they cannot
        // stand in a function that returns a pointer.
        EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, kWindow, 0.0f), 1);
        // Before the first draw: the bridge view's buffer records too.
        edit->getFrame()->setDrawLog(&log);
        edit->idle();
        panel = edit->getMainPanel();
        return edit;
    }
    // One GUI pass.
    void pass()
    {
        // The editor runs a GUI pass only when more than 33 ms have gone by since the last one, so
        // 34 ms gives one pass per call.
        advanceTestMicroseconds(34'000);
        edit->idle();
    }
    std::vector<std::string> linesOf(int bitmap)
    {
        std::vector<std::string> lines;
        // The trailing space ends the number, so a search for 100 does not pick up the lines of
        // bitmap 1001.
        const std::string prefix = "bitmap " + std::to_string(bitmap) + " ";
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    Orvana* o = nullptr;
    OrvanaEdit* edit = nullptr;
    OrvanPanel* panel = nullptr;
    // The frame is given this object's address, so it has to live as long as the editor draws. As
    // a member it is there until TearDown has finished.
    CDrawLog log;
};

TEST_F(MainPanel, OpenedWithTheMatrixOnTheFlapRestsOpenWithoutMotion)
{
    open(1.0f, 0.0f);
    // Position 6 is fully open and 0 closed. It is 6 after the single idle in open(), where a
    // moving flap would have gone only one step per pass.
    EXPECT_EQ(panel->getFlapPosition(), 6);
    pass();
    EXPECT_EQ(panel->getFlapPosition(), 6);
    EXPECT_EQ(panel->getFlapDirection(), 0);
    EXPECT_FALSE(panel->skipAnim());
}

TEST_F(MainPanel, TheMatrixSwitchedOffClosesTheFlapInSixPassesWithItsShadow)
{
    open(1.0f, 0.0f);
    pass();
    o->setParameter(2088, 0.0f);
    EXPECT_EQ(panel->getFlapDirection(), -1);

    // The flap at (22, 134) of the panel; the shadow's rows per position.
    const std::map<int, std::pair<int, int>> shadowRows = {
        {5, {29, 39}}, {4, {50, 67}}, {3, {95, 125}}, {2, {143, 166}}};
    // Each pass moves the flap by one position. Worked at position 5: the strip's picture starts
    // at source row 5 * 178 = 890, 178 being the flap's height (312 - 134), and the shadow goes
    // from row 134 + 29 = 163 to row 134 + 39 = 173. Positions 1 and 0 have no entry in the table
    // and must draw no shadow.
    for (int expected = 5; expected >= 0; --expected) {
        log.clear();
        pass();
        ASSERT_EQ(panel->getFlapPosition(), expected);
        const auto strip = linesOf(1006);
        ASSERT_FALSE(strip.empty()) << expected;
        EXPECT_NE(strip.back().find("transparent dst(22,134,294,312) src(0," + std::to_string(expected * 178) + ")"),
                  std::string::npos)
            << strip.back();
        const auto shadow = linesOf(1007);
        if (shadowRows.count(expected) == 0) {
            EXPECT_TRUE(shadow.empty()) << expected;
            continue;
        }
        const auto [top, bottom] = shadowRows.at(expected);
        ASSERT_FALSE(shadow.empty()) << expected;
        EXPECT_EQ(shadow.back(), "bitmap 1007 alpha 128 dst(28," + std::to_string(134 + top) + ",282," +
                                     std::to_string(134 + bottom) + ") src(0,0)");
        // The shadow lies under the strip.
        EXPECT_LT(std::find(log.begin(), log.end(), shadow.back()), std::find(log.begin(), log.end(), strip.back()));
    }
    pass();
    EXPECT_EQ(panel->getFlapDirection(), 0);
    EXPECT_EQ(panel->getFlapPosition(), 0);
}

TEST_F(MainPanel, SkippingTheAnimationPutsAMovingFlapAtItsEnd)
{
    open(0.0f, 0.0f);
    pass();
    o->setParameter(2088, 1.0f);
    pass();
    pass();
    ASSERT_EQ(panel->getFlapPosition(), 2);
    // skipAnim() answers true when it has ended a motion, so the second call below, with the flap
    // at rest, gives false. It moves the flap alone: 2088 keeps its value.
    EXPECT_TRUE(panel->skipAnim());
    EXPECT_EQ(panel->getFlapPosition(), 6);
    EXPECT_EQ(panel->getFlapDirection(), 0);
    EXPECT_FLOAT_EQ(o->getParameter(2088), 1.0f);
    EXPECT_FALSE(panel->skipAnim());
}

TEST_F(MainPanel, TheBackgroundFollowsTheModeOnPageZeroAndStaysTheKeyboardsOnPageOne)
{
    open(0.0f, 1.0f);
    EXPECT_EQ(panel->getBackground()->getResourceId(), 1001);
    o->setParameter(2089, 0.0f);
    EXPECT_EQ(panel->getBackground()->getResourceId(), 1003);

    edit->getGuiInterface()->setPage(1);
    // Two passes, because the first one after page 0 opens only confirms the flap's rest, and the
    // requested page is applied by the next.
    pass();
    pass();
    ASSERT_EQ(panel->getPage(), 1);
    EXPECT_EQ(panel->getBackground()->getResourceId(), 1004);
    o->setParameter(2089, 1.0f);
    EXPECT_EQ(panel->getBackground()->getResourceId(), 1004);

    // The panel draws its background from below the toolbar's band.
    log.clear();
    panel->repaint();
    pass();
    const auto back = linesOf(1004);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), "bitmap 1004 alpha 255 dst(0,0,1008,600) src(0,21)");
}

TEST_F(MainPanel, PagesAskTheHostForTheirWindowSize)
{
    open(0.0f, 0.0f);
    pass();
    ASSERT_EQ(SizeRecordingHost::sizes.size(), 1u);
    EXPECT_EQ(SizeRecordingHost::sizes.back(), std::make_pair(1008, 608));

    int shown = 0;
    // The repeated 1 at the end covers a request for the page already shown: size and contents
    // must come out the same. "shown" trails one step behind and holds the page expected until the
    // passes have run.
    for (int page : {1, 0, 1, 1}) {
        edit->getGuiInterface()->setPage(page);
        EXPECT_EQ(panel->getPage(), shown) << "applied at a later pass only";
        pass();
        pass();  // after page 0 the flap's rest is confirmed first
        ASSERT_EQ(panel->getPage(), page);
        EXPECT_EQ(SizeRecordingHost::sizes.back(), page == 1 ? std::make_pair(1008, 329) : std::make_pair(1008, 608));
        // The bridge lies below a band of 21 rows, so its height is the window's less 21: 608 - 21
        // = 587 and 329 - 21 = 308.
        EXPECT_EQ(edit->getBridge()->getViewSize().height(), page == 1 ? 308 : 587);
        EXPECT_EQ(edit->getFrame()->getViewSize().height(), page == 1 ? 329 : 608);
        // Page 1 holds the strip alone; page 0 the flap.
        EXPECT_EQ(panel->containsComponent(panel->getTopStrip()), page == 1);
        EXPECT_EQ(panel->containsComponent(panel->getFlap()), page == 0);
        shown = page;
    }
}

TEST_F(MainPanel, PageZeroHoldsTheSubPanelsUnderTheFlapAndPageOneNone)
{
    open(0.0f, 0.0f);
    const auto& children = panel->getComponents();
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back(), panel->getFlap());
    const std::vector<AComponent*> wholePage = {panel->getMultiPanel(), panel->getVoicePanel(),
                                                panel->getKeyboardPanel(), panel->getModulationPanel(),
                                                panel->getFlap()};
    EXPECT_EQ(children, wholePage);
    // The four panels tile the page without gaps: rows 0 to 128, then 128 to 312 split at column
    // 290, then 312 to 587, the height of the bridge.
    EXPECT_EQ(panel->getMultiPanel()->getBounds(), CRect(0, 0, 1008, 128));
    EXPECT_EQ(panel->getKeyboardPanel()->getBounds(), CRect(0, 312, 1008, 587));
    EXPECT_EQ(panel->getModulationPanel()->getBounds(), CRect(0, 128, 290, 312));
    EXPECT_EQ(panel->getVoicePanel()->getBounds(), CRect(290, 128, 1008, 312));
    pass();
    edit->getGuiInterface()->setPage(1);
    pass();
    const std::vector<AComponent*> keyboardPage = {panel->getKeyboardPanel(), panel->getTopStrip()};
    EXPECT_EQ(panel->getComponents(), keyboardPage);
    // The keyboard keeps its 275 rows (587 - 312 and 308 - 33) and only moves up.
    EXPECT_EQ(panel->getKeyboardPanel()->getBounds(), CRect(0, 33, 1008, 308));
}

TEST_F(MainPanel, TheAboutWindowOpensCentredOnPageZeroOnlyAndEveryHideSavesTheTuning)
{
    open(0.0f, 0.0f);
    pass();
    PreferencesManagerImp& store = PreferencesManagerImp::getInstance();
    OrvanAboutWindow* about = panel->getAboutWindow();
    ASSERT_NE(about, nullptr);

    o->setParameter(2105, 0.75f);
    panel->showAbout();
    ASSERT_TRUE(panel->containsComponent(about));
    EXPECT_EQ(about->getX(), (1008 - about->getWidth()) / 2);
    // The rows are centred within 600, the height the background is drawn with, and not within the
    // bridge's 587.
    EXPECT_EQ(about->getY(), (600 - about->getHeight()) / 2);
    // With the stored value gone, the default of -1.0 would come back unless the hide really wrote
    // the 0.75 of 2105. The exact comparison holds because 0.75 has no rounding error as a float.
    store.removeValue("mastertune");
    panel->showAbout();  // a second call hides it
    EXPECT_FALSE(panel->containsComponent(about));
    EXPECT_EQ(store.getDoubleValue("mastertune", -1.0), 0.75);

    // Shown while the page changes: hidden and saved first.
    panel->showAbout();
    store.removeValue("mastertune");
    edit->getGuiInterface()->setPage(1);
    pass();
    ASSERT_EQ(panel->getPage(), 1);
    EXPECT_FALSE(panel->containsComponent(about));
    EXPECT_EQ(store.getDoubleValue("mastertune", -1.0), 0.75);
    panel->showAbout();
    EXPECT_FALSE(panel->containsComponent(about));
}

TEST_F(MainPanel, TheToolbarsPageButtonsSwitchThePageOnTheirRelease)
{
    open(0.0f, 0.0f);
    pass();
    CFrame* frame = edit->getFrame();
    // Frame coordinates: row 12 lies in the toolbar's band above the bridge. A whole pass with the
    // button held shows that the press alone changes no page.
    frame->injectMouseDown(981, 12, kLButton);
    pass();
    EXPECT_EQ(panel->getPage(), 0);
    frame->injectMouseUp(981, 12, 0);
    pass();
    EXPECT_EQ(panel->getPage(), 1);
    EXPECT_EQ(SizeRecordingHost::sizes.back(), std::make_pair(1008, 329));
    frame->injectMouseDown(937, 12, kLButton);
    frame->injectMouseUp(937, 12, 0);
    pass();
    pass();
    EXPECT_EQ(panel->getPage(), 0);
    EXPECT_EQ(SizeRecordingHost::sizes.back(), std::make_pair(1008, 608));
}

}  // namespace
