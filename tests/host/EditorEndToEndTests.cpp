// The stereo deliverable's editor in the test host's X11 window, through the
// binary interface: what it shows, what a user's pointer does there, and how
// it closes. The bitmaps are the generated files beside the plug-in.

#include "core/ParamIds.h"
#include "host/HostedEditor.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

using orvana::test::Area;
using orvana::test::Capture;
using orvana::test::channelsWithin;
using orvana::test::TestHost;

namespace {

// Parts of the window drawn over the background: the toolbar's band, the
// flap (at (22, 134) of the panel, below the 21-pixel band) and the
// sub-panels, whose widgets cover part of them.
const Area kToolbarBand{0, 0, 1008, 21};
const Area kFlap{22, 155, 294, 333};
const std::vector<Area> kSubPanels = {
    {0, 21, 1008, 149}, {0, 149, 290, 333}, {290, 149, 1008, 333}, {0, 333, 1008, 608}};
std::vector<Area> drawnOver()
{
    std::vector<Area> areas{kToolbarBand, kFlap};
    areas.insert(areas.end(), kSubPanels.begin(), kSubPanels.end());
    return areas;
}

// Pixels of shot that differ from reference (each channel within 2) outside
// the areas; reference rows start at referenceTop.
long mismatches(const Capture& shot, const Capture& reference, const std::vector<Area>& outside, int top = 0,
                int bottom = -1, int referenceTop = 0)
{
    if (bottom < 0)
        bottom = shot.height;
    long count = 0;
    for (int y = top; y < bottom && y < shot.height; ++y)
        for (int x = 0; x < shot.width && x < reference.width; ++x) {
            bool skipped = false;
            for (const Area& area : outside)
                skipped = skipped || area.holds(x, y);
            const int ry = y - top + referenceTop;
            if (!skipped && ry < reference.height && !channelsWithin(shot.at(x, y), reference.at(x, ry), 2))
                ++count;
        }
    return count;
}

long pixelsIn(const Area& area)
{
    return static_cast<long>(area.right - area.left) * (area.bottom - area.top);
}

// Mismatches inside one area only, the flap left out.
long mismatchesIn(const Capture& shot, const Capture& reference, const Area& area)
{
    std::vector<Area> outside = {{0, 0, area.left, 100000},
                                 {area.right, 0, 100000, 100000},
                                 {0, 0, 100000, area.top},
                                 {0, area.bottom, 100000, 100000},
                                 kFlap};
    return mismatches(shot, reference, outside);
}

class EditorEndToEnd : public orvana::test::HostedEditorTest {
protected:
    EditorEndToEnd() : HostedEditorTest(placed()) {}

    // Clear of the other tests' windows at the origin.
    static orvana::test::HostSettings placed()
    {
        orvana::test::HostSettings settings;
        settings.editorX = 240;
        settings.editorY = 400;
        return settings;
    }
};

TEST_F(EditorEndToEnd, TheOpenEditorShowsTheMultiBackgroundAndReopensTheSameAndClosesWithTheInstance)
{
    ASSERT_EQ(host.editorSize(), std::make_pair(1008, 608));
    ASSERT_TRUE(host.openEditor());
    setParameter(kIdCordsEnabled, 0.0f);
    setParameter(kIdMultiMode, 0.0f);
    setParameter(kIdPopupClic, 1.0f);
    setParameter(kIdVibSpeed, 0.25f);

    const Capture background = artwork(1003);
    ASSERT_EQ(background.width, 1008);
    Capture first;
    const bool shown = idleUntil([&] {
        first = shot();
        if (first.width != 1008 || first.height != 608 || mismatches(first, background, drawnOver()) != 0)
            return false;
        for (const Area& area : kSubPanels)
            if (mismatchesIn(first, background, area) >= pixelsIn(area) / 2)
                return false;
        return true;
    });
    first.keep("editor-open");
    ASSERT_TRUE(shown) << mismatches(first, background, drawnOver()) << " pixels differ outside the sub-panels; inside "
                       << mismatchesIn(first, background, kSubPanels[0]) << " "
                       << mismatchesIn(first, background, kSubPanels[1]) << " "
                       << mismatchesIn(first, background, kSubPanels[2]) << " "
                       << mismatchesIn(first, background, kSubPanels[3]);
    // Inside each sub-panel the background shows around the widgets.
    for (const Area& area : kSubPanels)
        EXPECT_LT(mismatchesIn(first, background, area), pixelsIn(area) / 2)
            << area.left << "," << area.top << " " << area.right << "," << area.bottom;

    host.dispatch(effEditClose);
    host.closeEditor();
    ASSERT_TRUE(host.openEditor());
    Capture again;
    const bool reshown = idleUntil([&] {
        again = shot();
        return again.width == 1008 && again.height == 608 && mismatches(again, first, {kToolbarBand}) == 0;
    });
    again.keep("editor-reopened");
    // A new toolbar shows the preset unmodified: its band may differ.
    EXPECT_TRUE(reshown) << mismatches(again, first, {kToolbarBand}) << " pixels differ";

    // The instance goes with its editor open; the host then only destroys its window.
    Display* display = static_cast<Display*>(host.xDisplay());
    int errors = 0;
    static int* sErrors = nullptr;
    sErrors = &errors;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++*sErrors;
        return 0;
    });
    const Window window = static_cast<Window>(host.editorWindow());
    unsigned int childrenLeft = 1;
    host.closeLeavingEditorOpen([&] {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        XSync(display, False);
        if (XQueryTree(display, window, &root, &parent, &children, &childrenLeft) != 0 && children != nullptr)
            XFree(children);
    });
    XSync(display, False);
    XSetErrorHandler(previous);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(childrenLeft, 0u) << "the editor's window is left in the host's";
    EXPECT_EQ(host.editorWindow(), 0u);
}

