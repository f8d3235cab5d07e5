// The editor object over a real instance, headless: open, idle order and
// cadence, close under the hosts with their own branches, hostile host calls
// through the dispatcher, and the notices other threads raise.

#include "core/ParamIds.h"
#include "core/OrvanaTestRig.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "engine/AllocationProbe.h"
#include "controlmap/ControlMapClient.h"
#include "editor/OrvanBar.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "editor/OrvanPanel.h"
#include "editor/OrvanaEdit.h"
#include "platform/CBitmap.h"
#include "platform/PlatformClock.h"
#include "widgets/AFrame.h"
#include "widgets/BitmapManager.h"

namespace {

using orvana::test::FakeHost;

// A host that names itself and records the window sizes it is asked for.
struct EditorHost {
    static inline std::string vendor;
    static inline std::vector<std::pair<int, int>> sizes;

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        if (opcode == audioMasterGetVendorString) {
            // The + 1 copies the terminating zero. The caller's buffer has to hold the name and
            // that zero, 17 bytes for "DigitalPerformer".
            std::memcpy(ptr, vendor.c_str(), vendor.size() + 1);
            return 1;
        }
        if (opcode == audioMasterSizeWindow) {
            sizes.emplace_back(index, static_cast<int>(value));
            return 1;
        }
        return FakeHost::callback(effect, opcode, index, value, ptr, opt);
    }
};

// A widget's ear: the last value and highlight of each id.
struct RecordingReceptor : AParameterReceptor {
    std::map<int, float> values;
    std::map<int, float> highlights;
    // setHighlight() brings no id, so a test first writes here the id it is about to highlight.
    // Left at -1, the value would land under a key that no parameter has.
    int lastId = -1;
    void setParameter(int id, float value) override { values[id] = value; }
    void setHighlight(float value) override { highlights[lastId] = value; }
};

// Counts the preset tree's session polls by idle call.
class PollCountingEdit : public OrvanaEdit {
public:
    using OrvanaEdit::OrvanaEdit;
    int idles = 0;
    std::vector<int> polls;
    void idle() override
    {
        // Counted before the base call, so a poll made inside that call is filed under its own
        // number, starting at 1. The override of updateSessionTree() only notes that number and
        // does not run the base version.
        ++idles;
        OrvanaEdit::idle();
    }

protected:
    void updateSessionTree() override { polls.push_back(idles); }
};

// A child of the main panel that counts the GUI passes (the tree's idle).
struct PassCounter : AComponent {
    int passes = 0;
    void paint(CDrawContext*, int, int) override {}
    // The idle of the panel's tree reaches its children once per GUI pass, so this count is the
    // number of passes.
    void idle() override { ++passes; }
};

// A made-up handle, not the address of a window. It has to be non-null, because the editor refuses
// to open on a null parent.
void* const kWindow = reinterpret_cast<void*>(static_cast<intptr_t>(0x5a5a));
constexpr std::uint64_t kStartMicros = 1'000'000'000;  // 1,000,000 ms

class EditorObject : public orvana::test::OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        EditorHost::vendor = "Some Host Maker";
        EditorHost::sizes.clear();
        setTestMicroseconds(kStartMicros);
        CBitmap::setResourceFolder(juce::File(ORVANA_ARTWORK_DIR));
    }
    void TearDown() override
    {
        OrvanaFixture::TearDown();
        CBitmap::setResourceFolder(juce::File());
        releaseTestClock();
    }

    Orvana* start(const std::string& vendor = "Some Host Maker")
    {
        EditorHost::vendor = vendor;
        return createUnder(&EditorHost::callback);
    }
    static OrvanaEdit* editOf(Orvana* o) { return orvanaEditOf(o); }
    static VstIntPtr dispatch(Orvana* o, VstInt32 opcode, void* ptr = nullptr)
    {
        AEffect* e = o->getAeffect();
        return e->dispatcher(e, opcode, 0, 0, ptr, 0.0f);
    }
    // Moves the test clock first and then calls idle once. With 33 ms or less since the last GUI
    // pass the idle runs without one, which tests use to tell work done at every call from work
    // done per pass.
    static void idleAfter(OrvanaEdit* edit, long milliseconds)
    {
        advanceTestMicroseconds(static_cast<std::uint64_t>(milliseconds) * 1000);
        edit->idle();
    }
    static int frameHeight(OrvanaEdit* edit) { return static_cast<int>(edit->getFrame()->getViewSize().height()); }
};

