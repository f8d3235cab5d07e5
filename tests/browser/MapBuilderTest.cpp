/*
 * Tests the rebuild of the preset map from the job itself up to its windows. The job loads the
 * presets, places them, writes the cache file and then the picture, reporting each step through
 * one callback and asking a cancel check through another; tests join the two with a shared flag to
 * cancel inside a chosen step. Old contents are planted in both files, so it shows which of them a
 * cancelled or failed run replaced. The weights are static and outlive a test, so tests that
 * change them put them back. The window tests need a display and answer modal loops from a timer.
 */
#include "core/BusyCounterScope.h"
#include "platform/JuceGlue.h"
#include "browser/CPresetCache.h"
#include "browser/MapBuilderJob.h"
#include "browser/MapBuilderSettings.h"
#include "browser/PresetMapBuilder.h"
#include "support/FileIODoubles.h"
#include "support/RecordingSoundMap.h"
#include "support/ScriptedBrowserModals.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <thread>

namespace fs = std::filesystem;
using orvana::test::RecordingSoundMap;
using orvana::test::ScopedFileIODouble;
using orvana::test::ScriptedBrowserModals;
using orvana::test::TempHome;

namespace {

void noSleep(int)
{
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A library of presets in a temporary data folder holding an old cache and picture.
class MapBuilding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set for the whole process, so TearDown has to take it out again before other tests run.
        BusyCounterScope::setSleep(&noSleep);
        fs::create_directories(home.dataFolder() + "/save");
        cacheFile = home.dataFolder() + "/save/presetCache.dat";
        imageFile = home.dataFolder() + "/save/mapBackground.png";
        std::ofstream(cacheFile, std::ios::binary) << "old cache\n";
        std::ofstream(imageFile, std::ios::binary) << "old picture";
        support.imageRoot = home.dataFolder();
        // Saved order matters: the first preset is the one a cancel after one load leaves in
        // loadedIds, and the last is looked up by index in the written cache.
        support.addPreset("Warm", "Factory", 1, 0.01f);
        support.addPreset("Cold", "Factory", 3, 0.05f);
        support.addPreset("Bright", "User", 9, 0.02f);
        support.addPreset("Dark", "User", 2, 0.07f);
    }
    void TearDown() override { BusyCounterScope::setSleep(nullptr); }

    struct Run {
        bool completed;
        // Progress and message of each report, in order, so a test can see how far a run came and
        // not only whether it completed.
        std::vector<std::pair<double, std::string>> steps;
    };
    Run runJob(const CancelCheck& cancelled = {})
    {
        Run run{};
        MapBuilderJob job(
            &support,
            [&](double progress, const juce::String& message) {
                run.steps.emplace_back(progress, message.toStdString());
            },
            cancelled);
        run.completed = job.run();
        return run;
    }
    // True only if both files are untouched. A false result means at least one changed, not that
    // both did.
    bool oldFilesKept() { return readFile(cacheFile) == "old cache\n" && readFile(imageFile) == "old picture"; }

    // Declared first, so JUCE is up before the other members are built and shuts down after they
    // are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    TempHome home;
    RecordingSoundMap support;
    fs::path cacheFile, imageFile;
};

// The fractions are exact in binary, so the steps can be compared with == without a tolerance.
const std::vector<std::pair<double, std::string>> kAllSteps = {
    {0.0, "Analysing all presets (1-2 min.)..."},
    {0.25, "Placing presets on map (~10 min.)..."},
    {0.5, "Computing map background (~5 min.)..."},
    {0.75, "Completed !"},
};

}  // namespace

TEST_F(MapBuilding, ARebuildShowsItsFourStepsAndWritesBothFiles)
{
    const Run run = runJob();
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.steps, kAllSteps);
    EXPECT_EQ(support.loadedIds.size(), 4u);
    // Back at zero, the lock count shows the job has released what it took; the tests that cancel
    // or fail check the same.
    EXPECT_EQ(support.getProcessLock()->load(), 0);

    CPresetCache cache;
    cache.loadCache("save/presetCache.dat", support.getPluginSpecific());
    ASSERT_EQ(cache.entries().size(), 4u);
    EXPECT_STREQ(cache.entries()[3].name, "Dark");
    // Each bound starts at the opposite end, so 0 and 1023 can only come from entries. The placed
    // presets must span the full width of the plane.
    float lowX = 1023, highX = 0;
    for (const auto& e : cache.entries()) {
        lowX = std::min(lowX, e.x);
        highX = std::max(highX, e.x);
    }
    EXPECT_EQ(lowX, 0.0f);
    EXPECT_EQ(highX, 1023.0f);

    const juce::Image picture = juce::ImageFileFormat::loadFrom(juce::File(imageFile.string()));
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), 1024);
    EXPECT_EQ(picture.getHeight(), 1024);
}

