// The MIDI assignment window: what it shows of the instrument's answers, what
// its choices, toggle, clear button and sliders send, where it opens, how it
// lives beside tooltips, and a run over a real control-map client.

#include "WidgetTreeKit.h"
#include "controlmap/ControlMapClient.h"
#include "platform/COptionMenu.h"
#include "support/TempHome.h"
#include "widgets/AMidiLearnWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

using namespace widgets_test;
using Calls = std::vector<std::string>;

// The parameter the window assigns. It ends each recorded call, as in "clearControl 134", so
// changing it means changing the expected strings too.
constexpr int kParam = 134;
// The ids under which the Min and Max sliders read and write. They are no plug-in parameters:
// ForwardingInstrument below turns them into the range of the learnt mapping.
constexpr int kMinId = 2145;
constexpr int kMaxId = 2146;

// Colours in the exact spelling of the RecordingContext log, because drawings are compared as
// strings.
const std::string kWhite = "colour(255,255,255,255)";
const std::string kGrey = "colour(127,127,127,255)";

// Answers the control queries as scripted and follows its own assignments.
class ScriptedInstrument : public RecordingInstrument {
public:
    using RecordingInstrument::RecordingInstrument;

    // Records the call first, then takes the new pair as its own state, so a later query or idle
    // of the window reads back what was just assigned.
    void assignControl(Type newType, int id, int parameter) override
    {
        RecordingInstrument::assignControl(newType, id, parameter);
        type = newType;
        controlId = id;
    }
    // The call is recorded before the throw, so a failing clear still shows in calls while
    // controlId keeps its old value. A successful clear resets the id and leaves type alone: after
    // clearing CC 7 the answers are cc and -1, and the window has to read that as unassigned.
    void clearControl(int parameter) override
    {
        RecordingInstrument::clearControl(parameter);
        if (clearThrows)
            throw std::runtime_error("could not clear");
        controlId = -1;
    }
    Type getControlType(int) override { return type; }
    int getControlId(int) override { return controlId; }
    float getControlMin(Type, int, int) override { return minValue; }
    float getControlMax(Type, int, int) override { return maxValue; }
    // The pointer refers to the buffer of name, so it holds until name is next changed or the
    // instrument is destroyed.
    const char* ParamName(long id) override { return name.empty() ? RecordingInstrument::ParamName(id) : name.c_str(); }

    std::string name;  // empty: the plug-in's
    Type type = Type::none;
    int controlId = -1;
    // The range answers, both exact in binary. They put the slider cursors at 39 and 13, which
    // fits 52 * (1 - value).
    float minValue = 0.25f;
    float maxValue = 0.75f;
    bool clearThrows = false;
};

// The least widget the window can be opened for: it draws nothing, so tests concern only its
// bounds and its moved-since-press flag.
struct Assignable : AAssignableComponent {
    Assignable() : AAssignableComponent(true) {}
    void paint(CDrawContext*, int, int) override {}
};

// The text colour a display draws with.
std::string colourOf(ADisplay& display)
{
    // Paints into a fresh context and takes the last logged line from its last "colour(" to the
    // end. The display must therefore log at least one line, and the line of its text must come
    // last and end with the colour.
    RecordingContext context;
    display.paint(context.get(), 0, 0);
    const std::string& line = context.log.back();
    return line.substr(line.rfind("colour("));
}

// A learnable widget in the root panel of a bridge view at (0, 21).
class LearnWindows : public ::testing::Test, public ControlsRig {
protected:
    // The instrument is built on the rig's plugin, a member of a base class and so constructed
    // before it; the gui is attached before a window is opened.
    LearnWindows() { learn.setGuiInterface(&gui); }
    ~LearnWindows() override
    {
        // The chooser is set through a static call and outlives the fixture, so it is reset here
        // or the next test would inherit its answer.
        COptionMenu::setChooser({});
        // The root panel keeps a plain pointer to the widget, which is destroyed right after this
        // body while the root, from the base class, lives on. This also runs after tests that
        // never added the widget.
        root->removeComponent(&widget);
    }

