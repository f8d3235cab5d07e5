// The toolbar's learn controls on a real client and repository: the menu's
// entries, every command with its dialogs, typed names, and the learn button.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "widgets/LearnMenuSupport.h"
#include "support/TempHome.h"
#include "widgets/BitmapManager.h"

namespace {

namespace fs = std::filesystem;
using namespace orvana::test;

constexpr int kP = 42;

// One log for the listener and the dialogs, so that their order shows.
using Log = std::vector<std::string>;

class RecordingLearnListener : public LearnMenuSupportListener {
public:
    // Keeps a reference, so the log must outlive the listener.
    explicit RecordingLearnListener(Log& log) : mLog(log) {}
    void closeLearnWindow() override { mLog.push_back("closeLearnWindow"); }

private:
    Log& mLog;
};

// Answers the dialogs from a script; a dialog nobody scripted fails the test.
class ScriptedDialogs : public LearnMenuDialogs {
public:
    // One scripted reply: whether the dialog is confirmed, and the text left in it.
    struct NameAnswer {
        bool confirmed;
        juce::String typed;
    };

    explicit ScriptedDialogs(Log& log) : mLog(log) {}

    bool askConfigName(juce::String& name) override
    {
        mLog.push_back("name dialog");
        // Calling front() on an empty deque is undefined, so an unscripted dialog records the
        // failure and then answers as if cancelled, which lets the test run on to its end.
        if (names.empty()) {
            ADD_FAILURE() << "unexpected name dialog";
            return false;
        }
        const NameAnswer answer = names.front();
        names.pop_front();
        // The text is handed back even when the answer is a cancel, so a caller that ignored the
        // return value would be caught using it.
        name = answer.typed;
        return answer.confirmed;
    }
    void showMessage(const juce::String& title, const juce::String& message) override
    {
        mLog.push_back("message " + title.toStdString() + " / " + message.toStdString());
    }
    bool askConfirmation(const juce::String& title, const juce::String& message, const juce::String& confirm,
                         const juce::String& cancel) override
    {
        mLog.push_back("confirm " + title.toStdString() + " / " + message.toStdString() + " / " +
                       confirm.toStdString() + " / " + cancel.toStdString());
        // The question is logged before this check, so an unexpected one also appears in the log
        // comparison. Running out of answers counts as a No.
        if (confirmations.empty()) {
            ADD_FAILURE() << "unexpected confirmation";
            return false;
        }
        const bool answer = confirmations.front();
        confirmations.pop_front();
        return answer;
    }

    std::deque<NameAnswer> names;
    std::deque<bool> confirmations;

private:
    Log& mLog;
};

// What the menu shows: a title per entry, "*" after a checked one, "---" for
// a separator, "(grey)" after a disabled one.
std::vector<std::string> shown(const COptionMenu& menu)
{
    // The marks are appended in a fixed order, so an entry that is both checked and disabled would
    // read "B * (grey)".
    std::vector<std::string> entries;
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        const CMenuItem* item = menu.getEntry(i);
        std::string text = item->isSeparator() ? "---" : item->getTitle();
        if (item->isChecked())
            text += " *";
        if (!item->isEnabled())
            text += " (grey)";
        entries.push_back(text);
    }
    return entries;
}

std::vector<std::string> menuWith(std::initializer_list<std::string> configurations)
{
    // These four fixed entries take indices 0 to 3, so the first configuration is at index 4. With
    // A, B and C listed, B is 5 and C is 6.
    std::vector<std::string> entries = {"New Config", "Save Config As", "Delete Current Config", "---"};
    entries.insert(entries.end(), configurations);
    return entries;
}

// The fixture stands in for the toolbar. A test picks a menu entry or presses the button, the
// control reports to valueChanged(), and that passes it to the learn support together with the
// current client. The tests then compare three things: the client's state, the menu's entries and
// the shared log.
class LearnMenu : public ::testing::Test, public CControlListener {
protected:
    void SetUp() override
    {
        // The bitmaps are registered before any test calls build(), since the controls are given
        // theirs when they are created.
        BitmapManager::regist();
        fs::create_directories(folder);
        startInstance();
    }
    void TearDown() override
    {
        // The chooser is static and would otherwise carry over into the next test. The container
        // goes before the bitmaps are unregistered, so that no view is left using them.
        COptionMenu::setChooser({});
        container.reset();
        BitmapManager::unregist();
    }

    // As the toolbar does: every value change goes to the learn controls.
    void valueChanged(CControl* control) override { support.process(control, *client); }