TEST_F(MapBuilding, ACancelAfterTheFirstPresetLoadsNoOtherAndKeepsBothFiles)
{
    // Says yes as soon as one preset is loaded, so the run stops inside the first step and reports
    // no second one.
    const Run run = runJob([&] { return support.loads >= 1; });
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(support.loadedIds, std::vector<int>{1001001});
    EXPECT_EQ(run.steps.size(), 1u);
    EXPECT_TRUE(oldFilesKept());
    EXPECT_EQ(support.getProcessLock()->load(), 0);
}

TEST_F(MapBuilding, ACancelDuringThePictureKeepsTheOldPictureBesideTheNewCache)
{
    // The progress callback raises the flag when the picture step begins, and the cancel check
    // reads it. By then the cache file has been written, so it is new while the picture is still
    // the old one.
    bool picturing = false;
    MapBuilderJob job(
        &support, [&](double progress, const juce::String&) { picturing = progress == 0.5; },
        [&] { return picturing; });
    EXPECT_FALSE(job.run());
    EXPECT_NE(readFile(cacheFile), "old cache\n");
    EXPECT_EQ(readFile(imageFile), "old picture");
}

// The scaling of a large library runs for minutes: a cancel asked during it
// is seen there, and the cache file and the picture keep their contents.
TEST_F(MapBuilding, ACancelDuringTheScalingStopsItAtOnceAndKeepsBothFiles)
{
    // With the four from SetUp this makes 64 presets, enough for the scaling to ask at least 20
    // times.
    for (int i = 0; i < 60; ++i)
        support.addPreset("More", "User", i % 12, 0.001f * i);
    bool placing = false;
    int askedWhilePlacing = 0;
    MapBuilderJob job(
        &support, [&](double progress, const juce::String&) { placing = progress == 0.25; },
        [&] {
            // Questions asked during the loading aren't counted. The answer turns to yes at the
            // 20th question while placing and stays yes, so a total above 20 would mean the
            // scaling went on.
            askedWhilePlacing += placing ? 1 : 0;
            return askedWhilePlacing >= 20;
        });
    EXPECT_FALSE(job.run());
    EXPECT_EQ(askedWhilePlacing, 20) << "the scaling went on after the cancel";
    EXPECT_TRUE(oldFilesKept());
    EXPECT_EQ(support.getProcessLock()->load(), 0);
}

TEST_F(MapBuilding, AFileThatCannotBeWrittenOrMemoryRunningOutEndsTheJobUncompleted)
{
    struct Case {
        const char* what;
        // Counts opens through the file interface within one run; 0 scripts no failure.
        int failingOpen;  // 1: the cache file, 2: the picture
        bool outOfMemory;
        bool cacheKept;
    };
    for (const Case c : {Case{"cache refused", 1, false, true}, Case{"picture refused", 2, false, false},
                         Case{"out of memory", 0, true, true}}) {
        SCOPED_TRACE(c.what);
        // The case with the refused picture leaves a new cache behind, so the old contents are
        // planted again each time. No case replaces the picture, so it needs no reset.
        std::ofstream(cacheFile, std::ios::binary) << "old cache\n";
        ScopedFileIODouble files;
        if (c.failingOpen > 0)
            files.script.failNth("Open", c.failingOpen, CCPFileIO::kCannotOpen);
        // The hook refers to this round's c and is replaced in the next round. After the loop it
        // refers to a case that is gone, so nothing may be loaded there.
        support.onLoad = [&](int id) {
            // Throws in the middle of the walk, before the cache is written. The job has to turn
            // the exception into an uncompleted run and still release the lock.
            if (c.outOfMemory && id == 1001003)
                throw std::bad_alloc();
        };
        const Run run = runJob();
        EXPECT_FALSE(run.completed);
        // Calling back() relies on the first step being reported before anything can fail.
        EXPECT_NE(run.steps.back().second, "Completed !");
        EXPECT_EQ(readFile(cacheFile) == "old cache\n", c.cacheKept);
        EXPECT_EQ(readFile(imageFile), "old picture");
        EXPECT_EQ(support.getProcessLock()->load(), 0);
    }
}