TEST_F(EditorObject, HasAWindowOf1008By608AndAnswersZeroToBothMouseRoutes)
{
    Orvana* o = start();
    // For effEditGetRect the host passes the address of a pointer, which the plugin sets to a
    // rectangle of its own. The editor need not be open for this.
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(o, effEditGetRect, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1008);
    EXPECT_EQ(rect->bottom - rect->top, 608);
    EXPECT_NE(o->getAeffect()->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(editOf(o)->mouse(10, 10), 0);
    EXPECT_EQ(editOf(o)->mouseWithButtons(10, 10, 1), 0);
}

TEST_F(EditorObject, OpenBuildsTheFrameBridgeAndPanelAndTheFirstIdleShowsPageZeroOnce)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    ASSERT_NE(edit->getFrame(), nullptr);
    ASSERT_NE(edit->getMainPanel(), nullptr);
    EXPECT_EQ(frameHeight(edit), 608);
    EXPECT_EQ(edit->getBridge()->getViewSize(), CRect(0, 21, 1008, 608));
    EXPECT_TRUE(edit->getFrame()->isChild(edit->getBridge()));
    // Empty until the first idle.
    EXPECT_TRUE(edit->getMainPanel()->getComponents().empty());
    EXPECT_TRUE(EditorHost::sizes.empty());

    edit->idle();
    EXPECT_TRUE(edit->getMainPanel()->containsComponent(edit->getMainPanel()->getFlap()));
    ASSERT_EQ(EditorHost::sizes.size(), 1u);
    EXPECT_EQ(EditorHost::sizes[0], std::make_pair(1008, 608));
    for (int i = 0; i < 5; ++i)
        idleAfter(edit, 40);
    EXPECT_EQ(EditorHost::sizes.size(), 1u);
}

TEST_F(EditorObject, TheGuiPassRunsOnlyWhenMoreThan33MillisecondsHavePassed)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();
    idleAfter(edit, 40);  // the flap's first pass confirms its rest
    PassCounter counter;
    // Added only now, since the pass that confirms the flap's rest ends early and would not be a
    // fair one to count.
    edit->getMainPanel()->addComponent(&counter);

    idleAfter(edit, 40);  // a pass at t
    EXPECT_EQ(counter.passes, 1);
    // The time runs from the last pass and not from the last idle: 20 + 13 = 33 ms is not enough,
    // and one more makes 34.
    idleAfter(edit, 20);
    EXPECT_EQ(counter.passes, 1);
    idleAfter(edit, 13);  // t + 33
    EXPECT_EQ(counter.passes, 1);
    idleAfter(edit, 1);  // t + 34
    EXPECT_EQ(counter.passes, 2);
    edit->getMainPanel()->removeComponent(&counter);
}

TEST_F(EditorObject, TheSessionPollRunsOnCalls2And44And86AndLearntAssignmentsAreAppliedAtEveryCall)
{
    Orvana* o = start();
    // The instance deletes its editor when it goes, so the test must not.
    auto* edit = new PollCountingEdit(o);
    o->setEditor(edit);
    // The editor has not been opened, yet the polls run. They start at call 2 and come every 42
    // calls: 2, 44, 86; the next would be 128, past the 90 made here.
    for (int i = 0; i < 90; ++i)
        edit->idle();
    EXPECT_EQ(edit->polls, (std::vector<int>{2, 44, 86}));

    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();
    ControlMapClient& client = o->getControlMapClient();
    client.create("Learn");
    // The target parameter is set before learning starts, so that the controller has something to
    // be tied to when learn() arrives.
    client.setLearntParameter(hostSlotId(2, kHostVcfInitialLevel));
    client.setLearning(true);
    client.learn(Type::cc, 21, 0.5f);  // as the audio thread records it
    idleAfter(edit, 1);                // no GUI pass due
    EXPECT_EQ(client.getControlType(hostSlotId(2, kHostVcfInitialLevel)), Type::cc);
    EXPECT_EQ(client.getControlId(hostSlotId(2, kHostVcfInitialLevel)), 21);
}

