// The voice, modulation, keyboard and multi panels and the about window leave
// the GUI interface as they found it: no registration or listener survives
// them, and notices sent after they are gone reach nothing (the sanitizer run
// checks the rest).

#include "PanelTestKit.h"

#include <functional>
#include <memory>

#include "editor/OrvanAboutWindow.h"
#include "editor/OrvanKeyboardPanel.h"
#include "editor/OrvanModulationPanel.h"
#include "editor/OrvanPanelMulti.h"
#include "editor/OrvanVoicePanel.h"

namespace {

using namespace panel_test;

class PanelLifetime : public PanelFixture {};

TEST_F(PanelLifetime, BuildingAndDeletingEachPanelLeavesNoRegistration)
{
    start();
    const struct {
        const char* name;
        std::function<std::unique_ptr<APanel>()> make;
        std::vector<int> ids;  // what the panel listened to
    } panels[] = {
        {"voice",
         [&] { return std::make_unique<OrvanVoicePanel>(adapter.get(), gui.get()); },
         {0, 2, 24, 47, 1008, 1017, 1004, 1013}},
        {"modulation",
         [&] { return std::make_unique<OrvanModulationPanel>(adapter.get(), gui.get()); },
         {2088, 1024, 1043, 52, 61}},
        {"about",
         [&] { return std::make_unique<OrvanAboutWindow>(adapter.get(), gui.get()); },
         {2108, 2107, 2097, 2105}},
        // The keyboard panel also listens to the lines (0: line I of slot 0).
        {"keyboard",
         [&] { return std::make_unique<OrvanKeyboardPanel>(adapter.get(), gui.get()); },
         {0, 30, 2040, 546, 1020, 48, 511}},
        {"multi",
         [&] { return std::make_unique<OrvanPanelMulti>(adapter.get(), gui.get()); },
         {2000, 2003, 2089, 2008, 2061, 2062, 2078, 2052}},
    };
    ASSERT_EQ(gui->registrations(), 0u);
    for (const auto& p : panels) {
        for (int round = 0; round < 100; ++round) {
            auto panel = p.make();
            ASSERT_GT(gui->registrations(), 0u) << p.name;
        }
        EXPECT_EQ(gui->registrations(), 0u) << p.name;
        for (int id : p.ids)
            gui->setParameter(id, 1.0f);
    }
}

}  // namespace