    // Configurations A, B and C, B current, the controls built.
    void startWithABC()
    {
        for (const char* name : {"A", "B", "C"})
            client->create(name);
        // Loads B explicitly, so that the tests start from the middle entry and do not depend on
        // what create() leaves current.
        client->load(juce::String("B"));
        build();
    }
    void build()
    {
        // The two rectangles share the edge at x = 902, with the button on the left. The first
        // test compares the views with the same numbers, and pressLearnButton() relies on the
        // button's position.
        CRect menuSize(902, 0, 914, 24);
        CRect buttonSize(868, 0, 902, 24);
        support.create(menuSize, buttonSize, this, container.get(), *client);
    }

    // Opens the menu and picks entry index (-1: closes it without a choice).
    void choose(long index)
    {
        // The index is captured by value because the chooser stays installed after this function
        // returns, until the next choose() or TearDown() replaces it.
        COptionMenu::setChooser(
            [index](COptionMenu&) { return index < 0 ? std::vector<long>() : std::vector<long>{index}; });
        // Taking the focus opens the menu, and the choice is processed before the call returns.
        // Tests can therefore check the log and the client directly afterwards.
        support.getMenu()->takeFocus();
    }
    void chooseNewConfig(bool confirmed, const juce::String& typed)
    {
        // The answer must be queued before the menu opens, because the name dialog is asked while
        // choose() is still running.
        dialogs.names.push_back({confirmed, typed});
        choose(LearnMenuSupport::kNewConfig);
    }
    void pressLearnButton()
    {
        // This point lies inside the button, which spans x from 868 to 902 and y from 0 to 24.
        CPoint where(870, 5);
        support.getLearnButton()->onMouseDown(where, kLButton);
    }

    // The last instance goes, so the repository writes the folder; then a new
    // instance reads it.
    void restartInstance()
    {
        // The client and the fixture's own repository pointer are both given up before
        // startInstance() asks for the repository again. The controls stay in place and still show
        // the old state, hence the menu update at the end.
        client.reset();
        repository = ControlMapRepositorySingleton::Ptr();
        startInstance();
        support.updateLearnMenu(*client);
    }
    void startInstance()
    {
        repository = ControlMapRepositorySingleton::getInstance();
        // The repository gets its folder before the client exists, so the client starts on the
        // configurations of this test's temporary home.
        repository->init(juce::File(folder.string()));
        client = std::make_unique<ControlMapClient>();
    }

    juce::String currentName() const
    {
        // A missing current configuration reads as "(none)", so a comparison fails with a readable
        // text instead of following a null pointer.
        return client->getCurrent() == nullptr ? "(none)" : client->getCurrent()->getName();
    }

    // The order of these members matters: folder is built from home, listener and dialogs refer to
    // log, and support receives pointers to both of them.
    TempHome home;
    fs::path folder = fs::path(home.path()) / "control";
    ControlMapRepositorySingleton::Ptr repository;
    std::unique_ptr<ControlMapClient> client;
    Log log;
    RecordingLearnListener listener{log};
    ScriptedDialogs dialogs{log};
    LearnMenuSupport support{&listener, &dialogs};
    std::unique_ptr<CViewContainer> container = std::make_unique<CViewContainer>(CRect(0, 0, 1008, 24), nullptr);
};

