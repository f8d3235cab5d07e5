// The ribbon hides the real pointer while it is held and never leaves it
// hidden. Runs under the test command's Xvfb; skipped without a display.

#include "platform/JuceGlue.h"
#include "platform/PlatformCursor.h"
#include "widgets/ARuban.h"
#include "widgets/BitmapManager.h"
#include "widgets/WidgetTestKit.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace widgets_test;

TEST(RibbonPointer, HiddenWhileHeldAndShownOnReleaseOrWhenDeletedWhileHeld)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
    // As the plug-in's start does: the server may have no window manager.
    juceInternWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_FALSE(juce::Desktop::getInstance().isHeadless());
    RecordingPlugin plugin;
    RecordingInstrument instrument(&plugin);
    GuiInterface gui;
    std::vector<std::string> calls;
    recordPointerCalls(&calls);
    BitmapManager::regist();
    {
        ARuban ribbon(&instrument, &gui, 546);
        ribbon.setBounds(0, 0, 500, 14);
        ribbon.mousePressed(100, 5, kLButton);
        ribbon.mouseDragged(200, 5);
        ribbon.mouseReleased(200, 5);
        EXPECT_EQ(calls, std::vector<std::string>({"hide", "show"}));
        ribbon.idle();
        calls.clear();
        ribbon.mousePressed(100, 5, kLButton);
    }
    BitmapManager::unregist();
    recordPointerCalls(nullptr);
    EXPECT_EQ(calls, std::vector<std::string>({"hide", "show"})) << "deleted while held";
}

}  // namespace