TEST_F(EditorObject, ValueNoticesReachTheirWidgetsAndHighlightsStartAt100000)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    RecordingReceptor before;
    edit->setParameter(kHostHpResonance, 0.25f);  // closed: nothing to reach, no fault
    edit->setParameter(OrvanaEdit::kHighlightBase + kHostHpResonance, 1.0f);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();

    // An id no parameter has, just below the highlights.
    constexpr int kAboveStoredIds = OrvanaEdit::kHighlightBase - 1;
    const int listened[] = {kHostHpResonance, kAboveStoredIds};
    RecordingReceptor receptor;
    for (int id : listened)
        edit->getGuiInterface()->addParameterListener(id, &receptor);
    edit->setParameter(kHostHpResonance, 0.25f);
    receptor.lastId = kHostHpResonance;
    edit->setParameter(OrvanaEdit::kHighlightBase + kHostHpResonance, 1.0f);
    // With the highlights starting at 100000 this id is 99999, the highest one still taken as a
    // value, which pins the border from below.
    edit->setParameter(kAboveStoredIds, 0.75f);
    EXPECT_EQ(receptor.values, (std::map<int, float>{{kHostHpResonance, 0.25f}, {kAboveStoredIds, 0.75f}}));
    EXPECT_EQ(receptor.highlights, (std::map<int, float>{{kHostHpResonance, 1.0f}}));
    // The GUI interface was given the receptor's address and the receptor is a local, so the
    // registration has to end first.
    for (int id : listened)
        edit->getGuiInterface()->removeParameterListener(id, &receptor);
}

TEST_F(EditorObject, NoticesFromAnotherThreadWaitForTheIdleAndNothingFromBeforeAnOpenIsApplied)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();
    RecordingReceptor receptor;
    edit->getGuiInterface()->addParameterListener(kHostLpResonance, &receptor);

    // The join() makes the order certain: the sends are over before the check below, so an empty
    // map proves that they wait and is not a matter of luck.
    std::thread([&] {
        edit->setParameter(kHostLpResonance, 0.1f);
        edit->setParameter(kHostLpResonance, 0.3f);
        edit->setParameter(3000, 0.5f);  // no stored id: dropped
    }).join();
    EXPECT_TRUE(receptor.values.empty());
    // The clock has not moved since the last idle, so no GUI pass is due. The notices are handed
    // on all the same, and the later of 0.1 and 0.3 is what remains.
    edit->idle();
    EXPECT_EQ(receptor.values, (std::map<int, float>{{kHostLpResonance, 0.3f}}));

    // An edit on the user-interface thread wins over an older value from elsewhere.
    std::thread([&] { edit->setParameter(kHostLpResonance, 0.9f); }).join();
    // 0.9 is still pending when this edit is made. It must be discarded, or the next idle would
    // put the older value over 0.2.
    edit->setParameter(kHostLpResonance, 0.2f);
    edit->idle();
    EXPECT_FLOAT_EQ(receptor.values[kHostLpResonance], 0.2f);
    edit->getGuiInterface()->removeParameterListener(kHostLpResonance, &receptor);

    // Closed: notices from elsewhere are dropped, and the next open starts clean.
    dispatch(o, effEditClose);
    std::thread([&] { edit->setParameter(kHostLpResonance, 0.6f); }).join();
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    RecordingReceptor reopened;
    edit->getGuiInterface()->addParameterListener(kHostLpResonance, &reopened);
    edit->idle();
    EXPECT_TRUE(reopened.values.empty());
    edit->getGuiInterface()->removeParameterListener(kHostLpResonance, &reopened);
}