TEST_F(LearnMenu, CreateAddsTheMenuAndTheButtonAsTheToolbarShowsThem)
{
    for (const char* name : {"A", "B", "C"})
        client->create(name);
    client->load(juce::String("B"));
    // Switched on before the controls are built, so that the check for a button at 0 really shows
    // that creation does not copy the learning flag.
    client->setLearning(true);
    build();

    ASSERT_EQ(container->getNbViews(), 2);
    COptionMenu* menu = support.getMenu();
    COnOffButton* button = support.getLearnButton();
    EXPECT_EQ(container->getView(0), menu);
    EXPECT_EQ(container->getView(1), button);

    EXPECT_EQ(menu->getTag(), 99001);
    EXPECT_EQ(menu->getListener(), this);
    EXPECT_EQ(menu->getViewSize(), CRect(902, 0, 914, 24));
    EXPECT_EQ(menu->getBackground(), BitmapManager::getBitmap(99100));
    EXPECT_EQ(menu->getPressedBackground(), BitmapManager::getBitmap(99101));
    EXPECT_EQ(menu->getStyle(), 3073);
    EXPECT_EQ(menu->getFont().getSize(), kNormalFontSmall->getSize());
    EXPECT_EQ(menu->getFontColor(), (CColor{203, 188, 169, 255}));
    EXPECT_EQ(menu->getCurrent(), -1) << "no entry marked as chosen";
    EXPECT_EQ(shown(*menu), menuWith({"A", "B *", "C"}));

    EXPECT_EQ(button->getTag(), 99000);
    EXPECT_EQ(button->getListener(), this);
    EXPECT_EQ(button->getViewSize(), CRect(868, 0, 902, 24));
    EXPECT_EQ(button->getBackground(), BitmapManager::getBitmap(99102));
    EXPECT_EQ(button->getStyle(), 0);
    EXPECT_EQ(button->getValue(), 0.0f) << "off at first, although the instance is learning";

    // The tooltip is stored as raw bytes, so its size is asked for first and the buffer made to
    // fit. The size counts the final zero: "MIDI assignment menu" has 20 characters and is stored
    // in 21 bytes.
    for (const auto& [view, text] : {std::pair<CView*, std::string>{menu, "MIDI assignment menu"},
                                     std::pair<CView*, std::string>{button, "Learn MIDI assignment"}}) {
        long size = 0;
        ASSERT_TRUE(view->getAttributeSize(kCViewTooltipAttribute, size));
        std::vector<char> stored(static_cast<size_t>(size));
        long read = 0;
        ASSERT_TRUE(view->getAttribute(kCViewTooltipAttribute, size, stored.data(), read));
        EXPECT_EQ(std::string(stored.data(), stored.size()), text + '\0') << "with its terminating zero";
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(LearnMenu, ChoosingAConfigurationLoadsItAndStopsLearningButLeavesTheButtonAndWindow)
{
    startWithABC();
    pressLearnButton();
    ASSERT_TRUE(client->isLearning());

    // Index 6 is C: four fixed entries, then A at 4 and B at 5.
    choose(6);
    EXPECT_EQ(currentName(), "C");
    EXPECT_FALSE(client->isLearning());
    // The button still shows 1 although learning has stopped. It catches up only when
    // updateLearnMode() is called or it is pressed.
    EXPECT_EQ(support.getLearnButton()->getValue(), 1.0f);
    EXPECT_TRUE(log.empty()) << "the assignment window is left open";
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B", "C *"}));
}

TEST_F(LearnMenu, NewConfigRefusesATakenNameAndMakesANewOneEmptyAndCurrent)
{
    startWithABC();
    // Gives B a mapping, so that a refused "B" that emptied or replaced the existing configuration
    // would show in the getControlId() check below.
    client->assign(Type::cc, 7, kP);

    chooseNewConfig(true, "B");
    EXPECT_EQ(log,
              (Log{"closeLearnWindow", "name dialog", "message Error / could not add configuration, already exists"}));
    EXPECT_EQ(currentName(), "B");
    EXPECT_EQ(client->getConfigNames(), juce::StringArray({"A", "B", "C"}));
    EXPECT_EQ(client->getControlId(kP), 7);
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B *", "C"}));

    log.clear();
    chooseNewConfig(true, "D");
    EXPECT_EQ(log, (Log{"closeLearnWindow", "name dialog"}));
    EXPECT_EQ(currentName(), "D");
    // B had a mapping, so the empty table shows that a new configuration does not start as a copy
    // of the current one.
    EXPECT_TRUE(client->getCurrent()->getTable().getEntries().empty());
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B", "C", "D *"}));
}

TEST_F(LearnMenu, SaveConfigAsCopiesTheCurrentMappingsUnderTheNewName)
{
    startWithABC();
    client->assign(Type::cc, 7, kP);

    dialogs.names.push_back({true, "B2"});
    choose(LearnMenuSupport::kSaveConfigAs);
    EXPECT_EQ(log, (Log{"closeLearnWindow", "name dialog"}));
    EXPECT_EQ(currentName(), "B2");
    EXPECT_EQ(client->getControlId(kP), 7);
    // B2 appears between B and C, so the list is sorted by name and not by time of creation.
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B", "B2 *", "C"}));

    client->assign(Type::cc, 9, kP);  // B2's own from now on
    client->load(juce::String("B"));
    // If the copy shared its table with B, this would now give 9.
    EXPECT_EQ(client->getControlId(kP), 7);
}

TEST_F(LearnMenu, ACancelledNameDialogOnlyClosesTheAssignmentWindow)
{
    startWithABC();
    for (long command : {LearnMenuSupport::kNewConfig, LearnMenuSupport::kSaveConfigAs}) {
        SCOPED_TRACE(command);
        log.clear();
        // The typed name is a usable one, so the cancel alone must prevent a new configuration.
        dialogs.names.push_back({false, "Typed then cancelled"});
        choose(command);
        EXPECT_EQ(log, (Log{"closeLearnWindow", "name dialog"}));
        EXPECT_EQ(currentName(), "B");
        EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B *", "C"}));
    }
}

TEST_F(LearnMenu, DeletingAsksFirstAndRefusesTheLastAndTheUnstoredConfiguration)
{
    client->create("Only");
    build();
    // No confirmation is scripted here: with a single configuration the refusal has to come before
    // any question.
    choose(LearnMenuSupport::kDeleteCurrentConfig);
    EXPECT_EQ(log, (Log{"message Cannot remove the last configuration / There must be one configuration at least"}));
    EXPECT_EQ(client->getConfigNames(), juce::StringArray({"Only"}));

    client->create("Other");
    client->load(juce::String("Nowhere"));  // the shared empty configuration
    log.clear();
    // Two configurations are stored by now, so the check for the last one passes and the question
    // is asked. The refusal follows only after the Yes. The question has no name before its
    // question mark, unlike the one for B in the next test.
    dialogs.confirmations.push_back(true);
    choose(LearnMenuSupport::kDeleteCurrentConfig);
    EXPECT_EQ(log, (Log{"confirm Remove ? / Are you sure you want to remove ? / Yes / No",
                        "message Error / could not remove configuration, does not exists"}));
    EXPECT_EQ(client->getConfigNames(), juce::StringArray({"Only", "Other"}));
    // Neither entry is checked, because the shared empty configuration is not in the list.
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"Only", "Other"}));
}

