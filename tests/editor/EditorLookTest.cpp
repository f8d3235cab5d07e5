// The whole editor over a real instance, headless, drawn with the generated
// artwork: what the musician sees is read back from the frame's picture
// (pop-ups leaving with the pointer, the bank menu's arrow, the matrix lamp,
// the learn button, what an idle pass redraws), what the host hears from its
// callback log, and where a choice opens its menu.

#include "core/OrvanaTestRig.h"
#include "core/ParamIds.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controlmap/ControlMapClient.h"
#include "editor/OrvanaEdit.h"
#include "platform/CBitmap.h"
#include "platform/COptionMenu.h"
#include "platform/PlatformClock.h"

namespace {

using orvana::test::FakeHost;

// A host that records the edit gestures and automation it is sent.
struct GestureHost {
    static inline std::vector<std::string> calls;

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        if (opcode == audioMasterBeginEdit)
            calls.push_back("begin " + std::to_string(index));
        else if (opcode == audioMasterEndEdit)
            calls.push_back("end " + std::to_string(index));
        else if (opcode == audioMasterAutomate)
            calls.push_back("automate " + std::to_string(index));
        return FakeHost::callback(effect, opcode, index, value, ptr, opt);
    }
};

void* const kWindow = reinterpret_cast<void*>(static_cast<intptr_t>(0x5a5a));

constexpr int kMatrixId = kIdCordsEnabled;
// Frame points (the bridge view starts 21 rows down).
constexpr int kLevelKnobX = 284, kLevelKnobY = 73;  // part 1's level knob, parameter 530
constexpr int kLevelId = 530;
constexpr int kMatrixLampX = 38, kMatrixLampY = 315;  // the matrix button's centre
constexpr int kLearnButtonX = 880, kLearnMenuX = 908, kLearnY = 10;

class EditorLook : public orvana::test::OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        GestureHost::calls.clear();
        setTestMicroseconds(1'000'000'000);
        CBitmap::setResourceFolder(juce::File(ORVANA_ARTWORK_DIR));
    }
    void TearDown() override
    {
        COptionMenu::setChooser({});
        if (instance != nullptr)
            instance->getAeffect()->dispatcher(instance->getAeffect(), effEditClose, 0, 0, nullptr, 0.0f);
        OrvanaFixture::TearDown();
        CBitmap::setResourceFolder(juce::File());
        releaseTestClock();
    }

    // An instance under the recording host with its editor open and drawn.
    void open(float matrix = 0.0f)
    {
        instance = createUnder(&GestureHost::callback);
        ASSERT_NE(instance, nullptr);
        instance->getControlMapClient().create("Keys");
        instance->setParameter(kMatrixId, matrix);
        AEffect* e = instance->getAeffect();
        ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, kWindow, 0.0f), 1);
        edit = orvanaEditOf(instance);
        frame = edit->getFrame();
        passes(3);
        GestureHost::calls.clear();
    }
    // Editor idles 40 ms apart: each runs a GUI pass.
    void passes(int count)
    {
        for (int i = 0; i < count; ++i) {
            advanceTestMicroseconds(40'000);
            edit->idle();
        }
    }
    juce::Colour pixel(int x, int y) const { return frame->getCanvas().getPixelAt(x, y); }
    // Pixels of the picture in colour, within (left, top) to (right, bottom), or all of it.
    int count(juce::Colour colour, int left = 0, int top = 0, int right = 1008, int bottom = 608) const
    {
        int found = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                found += pixel(x, y) == colour ? 1 : 0;
        return found;
    }
    std::vector<juce::Colour> area(int left, int top, int right, int bottom) const
    {
        std::vector<juce::Colour> pixels;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                pixels.push_back(pixel(x, y));
        return pixels;
    }
    void click(int x, int y)
    {
        frame->injectMouseDown(x, y, kLButton);
        frame->injectMouseUp(x, y, kLButton);
    }

    Orvana* instance = nullptr;
    OrvanaEdit* edit = nullptr;
    CFrame* frame = nullptr;
};