TEST_F(EditorObject, ValuesMarkThePresetModifiedAndAProgrammeChangeFromElsewhereComesAfterTheValuesOfItsIdle)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();
    ASSERT_NE(edit->getToolbar(), nullptr);
    EXPECT_EQ(edit->getToolbar()->getFrame(), edit->getFrame());
    // A value the sound does not hold (one it holds changes nothing).
    edit->setParameter(kIdRingAttack, o->getParameter(kIdRingAttack) > 0.5f ? 0.25f : 0.75f);
    EXPECT_TRUE(edit->getToolbar()->isPresetModified());

    // A preset loaded by MIDI: its values, then the change, all from the audio thread.
    std::thread([&] {
        for (int id = 496; id <= 548; ++id)
            edit->setParameter(id, 0.25f);
        edit->programChanged();
    }).join();
    EXPECT_TRUE(edit->getToolbar()->isPresetModified());
    edit->idle();
    // Values mark the preset modified and a programme change clears the mark. Had the change been
    // applied first, the 53 values of ids 496 to 548 would have set the mark again, so false
    // proves the order.
    EXPECT_FALSE(edit->getToolbar()->isPresetModified());
}

TEST_F(EditorObject, HostileHostCallsThroughTheDispatcherChangeNothingAndDoNotFault)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    dispatch(o, effEditIdle);  // before any open
    dispatch(o, effEditClose);
    // A null where the rectangle's address belongs and a null parent window are both answered with
    // 0, and the refused open leaves neither frame nor bridge behind.
    EXPECT_EQ(dispatch(o, effEditGetRect, nullptr), 0);
    EXPECT_EQ(dispatch(o, effEditOpen, nullptr), 0);
    EXPECT_EQ(edit->getFrame(), nullptr);
    EXPECT_EQ(edit->getBridge(), nullptr);

    void* const first = kWindow;
    void* const second = reinterpret_cast<void*>(static_cast<intptr_t>(0x6b6b));
    ASSERT_EQ(dispatch(o, effEditOpen, first), 1);
    dispatch(o, effEditIdle);
    // Opened on another window without a close in between. Two views and not four show that the
    // first set did not stay beside the second.
    ASSERT_EQ(dispatch(o, effEditOpen, second), 1);
    EXPECT_EQ(edit->getFrame()->getSystemWindow(), second);
    EXPECT_EQ(edit->getFrame()->getNbViews(), 2);  // the bridge view and the toolbar, once each
    EXPECT_TRUE(edit->getFrame()->isChild(edit->getBridge()));
    EXPECT_TRUE(edit->getFrame()->isChild(reinterpret_cast<CView*>(edit->getToolbar())));
    dispatch(o, effEditIdle);
    EXPECT_TRUE(edit->isOpen());

    dispatch(o, effEditClose);
    dispatch(o, effEditClose);
    dispatch(o, effEditIdle);
    EXPECT_FALSE(edit->isOpen());
    EXPECT_EQ(edit->getFrame(), nullptr);
    EXPECT_EQ(edit->getBridge(), nullptr);
}

TEST_F(EditorObject, TheInstanceDeletesItsOpenEditorFirstAndTheBitmapCacheIsEmptiedWithTheLastEditor)
{
    Orvana* o = start();
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    dispatch(o, effEditIdle);
    EXPECT_GT(BitmapManager::cachedCount(), 0u);
    EXPECT_EQ(BitmapManager::registerCount(), 1);
    // No effEditClose is sent before, so destroying the instance has to take the open editor down
    // and end its registration with the bitmap manager, from 1 to 0. It was the last editor, so
    // the cached bitmaps and the styles go as well.
    destroy(o);
    EXPECT_EQ(BitmapManager::registerCount(), 0);
    EXPECT_EQ(BitmapManager::cachedCount(), 0u);
    EXPECT_FALSE(OrvanGuiInterface::hasStyles());
}

