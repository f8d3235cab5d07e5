// The toolbar's "* " mark over a real instance and its real editor, with the
// audio thread of a host: the values a load, a save or a restore re-sends come
// back from the render thread after the preset was reported clean, and must
// not mark it; a change of the sound must.

#include "core/OrvanaTestRig.h"

#include <string>
#include <thread>
#include <vector>

#include "core/ISoundMapSupport.h"
#include "core/ParamIds.h"
#include "core/SoundMapSupportImpl.h"
#include "editor/OrvanBar.h"
#include "editor/OrvanPanel.h"
#include "editor/OrvanVoicePanel.h"
#include "editor/OrvanaEdit.h"
#include "platform/CBitmap.h"
#include "platform/COptionMenu.h"
#include "platform/PlatformClock.h"
#include "widgets/ASwitch.h"

namespace {

void* const kWindow = reinterpret_cast<void*>(static_cast<intptr_t>(0x5a5a));

class PresetMark : public orvana::test::OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        // This thread is the host's user-interface thread; blocks render on another.
        engineThread.reset();
        setTestMicroseconds(1000000);
        CBitmap::setResourceFolder(juce::File(ORVANA_ARTWORK_DIR));
    }
    void TearDown() override
    {
        OrvanaFixture::TearDown();
        CBitmap::setResourceFolder(juce::File());
        releaseTestClock();
    }

    void open()
    {
        useLibrary({{3, 2}});
        o = create();
        ASSERT_NE(o, nullptr);
        AEffect* e = o->getAeffect();
        ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, kWindow, 0.0f), 1);
        engine = orvana::test::RecordingEngine::last;
        edit = orvanaEditOf(o);
        edit->idle();
        bar = edit->getToolbar();
        ASSERT_NE(bar, nullptr);
        echo();
    }
    // A host block on its audio thread (which performs what the user interface
    // posted and re-sends what that asks for), then the editor's idles.
    void echo()
    {
        std::thread([this] { renderBlock(o, 64); }).join();
        for (int i = 0; i < 3; ++i) {
            advanceTestMicroseconds(50000);
            edit->idle();
        }
    }
    // The toolbar's delay switch turned over, as a click turns it, and echoed.
    void clickDelay()
    {
        CControl* delay = bar->getControl(OrvanBar::kDelayTag);
        ASSERT_NE(delay, nullptr);
        delay->setValue(o->getParameter(OrvanBar::kDelayTag) > 0.5f ? 0.0f : 1.0f);
        bar->valueChanged(delay);
        echo();
    }
    std::string shown() const { return bar->getNameField(2)->getText(); }
    static bool marked(const std::string& text) { return text.rfind("* ", 0) == 0; }
    void choose(COptionMenu* menu, long entry)
    {
        ASSERT_NE(menu, nullptr);
        COptionMenu::setChooser([entry](COptionMenu&) { return std::vector<long>{entry}; });
        menu->takeFocus();
        COptionMenu::setChooser({});
    }

    Orvana* o = nullptr;
    OrvanaEdit* edit = nullptr;
    OrvanBar* bar = nullptr;
};

TEST_F(PresetMark, LoadsShowUnmarkedOnceTheAudioThreadHasEchoedThem)
{
    open();
    EXPECT_FALSE(marked(shown())) << shown();

    // The toolbar's preset menu: another preset of the sub-bank.
    choose(bar->getShownPresetMenu(), 1);
    echo();
    EXPECT_EQ(o->GetIndiceInstrument(), 1);
    EXPECT_FALSE(marked(shown())) << shown();

    // The browser's load: the preset, then the programme-change notice.
    ISoundMapSupport* map = o;
    int id = 0;
    SoundMapSupportImpl::encodeID(0, 1, 1, id);
    map->loadPreset(id);
    map->programChanged();
    echo();
    EXPECT_EQ(o->GetIndiceBanque(), 1);
    EXPECT_FALSE(marked(shown())) << shown();
}

TEST_F(PresetMark, AChangedSoundIsMarkedAndAHostRestoreOfALoadedPresetMarksNothing)
{
    open();
    const std::string name = shown();

    ASSERT_NO_FATAL_FAILURE(clickDelay());
    EXPECT_EQ(shown(), "* " + name);

    // Another preset, then the host puts back the chunk it holds of it.
    choose(bar->getShownPresetMenu(), 2);
    echo();
    const std::string loaded = shown();
    EXPECT_FALSE(marked(loaded)) << loaded;
    void* data = nullptr;
    AEffect* e = o->getAeffect();
    const VstIntPtr size = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
    const std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
    e->dispatcher(e, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), const_cast<char*>(chunk.data()), 0.0f);
    echo();
    EXPECT_EQ(shown(), loaded);
}