const juce::Colour kValueTooltipFill(224, 208, 160);
const juce::Colour kToolbarTooltipFill(255, 255, 225);

TEST_F(EditorLook, PopUpsLeaveTheScreenWhenThePointerLeavesTheEditor)
{
    open();
    // A knob's value pop-up after a second's rest.
    frame->injectMouseMoved(kLevelKnobX, kLevelKnobY, 0);
    passes(30);
    ASSERT_GT(count(kValueTooltipFill), 0) << "the level knob shows its value";
    frame->injectMouseExited();
    passes(2);
    EXPECT_EQ(count(kValueTooltipFill), 0) << "the value pop-up outlived the pointer's stay";

    // A toolbar tooltip ("Display Entire Synth") after half a second.
    frame->injectMouseMoved(937, 12, 0);
    passes(15);
    ASSERT_GT(count(kToolbarTooltipFill), 0) << "the page button shows its name";
    frame->injectMouseExited();
    passes(2);
    EXPECT_EQ(count(kToolbarTooltipFill), 0) << "the tooltip outlived the pointer's stay";

    // Gone before its time: nothing shows up later.
    frame->injectMouseMoved(kLevelKnobX, kLevelKnobY, 0);
    passes(5);
    frame->injectMouseExited();
    passes(40);
    EXPECT_EQ(count(kValueTooltipFill) + count(kToolbarTooltipFill), 0);
}

TEST_F(EditorLook, TheBankMenusArrowIsDrawnWithoutItsKeyColour)
{
    open();
    const int magenta = count(juce::Colour(255, 0, 255), 99, 3, 106, 20);
    EXPECT_EQ(magenta, 0) << "the toolbar must show through the arrow's key colour";
    // The arrow itself is there: the area is not the bare toolbar band.
    const std::vector<juce::Colour> arrow = area(99, 3, 106, 20);
    EXPECT_GT(std::count_if(arrow.begin(), arrow.end(), [&](juce::Colour c) { return c != arrow.front(); }), 0);
}

TEST_F(EditorLook, TheMatrixButtonsLampIsLitExactlyWhileTheMatrixIsOn)
{
    open(0.0f);
    const juce::Colour off = pixel(kMatrixLampX, kMatrixLampY);
    EXPECT_LT(off.getRed(), 160) << "dark with the matrix off";

    click(kMatrixLampX, kMatrixLampY);  // through the button
    passes(8);                          // the flap opens in six passes
    EXPECT_GT(instance->getParameter(kMatrixId), 0.5f);
    const juce::Colour on = pixel(kMatrixLampX, kMatrixLampY);
    EXPECT_GT(on.getRed(), 200) << "lit with the matrix on";
    EXPECT_GT(on.getRed() - on.getGreen(), 100);

    click(kMatrixLampX, kMatrixLampY);
    passes(8);
    EXPECT_LT(instance->getParameter(kMatrixId), 0.5f);
    EXPECT_EQ(pixel(kMatrixLampX, kMatrixLampY), off) << "dark again";
}

TEST_F(EditorLook, ALoadedConfigurationEndsLearningAndTheLearnButtonShowsIt)
{
    open();
    const auto button = [&] { return area(868, 0, 902, 24); };
    const std::vector<juce::Colour> off = button();
    click(kLearnButtonX, kLearnY);
    passes(1);
    ASSERT_TRUE(instance->isLearningControl());
    const std::vector<juce::Colour> on = button();
    ASSERT_NE(on, off);

    // Entries: New, Save As, Delete, separator, then the configurations.
    COptionMenu::setChooser([](COptionMenu&) { return std::vector<long>{4}; });
    click(kLearnMenuX, kLearnY);
    passes(1);
    EXPECT_FALSE(instance->isLearningControl());
    EXPECT_EQ(button(), off) << "the button still shows learning";
}