TEST_F(EditorObject, UnderTheAudioUnitWrapperClosingOnTheKeyboardPageReopensAtFullSize)
{
    Orvana* o = start("MorvaneAudioUnit");
    OrvanaEdit* edit = editOf(o);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();
    idleAfter(edit, 40);  // the flap's first pass confirms its rest and ends the pass there
    edit->getGuiInterface()->setPage(1);
    idleAfter(edit, 40);
    ASSERT_EQ(edit->getMainPanel()->getPage(), 1);
    dispatch(o, effEditClose);
    // Closing on page 1, where the window is 329 high, asks the host for 608 and sets the
    // remembered page to 0, so the next open comes up at full height.
    EXPECT_EQ(EditorHost::sizes.back(), std::make_pair(1008, 608));
    EXPECT_EQ(edit->getRememberedPage(), 0);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    EXPECT_EQ(frameHeight(edit), 608);
}

TEST_F(EditorObject, UnderDigitalPerformerCloseKeepsTheInterfacesAndTheNextOpenIsComplete)
{
    Orvana* o = start("DigitalPerformer");
    OrvanaEdit* edit = editOf(o);
    // Three cycles, so that interfaces kept from an earlier close meet a new panel twice. They
    // have to point at that new panel while open and at none after the close.
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
        edit->idle();
        ASSERT_NE(edit->getMainPanel(), nullptr);
        EXPECT_TRUE(edit->getMainPanel()->containsComponent(edit->getMainPanel()->getFlap()));
        EXPECT_TRUE(edit->getFrame()->isChild(edit->getBridge()));
        EXPECT_EQ(edit->getGuiInterface()->getMainPanel(), edit->getMainPanel());
        dispatch(o, effEditClose);
        // The kept interfaces hold nothing of the panel that went.
        ASSERT_NE(edit->getGuiInterface(), nullptr);
        EXPECT_EQ(edit->getGuiInterface()->getMainPanel(), nullptr);
        EXPECT_NE(edit->getFrame(), nullptr);
    }
    edit->getGuiInterface()->setParameter(kIdCordsEnabled, 1.0f);  // reaches no panel that went
}

// ---- The hand-off under load ---------------------------------------------------------------

// Every id a notice can carry: the stored ones, others, and highlights of both.
long randomIndex(std::mt19937& random)
{
    static const long kRanges[][2] = {{0, 548}, {1000, 1351}, {2000, 2108}, {549, 999}, {1352, 1999}, {2109, 5000}};
    // The range is drawn first and evenly, so the stored ids are not swamped by the wide gaps:
    // {2109, 5000} holds 2892 ids and {0, 548} only 549, yet each gets a sixth of the draws.
    const auto& range = kRanges[random() % 6];
    // The + 1 makes the upper bound inclusive: {1000, 1351} spans 352 ids, and the largest
    // remainder, 351, gives 1351.
    const long id = range[0] + static_cast<long>(random() % static_cast<unsigned>(range[1] - range[0] + 1));
    return random() % 8 == 0 ? id + OrvanaEdit::kHighlightBase : id;
}

// The ids of voice slot 0 (the edited one) and the globals.
std::vector<int> shownIds()
{
    std::vector<int> ids;
    // A slot has 62 host ids, so the eight slots end before 8 * 62 = 496, where the globals of the
    // next loop begin.
    for (int id = 0; id < 62; ++id)
        ids.push_back(id);
    for (int id = 496; id <= 548; ++id)
        ids.push_back(id);
    // A slot has 44 internal ids, and eight slots of them fill the range 1000 to 1351.
    for (int id = 1000; id < 1044; ++id)
        ids.push_back(id);
    // 2000..2007 belong to the slots of their number.
    for (int id = 2008; id <= 2108; ++id)
        ids.push_back(id);
    ids.push_back(2000);
    return ids;
}

// ORVANA_EDITOR_CYCLES: fewer open-paint-close cycles where every instruction
// costs ten (the thread-sanitizer run); the sender's notices stay the same.
int reopenCycles()
{
    const char* cycles = std::getenv("ORVANA_EDITOR_CYCLES");
    // Unset, zero, negative and non-numeric settings all fall back to 50, since atoi gives 0 for
    // text without a number.
    return cycles != nullptr && std::atoi(cycles) > 0 ? std::atoi(cycles) : 50;
}