    // Opens the window beside a 20 by 30 widget at (x, y) and passes its ownership to the caller.
    // May be called repeatedly in one test, also while an earlier window still exists.
    std::unique_ptr<AMidiLearnWindow> open(int x = 100, int y = 100)
    {
        widget.setBounds(x, y, 20, 30);
        // A second call only moves the widget; adding it again would list it twice.
        if (!root->containsComponent(&widget))
            root->addComponent(&widget);
        std::unique_ptr<AMidiLearnWindow> window(AMidiLearnWindow::open(&learn, &widget, kParam, kMinId, kMaxId));
        // Drops what opening itself recorded, so the expected lists hold just what the test does
        // afterwards.
        learn.calls.clear();
        plugin.calls.clear();
        return window;
    }
    // Root-panel coordinates of a point of a widget of the window's panel.
    static CPoint inPanel(AMidiLearnWindow& window, AComponent& c, int dx = 3, int dy = 3)
    {
        // The window's panel sits at (4, 16) in the window. With the window at (120, 130), a
        // widget at (10, 20) of the panel is hit at (120 + 4 + 10 + 3, 130 + 16 + 20 + 3) = (137,
        // 169). The default offset of 3 keeps the point off the widget's edge.
        return CPoint(window.getX() + 4 + c.getX() + dx, window.getY() + 16 + c.getY() + dy);
    }
    void press(const CPoint& p, int buttons = kLButton)
    {
        root->mousePressed(static_cast<int>(p.h), static_cast<int>(p.v), buttons);
    }
    void release(const CPoint& p) { root->mouseReleased(static_cast<int>(p.h), static_cast<int>(p.v)); }
    void click(const CPoint& p)
    {
        press(p);
        release(p);
    }
    // Picks index in the menu of choice.
    void choose(AMidiLearnWindow& window, AChoice& choice, long index)
    {
        // The chooser answers in place of a user as soon as the click opens the menu, so it has to
        // be set before the click. It stays set until the next choose() or the fixture's
        // destructor, hence the capture by value.
        COptionMenu::setChooser([index](COptionMenu&) { return std::vector<long>{index}; });
        click(inPanel(window, choice));
    }

    CachedBitmaps bitmaps;
    ScriptedInstrument learn{&plugin};
    Assignable widget;
};

TEST_F(LearnWindows, TheInstrumentsAnswersAsShownHostileOnesIncluded)
{
    // NRPN ids start at 128: 517 - 128 = 389 = 3 * 128 + 5, so MSB 3 and LSB 5. The highest is 128
    // + 127 * 128 + 127 = 16511, to which 20000 is cut; an NRPN of 50 lies below the first and
    // shows 0 and 0. The CC choice ends at item 119, which is what any larger id shows there, yet
    // the shown id of CC 200 stays 200. An unknown type hides the three choices but still counts
    // as assigned, since the id decides the text.
    const struct {
        const char* what;
        Type type;
        int id;
        bool pressClearThatThrows;
        const char* text;
        std::string colour;
        bool cc, msb, lsb;  // visible
        int ccItem, msbItem, lsbItem, toggle, shownId;
    } cases[] = {
        {"cc 7", Type::cc, 7, false, "ASSIGNED", kWhite, true, false, false, 7, 0, 0, 0, 7},
        {"nrpn 517", Type::nrpn, 517, false, "ASSIGNED", kWhite, false, true, true, 119, 3, 5, 1, 517},
        {"nrpn past the last", Type::nrpn, 20000, false, "ASSIGNED", kWhite, false, true, true, 119, 127, 127, 1,
         16511},
        {"no controller", Type::none, -1, false, "UNASSIGNED", kGrey, true, false, false, 0, 0, 0, 0, -1},
        {"type 7", static_cast<Type>(7), 5, false, "ASSIGNED", kWhite, false, false, false, 5, 0, 0, 0, 5},
        {"cc 200", Type::cc, 200, false, "ASSIGNED", kWhite, true, false, false, 119, 0, 0, 0, 200},
        {"nrpn 50", Type::nrpn, 50, false, "ASSIGNED", kWhite, false, true, true, 50, 0, 0, 1, 50},
        {"clear throws", Type::cc, 7, true, "ASSIGNED", kWhite, true, false, false, 7, 0, 0, 0, 7},
    };
    for (const auto& c : cases) {
        // The script is set before open(), because the window's first picture comes from the
        // answers given while it is opened.
        learn.type = c.type;
        learn.controlId = c.id;
        learn.clearThrows = c.pressClearThatThrows;
        auto window = open();
        AMidiLearnPanel* panel = window->getPanel();
        // The exception has to end inside the window's own handling: the click returns, the call
        // is on record, and the expectations below find the old assignment still shown and the
        // button up again.
        if (c.pressClearThatThrows) {
            click(inPanel(*window, *panel->getClearButton()));
            EXPECT_EQ(learn.calls, Calls{"clearControl 134"});
        }
        EXPECT_STREQ(panel->getStateDisplay()->getText(), c.text) << c.what;
        EXPECT_EQ(colourOf(*panel->getStateDisplay()), c.colour) << c.what;
        EXPECT_EQ(panel->getCCChoice()->isVisible(), c.cc) << c.what;
        EXPECT_EQ(panel->getMSBChoice()->isVisible(), c.msb) << c.what;
        EXPECT_EQ(panel->getLSBChoice()->isVisible(), c.lsb) << c.what;
        EXPECT_EQ(panel->getCCChoice()->getValue(), c.ccItem) << c.what;
        EXPECT_EQ(panel->getMSBChoice()->getValue(), c.msbItem) << c.what;
        EXPECT_EQ(panel->getLSBChoice()->getValue(), c.lsbItem) << c.what;
        EXPECT_EQ(panel->getNRPNToggle()->getStatus(), c.toggle) << c.what;
        EXPECT_EQ(panel->getClearButton()->getStatus(), 0) << c.what;
        EXPECT_EQ(panel->getControlId(), c.shownId) << c.what;
    }
}