// Opened with the flap closed, the multi page and no value pop-ups, and idled
// until the first picture is up, so that pointer input meets drawn widgets.
class EditorInput : public EditorEndToEnd {
protected:
    void SetUp() override
    {
        EditorEndToEnd::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(host.openEditor());
        setParameter(kIdCordsEnabled, 0.0f);
        setParameter(kIdMultiMode, 0.0f);
        setParameter(kIdPopupClic, 1.0f);
        setParameter(kIdVibSpeed, 0.25f);
        const Capture background = artwork(1003);
        ASSERT_TRUE(idleUntil([&] {
            const Capture first = shot();
            return first.width == 1008 && mismatches(first, background, drawnOver()) == 0;
        }));
        host.clearCalls();
    }
    // The last window size the plug-in asked the host for.
    std::pair<int, int> sizeAsked() const
    {
        std::pair<int, int> size{0, 0};
        for (const auto& call : host.calls())
            if (call.opcode == audioMasterSizeWindow)
                size = {call.index, static_cast<int>(call.value)};
        return size;
    }
    std::vector<orvana::test::HostCall> callsFor(VstInt32 id) const
    {
        std::vector<orvana::test::HostCall> found;
        for (const auto& call : host.calls())
            if ((call.opcode == audioMasterAutomate || call.opcode == audioMasterBeginEdit ||
                 call.opcode == audioMasterEndEdit) &&
                call.index == id)
                found.push_back(call);
        return found;
    }
};

TEST_F(EditorInput, ADragUpOnAKnobAutomatesItsParameterBetweenBeginAndEndEdit)
{
    screen.drag(host.editorWindow(), 275, 367, 275, 367 - 64, 8);
    ASSERT_TRUE(idleUntil([&] { return host.countCalls(audioMasterEndEdit) > 0; }));

    const auto calls = callsFor(496);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
    float last = 0.25f;
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].opcode, audioMasterAutomate) << i;
        EXPECT_GE(calls[i].opt, last) << i;
        last = calls[i].opt;
    }
    EXPECT_NEAR(last, 0.75f, 1e-4f);
    EXPECT_NEAR(host.effect()->getParameter(host.effect(), 496), 0.75f, 1e-4f);
}

TEST_F(EditorInput, AKeyPressedOnTheOnScreenKeyboardSoundsUntilReleased)
{
    const auto loudest = [&](int blocks) {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            host.processBlock(512);
            for (const auto& channel : host.blockOutputs())
                peak = std::max(peak, TestHost::peak(channel));
        }
        return peak;
    };
    loudest(44100 * 2 / 512);  // whatever the start leaves ringing
    ASSERT_LT(loudest(4), 1e-3f);

    int x = 0, y = 0;
    ASSERT_TRUE(screen.toScreen(host.editorWindow(), 260, 570, x, y));
    screen.moveTo(x, y);
    screen.press();
    EXPECT_TRUE(idleUntil([&] { return loudest(1) > 1e-3f; })) << "the pressed key is not heard";

    screen.release();
    // The release tail, rendered while the editor idles until it has died away.
    idleUntil([&] { return loudest(8) < 1e-4f; });
    EXPECT_LT(loudest(4), 1e-3f) << "the key still sounds after its release";
}

TEST_F(EditorInput, TheToolbarsPageButtonsAskTheHostForTheKeyboardPageAndBack)
{
    screen.click(host.editorWindow(), 981, 12);
    ASSERT_TRUE(idleUntil([&] { return host.countCalls(audioMasterSizeWindow) > 0; }));
    EXPECT_EQ(sizeAsked(), std::make_pair(1008, 329));
    Capture keyboardOnly;
    idleUntil([&] {
        keyboardOnly = shot();
        return keyboardOnly.height == 329;
    });
    EXPECT_EQ(keyboardOnly.height, 329);

    host.clearCalls();
    screen.click(host.editorWindow(), 937, 12);
    ASSERT_TRUE(idleUntil([&] { return host.countCalls(audioMasterSizeWindow) > 0; }));
    EXPECT_EQ(sizeAsked(), std::make_pair(1008, 608));
}

TEST_F(EditorInput, TheSoundMapButtonOpensTheSoundMapWindowAndClosingTheEditorTakesItAway)
{
    screen.click(host.editorWindow(), 831, 12);
    orvana::test::TopLevelWindow soundMap;
    ASSERT_TRUE(idleUntil([&] {
        soundMap = screen.findTopLevel("Sound MAP");
        return soundMap.id != 0;
    }));
    EXPECT_EQ(std::make_pair(soundMap.width, soundMap.height), std::make_pair(640, 542));
    screen.captureScreen().keep("sound-map-open");

    host.dispatch(effEditClose);
    host.closeEditor();
    EXPECT_EQ(screen.findTopLevel("Sound MAP").id, 0u) << "the window outlived the editor";
}

}  // namespace
