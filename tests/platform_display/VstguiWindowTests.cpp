// The VSTGUI stand-in with a display, in process: real pop-up menus, the text
// field's editing field, the editor base's teardown and the pointer. Runs under
// the test command's Xvfb; skipped without a display.

#include "HostWindow.h"

#include "platform/JuceGlue.h"
#include "platform/PlatformCursor.h"
#include "platform/vstgui.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

class WithDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        // As the plug-in's start does: the server may have no window manager.
        juceInternWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ASSERT_FALSE(juce::Desktop::getInstance().isHeadless());
        host = std::make_unique<HostWindow>(300, 200);
        ASSERT_TRUE(host->isOpen());
    }
    void TearDown() override
    {
        host.reset();
        juce.reset();
    }
    static void pump(int milliseconds = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }
    // Runs the message loop until done holds; false after ten seconds. A wait
    // for what the test needs, never for a time: a loaded machine may take long.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000; ++i) {
            if (done())
                return true;
            pump(10);
        }
        return done();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<HostWindow> host;
};

struct LastReport : CControlListener {
    int count = 0;
    float value = 0.f;
    void valueChanged(CControl* control) override
    {
        ++count;
        value = control->getValue();
    }
};

struct MenuDismisser : juce::Timer {
    int dismissed = 0;
    juce::Component* frameWindow = nullptr;
    juce::Rectangle<int> menuBounds;  // where the open menu lies on the screen
    void timerCallback() override
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent(i) != frameWindow)
                menuBounds = desktop.getComponent(i)->getScreenBounds();
        if (juce::PopupMenu::dismissAllActiveMenus()) {
            ++dismissed;
            stopTimer();
        }
    }
};

TEST_F(WithDisplay, ARealPopupMenuDismissedFromATimerReportsMinusOne)
{
    CFrame frame(CRect(0, 0, 300, 200), host->handle(), nullptr);
    ASSERT_NE(frame.getWindowComponent(), nullptr);
    LastReport listener;
    auto* menu = new COptionMenu(CRect(20, 20, 80, 40), &listener, 2096);
    for (const char* entry : {"x1", "x2", "x3", "x4"})
        menu->addEntry(entry);
    menu->setCurrent(1);
    frame.addView(menu);
    pump();

    MenuDismisser dismisser;
    dismisser.frameWindow = frame.getWindowComponent();
    dismisser.startTimer(150);
    menu->takeFocus();  // modal until the timer dismisses it
    EXPECT_EQ(dismisser.dismissed, 1);
    // The host's window lies at the screen's origin: the menu opens at the view's rectangle.
    EXPECT_NEAR(dismisser.menuBounds.getX(), 20, 6) << dismisser.menuBounds.toString();
    EXPECT_NEAR(dismisser.menuBounds.getY(), 40, 6) << dismisser.menuBounds.toString();
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.value, -1.f);
}

TEST_F(WithDisplay, TheTextFieldEditsInAFieldOverTheViewAndReturnCommits)
{
    CFrame frame(CRect(0, 0, 300, 200), host->handle(), nullptr);
    LastReport listener;
    auto* edit = new CTextEdit(CRect(100, 3, 200, 20), &listener, 5003, "Preset");
    frame.addView(edit);
    frame.setFocusView(edit);
    pump();
    ASSERT_EQ(frame.getWindowComponent()->getNumChildComponents(), 1);
    auto* field = dynamic_cast<juce::TextEditor*>(frame.getWindowComponent()->getChildComponent(0));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->getBounds(), juce::Rectangle<int>(100, 3, 100, 17));
    EXPECT_EQ(field->getText(), "Preset");

    field->setText("Warm Pad");
    field->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // The editor posts its key callbacks; the escape's hides the field.
    EXPECT_TRUE(pumpUntil([&] { return !field->isVisible(); }));
    EXPECT_EQ(edit->getText(), "Preset");
    EXPECT_EQ(listener.count, 0);

    frame.setFocusView(edit);
    field->setText("Warm Pad");
    field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return listener.count > 0; }));
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(edit->getText(), "Warm Pad");
    EXPECT_EQ(listener.count, 1);
}

TEST_F(WithDisplay, TheFrameInAWindowResizesAndReadsThePointerInItsOwnCoordinates)
{
    CFrame frame(CRect(0, 0, 300, 200), host->handle(), nullptr);
    pump();
    host->warpPointer(30, 45);
    CPoint where;
    pumpUntil([&] {
        frame.getCurrentMouseLocation(where);
        return where == CPoint(30, 45);
    });
    EXPECT_EQ(where, CPoint(30, 45));

    frame.setSize(200, 120);
    EXPECT_EQ(frame.getWindowComponent()->getBounds(), juce::Rectangle<int>(0, 0, 200, 120));
    EXPECT_EQ(frame.getCanvas().getWidth(), 200);
    EXPECT_EQ(frame.getViewSize(), CRect(0, 0, 200, 120));
}

class WindowEditor : public AEffGUIEditor {
public:
    explicit WindowEditor(int& frameViewsDeleted) : AEffGUIEditor(nullptr), deleted(frameViewsDeleted)
    {
        rect = {0, 0, 200, 300};
    }
    bool open(void* parent) override
    {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 300, 200), parent, this);
        frame->addView(new Counted(deleted));
        return true;
    }

private:
    struct Counted : CView {
        explicit Counted(int& d) : CView(CRect(0, 0, 10, 10)), d(d) {}
        ~Counted() override { ++d; }
        int& d;
    };
    int& deleted;
};

TEST_F(WithDisplay, AGuiEditorLeavesTheHostWindowAtCloseAndDeletingItOpenClosesItsFrameFirst)
{
    int deleted = 0;
    auto* editor = new WindowEditor(deleted);
    ASSERT_TRUE(editor->open(host->handle()));
    pumpUntil([&] { return host->childCount() == 1u; });
    EXPECT_EQ(host->childCount(), 1u);
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), 1);
    editor->idle();
    // This editor keeps its frame after close, yet the frame is out of the host's window.
    editor->close();
    EXPECT_EQ(host->childCount(), 0u);
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), 0);
    EXPECT_EQ(deleted, 0);
    delete editor;
    EXPECT_EQ(deleted, 1);

    auto* open = new WindowEditor(deleted);
    ASSERT_TRUE(open->open(host->handle()));
    pump();
    delete open;
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(juce::ComponentPeer::getNumPeers(), 0);
    EXPECT_EQ(host->childCount(), 0u);
}

TEST_F(WithDisplay, HideAndShowReachJucesPointerOnceEachThroughTheGlueToo)
{
    std::vector<std::string> calls;
    recordPointerCalls(&calls);
    hidePointer();
    showPointer();
    hideCursor();
    showCursor();
    recordPointerCalls(nullptr);
    EXPECT_EQ(calls, std::vector<std::string>({"hide", "show", "hide", "show"}));
}

}  // namespace