TEST_F(LearnWindows, ChoicesAndTheToggleAssignOnlyNumbersOfTheKindTheyShow)
{
    learn.type = Type::nrpn;
    learn.controlId = 517;
    auto window = open();
    AMidiLearnPanel* panel = window->getPanel();
    // Each pick keeps the other half. From 517 (3, 5), LSB 9 gives 128 + 3 * 128 + 9 = 521; MSB 1
    // then gives 128 + 128 + 9 = 265.
    choose(*window, *panel->getLSBChoice(), 9);
    choose(*window, *panel->getMSBChoice(), 1);
    EXPECT_EQ(panel->getMSBChoice()->getValue(), 1);
    EXPECT_EQ(panel->getLSBChoice()->getValue(), 9);
    // To CC: the number the CC choice shows; back: MSB and LSB as shown.
    click(inPanel(*window, *panel->getNRPNToggle()));
    EXPECT_TRUE(panel->getCCChoice()->isVisible());
    click(inPanel(*window, *panel->getNRPNToggle()));
    // The first number is the type, 1 for CC and 2 for NRPN. Toggling to CC sends 119, the last
    // item, because 265 is past the end of that choice. Toggling back rebuilds 265 from the MSB
    // and LSB, which the detour left untouched.
    EXPECT_EQ(learn.calls, (Calls{"assignControl 2 521 134", "assignControl 2 265 134", "assignControl 1 119 134",
                                  "assignControl 2 265 134"}));

    learn.type = Type::cc;
    learn.controlId = 7;
    // The second window replaces the first in the root panel while the first object is still
    // alive, so panel must be pointed at the new one before it is used. open() also empties the
    // call list.
    auto other = open();
    panel = other->getPanel();
    click(inPanel(*other, *panel->getNRPNToggle()));
    EXPECT_EQ(panel->getNRPNToggle()->getStatus(), 1);
    EXPECT_EQ(panel->getMSBChoice()->getValue(), 0);
    EXPECT_EQ(panel->getLSBChoice()->getValue(), 0);
    click(inPanel(*other, *panel->getNRPNToggle()));
    choose(*other, *panel->getCCChoice(), 12);
    // CC 7 has no MSB or LSB, so both show 0 and the toggle sends the first NRPN, 128. The CC
    // choice still holds 7, which the way back sends.
    EXPECT_EQ(learn.calls, (Calls{"assignControl 2 128 134", "assignControl 1 7 134", "assignControl 1 12 134"}));
    EXPECT_STREQ(panel->getStateDisplay()->getText(), "ASSIGNED");
}