TEST_F(EditorLook, APressThatGoesToMidiLearnSendsTheHostNoEditGesture)
{
    open();
    click(kLevelKnobX, kLevelKnobY);
    passes(1);
    EXPECT_EQ(GestureHost::calls.front(), "begin " + std::to_string(kLevelId)) << "an ordinary press edits";
    EXPECT_EQ(GestureHost::calls.back(), "end " + std::to_string(kLevelId));

    click(kLearnButtonX, kLearnY);
    passes(1);
    ASSERT_TRUE(instance->isLearningControl());
    GestureHost::calls.clear();
    const float before = instance->getParameter(kLevelId);
    click(kLevelKnobX + 8, kLevelKnobY);
    passes(1);
    EXPECT_TRUE(GestureHost::calls.empty()) << GestureHost::calls.front();
    EXPECT_EQ(instance->getParameter(kLevelId), before);
}

TEST_F(EditorLook, AChoiceOpensItsMenuAtItsOwnPlaceInTheWindow)
{
    open();
    CRect shownAt;
    COptionMenu::setChooser([&](COptionMenu& menu) {
        shownAt = menu.getViewSize();
        return std::vector<long>{};
    });
    // Zone 1's input choice: panel (765, 46), 24 x 14.
    click(770, 21 + 50);
    EXPECT_EQ(shownAt, CRect(765, 67, 765, 67));
}

// A linear drag: 128 rows cover the range, the knob is drawn at each step
// while the button is held, and its pop-up shows the value the drag set.
TEST_F(EditorLook, ALinearKnobDragIsDrawnAtEachStepAndItsPopUpShowsTheValueSet)
{
    open();
    AEffect* e = instance->getAeffect();
    e->dispatcher(e, effSetEditKnobMode, 0, 2, nullptr, 0.0f);
    e->setParameter(e, kLevelId, 0.25f);
    e->setParameter(e, kIdPopupClic, 0.0f);  // a press brings the value pop-up up
    passes(3);
    frame->injectMouseDown(kLevelKnobX, kLevelKnobY, kLButton);
    passes(2);
    std::vector<juce::Colour> knob = area(271, 60, 297, 86);
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        frame->injectMouseMoved(kLevelKnobX, kLevelKnobY - 8 * step, kLButton);
        passes(1);
        EXPECT_NEAR(e->getParameter(e, kLevelId), 0.25f + 8.0f * step / 128.0f, 1e-5f);
        const std::vector<juce::Colour> now = area(271, 60, 297, 86);
        EXPECT_NE(now, knob) << "drawn while the button is held";
        knob = now;
    }
    // The value pop-up the press brought up, where it stands.
    const auto popUp = [&] {
        int left = 1008, top = 608, right = -1, bottom = -1;
        for (int y = 21; y < 608; ++y)
            for (int x = 0; x < 1008; ++x)
                if (pixel(x, y) == kValueTooltipFill) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? std::vector<juce::Colour>{} : area(left, top, right + 1, bottom + 1);
    };
    const std::vector<juce::Colour> atHalf = popUp();
    ASSERT_FALSE(atHalf.empty()) << "a press brings the value pop-up up";
    // Back a step: the pop-up follows; the host sets the value the drag had
    // reached: the pop-up is drawn as the drag's was.
    frame->injectMouseMoved(kLevelKnobX, kLevelKnobY - 24, kLButton);
    passes(1);
    EXPECT_TRUE(popUp() != atHalf) << "the pop-up follows the drag";
    e->setParameter(e, kLevelId, 0.5f);
    passes(1);
    EXPECT_TRUE(popUp() == atHalf) << "the drag's pop-up named another value than the one it set";
    frame->injectMouseUp(kLevelKnobX, kLevelKnobY - 24, kLButton);
    passes(2);
    EXPECT_TRUE(popUp().empty()) << "the release takes it away";
}