TEST_F(MapBuilding, TheSettingsKeepTheirFourWeightsAndLayout)
{
    MapBuilderSettings settings;
    EXPECT_EQ(settings.getWidth(), 500);
    EXPECT_EQ(settings.getHeight(), 220);
    // Written through the constant and read by its text, which ties the key to the spelling "Par".
    settings.setWeight(MapBuilderSettings::kWeightParams, 7.0f);
    EXPECT_EQ(settings.getWeight("Par"), 7.0f);
    // An unknown key is ignored when set and reads as 0, just as a known weight does that hasn't
    // been set.
    settings.setWeight("Other", 3.0f);
    EXPECT_EQ(settings.getWeight("Other"), 0.0f);
    for (const char* key : {"Inst", "Att", "Matx"})
        EXPECT_EQ(settings.getWeight(key), 0.0f) << key;
    settings.setWeight("Inst", 12.0f);
    EXPECT_EQ(settings.getWeight("Inst"), 10.0f) << "the sliders end at 10";

    // Four rows of label and slider, then the button. Children 0 and 1 are the first row and 6 and
    // 7 the fourth, at y = 8 + 3 * 24 = 80.
    ASSERT_EQ(settings.getNumChildComponents(), 9);
    struct Place {
        int child, x, y, w, h;
        const char* name;
    };
    for (const Place p : {Place{0, 8, 8, 150, 24, "new label"}, Place{1, 184, 8, 280, 24, "slider inst"},
                          Place{6, 8, 80, 150, 24, "new label"}, Place{7, 184, 80, 280, 24, "slider matrix"},
                          Place{8, 209, 144, 150, 24, "new button"}}) {
        const juce::Component* child = settings.getChildComponent(p.child);
        EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(p.x, p.y, p.w, p.h)) << p.name;
        EXPECT_EQ(child->getName(), juce::String(p.name));
    }
    auto* label = dynamic_cast<juce::Label*>(settings.getChildComponent(2));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Attributes Weight:");
    auto* ok = dynamic_cast<juce::TextButton*>(settings.getChildComponent(8));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getButtonText(), "OK");
    // OK outside a dialog window has nothing to end.
    ok->triggerClick();
    // A triggered click is posted as a message, so the loop has to run for the button to handle
    // it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

TEST_F(MapBuilding, TheWeightsChangeOnlyWhenTheSettingsDialogIsAccepted)
{
    ScriptedBrowserModals modals;
    // The weights are shared by the whole process and are copied back at the end. An ASSERT in
    // between would leave the test early and skip that.
    const float saved[4] = {CPresetCache::sWeights[0], CPresetCache::sWeights[1], CPresetCache::sWeights[2],
                            CPresetCache::sWeights[3]};
    float shownParams = -1.0f;
    // Stands in for the user: notes the value the panel opened with, moves two sliders and closes
    // without accepting. The edits must then stay in the panel.
    modals.dialogAnswer = [&](juce::Component& content) {
        auto& settings = dynamic_cast<MapBuilderSettings&>(content);
        shownParams = settings.getWeight("Par");
        settings.setWeight("Par", 4.5f);
        settings.setWeight("Matx", 0.0f);
        return 0;
    };
    EXPECT_FALSE(MapBuilderSettings::editWeights(modals, nullptr));
    EXPECT_EQ(shownParams, 7.0f);
    EXPECT_EQ(CPresetCache::sWeights[2], 7.0f);

    // A copy is needed because the next line replaces dialogAnswer; calling the member from its
    // own replacement would recurse without end.
    auto answer = modals.dialogAnswer;
    // The comma runs the same edits, drops their 0 and answers kAccepted, so the answer is the
    // only difference between the two rounds.
    modals.dialogAnswer = [&](juce::Component& content) { return answer(content), MapBuilderSettings::kAccepted; };
    EXPECT_TRUE(MapBuilderSettings::editWeights(modals, nullptr));
    // The first two weights weren't touched in the panel, so they must come through the accepted
    // dialog unchanged.
    EXPECT_EQ(CPresetCache::sWeights[0], 1.0f);
    EXPECT_EQ(CPresetCache::sWeights[1], 10.0f);
    EXPECT_EQ(CPresetCache::sWeights[2], 4.5f);
    EXPECT_EQ(CPresetCache::sWeights[3], 0.0f);
    EXPECT_EQ(modals.shown.back().title, "Generation settings");
    std::copy(std::begin(saved), std::end(saved), CPresetCache::sWeights);
}

// ---- The real windows, under the test command's display ----------------------

