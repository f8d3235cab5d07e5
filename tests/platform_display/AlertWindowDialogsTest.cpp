// The learn menu's real dialogs, answered from a timer while their modal loop
// runs. They need the test command's display; without one they are skipped
// (headless, JUCE cannot show an alert window).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/AlertWindowDialogs.h"
#include "platform/JuceGlue.h"

namespace {

// Holds the JUCE GUI runtime for one test. A skip in SetUp keeps the test body from running, but
// TearDown still runs, and resetting the empty pointer then does nothing.
class RealDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        // As the plug-in's start does: the server may have no window manager.
        juceInternWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        if (juce::Desktop::getInstance().isHeadless())
            GTEST_SKIP() << "the display cannot be reached";
    }
    void TearDown() override { juce.reset(); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Waits for a modal alert window, then hands it to answer once.
class Answerer : public juce::Timer {
public:
    // Must be constructed before the dialog is opened: the dialog call blocks, and only timer
    // messages served by its modal loop get back into the test. It polls every 50 ms.
    explicit Answerer(std::function<void(juce::AlertWindow&)> answer) : mAnswer(std::move(answer)) { startTimer(50); }
    ~Answerer() override { stopTimer(); }
    void timerCallback() override
    {
        // With nothing modal this is null, and the cast keeps it null; a modal component of
        // another type gives null too. In these cases, or while the window is not yet showing, the
        // timer simply tries again on its next tick.
        auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (window == nullptr || !window->isShowing())
            return;
        // Stopped before the answer runs, so a later tick cannot answer a second dialog and
        // answered stays at 1.
        stopTimer();
        ++answered;
        mAnswer(*window);
    }
    int answered = 0;

private:
    std::function<void(juce::AlertWindow&)> mAnswer;
};

void pressKey(juce::Component& window, int key)
{
    window.keyPressed(juce::KeyPress(key));
}

TEST_F(RealDialogs, TheNameDialogReturnsTheTypedNameAndWhetherItWasSaved)
{
    struct Case {
        const char* how;
        std::function<void(juce::AlertWindow&)> answer;
        bool saved;
    };
    const Case cases[] = {
        {"Save", [](juce::AlertWindow& w) { w.triggerButtonClick("Save"); }, true},
        {"return key", [](juce::AlertWindow& w) { pressKey(w, juce::KeyPress::returnKey); }, true},
        {"Cancel", [](juce::AlertWindow& w) { w.triggerButtonClick("Cancel"); }, false},
        {"escape key", [](juce::AlertWindow& w) { pressKey(w, juce::KeyPress::escapeKey); }, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.how);
        juce::String initialText, title;
        bool onTop = false, wantsFocus = false;
        int buttons = 0;
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        // The lambda writes to the locals above by reference; they are declared first and so
        // outlive the answerer.
        Answerer answerer([&](juce::AlertWindow& window) {
            title = window.getName();
            icon = window.getAlertType();
            buttons = window.getNumButtons();
            onTop = window.isAlwaysOnTop();
            wantsFocus = window.getWantsKeyboardFocus();
            juce::TextEditor* field = window.getTextEditor("configName");
            // Without the field the modal loop is ended by hand, so the test fails on the empty
            // initialText instead of hanging.
            if (field == nullptr)
                return window.exitModalState(-1);
            initialText = field->getText();
            field->setText("Strings");
            row.answer(window);
        });

        AlertWindowDialogs dialogs;
        juce::String name;
        // Blocks until the answerer has closed the window, so the captured values are complete
        // once it returns.
        const bool saved = dialogs.askConfigName(name);
        ASSERT_EQ(answerer.answered, 1);
        EXPECT_EQ(saved, row.saved);
        EXPECT_EQ(name, "Strings") << "the field's text, also after a cancel";
        EXPECT_EQ(initialText, "New Config");
        EXPECT_EQ(title, "New configuration name");
        EXPECT_EQ(icon, juce::MessageBoxIconType::QuestionIcon);
        EXPECT_EQ(buttons, 2);
        EXPECT_TRUE(onTop);
        EXPECT_TRUE(wantsFocus);
    }
}

TEST_F(RealDialogs, TheMessageBoxAndTheQuestionCloseWithTheirButtons)
{
    juce::String title;
    // Stays in scope during the question loop below, but its timer stopped after the one answer,
    // so it does not compete with the answerers there.
    Answerer closer([&](juce::AlertWindow& window) {
        title = window.getName();
        window.exitModalState(0);
    });
    AlertWindowDialogs dialogs;
    dialogs.showMessage("Error", "could not add configuration, already exists");
    EXPECT_EQ(closer.answered, 1);
    EXPECT_EQ(title, "Error");

    for (const char* button : {"Yes", "No"}) {
        SCOPED_TRACE(button);
        Answerer answerer([&](juce::AlertWindow& window) { window.triggerButtonClick(button); });
        const bool confirmed = dialogs.askConfirmation("Remove B?", "Are you sure you want to remove B?", "Yes", "No");
        EXPECT_EQ(answerer.answered, 1);
        // Yes must give true and No false, so a result that ignores the button fails one of the
        // two rounds.
        EXPECT_EQ(confirmed, juce::String(button) == "Yes");
    }
}

}  // namespace