TEST_F(LearnWindows, ClearShowsUnassignedInGreyWithTheButtonDownUntilItsRelease)
{
    learn.type = Type::cc;
    learn.controlId = 7;
    auto window = open();
    AMidiLearnPanel* panel = window->getPanel();
    const CPoint button = inPanel(*window, *panel->getClearButton());
    // The clear is sent by the press, not by the release, so press and release are made separately
    // here.
    press(button);
    EXPECT_EQ(learn.calls, Calls{"clearControl 134"});
    EXPECT_STREQ(panel->getStateDisplay()->getText(), "UNASSIGNED");
    EXPECT_EQ(colourOf(*panel->getStateDisplay()), kGrey);
    // Idle reads the instrument again while the button is held. It must neither raise the button
    // nor bring back the old text, though the scripted type is still cc.
    root->idle();
    EXPECT_EQ(panel->getClearButton()->getStatus(), 1);
    EXPECT_STREQ(panel->getStateDisplay()->getText(), "UNASSIGNED");
    release(button);
    EXPECT_EQ(panel->getClearButton()->getStatus(), 0);
}

TEST_F(LearnWindows, IdleShowsWhatTheInstrumentLearntAndTheRangeWithoutSendingIt)
{
    auto window = open();
    AMidiLearnPanel* panel = window->getPanel();
    EXPECT_STREQ(panel->getStateDisplay()->getText(), "UNASSIGNED");
    // The cursor counts down from the top as the value rises: 0.25 stands at 39, 0.75 at 13, and
    // 0.5 below at 26.
    EXPECT_EQ(panel->getMinSlider()->getCursor(), 39);
    EXPECT_EQ(panel->getMaxSlider()->getCursor(), 13);

    // Changed directly in the script, without a call from the window, as when the instrument
    // learns a controller by itself.
    learn.type = Type::nrpn;
    learn.controlId = 517;
    learn.minValue = 0.5f;
    root->idle();
    EXPECT_STREQ(panel->getStateDisplay()->getText(), "ASSIGNED");
    EXPECT_EQ(panel->getMSBChoice()->getValue(), 3);
    EXPECT_EQ(panel->getMinSlider()->getCursor(), 26);
    // Moving a slider to follow the instrument is no user edit. Were it sent back as one, each
    // change learnt would echo to the host.
    EXPECT_TRUE(plugin.edits().empty());
    EXPECT_TRUE(learn.calls.empty());
}

TEST_F(LearnWindows, ADragOnMinWritesOnlyTheMinPseudoIdInsideAnEdit)
{
    learn.type = Type::cc;
    learn.controlId = 7;
    // The drag starts from this value, not from the scripted minValue of 0.25: ten pixels up add
    // 10 / 128, so 0.5 becomes 0.578125.
    plugin.values[kMinId] = 0.5f;
    auto window = open();
    ASlider* slider = window->getPanel()->getMinSlider();
    const CPoint start = inPanel(*window, *slider, 10, 30);
    press(start);
    root->mouseDragged(static_cast<int>(start.h), static_cast<int>(start.v) - 10);
    // An idle in the middle of the drag, which must not write again or end the edit early.
    root->idle();
    release(CPoint(start.h, start.v - 10));
    // The whole list is compared, so a write to the Max id or a second begin or end would fail as
    // well.
    EXPECT_EQ(plugin.edits(), (Calls{"beginEdit 2145", "setParameterAutomated 2145 0.578125", "endEdit 2145"}));
    EXPECT_TRUE(learn.calls.empty());
}