namespace {

class MapBuilderWindows : public MapBuilding {
protected:
    void SetUp() override
    {
        // As the plug-in's start does: the server may have no window manager.
        if (std::getenv("DISPLAY") != nullptr)
            juceInternWindowManagerAtoms();
        // A skip leaves before the base SetUp, so no files are planted. TearDown still runs and
        // just resets the sleep.
        if (std::getenv("DISPLAY") == nullptr || juce::Desktop::getInstance().isHeadless())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        MapBuilding::SetUp();
    }
};

// Acts once on whatever modal component appears.
class ModalAnswerer : public juce::Timer {
public:
    // Has to be created before the call that blocks: the timer fires from inside the modal loop
    // that call runs. It tries every 30 ms until act returns true, so act can return false to wait
    // for a later moment.
    explicit ModalAnswerer(std::function<bool(juce::Component&)> act) : mAct(std::move(act)) { startTimer(30); }
    // Stops the timer before mAct is destroyed, so no callback can reach a dead function.
    ~ModalAnswerer() override { stopTimer(); }
    void timerCallback() override
    {
        juce::Component* modal = juce::Component::getCurrentlyModalComponent();
        if (modal != nullptr && modal->isShowing() && mAct(*modal))
            stopTimer();
    }

private:
    std::function<bool(juce::Component&)> mAct;
};

// Searches depth first, testing each child before its descendants, and returns null if no button
// has the text. The root itself isn't tested.
juce::Button* buttonNamed(juce::Component& root, const juce::String& text)
{
    for (juce::Component* child : root.getChildren()) {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getButtonText() == text)
            return button;
        if (juce::Button* inner = buttonNamed(*child, text))
            return inner;
    }
    return nullptr;
}

}  // namespace

TEST_F(MapBuilderWindows, TheProgressWindowRunsTheRebuildToItsEnd)
{
    PresetMapBuilder builder(&support);
    // The answer of runThread says the window wasn't cancelled; completed() says the job reached
    // its end. Both are checked because they can differ.
    EXPECT_TRUE(builder.runThread(juce::Thread::Priority::normal));
    EXPECT_TRUE(builder.completed());
    EXPECT_FALSE(oldFilesKept());
    EXPECT_EQ(support.getProcessLock()->load(), 0);
}

TEST_F(MapBuilderWindows, CancelStopsTheJobWhichEndsByItself)
{
    for (int i = 0; i < 200; ++i)
        support.addPreset("More", "User", i % 12, 0.001f * i);
    // At 10 ms a load, the 204 presets take at least two seconds, which leaves the 30 ms timer
    // ample time to press Cancel during the walk.
    support.onLoad = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    ModalAnswerer cancel([&](juce::Component& window) {
        juce::Button* button = buttonNamed(window, "Cancel");
        // Waits for three loads so that the cancel meets a job already at work.
        if (button == nullptr || support.loads < 3)
            return false;
        button->triggerClick();
        return true;
    });
    PresetMapBuilder builder(&support);
    EXPECT_FALSE(builder.runThread(juce::Thread::Priority::normal));
    // The thread must have ended by the time runThread returns, not be left running behind a
    // closed window.
    EXPECT_FALSE(builder.isThreadRunning());
    EXPECT_FALSE(builder.completed());
    EXPECT_LT(support.loads, 200);
    EXPECT_TRUE(oldFilesKept());
    EXPECT_EQ(support.getProcessLock()->load(), 0);
}

TEST_F(MapBuilderWindows, TheSettingsDialogAnswersOkWithItsValuesAndAnyOtherCloseKeepsTheWeights)
{
    const float saved[4] = {CPresetCache::sWeights[0], CPresetCache::sWeights[1], CPresetCache::sWeights[2],
                            CPresetCache::sWeights[3]};
    {
        // Lives in its own block so its timer is gone before the second dialog opens; otherwise it
        // could close that one as well.
        ModalAnswerer closeOtherwise([](juce::Component& window) {
            window.exitModalState(0);
            return true;
        });
        EXPECT_FALSE(MapBuilderSettings::editWeights(BrowserModals::current(), nullptr));
        EXPECT_EQ(CPresetCache::sWeights[2], saved[2]);
    }
    {
        ModalAnswerer pressOk([](juce::Component& window) {
            auto* dialog = dynamic_cast<juce::DialogWindow*>(&window);
            auto* panel = dialog != nullptr ? dynamic_cast<MapBuilderSettings*>(dialog->getContentComponent())
                                            : nullptr;
            // Another modal component, or a dialog without this panel, is left alone until a later
            // tick.
            if (panel == nullptr)
                return false;
            panel->setWeight("Par", 2.5f);
            panel->setWeight("Inst", 9.0f);
            // The click is posted, so the dialog ends after this callback has returned, with both
            // new values already in the panel.
            buttonNamed(*panel, "OK")->triggerClick();
            return true;
        });
        EXPECT_TRUE(MapBuilderSettings::editWeights(BrowserModals::current(), nullptr));
        EXPECT_EQ(CPresetCache::sWeights[0], 9.0f);
        EXPECT_EQ(CPresetCache::sWeights[2], 2.5f);
        // This weight wasn't edited, so it must return from the real dialog as it went in.
        EXPECT_EQ(CPresetCache::sWeights[3], saved[3]);
    }
    std::copy(std::begin(saved), std::end(saved), CPresetCache::sWeights);
}