// Where a green LCD text lies in a box of the picture: the pixels whose green
// stands at least halfway from the box's corner (its background) to the
// text's 230.
struct Ink {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int height() const { return bottom < 0 ? 0 : bottom - top + 1; }
};

// The multi band's LCD texts at 100 %: a capital or a digit stands 1493/2048
// of the font's size high (the size is the em; they were 14 % small), and the
// longest entries stand whole inside their boxes, narrowed where needed.
TEST_F(EditorLook, TheMultiBandsDisplayTextsStandAtTheirFontSizeWholeInsideTheirBoxes)
{
    open();
    AEffect* e = instance->getAeffect();
    e->setParameter(e, kIdMultiMode, 0.0f);  // multi mode: the band's widgets show
    passes(3);
    // The longest entries of zone 1's input ("Ch 16") and mode ("ReAssign") choices.
    const auto choose = [&](int x, int y, long entry) {
        COptionMenu::setChooser([entry](COptionMenu&) { return std::vector<long>{entry}; });
        click(x, y);
        COptionMenu::setChooser({});
        passes(2);
    };
    choose(770, 21 + 50, 15);
    choose(860, 21 + 50, 2);

    const struct {
        const char* what;
        int x, y, width;
        long size;
        bool measureHeight;  // a text of capitals and digits only
    } boxes[] = {{"part 1's zone", 95, 21 + 47, 27, 10, true},
                 {"part 1's patch", 129, 21 + 47, 27, 12, true},
                 {"zone 1's input", 765, 21 + 46, 24, 10, false},
                 {"zone 1's range", 799, 21 + 46, 42, 10, false},
                 {"zone 1's mode", 851, 21 + 46, 42, 10, false}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.what);
        const juce::Colour background = pixel(b.x, b.y);
        const int threshold = background.getGreen() + (230 - background.getGreen()) / 2;
        Ink ink;
        for (int y = b.y; y < b.y + 14; ++y)
            for (int x = b.x; x < b.x + b.width; ++x)
                if (pixel(x, y).getGreen() >= threshold && pixel(x, y).getRed() < 100) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
        ASSERT_GT(ink.height(), 0) << "no text";
        if (b.measureHeight) {
            EXPECT_NEAR(ink.height(), 1493.0 / 2048.0 * static_cast<double>(b.size), 1.0);
        }
        // Cut at the box, the text would reach its first or last column.
        EXPECT_GT(ink.left, b.x);
        EXPECT_LT(ink.right, b.x + b.width - 2);
    }
}

TEST_F(EditorLook, AnIdlePassRedrawsOnlyTheTurningFansAndNothingWhenNothingTurns)
{
    open();
    passes(3);
    CDrawLog log;
    frame->setDrawLog(&log);
    const std::vector<juce::Colour> fan = area(20, 67, 83, 130);
    passes(1);
    EXPECT_NE(area(20, 67, 83, 130), fan) << "the fans turn";
    // Each fan's own square, not the band between them, 900 pixels wide.
    EXPECT_TRUE(std::find(log.begin(), log.end(), "clip (20,67,83,130)") != log.end()) << "the left fan";
    EXPECT_TRUE(std::find(log.begin(), log.end(), "clip (925,67,988,130)") != log.end()) << "the right fan";
    EXPECT_TRUE(std::find(log.begin(), log.end(), "clip (20,67,988,130)") == log.end()) << "not their band";
    EXPECT_TRUE(std::find(log.begin(), log.end(), "clip (0,21,1008,608)") == log.end()) << "not the whole view";

    // A fan click stops both: then an idle pass draws nothing at all.
    click(50, 21 + 76);
    passes(2);
    log.clear();
    passes(3);
    EXPECT_TRUE(log.empty()) << log.front();
    frame->setDrawLog(nullptr);
}

}  // namespace