TEST_F(LearnMenu, RemovingTheCurrentConfigurationTakesAYesAndChecksTheNextCurrent)
{
    startWithABC();
    client->setDefault();  // B: its removal makes C the default and moves the instance there
    // The No comes first, with all three configurations compared afterwards, so the later Yes
    // starts from an unchanged list.
    dialogs.confirmations.push_back(false);
    choose(LearnMenuSupport::kDeleteCurrentConfig);
    EXPECT_EQ(log, (Log{"confirm Remove B? / Are you sure you want to remove B? / Yes / No"}));
    EXPECT_EQ(client->getConfigNames(), juce::StringArray({"A", "B", "C"}));

    log.clear();
    dialogs.confirmations.push_back(true);
    choose(LearnMenuSupport::kDeleteCurrentConfig);
    // The question is the only entry: a successful removal shows no message and does not close the
    // assignment window.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(client->getConfigNames(), juce::StringArray({"A", "C"}));
    EXPECT_EQ(currentName(), "C");
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "C *"}));
}

TEST_F(LearnMenu, NamesThatCannotBeFileNamesAreRefusedWithAReason)
{
    struct Case {
        juce::String name;
        std::string reason;  // part of the message
    };
    // The backslash is refused with the same reason as the slash. The last name is 201 one-byte
    // letters, one byte over the limit.
    const std::vector<Case> refused = {
        {"a/b", "\"/\""},  {"a\\b", "\"/\""}, {".", "folders"},
        {"..", "folders"}, {"", "empty"},     {juce::String::repeatedString("x", 201), "200 bytes"},
    };
    startWithABC();
    client->setLearning(true);
    for (long command : {LearnMenuSupport::kNewConfig, LearnMenuSupport::kSaveConfigAs}) {
        for (const Case& row : refused) {
            SCOPED_TRACE("command " + std::to_string(command) + ", name \"" + row.name.toStdString() + "\"");
            log.clear();
            dialogs.names.push_back({true, row.name});
            choose(command);
            // The three entries are the closed window, the name dialog and the error. ASSERT is
            // used because log[2] is read next and must exist.
            ASSERT_EQ(log.size(), 3u);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(log[2].rfind("message Error / ", 0), 0u) << log[2];
            EXPECT_NE(log[2].find(row.reason), std::string::npos) << log[2];
            EXPECT_EQ(client->getConfigNames(), juce::StringArray({"A", "B", "C"}));
            EXPECT_EQ(currentName(), "B");
            // A refused name leaves learning on, although the assignment window has been closed by
            // then.
            EXPECT_TRUE(client->isLearning());
        }
    }
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B *", "C"}));
}