TEST_F(LearnWindows, ItOpensBesideTheWidgetByItsAbsolutePlace)
{
    // The window goes below and right, its corner on the widget's lower right one, (100 + 20, 100
    // + 30), or above and left, its lower right corner on the widget's origin. The last two rows
    // straddle the switch: absolute (500, 160) still opens below right, (501, 161) above left.
    const struct {
        int x, y;  // in the root panel; absolute y is 21 more
        CPoint expected;
    } cases[] = {
        {600, 279, {600 - 280, 279 - 114}},
        {100, 100, {120, 130}},
        {500, 139, {520, 169}},
        {501, 140, {501 - 280, 140 - 114}},
    };
    for (const auto& c : cases) {
        // Opening sets this flag, so it is reset for each row; otherwise the first row would make
        // the check pass for the rest.
        widget.setMovedSincePress(false);
        auto window = open(c.x, c.y);
        ASSERT_EQ(root->getWindow(), window.get());
        EXPECT_EQ(CPoint(window->getX(), window->getY()), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(window->getWidth(), 280);
        EXPECT_EQ(window->getHeight(), 114);
        EXPECT_TRUE(widget.hasMovedSincePress()) << "the release after the press is no click";
    }
    EXPECT_EQ(root->getWindow(), nullptr) << "deleted windows are hidden";

    // This overload takes the panel and a point instead of a widget and uses the point as it is,
    // without choosing a side.
    auto placed = std::unique_ptr<AMidiLearnWindow>(
        AMidiLearnWindow::open(&learn, root, CPoint(40, 50), kParam, kMinId, kMaxId));
    EXPECT_EQ(root->getWindow(), placed.get());
    EXPECT_EQ(CPoint(placed->getX(), placed->getY()), CPoint(40, 50));
}

TEST_F(LearnWindows, TooltipsGiveWayToItButItClosesOnlyItself)
{
    ANamePopup tooltip("Learn");
    // The root panel holds a plain pointer to this local tooltip, so it is hidden again before the
    // test leaves it behind.
    ASSERT_TRUE(root->showWindow(&tooltip));
    auto window = open();
    EXPECT_EQ(root->getWindow(), window.get()) << "it replaces a tooltip";
    EXPECT_FALSE(root->showWindow(&tooltip));
    EXPECT_EQ(root->getWindow(), window.get()) << "a tooltip cannot replace it";

    // Closing ends learning only when the instrument says it is learning. It does so by starting
    // to learn parameter -1, which stands for no parameter.
    learn.learning = true;
    // The close box covers (264, 2) to (276, 14) in the window, so (266, 4) hits it.
    click(CPoint(window->getX() + 266, window->getY() + 4));  // its close box
    EXPECT_EQ(root->getWindow(), nullptr);
    EXPECT_EQ(learn.calls, Calls{"startLearningControl -1"});
    EXPECT_EQ(window->getPanel()->getParameter(), -1);

    ASSERT_TRUE(root->showWindow(&tooltip));
    // A second close of a window already hidden: it must not hide the tooltip now shown in its
    // place, nor send the learning call again.
    window->close();
    EXPECT_EQ(root->getWindow(), &tooltip);
    EXPECT_EQ(learn.calls.size(), 1u);
    window.reset();
    EXPECT_EQ(root->getWindow(), &tooltip) << "deleting a hidden window hides nothing";
    // A null argument hides whichever window is shown.
    root->hideWindow(nullptr);

    learn.learning = false;
    auto quiet = open();
    quiet->close();
    EXPECT_EQ(root->getWindow(), nullptr);
    EXPECT_TRUE(learn.calls.empty()) << "nothing to end while the instrument is not learning";
}

TEST_F(LearnWindows, PaintsBackgroundTitleAndItsTextsWithTheNameCutTo63Characters)
{
    // Longer than the cut, so the expected text ends after exactly 63 of the 100 letters.
    learn.name = std::string(100, 'n');
    AMidiLearnWindow window(&learn, kParam, kMinId, kMaxId);
    RecordingContext context;
    // Painted directly, without being shown in a panel. The origin (10, 20) is added to what is
    // drawn, so a part that ignored it would show up in the expected rectangles.
    window.paint(context.get(), 10, 20);
    const auto background = bitmapDraws(context.log, 99005);
    ASSERT_EQ(background.size(), 1u);
    // Only the start of the line is compared. The rectangle names the last pixel: 10 + 280 - 1 =
    // 289 and 20 + 114 - 1 = 133.
    EXPECT_EQ(background[0].rfind("bitmap 99005 transparent dst(10,20,289,133) src(0,0)", 0), 0u);
    Calls texts;
    for (const std::string& line : context.log)
        if (line.rfind("text ", 0) == 0)
            texts.push_back(line);
    // Asserted because the next lines index the first five texts; further texts may follow them.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "text \"MIDI Control Setup\" (10,20,142,36) center font(DejaVu Sans,12) " + kWhite);
    EXPECT_EQ(texts[1],
              "text \"Learning:   " + std::string(63, 'n') + "\" (22,44,222,64) left font(DejaVu Sans,10) " + kWhite);
    EXPECT_EQ(texts[2], "text \"Min\" (222,44,252,64) left font(DejaVu Sans,10) " + kWhite);
    EXPECT_EQ(texts[3], "text \"Max\" (247,44,277,64) left font(DejaVu Sans,10) " + kWhite);
    EXPECT_EQ(texts[4], "text \"Use NRPN\" (40,80,204,106) left font(DejaVu Sans,10) " + kWhite);
    // Bounds are relative to the window, so the paint origin does not appear in them.
    EXPECT_EQ(window.getCloseButton()->getBounds(), CRect(264, 2, 276, 14));
    EXPECT_FALSE(window.canAutoHide());
}

// ---- Over a real control-map client ---------------------------------------------------

namespace fs = std::filesystem;

// The instrument's MIDI control operations on a client, the Min and Max
// pseudo-ids on the learnt mapping's range, as the editor's adapter does.
class ForwardingInstrument : public RecordingInstrument {
public:
    // Keeps a reference: the client must outlive this object.
    ForwardingInstrument(VstInstInterface* plugin, ControlMapClient& client)
        : RecordingInstrument(plugin), client(client)
    {
    }

    // The two pseudo-ids are caught before the base class, which would otherwise pass them on as
    // ordinary parameters. getParameter() below has to catch the same two, or a slider would read
    // a different value from the one it wrote.
    void setParameter(int id, float value) override
    {
        if (id == kMinId)
            client.setMin(value);
        else if (id == kMaxId)
            client.setMax(value);
        else
            RecordingInstrument::setParameter(id, value);
    }
    float getParameter(int id) override
    {
        if (id == kMinId)
            return client.getMin();
        if (id == kMaxId)
            return client.getMax();
        return RecordingInstrument::getParameter(id);
    }
    void assignControl(Type type, int id, int parameter) override { client.assign(type, id, parameter); }
    void clearControl(int parameter) override { client.clear(parameter); }
    Type getControlType(int parameter) override { return client.getControlType(parameter); }
    int getControlId(int parameter) override { return client.getControlId(parameter); }
    void setControlMin(float value) override { client.setMin(value); }
    void setControlMax(float value) override { client.setMax(value); }
    float getControlMin(Type type, int id, int parameter) override { return client.getMin(type, id, parameter); }
    float getControlMax(Type type, int id, int parameter) override { return client.getMax(type, id, parameter); }
    bool isLearningControl() override { return client.isLearning(); }
    void startLearningControl(int parameter) override
    {
        // The parameter is set before learning is switched on, so a message arriving in between
        // cannot be learnt for the previous one. Called with -1, as a closing window does, this
        // leaves learning on with no parameter to learn for.
        client.setLearntParameter(parameter);
        client.setLearning(true);
    }
    void stopLearningControl(int) override { client.setLearning(false); }

private:
    ControlMapClient& client;
};

// Makes the number of registered receptors readable, which shows whether sliders sign on when a
// window opens and off when it is deleted.
struct CountingGui : GuiInterface {
    std::size_t registrations() const { return receptors.size(); }
};

// Every mapping of the client's configuration is one a MIDI message can reach.
::testing::AssertionResult onlyReachablePairs(const ControlMapClient& client)
{
    for (const auto& entry : client.getCurrent()->getTable().getEntries()) {
        const auto [type, id] = entry.first;
        // The ranges do not overlap: CC takes 0 to 127 and NRPN 128 to 128 + 127 * 128 + 127 =
        // 16511. The first pair outside them ends the walk and is named in the failure.
        const bool reachable = (type == Type::cc && id >= 0 && id <= 127) ||
                               (type == Type::nrpn && id >= 128 && id <= 16511);
        if (!reachable)
            return ::testing::AssertionFailure() << "type " << static_cast<int>(type) << " id " << id;
    }
    return ::testing::AssertionSuccess();
}

class LearnWindowOnClient : public LearnWindows {
protected:
    LearnWindowOnClient()
    {
        // The order matters: the folder exists before the repository is pointed at it, and the
        // repository is set up before a client creates its configuration.
        fs::create_directories(folder);
        repository = ControlMapRepositorySingleton::getInstance();
        repository->init(juce::File(folder.string()));
        client = std::make_unique<ControlMapClient>();
        client->create("Live");
        forwarding = std::make_unique<ForwardingInstrument>(&plugin, *client);
        // A gui of its own, so the count holds the registrations of windows on this instrument
        // alone.
        forwarding->setGuiInterface(&counting);
    }
    ~LearnWindowOnClient() override
    {
        // Taken down first, because it refers to the client.
        forwarding.reset();
        client.reset();
    }

    // Declared before folder, which is built from its path, and before the repository and client,
    // so it is destroyed after them.
    orvana::test::TempHome home;
    fs::path folder = fs::path(home.path()) / "control";
    ControlMapRepositorySingleton::Ptr repository;
    std::unique_ptr<ControlMapClient> client;
    CountingGui counting;
    std::unique_ptr<ForwardingInstrument> forwarding;
};

TEST_F(LearnWindowOnClient, ALearntControllerShowsAtTheNextIdleAndEveryChoiceLeavesReachablePairs)
{
    widget.setBounds(100, 100, 20, 30);
    root->addComponent(&widget);
    // The press in learn mode: the window, then the learning of its parameter.
    std::unique_ptr<AMidiLearnWindow> window(AMidiLearnWindow::open(forwarding.get(), &widget, kParam, kMinId, kMaxId));
    forwarding->startLearningControl(kParam);
    AMidiLearnPanel* panel = window->getPanel();
    EXPECT_EQ(counting.registrations(), 2u) << "the Min and Max sliders";
    EXPECT_STREQ(panel->getStateDisplay()->getText(), "UNASSIGNED");

    client->learn(Type::cc, 10, 0.5f);  // from the audio thread
    client->handleAssignmentRequest();  // the editor's idle
    root->idle();
    // The panel does not hear of the learnt controller by itself; it catches up when root->idle()
    // queries the instrument.
    EXPECT_STREQ(panel->getStateDisplay()->getText(), "ASSIGNED");
    EXPECT_EQ(panel->getCCChoice()->getValue(), 10);

    // Checks the client's answer for the parameter and then its whole table, so a leftover pair
    // under another id is noticed too.
    const auto follows = [&](Type type, int id) {
        EXPECT_EQ(client->getControlType(kParam), type);
        EXPECT_EQ(client->getControlId(kParam), id);
        EXPECT_TRUE(onlyReachablePairs(*client));
    };
    AButton& toggle = *panel->getNRPNToggle();
    click(inPanel(*window, toggle));
    follows(Type::nrpn, 128);
    click(inPanel(*window, toggle));
    follows(Type::cc, 10);
    // The first and last items of the CC choice.
    for (long item : {0L, 119L}) {
        choose(*window, *panel->getCCChoice(), item);
        follows(Type::cc, static_cast<int>(item));
    }
    click(inPanel(*window, toggle));
    choose(*window, *panel->getMSBChoice(), 127);
    // 16384, with LSB still 0 from the toggle. LSB 127 then gives 16511, and MSB 0 with LSB kept
    // gives 255.
    follows(Type::nrpn, 128 + 127 * 128);
    choose(*window, *panel->getLSBChoice(), 127);
    follows(Type::nrpn, 16511);
    choose(*window, *panel->getMSBChoice(), 0);
    follows(Type::nrpn, 128 + 127);
    click(inPanel(*window, toggle));
    follows(Type::cc, 119);
    root->idle();
    EXPECT_EQ(panel->getCCChoice()->getValue(), 119);

    // Min reaches the learnt mapping's range.
    const CPoint start = inPanel(*window, *panel->getMinSlider(), 10, 40);
    press(start);
    root->mouseDragged(static_cast<int>(start.h), static_cast<int>(start.v) - 16);
    release(CPoint(start.h, start.v - 16));
    // Sixteen pixels up are 16 / 128 = 0.125, so the mapping's minimum started from 0.
    EXPECT_FLOAT_EQ(client->getMin(Type::cc, 119, kParam), 0.125f);

    click(inPanel(*window, *panel->getClearButton()));
    EXPECT_EQ(client->getControlId(kParam), -1);
    // An empty table also proves that the earlier picks replaced one another rather than piling
    // up.
    EXPECT_TRUE(client->getCurrent()->getTable().getEntries().empty());

    window->close();
    // The client has been learning since the start of the test, so closing sends
    // startLearningControl(-1), which arrives here.
    EXPECT_EQ(client->getLearntParameter(), -1);
    window.reset();
    EXPECT_EQ(counting.registrations(), 0u);
    // A slider still registered after the deletion would be called through a dangling pointer
    // here.
    counting.setParameter(kMinId, 0.5f);  // reaches nobody
}

}  // namespace