// The mark belongs to the instance's sound, not to one opening of its editor:
// closed and opened again, the editor shows the "* " it showed, drawn the
// same; a load while closed opens unmarked; a value the host changed while
// the editor was closed, with no notice to it, opens marked.
TEST_F(PresetMark, AReopenedEditorShowsTheMarkItShowedUnlessALoadCameBetween)
{
    open();
    AEffect* e = o->getAeffect();
    const std::string name = shown();
    ASSERT_NO_FATAL_FAILURE(clickDelay());
    ASSERT_EQ(shown(), "* " + name);
    const auto fieldPixels = [this] {
        CRect field = bar->getNameField(2)->getViewSize();
        std::vector<juce::Colour> pixels;
        const juce::Image& canvas = edit->getFrame()->getCanvas();
        for (int y = static_cast<int>(field.top); y < field.bottom; ++y)
            for (int x = static_cast<int>(field.left); x < field.right; ++x)
                pixels.push_back(canvas.getPixelAt(x, y));
        return pixels;
    };
    const auto reopen = [&] {
        e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, kWindow, 0.0f), 1);
        bar = edit->getToolbar();
        ASSERT_NE(bar, nullptr);
        echo();
    };
    const std::vector<juce::Colour> markedPixels = fieldPixels();

    reopen();
    EXPECT_EQ(shown(), "* " + name);
    EXPECT_TRUE(fieldPixels() == markedPixels) << "drawn as before the close";
    reopen();
    EXPECT_EQ(shown(), "* " + name) << "and again";

    // Another preset while closed: its sound is the clean one.
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    ISoundMapSupport* map = o;
    int id = 0;
    SoundMapSupportImpl::encodeID(0, 1, 1, id);
    map->loadPreset(id);
    map->programChanged();
    std::thread([this] { renderBlock(o, 64); }).join();
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, kWindow, 0.0f), 1);
    bar = edit->getToolbar();
    echo();
    const std::string loaded = shown();
    EXPECT_FALSE(marked(loaded)) << loaded;
    EXPECT_TRUE(fieldPixels() != markedPixels);

    // The host's change while closed, which no notice told the editor.
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    e->setParameter(e, OrvanBar::kDelayTag, o->getParameter(OrvanBar::kDelayTag) > 0.5f ? 0.0f : 1.0f);
    std::thread([this] { renderBlock(o, 64); }).join();
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, kWindow, 0.0f), 1);
    bar = edit->getToolbar();
    echo();
    EXPECT_EQ(shown(), "* " + loaded);
}

// A two-position switch sends the middle of its position's band: off is 0.25,
// on 0.75. Every reader takes 0.25 as off (the widget's frame, the engine's
// pulse switch at 0.5); the preset file keeps the value as written ("%e") and
// a load reads it back as it was.
TEST_F(PresetMark, ASwitchToggledOnAndOffSendsTheMiddleOfItsOffBandWhichPlaysOff)
{
    open();
    ASSERT_NE(edit->getMainPanel(), nullptr);
    ASwitch* square = nullptr;
    for (ASwitch* s : edit->getMainPanel()->getVoicePanel()->getSwitches())
        if (s->getParameterId() == 1001)
            square = s;
    ASSERT_NE(square, nullptr);
    const int squareId = internalSlotId(0, kIntSquare);
    ASSERT_EQ(o->getParameter(squareId), 0.0f) << "the library's presets hold 0";

    square->mousePressed(2, 2, 1);
    EXPECT_FLOAT_EQ(o->getParameter(squareId), 0.75f);
    square->mousePressed(2, 2, 1);
    EXPECT_FLOAT_EQ(o->getParameter(squareId), 0.25f);

    // The engine plays it off, as it did before the two presses.
    engine->clear();
    echo();
    bool sent = false;
    for (const auto& call : engine->calls)
        if (call.command == 17) {
            sent = true;
            EXPECT_EQ(call.record.switch2, 0) << "the pulse is off";
        }
    EXPECT_TRUE(sent) << "the change reached oscillator I";
}

}  // namespace