TEST_F(LearnMenu, UnusualButPlainNamesAreListedAsTypedAndComeBackAfterARestart)
{
    // 200 bytes in UTF-8: 100 two-byte letters.
    const juce::String longest = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 100);
    // Exactly at the limit, and the partner of the 201-byte name refused above: the limit counts
    // bytes, not letters, of which there are only 100 here.
    ASSERT_EQ(longest.getNumBytesAsUTF8(), 200u);
    build();
    for (const juce::String& name : {juce::String(".a"), juce::String("-"), juce::String("-Gx"), longest}) {
        SCOPED_TRACE(name.toStdString());
        log.clear();
        chooseNewConfig(true, name);
        EXPECT_EQ(log, (Log{"closeLearnWindow", "name dialog"}));
        EXPECT_EQ(currentName(), name);
    }
    // Created as ".a", "-", "-Gx" and the long name, but listed in sorted order. The long name is
    // checked because it was created last.
    const std::vector<std::string> expected = menuWith({"-", "-Gx", ".a", longest.toStdString() + " *"});
    EXPECT_EQ(shown(*support.getMenu()), expected);

    restartInstance();
    EXPECT_EQ(client->getConfigNames(), juce::StringArray("-", "-Gx", ".a", longest));
    // The restarted instance is told which configuration to use, so that the same entry is checked
    // as before the restart.
    client->load(longest);
    support.updateLearnMenu(*client);
    EXPECT_EQ(shown(*support.getMenu()), expected);
}

TEST_F(LearnMenu, ADismissedMenuTheSeparatorAndIndicesOutsideChangeNothing)
{
    startWithABC();
    client->setLearning(true);
    choose(-1);  // closed without a choice: the menu reports -1
    // Besides -1 these are the separator at 3, the first index past C at 7, and one far outside.
    // They are set and processed directly, without going through the chooser.
    for (float value : {-1.0f, 3.0f, 7.0f, 99.0f}) {
        support.getMenu()->setValue(value);
        support.process(support.getMenu(), *client);
    }
    EXPECT_EQ(client->getConfigNames(), juce::StringArray({"A", "B", "C"}));
    EXPECT_EQ(currentName(), "B");
    EXPECT_TRUE(client->isLearning());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B *", "C"}));
}

TEST_F(LearnMenu, TheLearnButtonSwitchesLearningAndClosesTheWindowOnlyWhenSwitchedOff)
{
    startWithABC();
    pressLearnButton();
    EXPECT_TRUE(client->isLearning());
    EXPECT_EQ(support.getLearnButton()->getValue(), 1.0f);
    EXPECT_TRUE(log.empty());

    // The second press turns the value back to 0, and this is the step that adds the window's
    // closing to the log.
    pressLearnButton();
    EXPECT_FALSE(client->isLearning());
    EXPECT_EQ(support.getLearnButton()->getValue(), 0.0f);
    EXPECT_EQ(log, Log{"closeLearnWindow"});

    // The button follows the flag when asked, whatever it showed.
    client->setLearning(true);
    support.updateLearnMode(*client);
    EXPECT_EQ(support.getLearnButton()->getValue(), 1.0f);
    EXPECT_EQ(shown(*support.getMenu()), menuWith({"A", "B *", "C"}));
}

TEST_F(LearnMenu, OtherControlsAreIgnoredAndDestroyTakesBothControlsAway)
{
    startWithABC();
    support.process(nullptr, *client);
    // The tag is neither the button's 99000 nor the menu's 99001, so process() has to leave this
    // control alone, as it does the null pointer above.
    CControl other(CRect(0, 0, 10, 10), this, 99002);
    support.process(&other, *client);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(currentName(), "B");

    // Closes the assignment window as well, although learning was not switched on in this test.
    support.destroy();
    EXPECT_EQ(log, Log{"closeLearnWindow"});
    EXPECT_EQ(container->getNbViews(), 0);
    EXPECT_EQ(support.getMenu(), nullptr);
    EXPECT_EQ(support.getLearnButton(), nullptr);
    // Carries the menu's tag and a valid command, so only the absence of the menu can stop it. No
    // name is scripted, so a dialog would fail the test in addition to lengthening the log.
    CControl staleMenuChoice(CRect(0, 0, 10, 10), this, LearnMenuSupport::kLearnMenuTag);
    staleMenuChoice.setValue(LearnMenuSupport::kNewConfig);
    support.process(&staleMenuChoice, *client);  // no menu left: no dialog
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