TEST_F(EditorObject, NoticesFromAnotherThreadWhileTheEditorIdlesPaintsAndReopensReachEveryWidget)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // The fixed seed sends the same notices in each run; only their timing against the main
        // thread varies. The main thread has a generator of its own, because one mt19937 must not
        // be used by two threads at once.
        std::mt19937 random(7);
        for (int n = 0; n < 100000; ++n) {
            edit->setParameter(static_cast<VstInt32>(randomIndex(random)),
                               static_cast<float>(random() % 1000) / 999.0f);
            if (n % 97 == 0)
                edit->programChanged();
            if (n % 13 == 0)
                (n % 26 == 0 ? edit->sendNoteOn(static_cast<int>(random() % 128))
                             : edit->sendNoteOff(static_cast<int>(random() % 128)));
        }
        done = true;
    });
    std::mt19937 random(11);
    for (int cycle = 0, cycles = reopenCycles(); cycle < cycles; ++cycle) {
        ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
        for (int i = 0; i < 4; ++i) {
            idleAfter(edit, 34);
            // The remainder strips the highlight offset, 102000 becoming 2000, so this thread
            // sends plain values only.
            edit->setParameter(static_cast<VstInt32>(randomIndex(random) % OrvanaEdit::kHighlightBase), 0.5f);
            edit->getFrame()->redrawNow();
        }
        // The sender is not paused for this, so its notices can fall at any point of an open, a
        // paint or a close.
        dispatch(o, effEditClose);
    }
    sender.join();
    EXPECT_TRUE(done);

    // The last value of every id shown, sent from elsewhere; then edits here.
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();
    RecordingReceptor receptor;
    const std::vector<int> ids = shownIds();
    for (int id : ids)
        edit->getGuiInterface()->addParameterListener(id, &receptor);
    // Filled by the sending thread and read here only after its join(), so it needs no lock. Each
    // round overwrites the one before, and the values of the third are the ones that must arrive.
    std::map<int, float> expected;
    std::thread([&] {
        std::mt19937 values(3);
        for (int round = 0; round < 3; ++round)
            for (int id : ids) {
                expected[id] = static_cast<float>(values() % 1000) / 999.0f;
                edit->setParameter(id, expected[id]);
            }
    }).join();
    // One id from each large group in shownIds(): host 3, global 500, internal 1010, and 2050. A
    // sent value is still pending for each, and the edit made here must win over it.
    for (int id : {3, 500, 1010, 2050}) {
        expected[id] = 0.123f;
        edit->setParameter(id, 0.123f);
    }
    // This single idle has to deliver the latest value of all 261 ids: 62 + 53 + 44 + 101 + 1.
    edit->idle();
    for (int id : ids)
        EXPECT_FLOAT_EQ(receptor.values[id], expected[id]) << id;
    for (int id : ids)
        edit->getGuiInterface()->removeParameterListener(id, &receptor);
}

TEST_F(EditorObject, NoticesFromAnotherThreadAllocateNothing)
{
    Orvana* o = start();
    OrvanaEdit* edit = editOf(o);
    ASSERT_EQ(dispatch(o, effEditOpen, kWindow), 1);
    edit->idle();
    long allocations = -1;
    std::thread([&] {
        // Read inside the thread and around the loop, so that the cost of starting the thread is
        // not counted. No idle runs meanwhile, so 40,000 notices go in without being collected and
        // still must not allocate.
        const long before = orvana::test::CurrentAllocations().allocations;
        for (int n = 0; n < 10000; ++n) {
            edit->setParameter(n % 2109, 0.5f);
            edit->setParameter(OrvanaEdit::kHighlightBase + n % kNumHostParams, 1.0f);
            edit->sendNoteOn(n % 128);
            edit->programChanged();
        }
        allocations = orvana::test::CurrentAllocations().allocations - before;
    }).join();
    EXPECT_EQ(allocations, 0);
}

}  // namespace
